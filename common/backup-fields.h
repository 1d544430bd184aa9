// The fields of a TI-92 backup file (.92B): fixed file offsets that hold
// big-endian 32-bit calculator addresses, and the values derived from them.
// All address arithmetic is unsigned 32-bit and wraps modulo 2^32.
#ifndef COMMON_BACKUP_FIELDS_H
#define COMMON_BACKUP_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t END_FIELD = 0x052;         // value + 12 is the core end address E
constexpr uint32_t CORE_SLOT_FIELD = 0x1E2;   // address V where a slot core goes
constexpr uint32_t CORE_SLOT_COPY = 0x2D8;    // receives the core slot field's bytes
constexpr uint32_t ANCHOR_FIELD = 0x37A;      // address of the byte at file offset 0x7DE
constexpr uint32_t FREE_SPACE_FIELD = 0x866;  // free-space start S
constexpr uint32_t ANCHOR_OFFSET = 0x7DE;
// A backup must hold every field: up to the end of the free-space field.
constexpr uint32_t BACKUP_FIELDS_END = FREE_SPACE_FIELD + 4;

// A core whose first longword is 0x46FC2700 (the 68000 instruction
// move.w #$2700,sr) is boot-style: it ends at the core end address E and a
// vector table of 64 longwords, each its load address L, follows it.
constexpr uint32_t BOOT_MARK = 0x46FC2700;
constexpr uint32_t VECTOR_COUNT = 64;  // longwords in the vector table
constexpr uint32_t VECTOR_TABLE_SIZE = 4 * VECTOR_COUNT;

// The fields of one backup, read once: the values the file holds and the
// addresses they give.
struct BackupFields {
    uint32_t length = 0;        // the file length field at 0x4C (little-endian)
    uint32_t anchor_field = 0;  // the anchor field's value, as the file holds it
    uint32_t end_field = 0;     // the end field's value, as the file holds it
    uint32_t bias = 0;          // A = anchor field - 0x7DE: address X lies at file offset X - A
    uint32_t core_end = 0;      // E = end field + 12
    uint32_t free_start = 0;    // S = free-space field: where the used memory image ends
    uint32_t core_slot = 0;     // V = core slot field
};

// Reads the fields from the first bytes of a backup, which must hold at least
// BACKUP_FIELDS_END bytes.
BackupFields read_backup_fields(const uint8_t *image);

// A backup's size on disk and, when it holds them all, its fields.
struct BackupHead {
    uint64_t file_size = 0;
    bool complete = false;  // the file holds every field: `fields` is read
    BackupFields fields;
};

// The head of a backup of `file_size` bytes whose first bytes, at least
// BACKUP_FIELDS_END of them or the whole file when it is shorter, are at
// `bytes`.
BackupHead backup_head(const uint8_t *bytes, uint64_t file_size);

enum class HeadResult {
    ok,
    too_short,   // the file ends before its fields do; `head` holds its size
    unreadable,  // a read or seek failed
};

// Reads the head of the backup open on `file` (binary): its size and its
// fields, the first BACKUP_FIELDS_END bytes alone read. Where it is not ok,
// `why` is a phrase that follows the file's name: the read's reason (errno
// left as the failing call set it), or that the file is too short to hold
// the fields, which end at 0x86A.
HeadResult read_backup_head(FILE *file, BackupHead *head, std::string *why);

// The natural length S - A + 2: the used memory image followed by the two
// checksum bytes.
inline uint32_t natural_length(const BackupFields &f) { return f.free_start - f.bias + 2; }

enum class CoreKind { none, boot_style, slot };

struct InstalledCore {
    CoreKind kind = CoreKind::none;
    uint32_t load = 0;  // boot-style: the load address L
};

// Which core COREPUT installed in the backup whose first `length` bytes
// (its length field's value, at least BACKUP_FIELDS_END) are at `file`:
// - boot-style when the length ends 258 bytes past E - A (the vector table
//   and the checksum), the 64 longwords at E - A are all one address L, and
//   the longword at L - A, inside the backup, is 0x46FC2700;
// - in the slot when the four bytes at the core slot copy (0x2D8) are those
//   of the core slot field and V - A lies inside the checksummed image;
// - none otherwise.
InstalledCore installed_core(const uint8_t *file, uint32_t length, const BackupFields &f);

#endif
