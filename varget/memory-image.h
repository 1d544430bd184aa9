// The variables in a TI-92 backup's memory image (ROM 1.x and 2.x), found
// through the calculator's own handle table and folder list.
//
// Calculator address X lies at file offset X - A (A the address bias of the
// backup fields). The memory image is the part of the file from 0x52 up to
// the checksum. Everything inside it is big-endian.
//
// - Handle table: entry h (4 bytes) is the address of block h's contents;
//   0 marks an unused handle. A longword cell in the ROM's data names the
//   table: 0x5D42 for a ROM below "2.0" (TI-92), 0x6022 from "2.0" on
//   (TI-92 II).
// - Heap block: the word before the contents holds the block's length in
//   16-bit words, that word included, in bits 0-14; bit 15 is the lock bit.
// - Folder list: the block of handle 0x000B. A list block holds a capacity
//   word, a count word and then `count` symbol entries of 12 bytes: the name
//   (8 bytes, NUL-padded), a flags word and a handle word. A folder's entry
//   has flag 0x0080 and names the folder's own variable list; a variable's
//   entry names the variable's block, or holds handle 0 for none.
// - Variable block: a size word s, then s bytes whose last one is the type
//   tag.
#ifndef VARGET_MEMORY_IMAGE_H
#define VARGET_MEMORY_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t TABLE_CELL_ROM1 = 0x5D42;  // ROM below "2.0"
constexpr uint32_t TABLE_CELL_ROM2 = 0x6022;  // ROM "2.0" and later
constexpr uint16_t FOLDER_LIST_HANDLE = 0x000B;
constexpr uint16_t FOLDER_FLAG = 0x0080;
constexpr size_t SYMBOL_SIZE = 12;
constexpr size_t SYMBOL_NAME_SIZE = 8;

// The backup's bytes and where calculator addresses fall in them.
struct MemoryImage {
    const uint8_t *file = nullptr;
    size_t end = 0;     // the image ends before this file offset (the checksum)
    uint32_t bias = 0;  // A: address X lies at file offset X - A
};

struct ImageVariable {
    std::string name;  // up to 8 bytes, as stored
    uint16_t flags = 0;
    uint16_t handle = 0;  // 0: no data block
    // For a handle that is not 0: why its block cannot be read, or "" when
    // it can; then the variable's bytes (size word and data) lie at `offset`.
    std::string problem;
    uint32_t address = 0;  // of the block's contents
    uint32_t offset = 0;   // file offset of the contents
    uint32_t length = 0;   // size word + 2: the variable's bytes, size word included
};

struct ImageFolder {
    std::string name;
    uint16_t flags = 0;
    uint16_t handle = 0;  // of its variable list
    std::vector<ImageVariable> variables;
};

enum class TableFound {
    by_rom_version,  // at the address in the ROM version's cell
    by_search,       // by a search of the image
};

struct VariableTable {
    TableFound found = TableFound::by_rom_version;
    uint32_t cell = 0;        // the ROM version's cell
    uint32_t table = 0;       // address of the handle table
    bool cell_known = false;  // after a search: whether a longword in the image names the table
    uint32_t found_cell = 0;  // that longword's address
    std::vector<ImageFolder> folders;
};

// The cell that names the handle table for a ROM version text ("1.11"):
// versions are compared as text with "2.0".
uint32_t table_cell_for(const std::string &rom_version);

// Reads the folders and variables of the image. The table is taken from the
// ROM version's cell when the structure there holds up (every handle of the
// folder list and of every folder's variable list inside the image, the
// lists' counts within their blocks, names made of name characters, at least
// the folder "main"); otherwise the image is searched for a table that
// holds up. Returns false when none does. Variables whose blocks cannot be
// read are listed with a problem.
bool read_variable_table(const MemoryImage &image, const std::string &rom_version,
                         VariableTable *table);

// Whether `name` (8 bytes at most, as stored) is made of name characters: a
// lower-case letter, a digit, '_' or a character from 0x80 up, the first not
// a digit.
bool is_variable_name(const std::string &name);

#endif
