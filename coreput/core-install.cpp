#include "core-install.h"

#include <cstring>

#include "backup-fields.h"
#include "byte-order.h"
#include "file-io.h"
#include "fix-sum.h"
#include "object-file.h"
#include "refusal.h"

namespace {

constexpr size_t WORK_BUFFER_SIZE = 32768;
constexpr uint32_t CHECKSUM_SIZE = 2;

bool unwritable(std::string *why) { return refuse(why, write_failure()); }

bool unreadable(std::string *why) { return refuse(why, read_failure()); }

// A boot-style core ends at E; below it down to S the memory is cleared, and
// the vector table and the checksum follow it. The whole cleared part must lie
// past the backup's fields, start inside the file (the copy of the file then
// grows without a gap), and the new length must stay within 16 MiB.
PlanResult plan_boot_style(const BackupFields &f, uint64_t file_size, uint32_t n, InstallPlan *plan,
                           std::string *why) {
    uint32_t s = f.free_start;
    if (s > f.core_end) {
        *why = "has its free-space start " + hex(s) + " above its core end " + hex(f.core_end);
        return PlanResult::backup_refused;
    }
    uint32_t room = f.core_end - s;
    if (room < n) {
        *why = "has " + std::to_string(room) + " bytes between its free-space start " + hex(s) +
               " and its core end " + hex(f.core_end) + ", too few for the core's " +
               std::to_string(n) + " bytes";
        return PlanResult::backup_refused;
    }
    uint32_t fill_offset = s - f.bias;
    if (fill_offset < BACKUP_FIELDS_END) {
        *why = "has its free-space start " + hex(s) + " at file offset " + hex(fill_offset) +
               ", inside its header and fields (below " + hex(BACKUP_FIELDS_END) + ")";
        return PlanResult::backup_refused;
    }
    if (fill_offset > file_size) {
        *why = "has its free-space start " + hex(s) + " at file offset " + hex(fill_offset) +
               ", beyond its size of " + std::to_string(file_size) + " bytes";
        return PlanResult::backup_refused;
    }
    // E - A, worked out without wrapping: S - A lies inside the file.
    uint64_t end_offset = static_cast<uint64_t>(fill_offset) + room;
    uint64_t new_length = end_offset + VECTOR_TABLE_SIZE + CHECKSUM_SIZE;
    if (new_length > MAX_CORE_IMAGE) {
        *why = "would get a length of " + std::to_string(new_length) +
               " bytes, more than the 16 MiB the 68000 can address";
        return PlanResult::backup_refused;
    }
    plan->kind = InstallKind::boot_style;
    plan->new_length = static_cast<uint32_t>(new_length);
    plan->fill_offset = fill_offset;
    plan->fill_size = room - n;
    plan->core_offset = fill_offset + plan->fill_size;
    plan->table_offset = static_cast<uint32_t>(end_offset);
    return PlanResult::ok;
}

// A slot core is written at V - A and the length field stays, so the core and
// the core slot copy must lie inside the checksummed image: from 0x52 up to
// length - 3, within a length field that fix_sum accepts.
PlanResult plan_slot(const BackupFields &f, uint64_t file_size, uint32_t n, InstallPlan *plan,
                     std::string *why) {
    uint32_t length = f.length;
    if (!check_length(length, file_size, why))
        return PlanResult::backup_refused;
    uint32_t image_end = length - CHECKSUM_SIZE;
    if (image_end < CORE_SLOT_COPY + 4) {
        *why = length_field_of(length) + ", which ends before its core slot copy at " +
               hex(CORE_SLOT_COPY);
        return PlanResult::backup_refused;
    }
    uint32_t slot_offset = f.core_slot - f.bias;
    if (slot_offset < SUM_START) {
        *why = "has its core slot " + hex(f.core_slot) + " at file offset " + hex(slot_offset) +
               ", inside its header (below " + hex(SUM_START) + ")";
        return PlanResult::backup_refused;
    }
    if (static_cast<uint64_t>(slot_offset) + n > image_end) {
        *why = "has its core slot " + hex(f.core_slot) + " at file offset " + hex(slot_offset) +
               ", where the core's " + std::to_string(n) +
               " bytes would pass the end of its checksummed data at " + hex(image_end);
        return PlanResult::backup_refused;
    }
    plan->kind = InstallKind::slot;
    plan->core_offset = slot_offset;
    return PlanResult::ok;
}

bool write_zeros(FILE *out, uint32_t count) {
    static const uint8_t zeros[WORK_BUFFER_SIZE] = {};
    while (count > 0) {
        uint32_t chunk = count < sizeof zeros ? count : static_cast<uint32_t>(sizeof zeros);
        if (!write_all(out, zeros, chunk))
            return false;
        count -= chunk;
    }
    return true;
}

// The new length field; from S - A the zero fill up to the core at L - A,
// then at E - A the vector table (64 times L, big-endian) with a place for
// the checksum, which fix_sum fills in. S - A lies inside the file, and each
// piece starts where the one before it ends, so the file grows without a gap.
bool patch_boot_style(FILE *out, const InstallPlan &plan, const std::vector<uint8_t> &code) {
    uint8_t length[4];
    write_le32(length, plan.new_length);
    uint8_t table[VECTOR_TABLE_SIZE + CHECKSUM_SIZE] = {};
    for (uint32_t i = 0; i < VECTOR_COUNT; i++)
        write_be32(table + size_t{4} * i, plan.load);
    return seek_to(out, LENGTH_FIELD) && write_all(out, length, sizeof length) &&
           seek_to(out, plan.fill_offset) && write_zeros(out, plan.fill_size) &&
           seek_to(out, plan.core_offset) && write_all(out, code.data(), code.size()) &&
           seek_to(out, plan.table_offset) && write_all(out, table, sizeof table);
}

// The core slot field's four bytes, unchanged, to the core slot copy; the
// core at V - A.
bool patch_slot(FILE *out, const BackupFields &f, const InstallPlan &plan,
                const std::vector<uint8_t> &code) {
    uint8_t slot[4];
    write_be32(slot, f.core_slot);
    return seek_to(out, CORE_SLOT_COPY) && write_all(out, slot, sizeof slot) &&
           seek_to(out, plan.core_offset) && write_all(out, code.data(), code.size());
}

// Copies the `size` bytes of `from` to `to`, extent by extent: the holes that
// the file system reports in `from` are seeked over, so that they stay holes
// in the copy (a sparse backup keeps its disk use). A copy that ends in a hole
// gets its length from one zero byte at its end.
bool copy_file(FILE *from, FILE *to, uint64_t size, std::string *why) {
    std::vector<uint8_t> buf(WORK_BUFFER_SIZE);
    uint64_t at = 0;
    while (at < size) {
        uint64_t start = 0, end = 0;
        if (!next_data(from, at, size, &start, &end))
            return unreadable(why);
        if (start >= end)
            break;
        if (!seek_to(from, start))
            return unreadable(why);
        if (!seek_to(to, start))
            return unwritable(why);
        for (uint64_t left = end - start; left > 0;) {
            size_t chunk = left < buf.size() ? static_cast<size_t>(left) : buf.size();
            if (!read_exact(from, buf.data(), chunk))
                return unreadable(why);
            if (!write_all(to, buf.data(), chunk))
                return unwritable(why);
            left -= chunk;
        }
        at = end;
    }
    if (at < size) {
        const uint8_t zero = 0;
        if (!seek_to(to, size - 1) || !write_all(to, &zero, 1))
            return unwritable(why);
    }
    return true;
}

}  // namespace

