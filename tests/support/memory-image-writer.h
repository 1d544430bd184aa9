// Lays out the memory image of a TI-92 backup (.92B) for the tests, as a
// ROM 1.x or 2.x calculator keeps it: a handle table, the folder list
// (handle 0x000B), one variable list per folder and one block per variable,
// with every address and length written out here independently of the code
// under test.
//
// The image starts at address 0x551A (file offset 0x52), so the address bias
// is A = 0x54C8 and the anchor field at 0x37A holds A + 0x7DE. The table
// cell that the ROM version names (0x5D42 below "2.0", 0x6022 from it on)
// holds the table's address 0x78B4; the table has 750 slots; the heap blocks
// follow it, each a header word (its length in words, itself included) and
// its contents; the free-space field at 0x866 holds the address after the
// last block, and the file ends there with the checksum.
#ifndef TESTS_SUPPORT_MEMORY_IMAGE_WRITER_H
#define TESTS_SUPPORT_MEMORY_IMAGE_WRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

constexpr uint32_t IMAGE_BIAS = 0x54C8;  // A: address X lies at file offset X - A
constexpr uint32_t IMAGE_TABLE = 0x78B4;
constexpr uint32_t IMAGE_TABLE_SLOTS = 750;
constexpr uint32_t IMAGE_CELL_ROM1 = 0x5D42;
constexpr uint32_t IMAGE_CELL_ROM2 = 0x6022;

// The bytes of a variable in memory: the big-endian size word, then `data`,
// whose last byte is the type tag.
Bytes variable_bytes(const Bytes &data);

struct ImageVariableSpec {
    std::string name;
    Bytes bytes;  // size word and data, as variable_bytes() makes them; empty: handle 0
    uint16_t flags = 0;
};

struct ImageFolderSpec {
    std::string name;
    std::vector<ImageVariableSpec> variables;
};

// Where the writer put things, for tests that damage the image afterwards.
struct WrittenImage {
    Bytes file;
    uint32_t cell = 0;                             // the address of the table cell used
    std::vector<uint16_t> folder_handles;          // each folder's variable list
    std::vector<std::vector<uint16_t>> handles;    // each variable's handle (0: none)
    std::vector<std::vector<uint32_t>> addresses;  // each variable's block contents

    static uint32_t offset(uint32_t address) { return address - IMAGE_BIAS; }
    uint32_t be32_at(uint32_t address) const;
    uint16_t be16_at(uint32_t address) const;
    void poke_be32(uint32_t address, uint32_t value);
    void poke_be16(uint32_t address, uint16_t value);
    // The checksum at the end of the file, recomputed.
    void stamp();
};

class MemoryImageWriter {
  public:
    explicit MemoryImageWriter(std::string rom_version = "1.11");

    MemoryImageWriter &folder(const std::string &name);
    // A variable in the folder added last.
    MemoryImageWriter &variable(const std::string &name, const Bytes &bytes, uint16_t flags = 0);
    // Puts the table's address into this cell instead of the one the ROM
    // version names (which is then left 0).
    MemoryImageWriter &cell(uint32_t address);
    // A block the system holds, at a handle below 0x000B, laid out first in
    // the heap (before the folder list) with these contents.
    MemoryImageWriter &system_block(uint16_t handle, const Bytes &contents);

    WrittenImage write() const;

  private:
    std::string rom_version_;
    uint32_t cell_ = 0;
    std::vector<std::pair<uint16_t, Bytes>> system_;
    std::vector<ImageFolderSpec> folders_;
};

#endif
