// The variables in a TI-92 backup's memory image (ROM 1.x and 2.x), found
// through the calculator's own handle table and folder list, and the heap
// walk that checks them. VARGET lists what this reader finds; BAKCUT asks it
// which blocks are in use before it cuts the image at the free-space start.
//
// Calculator address X lies at file offset X - A (A the address bias of the
// backup fields). The memory image is the part of the file from 0x52 up to
// the checksum. Everything inside it is big-endian.
//
// - Handle table: entry h (4 bytes) is the address of block h's contents;
//   0 marks an unused handle. A longword cell in the ROM's data names the
//   table: 0x5D42 for a ROM below "2.0" (TI-92), 0x6022 from "2.0" on
//   (TI-92 II). The heap starts where the table ends: the table's entries
//   run up to the lowest block any of them names.
// - Heap block: the word before the contents holds the block's length in
//   16-bit words, that word included, in bits 0-14; bit 15 is the lock bit.
//   Walking from header to header from the heap's start ends at the
//   free-space start S.
// - Folder list: the block of handle 0x000B. A list block holds a capacity
//   word, a count word and then `count` symbol entries of 12 bytes: the name
//   (8 bytes, NUL-padded), a flags word and a handle word. A folder's entry
//   has flag 0x0080 and names the folder's own variable list; a variable's
//   entry names the variable's block, or holds handle 0 for none.
// - Variable block: a size word s, then s bytes whose last one is the type
//   tag.
#ifndef COMMON_MEMORY_IMAGE_H
#define COMMON_MEMORY_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backup-fields.h"

constexpr uint32_t TABLE_CELL_ROM1 = 0x5D42;  // ROM below "2.0"
constexpr uint32_t TABLE_CELL_ROM2 = 0x6022;  // ROM "2.0" and later
constexpr uint16_t FOLDER_LIST_HANDLE = 0x000B;
constexpr uint16_t FOLDER_FLAG = 0x0080;
constexpr size_t SYMBOL_SIZE = 12;
constexpr size_t SYMBOL_NAME_SIZE = 8;

// The most work a search of the image for a handle table may do, counted in
// list entries, table entries and heap blocks read: about a twentieth of
// a second. A search that reaches it stops and says so; the table a ROM
// version's cell names is read whole whatever its size.
constexpr uint64_t SEARCH_WORK_LIMIT = uint64_t{1} << 22;

// The backup's bytes and where calculator addresses fall in them.
struct MemoryImage {
    const uint8_t *file = nullptr;
    size_t end = 0;           // the image ends before this file offset (the checksum)
    uint32_t bias = 0;        // A: address X lies at file offset X - A
    uint32_t free_start = 0;  // S: the heap ends here
};

// The memory image of the backup held at `file`, up to `end`, placed by its
// fields (A and S).
inline MemoryImage memory_image(const uint8_t *file, size_t end, const BackupFields &f) {
    return MemoryImage{file, end, f.bias, f.free_start};
}

// Why a variable's block cannot be read or cannot be trusted.
enum class VariableProblem : uint8_t {
    none,
    entry_outside,   // its handle table entry lies outside the image
    unused,          // the handle is not in use
    points_outside,  // the handle points outside the image, to `address`
    empty_header,    // its block at `address` has a header of length 0
    runs_outside,    // its block at `address` of `block_size` bytes runs outside the image
    no_size_word,    // its block at `address` is too small for a size word
    size_word,       // its size word `size_word` does not fit its block of `block_size` bytes
    is_list,         // the handle is a list: the folder list (`other_folder` NO_FOLDER)
                     // or folder `other_folder`'s variable list
    shared,          // its block is also that of variable `other_index` of `other_folder`
};

constexpr uint16_t NO_FOLDER = 0xFFFF;

