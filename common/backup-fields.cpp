#include "backup-fields.h"

#include <cstring>

#include "byte-order.h"
#include "fix-sum.h"

BackupFields read_backup_fields(const uint8_t *image) {
    BackupFields f;
    f.bias = read_be32(image + ANCHOR_FIELD) - ANCHOR_OFFSET;
    f.core_end = read_be32(image + END_FIELD) + 12;
    f.free_start = read_be32(image + FREE_SPACE_FIELD);
    f.core_slot = read_be32(image + CORE_SLOT_FIELD);
    return f;
}

InstalledCore installed_core(const uint8_t *file, uint32_t length, const BackupFields &f) {
    InstalledCore core;
    uint32_t table = f.core_end - f.bias;
    if (uint64_t{table} + VECTOR_TABLE_SIZE + 2 == length) {
        uint32_t load = read_be32(file + table);
        bool vectors = true;
        for (uint32_t i = 4; i < VECTOR_TABLE_SIZE; i += 4)
            vectors = vectors && read_be32(file + table + i) == load;
        uint32_t start = load - f.bias;
        if (vectors && start >= SUM_START && uint64_t{start} + 4 <= table &&
            read_be32(file + start) == BOOT_MARK) {
            core.kind = CoreKind::boot_style;
            core.load = load;
            return core;
        }
    }
    uint32_t slot = f.core_slot - f.bias;
    if (std::memcmp(file + CORE_SLOT_FIELD, file + CORE_SLOT_COPY, 4) == 0 && slot >= SUM_START &&
        uint64_t{slot} + 2 < length)
        core.kind = CoreKind::slot;
    return core;
}
