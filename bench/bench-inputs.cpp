// Writes the real-size inputs of bench/replace-bench with the tests' own
// writers: a program object of about 40 KiB (an ELF object of 32 KiB of code
// with an R_68K_32 every 64 bytes), a core object of 8 KiB with one every
// 32 bytes, and a backup as long as a TI-92 ROM 1.11 backup (57,374 bytes)
// with room for the core in its free space and a trimmable tail.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "backup-builder.h"
#include "elf-writer.h"
#include "files.h"

namespace {

constexpr uint32_t ROM_111_BACKUP_SIZE = 57374;

// n bytes of varied code, each longword at a multiple of `every` holding a
// code-relative address; the core starts with two NOPs (no boot mark).
Bytes object_of(uint32_t n, uint32_t every, bool core) {
    Bytes code(n);
    for (uint32_t i = 0; i < n; i++)
        code[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    std::vector<std::pair<uint32_t, uint32_t>> relocs;
    for (uint32_t at = 8; at + 4 <= n; at += every)
        relocs.emplace_back(at, (at * 7) % n & ~1u);
    if (core) {
        const uint8_t nops[4] = {0x4E, 0x71, 0x4E, 0x71};
        std::copy(nops, nops + 4, code.begin());
    }
    Bytes object = elf_object(code, relocs);
    object[36] = 0x01;  // e_flags EF_M68K_M68000, as m68k-linux-gnu-as -m68000 sets it
    return object;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-inputs FOLDER\n");
        return 1;
    }
    const std::string dir = argv[1];
    write_file(dir + "/program.o", object_of(32768, 64, false));
    write_file(dir + "/core.o", object_of(8192, 32, true));
    // The memory image at 0x52 maps to address A = 0x00400000; the free
    // space starts at A + 0x8000 and the used memory ends at A + 0xC000, so
    // that BAKCUT trims the tail and the core fits the slot.
    const uint32_t a = 0x00400000;
    write_file(dir + "/backup.92b", BackupBuilder(ROM_111_BACKUP_SIZE)
                                        .be32(B_ANCHOR_FIELD, 0x004007DE)
                                        .be32(B_FREE_SPACE_FIELD, a + 0x8000)
                                        .be32(B_END_FIELD, a + 0xC000 - 12)
                                        .be32(B_CORE_SLOT_FIELD, a + 0x900)
                                        .stamp()
                                        .bytes());
    return 0;
}