bool relocate_core(std::vector<uint8_t> *code, const std::vector<uint32_t> &relocs, uint32_t load) {
    size_t n = code->size();
    for (uint32_t o : relocs)
        if (n < 4 || o > n - 4)
            return false;
    for (uint32_t o : relocs) {
        uint8_t *p = code->data() + o;
        write_be32(p, read_be32(p) + load);
    }
    return true;
}

PlanResult plan_install(const BackupHead &head, ObjectCode *core, InstallPlan *plan,
                        std::string *why) {
    uint32_t n = static_cast<uint32_t>(core->code.size());
    if (n == 0) {
        *why = "holds no code";
        return PlanResult::core_refused;
    }
    const BackupFields &f = head.fields;
    *plan = InstallPlan();
    plan->load = f.core_end - n;
    if (!relocate_core(&core->code, core->relocs, plan->load))
        return PlanResult::reloc_too_big;
    // A core shorter than a longword has no boot mark.
    if (n >= 4 && read_be32(core->code.data()) == BOOT_MARK)
        return plan_boot_style(f, head.file_size, n, plan, why);
    return plan_slot(f, head.file_size, n, plan, why);
}

bool write_installed_backup(FILE *backup, FILE *out, const BackupHead &head,
                            const InstallPlan &plan, const std::vector<uint8_t> &code,
                            std::string *why) {
    if (!copy_file(backup, out, head.file_size, why))
        return false;
    bool patched = plan.kind == InstallKind::boot_style ? patch_boot_style(out, plan, code)
                                                        : patch_slot(out, head.fields, plan, code);
    if (!patched || std::fflush(out) != 0)
        return unwritable(why);
    return true;
}
