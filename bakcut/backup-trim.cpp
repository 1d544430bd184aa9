#include "backup-trim.h"

#include "fix-sum.h"

bool trim_backup(const uint8_t *file, size_t size, std::vector<uint8_t> *trimmed,
                 std::string *why) {
    if (size < BACKUP_FIELDS_END) {
        *why = "is too short (" + std::to_string(size) + " bytes) to hold the backup fields";
        return false;
    }
    uint32_t length = natural_length(read_backup_fields(file));
    if (length < MIN_LENGTH) {
        *why = "has a natural length of " + std::to_string(length) + ", below " +
               std::to_string(MIN_LENGTH);
        return false;
    }
    size_t image_size = length - 2;
    if (size < image_size) {
        *why = "is too short (" + std::to_string(size) + " bytes) to hold its memory image of " +
               std::to_string(image_size) + " bytes";
        return false;
    }

    trimmed->assign(file, file + image_size);
    trimmed->resize(length);
    uint8_t *out = trimmed->data();
    write_le32(out + LENGTH_FIELD, length);
    // The header, the new length field included, stays outside the checksum.
    uint16_t sum = add_to_sum(0, out + SUM_START, image_size - SUM_START);
    write_le16(out + image_size, sum);
    return true;
}
