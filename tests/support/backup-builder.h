// Builds TI-92 backup files (.92B) for the tests.
#ifndef TESTS_SUPPORT_BACKUP_BUILDER_H
#define TESTS_SUPPORT_BACKUP_BUILDER_H

#include <cstdint>

#include "files.h"

// File offsets of the backup fields, written out here independently of the
// code under test.
constexpr uint32_t B_END_FIELD = 0x052;
constexpr uint32_t B_CORE_SLOT_FIELD = 0x1E2;
constexpr uint32_t B_CORE_SLOT_COPY = 0x2D8;
constexpr uint32_t B_ANCHOR_FIELD = 0x37A;
constexpr uint32_t B_FREE_SPACE_FIELD = 0x866;

class BackupBuilder {
  public:
    // A backup of `size` bytes: the TI-92 backup header, a length field of
    // `size`, a memory image of varied bytes and a correct checksum.
    explicit BackupBuilder(uint32_t size);

    BackupBuilder &be32(uint32_t offset, uint32_t value);
    BackupBuilder &length(uint32_t value);  // the length field at 0x4C
    // The ROM version text at 0x40, NUL-padded to 8 bytes.
    BackupBuilder &rom_version(const char *text);
    // The example fields: A = 0x00400000, E = 0x00420000, S = 0x00410000,
    // V = 0x00405000.
    BackupBuilder &example_fields();
    // Restamps the checksum at length - 2 by the current length field.
    BackupBuilder &stamp();

    const Bytes &bytes() const { return image_; }

  private:
    Bytes image_;
};

#endif
