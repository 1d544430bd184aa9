/*
 * Works out how much of a backup to keep, reads the memory image, checks the cut against the
 * variable table, then shortens the bytes and gives them a new length and checksum. Each step
 * leans on the one before: the minimum length enforced first keeps later subtractions of 2 from
 * wrapping, and the check runs while the bytes beyond the cut are still in the buffer. The
 * caller's vector is set on success alone.
 */
#include "backup-trim.h"

#include <algorithm>
#include <cstdio>

#include "backup-fields.h"
#include "byte-order.h"
#include "file-io.h"
#include "fix-sum.h"
#include "memory-image.h"
#include "refusal.h"

namespace {

constexpr uint32_t ROM_VERSION_FIELD = 0x40;  // 8 bytes, NUL-padded
constexpr uint32_t ROM_VERSION_SIZE = 8;

}  // namespace

bool natural_length_of(const BackupHead &head, uint32_t *length, std::string *why) {
    const uint64_t file_size = head.file_size;
    if (!head.complete)
        return refuse(why, too_short_to_hold(file_size, "the backup fields"));
    uint32_t t = natural_length(head.fields);
    constexpr uint32_t least = BACKUP_FIELDS_END + 2;
    // Tested before the subtraction below, which would wrap for 0 or 1. A free-space start under
    // the bias also wraps: S = A - 0x10 gives 0xFFFFFFF2, which passes here and is left to the
    // file size test.
    if (t < least) {
        *why = "has a natural length of " + std::to_string(t) + ", below " + std::to_string(least) +
               ", the end of its backup fields";
        return false;
    }
    uint32_t image_size = t - 2;
    if (file_size < image_size) {
        return refuse(why, too_short_to_hold(file_size, "its memory image of " +
                                                            std::to_string(image_size) + " bytes"));
    }
    *length = t;
    return true;
}

uint64_t bytes_to_read(const BackupHead &head, uint32_t length) {
    uint64_t keep = length - 2;
    uint32_t field = head.fields.length;
    uint64_t image = field >= MIN_LENGTH ? field - 2 : 0;
    // The cap and the file size limit this part alone, not the bytes that stay, which
    // natural_length_of has already found to be in the file. With a length of 0x8002 and a field
    // of 0xC002, a long enough file has 0xC000 bytes read.
    image = std::min(std::min(image, MAX_IMAGE_READ), head.file_size);
    return std::max(keep, image);
}

bool keeps_blocks_in_use(const BackupFields &f, const uint8_t *file, size_t size, uint32_t length,
                         std::string *why) {
    const uint8_t *text = file + ROM_VERSION_FIELD;
    // Stops at the first NUL, or takes all 8 bytes when there is none.
    std::string rom(reinterpret_cast<const char *>(text),
                    std::find(text, text + ROM_VERSION_SIZE, 0) - text);
    VariableTable table;
    if (!read_variable_table(memory_image(file, size, f), rom, &table)) {
        if (!table.search_stopped)
            return true;  // no table: nothing tells which blocks are in use
        *why = "has no handle table that a search within its limit finds (it stopped at " +
               hex(table.search_stop, 8) + "): its blocks in use cannot be told";
        return false;
    }
    uint64_t least = table.least_length(f.bias);
    if (length >= least)
        return true;
    *why = "has a natural length of " + std::to_string(length) + ", below " +
           std::to_string(least) + ", the end of the block of handle " + hex(table.last_handle, 4) +
           " at " + hex(table.last_address, 8) + ", which is in use";
    return false;
}

void stamp_trimmed(uint8_t *image, uint32_t length) {
    uint32_t image_size = length - 2;
    write_le32(image + LENGTH_FIELD, length);
    // The header, the new length field included, stays outside the checksum.
    uint16_t sum = add_to_sum(0, image + SUM_START, image_size - SUM_START);
    write_le16(image + image_size, sum);
}

TrimResult read_trimmed(FILE *in, std::vector<uint8_t> *trimmed, std::string *why) {
    BackupHead head;
    // A head that is too short is not caught here: natural_length_of refuses it through
    // head.complete and words the reason anew.
    if (read_backup_head(in, &head, why) == HeadResult::unreadable) {
        *why = last_error();
        return TrimResult::unreadable;
    }
    uint32_t length = 0;
    if (!natural_length_of(head, &length, why))
        return TrimResult::refused;
    // The bytes that stay, and the rest of the memory image up to its length
    // field: the blocks in use must all lie in the part that stays.
    uint64_t image_size = bytes_to_read(head, length);
    // At least `length` bytes, because image_size may be just length - 2 and stamp_trimmed still
    // needs two for the checksum.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max<uint64_t>(image_size, length)));
    if (!seek_to(in, 0) || !read_exact(in, bytes.data(), static_cast<size_t>(image_size))) {
        *why = last_error();
        return TrimResult::unreadable;
    }
    if (!keeps_blocks_in_use(head.fields, bytes.data(), static_cast<size_t>(image_size), length,
                             why))
        return TrimResult::refused;
    bytes.resize(length);
    stamp_trimmed(bytes.data(), length);
    *trimmed = std::move(bytes);
    return TrimResult::ok;
}
