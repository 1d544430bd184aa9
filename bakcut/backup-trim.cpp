#include "backup-trim.h"

#include "fix-sum.h"
#include "refusal.h"

bool natural_size(const uint8_t *head, size_t head_size, uint64_t file_size, uint32_t *length,
                  std::string *why) {
    if (file_size < BACKUP_FIELDS_END || head_size < BACKUP_FIELDS_END) {
        return refuse(why, too_short_to_hold(file_size, "the backup fields"));
    }
    uint32_t t = natural_length(read_backup_fields(head));
    if (t < MIN_LENGTH) {
        *why = "has a natural length of " + std::to_string(t) + ", below " +
               std::to_string(MIN_LENGTH);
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

void stamp_trimmed(uint8_t *image, uint32_t length) {
    uint32_t image_size = length - 2;
    write_le32(image + LENGTH_FIELD, length);
    // The header, the new length field included, stays outside the checksum.
    uint16_t sum = add_to_sum(0, image + SUM_START, image_size - SUM_START);
    write_le16(image + image_size, sum);
}

bool trim_backup(const uint8_t *file, size_t size, std::vector<uint8_t> *trimmed,
                 std::string *why) {
    uint32_t length = 0;
    if (!natural_size(file, size, size, &length, why))
        return false;
    trimmed->assign(file, file + (length - 2));
    trimmed->resize(length);
    stamp_trimmed(trimmed->data(), length);
    return true;
}
