#include "hunk-reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "byte-order.h"
#include "file-io.h"

// A hunk file is a sequence of blocks, every word a big-endian longword. Each
// block starts with its type word; the two top bits of a hunk's type word and
// of its size word may carry memory-type flags (chip, fast), which say where
// the hunk should be loaded and nothing about its contents. When both bits of
// a size word are set, one longword of memory attributes follows it.
//
// An object unit:  HUNK_UNIT, name; then the hunks.
// A load file:     HUNK_HEADER, resident library names ended by 0, table size,
//                  first hunk F, last hunk L, L - F + 1 hunk sizes; then the
//                  hunks F to L.
// A hunk:          [HUNK_NAME, name], HUNK_CODE/HUNK_DATA with size and data
//                  or HUNK_BSS with size, then relocation, HUNK_EXT, HUNK_SYMBOL
//                  and HUNK_DEBUG blocks in any order, then HUNK_END.
// A name is its length in longwords followed by that many longwords of text,
// padded with zeros.

namespace {

constexpr uint32_t HUNK_UNIT = 0x3E7;
constexpr uint32_t HUNK_NAME = 0x3E8;
constexpr uint32_t HUNK_CODE = 0x3E9;
constexpr uint32_t HUNK_DATA = 0x3EA;
constexpr uint32_t HUNK_BSS = 0x3EB;
constexpr uint32_t HUNK_RELOC32 = 0x3EC;
constexpr uint32_t HUNK_RELOC16 = 0x3ED;
constexpr uint32_t HUNK_RELOC8 = 0x3EE;
constexpr uint32_t HUNK_EXT = 0x3EF;
constexpr uint32_t HUNK_SYMBOL = 0x3F0;
constexpr uint32_t HUNK_DEBUG = 0x3F1;
constexpr uint32_t HUNK_END = 0x3F2;
constexpr uint32_t HUNK_HEADER = 0x3F3;

constexpr uint32_t MEMORY_FLAGS = 0xC0000000;  // bits 31 and 30 of a type or size word
constexpr uint32_t EXT_COMMON = 130;           // HUNK_EXT entry types from 128 up
constexpr uint32_t EXT_RELCOMMON = 137;        // are references to other units
constexpr uint32_t EXT_FIRST_REFERENCE = 128;
constexpr size_t NAME_SHOWN_MAX = 200;  // bytes of a symbol's name read for a message

const char *block_name(uint32_t type) {
    static const char *const names[] = {
        "HUNK_UNIT",    "HUNK_NAME",         "HUNK_CODE",       "HUNK_DATA",      "HUNK_BSS",
        "HUNK_RELOC32", "HUNK_RELOC16",      "HUNK_RELOC8",     "HUNK_EXT",       "HUNK_SYMBOL",
        "HUNK_DEBUG",   "HUNK_END",          "HUNK_HEADER",     nullptr,          "HUNK_OVERLAY",
        "HUNK_BREAK",   "HUNK_DREL32",       "HUNK_DREL16",     "HUNK_DREL8",     "HUNK_LIB",
        "HUNK_INDEX",   "HUNK_RELOC32SHORT", "HUNK_RELRELOC32", "HUNK_ABSRELOC16"};
    if (type < HUNK_UNIT || type - HUNK_UNIT >= sizeof names / sizeof names[0])
        return nullptr;
    return names[type - HUNK_UNIT];
}

std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// A symbol's name as a message shows it: up to the first zero byte, with
// bytes that are not printable ASCII shown as '?'.
std::string shown_name(const uint8_t *text, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && text[i] != 0; i++)
        s += text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
    return s;
}

// The blocks of one file, read front to back. Every read is checked against
// the file's size first, so that a count the file is too short to hold is
// reported as truncation before anything is allocated for it.
class BlockReader {
  public:
    BlockReader(FILE *file, uint64_t size, std::string *why)
        : file_(file), size_(size), why_(why) {}

    uint64_t pos() const { return pos_; }
    uint64_t longs_left() const { return (size_ - pos_) / 4; }

    // Names the block that the following reads belong to, for messages.
    void begin_block(const std::string &name, uint64_t start) {
        block_ = name;
        block_start_ = start;
    }