struct ImageVariable {
    char name[SYMBOL_NAME_SIZE] = {};  // as stored, `name_size` bytes
    uint8_t name_size = 0;
    VariableProblem problem = VariableProblem::none;
    uint16_t flags = 0;
    uint16_t handle = 0;  // 0: no data block
    uint16_t other_folder = NO_FOLDER;
    uint16_t other_index = 0;
    uint16_t size_word = 0;
    uint32_t block_size = 0;  // content bytes of its block
    // For a handle that is not 0 and no problem, the variable's bytes (size
    // word and data) lie at `offset`.
    uint32_t address = 0;  // of the block's contents
    uint32_t offset = 0;   // file offset of the contents

    std::string name_text() const { return std::string(name, name_size); }
    // The variable's bytes, size word included: 32 bytes a variable, for a
    // backup made of millions of names.
    uint32_t length() const { return uint32_t{size_word} + 2; }
};

struct ImageFolder {
    std::string name;
    uint16_t flags = 0;
    uint16_t handle = 0;  // of its variable list
    std::vector<ImageVariable> variables;
};

// How the walk from the heap's start, header to header, ended.
enum class WalkEnd {
    at_free_start,    // at S: the heap the free-space field tells
    past_free_start,  // a block at `walk_stop` runs past S
    empty_header,     // the header at `walk_stop` has length 0
    outside,          // the block at `walk_stop` lies outside the image
    no_heap,          // the table names no block after itself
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
    // Tables in the image whose folder list and variable lists hold up: the
    // one the cell names, and those a search found. The best of them is this
    // one (every check holding first, then the most variables, then the
    // first found).
    uint32_t candidates = 0;
    bool search_stopped = false;  // the search reached SEARCH_WORK_LIMIT
    uint32_t search_stop = 0;     // the address it had reached
    uint64_t work = 0;            // what the reading took, in SEARCH_WORK_LIMIT's units

    // The heap walk from the table's end.
    uint32_t heap_start = 0;  // the first block's header
    WalkEnd walk_end = WalkEnd::no_heap;
    uint32_t walk_stop = 0;  // the header where a walk not ending at S stopped
    uint32_t blocks = 0;     // the blocks it visits before S
    // The table's entries in use, and those that name no block of the walk.
    uint32_t handles = 0;
    uint32_t stray_handles = 0;
    uint16_t first_stray = 0;
    uint32_t first_stray_address = 0;
    // The block in use that ends last: named by a table entry or a list,
    // inside the image.
    bool any_in_use = false;
    uint16_t last_handle = 0;
    uint32_t last_address = 0;  // its contents
    uint32_t last_end = 0;      // the address after them

    std::vector<ImageFolder> folders;
    size_t variable_count = 0;
    unsigned problems = 0;  // the checks that fail: the walk, stray handles, each variable's

    bool walk_holds() const { return walk_end == WalkEnd::at_free_start; }
    // The least length a backup may be cut to and keep every block in use:
    // past the last one's end, the checksum; 0 when none is in use. `bias`
    // is the image's A.
    uint64_t least_length(uint32_t bias) const {
        return any_in_use ? uint64_t{last_end - bias} + 2 : 0;
    }
};

// The cell that names the handle table for a ROM version text ("1.11"):
// versions are compared as text with "2.0".
uint32_t table_cell_for(const std::string &rom_version);

// Reads the folders and variables of the image. A table is a candidate when
// its structure holds up (every handle of the folder list and of every
// folder's variable list inside the image, the lists' counts within their
// blocks, every list a block of its own apart from the others, names made of
// name characters, at least the folder "main"). The table at the ROM
// version's cell is taken when it is a candidate and every check holds: the
// heap walk ends at S, every entry of the table in use names a block of the
// walk, and every variable's block is its own and can be read. Otherwise the
// image is searched, within SEARCH_WORK_LIMIT, and the best candidate taken.
// Returns false when there is none.
bool read_variable_table(const MemoryImage &image, const std::string &rom_version,
                         VariableTable *table);

// Whether `name` (8 bytes at most, as stored) is made of name characters: a
// lower-case letter, a digit, '_' or a character from 0x80 up, the first not
// a digit.
bool is_variable_name(const std::string &name);

#endif
