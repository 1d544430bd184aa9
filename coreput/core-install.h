// Installing the Korvo core into a TI-92 backup file (.92B): everything that
// is decided before the backup is written (the load address, the relocation of
// the core, where each piece goes and whether it fits), and the writing of
// the patched backup.
//
// A core whose first longword, after relocation, is 0x46FC2700 (the 68000
// instruction move.w #$2700,sr) is boot-style: it is placed so that it ends at
// the core end address E, the memory from the free-space start S up to the
// core is cleared, a vector table of 64 longwords follows the core, and the
// backup's length field is set to end just after the table and the checksum.
// Any other core, a core of 1 to 3 bytes among them (it has no first
// longword), is written at the core slot address V that the backup names,
// and the core slot field is copied to the core slot copy. In both cases the
// core is relocated for the load address L = E - n, n being its length.
// All address arithmetic is unsigned 32-bit and wraps modulo 2^32.
#ifndef COREPUT_CORE_INSTALL_H
#define COREPUT_CORE_INSTALL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backup-fields.h"
#include "object-file.h"

constexpr uint32_t MAX_CORE_IMAGE = 0x1000000;  // 16 MiB: all the 68000 can address

// Adds `load` to the big-endian longword at each relocation entry's offset,
// in order, so that two entries at one offset add it twice. Every entry's
// longword must lie wholly inside the code (offset at most n - 4); when one
// does not, nothing is changed and false is returned.
bool relocate_core(std::vector<uint8_t> *code, const std::vector<uint32_t> &relocs, uint32_t load);

enum class InstallKind { boot_style, slot };

// Where each piece of the core goes, as file offsets into the backup.
struct InstallPlan {
    InstallKind kind = InstallKind::slot;
    uint32_t load = 0;         // L = E - n
    uint32_t core_offset = 0;  // L - A (boot-style) or V - A (slot)
    // Boot-style only:
    uint32_t new_length = 0;    // E - A + 258: the core end, the table, the checksum
    uint32_t fill_offset = 0;   // S - A, where the cleared memory starts
    uint32_t fill_size = 0;     // E - S - n zero bytes up to the core
    uint32_t table_offset = 0;  // E - A, where the vector table goes
};

enum class PlanResult {
    ok,
    core_refused,    // `why` follows the core file's name
    reloc_too_big,   // a relocation entry's longword does not lie inside the code
    backup_refused,  // `why` follows the backup file's name
};

// Works out the install of `core` into the backup whose head is given (its
// fields read: read_backup_head was ok), and
// relocates the core's code in place for the load address. Refuses an empty
// core, a relocation entry outside the code, a boot-style core that does not
// fit between S and E inside the backup and 16 MiB, and a slot core that
// would leave the backup's checksummed image.
PlanResult plan_install(const BackupHead &head, ObjectCode *core, InstallPlan *plan,
                        std::string *why);

// Writes the patched backup to `out`: a copy of everything in `backup` (bytes
// beyond the new length stay), then the planned patches. The checksum is
// left for fix_sum. `why` is a phrase that follows the backup's name.
bool write_installed_backup(FILE *backup, FILE *out, const BackupHead &head,
                            const InstallPlan &plan, const std::vector<uint8_t> &code,
                            std::string *why);

#endif