    bool word(uint32_t *w) {
        uint8_t b[4];
        if (!read(b, sizeof b))
            return false;
        *w = read_be32(b);
        return true;
    }

    bool read(uint8_t *p, uint64_t n) {
        if (n == 0)
            return true;
        if (size_ - pos_ < n)
            return truncated();
        if (!read_exact(file_, p, static_cast<size_t>(n)))
            return fail("cannot be read: " + last_error());
        pos_ += n;
        return true;
    }

    bool skip_longs(uint64_t n) {
        if (longs_left() < n)
            return truncated();
        pos_ += 4 * n;
        if (!seek_to(file_, pos_))
            return fail("cannot be read: " + last_error());
        return true;
    }

    // Checks that n more longwords are in the file, without reading them.
    bool has_longs(uint64_t n) { return longs_left() >= n || truncated(); }

    // Reads a name of n longwords; keeps what a message shows of it.
    bool name(uint32_t n, std::string *shown) {
        if (!has_longs(n))
            return false;
        uint8_t text[NAME_SHOWN_MAX];
        uint64_t keep = std::min<uint64_t>(4 * static_cast<uint64_t>(n), sizeof text);
        if (!read(text, keep) || !skip_longs(n - keep / 4))
            return false;
        *shown = shown_name(text, static_cast<size_t>(keep));
        return true;
    }

    bool fail(const std::string &why) {
        *why_ = why;
        return false;
    }

    bool truncated() {
        return fail("is truncated: the " + block_ + " block at offset " + hex(block_start_) +
                    " runs past the end of the file");
    }

  private:
    FILE *file_;
    uint64_t size_;
    std::string *why_;
    uint64_t pos_ = 0;
    std::string block_ = "first";
    uint64_t block_start_ = 0;
};

// HUNK_HEADER of a load file, after its type word: the number of the first
// hunk and each hunk's size in longwords (the memory it is loaded into).
bool read_header(BlockReader &in, uint32_t *first_hunk, std::vector<uint32_t> *sizes,
                 std::string *why) {
    uint32_t n = 0;
    for (;;) {  // resident library names, ended by a zero length
        if (!in.word(&n))
            return false;
        if (n == 0)
            break;
        if (!in.skip_longs(n))
            return false;
    }
    uint32_t table_size = 0, first = 0, last = 0;
    if (!in.word(&table_size) || !in.word(&first) || !in.word(&last))
        return false;
    if (last < first) {
        *why = "has a HUNK_HEADER whose last hunk " + std::to_string(last) +
               " comes before its first hunk " + std::to_string(first);
        return false;
    }
    uint64_t count = static_cast<uint64_t>(last) - first + 1;
    if (!in.has_longs(count))
        return false;
    sizes->reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; i++) {
        uint32_t size = 0, attributes = 0;
        if (!in.word(&size))
            return false;
        if ((size & MEMORY_FLAGS) == MEMORY_FLAGS && !in.word(&attributes))
            return false;
        sizes->push_back(size & ~MEMORY_FLAGS);
    }
    *first_hunk = first;
    return true;
}

ObjectResult truncated(std::string *why, const std::string &what) {
    *why = "is truncated: " + what;
    return ObjectResult::invalid;
}

}  // namespace

