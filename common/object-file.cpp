#include "object-file.h"

#include "byte-order.h"
#include "file-io.h"

// The object file layout read here, every word a big-endian longword:
//   0..23    HUNK_UNIT, 0, HUNK_NAME, 1, the hunk's name, HUNK_CODE (not checked)
//   24       code size c in longwords; n = c * 4 in 32 bits, so the two
//            memory-type flag bits of c fall away
//   28       the n code bytes
//   28 + n   relocation marker: 1004 (HUNK_RELOC32) starts a relocation group,
//            anything else means no relocations
//   32 + n   relocation count N, then the group's hunk number (not checked),
//            then N byte offsets into the code
constexpr uint64_t CODE_SIZE_OFFSET = 24;
constexpr uint64_t CODE_OFFSET = 28;
constexpr uint32_t HUNK_RELOC32 = 1004;

namespace {

bool read_word(FILE *f, uint32_t *word) {
    uint8_t b[4];
    if (!read_exact(f, b, sizeof b))
        return false;
    *word = read_be32(b);
    return true;
}

ObjectResult truncated(std::string *why, const std::string &what) {
    *why = "is truncated: " + what;
    return ObjectResult::invalid;
}

ObjectResult unreadable(std::string *why) {
    *why = "cannot be read: " + last_error();
    return ObjectResult::invalid;
}

}  // namespace

ObjectResult read_object(FILE *file, uint32_t max_code, ObjectCode *object, std::string *why) {
    uint64_t size = 0;
    if (!file_size(file, &size))
        return unreadable(why);
    if (size < CODE_OFFSET)
        return truncated(why, "it ends before the code size");

    uint32_t c = 0;
    if (!seek_to(file, CODE_SIZE_OFFSET) || !read_word(file, &c))
        return unreadable(why);
    uint32_t n = c * 4;
    if (n > max_code)
        return ObjectResult::too_big;
    if (size - CODE_OFFSET < n)
        return truncated(why, "the code block of " + std::to_string(n) + " bytes ends early");
    object->code.resize(n);
    if (!read_exact(file, object->code.data(), n))
        return unreadable(why);

    uint64_t pos = CODE_OFFSET + n;
    uint32_t marker = 0;
    if (size - pos < 4)
        return truncated(why, "no relocation marker follows the code");
    if (!read_word(file, &marker))
        return unreadable(why);
    pos += 4;
    object->relocs.clear();
    if (marker != HUNK_RELOC32)
        return ObjectResult::ok;

    uint32_t count = 0, hunk = 0;
    if (size - pos < 8)
        return truncated(why, "the relocation count or hunk number is missing");
    if (!read_word(file, &count) || !read_word(file, &hunk))
        return unreadable(why);
    pos += 8;
    if ((size - pos) / 4 < count)
        return truncated(why, std::to_string(count) + " relocation entries are announced, " +
                                  std::to_string((size - pos) / 4) + " are present");
    object->relocs.resize(count);
    for (uint32_t &entry : object->relocs)
        if (!read_word(file, &entry))
            return unreadable(why);
    return ObjectResult::ok;
}
