/*
 * Decodes a backup's fixed-offset fields and derives file offsets from them by subtracting the
 * bias. The file size is settled before any field is decoded, so a short file yields a head with
 * its size and default fields. Detecting an installed core works on bytes already in memory and
 * tries the boot-style layout before the slot.
 */
#include "backup-fields.h"

#include <cerrno>
#include <cstring>

#include "byte-order.h"
#include "file-io.h"
#include "fix-sum.h"
#include "refusal.h"

BackupFields read_backup_fields(const uint8_t *image) {
    BackupFields f;
    f.length = read_le32(image + LENGTH_FIELD);
    f.anchor_field = read_be32(image + ANCHOR_FIELD);
    f.end_field = read_be32(image + END_FIELD);
    // For example, an anchor of 0x004007DE gives a bias of 0x00400000.
    f.bias = f.anchor_field - ANCHOR_OFFSET;
    f.core_end = f.end_field + 12;
    f.free_start = read_be32(image + FREE_SPACE_FIELD);
    f.core_slot = read_be32(image + CORE_SLOT_FIELD);
    return f;
}

BackupHead backup_head(const uint8_t *bytes, uint64_t file_size) {
    BackupHead head;
    head.file_size = file_size;
    head.complete = file_size >= BACKUP_FIELDS_END;
    if (head.complete)
        head.fields = read_backup_fields(bytes);
    return head;
}

namespace {

// The reason of the read or seek that just failed, errno left as it set it.
HeadResult unreadable(std::string *why) {
    // Saved first, since building the message may change errno and callers can still ask for the
    // last error.
    int error = errno;
    *why = read_failure();
    errno = error;
    return HeadResult::unreadable;
}

}  // namespace

HeadResult read_backup_head(FILE *file, BackupHead *head, std::string *why) {
    uint64_t size = 0;
    if (!file_size(file, &size))
        return unreadable(why);
    uint8_t bytes[BACKUP_FIELDS_END];
    // The buffer is still unfilled here; backup_head does not look at it for a size this small.
    if (size < BACKUP_FIELDS_END) {
        *head = backup_head(bytes, size);
        *why = too_short_to_hold(size, "the backup fields, which end at " + hex(BACKUP_FIELDS_END));
        return HeadResult::too_short;
    }
    if (!seek_to(file, 0) || !read_exact(file, bytes, sizeof bytes))
        return unreadable(why);
    *head = backup_head(bytes, size);
    return HeadResult::ok;
}

InstalledCore installed_core(const uint8_t *file, uint32_t length, const BackupFields &f) {
    InstalledCore core;
    uint32_t table = f.core_end - f.bias;
    // Added in 64 bits so that a wrapped table offset cannot match: a table at 0xC000 needs a
    // length of 0xC102.
    if (uint64_t{table} + VECTOR_TABLE_SIZE + 2 == length) {
        uint32_t load = read_be32(file + table);
        bool vectors = true;
        for (uint32_t i = 4; i < VECTOR_TABLE_SIZE; i += 4)
            vectors = vectors && read_be32(file + table + i) == load;
        // A load address below the bias wraps to a large offset, which the 64-bit comparison with
        // the table then rejects.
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
