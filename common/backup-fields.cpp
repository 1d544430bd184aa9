#include "backup-fields.h"

#include "byte-order.h"

BackupFields read_backup_fields(const uint8_t *image) {
    BackupFields f;
    f.bias = read_be32(image + ANCHOR_FIELD) - ANCHOR_OFFSET;
    f.core_end = read_be32(image + END_FIELD) + 12;
    f.free_start = read_be32(image + FREE_SPACE_FIELD);
    f.core_slot = read_be32(image + CORE_SLOT_FIELD);
    return f;
}