ObjectResult read_hunk_object(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                              std::string *why) {
    object->code.clear();
    object->relocs.clear();
    BlockReader in(file, size, why);
    if (!seek_to(file, 0)) {
        *why = "cannot be read: " + last_error();
        return ObjectResult::invalid;
    }

    uint32_t type = 0;
    if (!in.word(&type))
        return ObjectResult::invalid;
    uint32_t hunk = 0;            // number of the hunk whose blocks are being read
    std::vector<uint32_t> sizes;  // a load file's hunk sizes in longwords, from `first_hunk` on
    uint32_t first_hunk = 0;
    bool load_file = false;
    if ((type & ~MEMORY_FLAGS) == HUNK_UNIT) {
        std::string unit;
        in.begin_block("HUNK_UNIT", 0);
        uint32_t n = 0;
        if (!in.word(&n) || !in.name(n, &unit))
            return ObjectResult::invalid;
    } else if ((type & ~MEMORY_FLAGS) == HUNK_HEADER) {
        in.begin_block("HUNK_HEADER", 0);
        if (!read_header(in, &first_hunk, &sizes, why))
            return ObjectResult::invalid;
        hunk = first_hunk;
        load_file = true;
    } else {
        *why = "is not an object file: it starts with neither HUNK_UNIT, HUNK_HEADER nor an "
               "ELF header";
        return ObjectResult::invalid;
    }

    bool in_hunk = false;   // a code, data or bss block has been read, HUNK_END not yet
    bool in_code = false;   // ... and it was the code hunk's
    uint64_t code_end = 0;  // the offset just past the code hunk's code
    for (;;) {
        uint64_t start = in.pos();
        if (in.longs_left() == 0) {
            if (in_code && start == code_end)
                *why = "is truncated: no relocation marker follows the code";
            else if (in_code)
                *why = "is truncated: it ends before the HUNK_END of its code hunk";
            else if (in_hunk)
                *why = "is truncated: it ends before the HUNK_END of hunk " + std::to_string(hunk);
            else
                *why = "has no code hunk (HUNK_CODE)";
            return ObjectResult::invalid;
        }
        if (!in.word(&type))
            return ObjectResult::invalid;
        type &= ~MEMORY_FLAGS;
        const char *name = block_name(type);
        in.begin_block(name ? name : "unknown", start);
        auto misplaced = [&]() {
            *why = std::string("has a ") + name + " block at offset " + hex(start) +
                   (in_hunk ? " inside hunk " + std::to_string(hunk) + ", before its HUNK_END"
                            : " outside any hunk");
            return ObjectResult::invalid;
        };

        switch (type) {
        case 0:
            // A zero longword between blocks is padding: it is what a relocation
            // group with no entries (count 0, hunk number, the block's closing 0)
            // leaves behind after the count has closed the block.
            break;

        case HUNK_NAME: {
            uint32_t n = 0;
            std::string hunk_name;
            if (!in.word(&n) || !in.name(n, &hunk_name))
                return ObjectResult::invalid;
            break;
        }

        case HUNK_CODE:
        case HUNK_DATA:
        case HUNK_BSS: {
            if (in_hunk)
                return misplaced();
            uint32_t size_word = 0, attributes = 0;
            if (type == HUNK_CODE && in.longs_left() == 0)
                return truncated(why, "it ends before the code size");
            if (!in.word(&size_word))
                return ObjectResult::invalid;
            if ((size_word & MEMORY_FLAGS) == MEMORY_FLAGS && !in.word(&attributes))
                return ObjectResult::invalid;
            uint64_t longs = size_word & ~MEMORY_FLAGS;
            in_hunk = true;
            if (load_file && hunk - first_hunk >= sizes.size()) {
                *why = "has more hunks than its HUNK_HEADER lists (hunk " + std::to_string(hunk) +
                       " at offset " + hex(start) + ")";
                return ObjectResult::invalid;
            }
            if (type == HUNK_BSS)
                break;
            if (type == HUNK_DATA) {
                if (!in.skip_longs(longs))
                    return ObjectResult::invalid;
                break;
            }
            // The code hunk. A load file's table may give a hunk more memory
            // than its data fills, for the loader to clear; a program holds
            // only the bytes in the file, so the two sizes must agree.
            uint64_t n = 4 * longs;
            if (n > max_code)
                return ObjectResult::too_big;
            if (load_file && sizes[hunk - first_hunk] != longs) {
                *why = "has a code hunk of " + std::to_string(n) +
                       " bytes, but its HUNK_HEADER "
                       "gives that hunk " +
                       std::to_string(4 * uint64_t{sizes[hunk - first_hunk]}) + " bytes of memory";
                return ObjectResult::invalid;
            }
            if (in.longs_left() < longs)
                return truncated(why,
                                 "the code block of " + std::to_string(n) + " bytes ends early");
            object->code.resize(static_cast<size_t>(n));
            if (!in.read(object->code.data(), n))
                return ObjectResult::invalid;
            in_code = true;
            code_end = in.pos();
            break;
        }

        case HUNK_RELOC32:
        case HUNK_RELOC16:
        case HUNK_RELOC8:
            // Groups of: count N (0 closes the block), the number of the hunk
            // the entries point into, N byte offsets into this hunk. The 16-
            // and 8-bit blocks hold PC-relative references: within the hunk
            // itself the assembler has already resolved them.
            if (!in_hunk)
                return misplaced();
            for (;;) {
                uint32_t count = 0, target = 0;
                if (in.longs_left() == 0)
                    return truncated(why, "the relocation count or hunk number is missing");
                if (!in.word(&count))
                    return ObjectResult::invalid;
                if (count == 0)
                    break;
                if (in.longs_left() == 0)
                    return truncated(why, "the relocation count or hunk number is missing");
                if (!in.word(&target))
                    return ObjectResult::invalid;
                if (in.longs_left() < count)
                    return truncated(why, std::to_string(count) +
                                              " relocation entries are announced, " +
                                              std::to_string(in.longs_left()) + " are present");
                if (in_code && target != hunk) {
                    *why = std::string("has a ") + name + " group at offset " + hex(start) +
                           " that points into hunk " + std::to_string(target) +
                           ", not into the code hunk " + std::to_string(hunk) +
                           ": the program's data must live in its code hunk";
                    return ObjectResult::invalid;
                }
                if (!in_code || type != HUNK_RELOC32) {
                    if (!in.skip_longs(count))
                        return ObjectResult::invalid;
                    continue;
                }
                object->relocs.reserve(object->relocs.size() + count);
                for (uint32_t i = 0; i < count; i++) {
                    uint32_t entry = 0;
                    if (!in.word(&entry))
                        return ObjectResult::invalid;
                    object->relocs.push_back(entry);
                }
            }
            break;

        case HUNK_EXT:
            // Entries of: type (top byte) and name length in longwords, the
            // name, then for a definition (type below 128) its value; a type
            // from 128 up is a reference to a symbol of another unit.
            if (!in_hunk)
                return misplaced();
            for (;;) {
                uint32_t head = 0, value = 0;
                std::string symbol;
                if (!in.word(&head))
                    return ObjectResult::invalid;
                if (head == 0)
                    break;
                uint32_t ext_type = head >> 24;
                if (!in.name(head & 0xFFFFFF, &symbol))
                    return ObjectResult::invalid;
                if (ext_type == EXT_COMMON || ext_type == EXT_RELCOMMON) {
                    *why = "refers to the common symbol \"" + symbol +
                           "\" (HUNK_EXT): give it its space in the code section instead";
                    return ObjectResult::invalid;
                }
                if (ext_type >= EXT_FIRST_REFERENCE) {
                    *why = "refers to the undefined symbol \"" + symbol +
                           "\" (HUNK_EXT): the program must be one object that defines "
                           "everything it uses";
                    return ObjectResult::invalid;
                }
                if (!in.word(&value))
                    return ObjectResult::invalid;
            }
            break;

        case HUNK_SYMBOL:
            // Entries of: name length in longwords, the name, the value; a zero
            // length closes the block.
            if (!in_hunk)
                return misplaced();
            for (;;) {
                uint32_t head = 0;
                if (!in.word(&head))
                    return ObjectResult::invalid;
                if (head == 0)
                    break;
                if (!in.skip_longs(static_cast<uint64_t>(head & 0xFFFFFF) + 1))
                    return ObjectResult::invalid;
            }
            break;

        case HUNK_DEBUG: {
            if (!in_hunk)
                return misplaced();
            uint32_t longs = 0;
            if (!in.word(&longs) || !in.skip_longs(longs))
                return ObjectResult::invalid;
            break;
        }

        case HUNK_END:
            if (!in_hunk)
                return misplaced();
            if (in_code)
                return ObjectResult::ok;
            in_hunk = false;
            hunk++;
            break;

        default:
            if (name)
                *why = std::string("has a ") + name + " block (" + hex(type) + ") at offset " +
                       hex(start) + ", which cannot be turned into a program";
            else
                *why = "has an unknown block type " + hex(type) + " at offset " + hex(start);
            return ObjectResult::invalid;
        }
    }
}
