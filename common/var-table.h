// The variable table of a TI-92 calculator file: the header that every .92?
// file starts with, single-variable files, groups (.92G) and backups (.92B)
// alike.
//
//   0x00        8  signature "**TI92**" (its siblings: "**TI92P*", "**TI89**")
//   0x08        2  01 00
//   0x0A        8  default folder name, NUL-padded
//   0x12       40  comment
//   0x3A        2  N, the number of table entries, folders included (LE)
//   0x3C     16*N  the entries:
//                    +0  offset of the variable's data from the file start (LE32)
//                    +4  name, 8 bytes, NUL-padded unless 8 long
//                    +12 type code (0x12 program, 0x1D backup, 0x1F folder, ...)
//                    +13 attribute (0 none, 1 locked, 3 archived)
//                    +14 a word (LE): a folder's count of the variables after it
//   0x3C+16N    4  the file length field: the whole file's length (LE32)
//   0x40+16N    2  A5 5A, then the variables
//
// A folder entry holds no data: the variables listed after it belong to it.
// Every other entry's variable runs from its offset to the next variable's
// offset, the last one to the file length, and ends in its own checksum, the
// 16-bit sum of its data stored little-endian in its last two bytes. The data
// of a variable starts 4 bytes past its offset (4 zero bytes come first);
// a backup's memory image starts at its offset. With N = 1 the length field
// lies at 0x4C and the variable's checksum is the file's checksum.
#ifndef COMMON_VAR_TABLE_H
#define COMMON_VAR_TABLE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fix-sum.h"

constexpr uint32_t SIGNATURE_SIZE = 8;
constexpr uint32_t VERSION_FIELD = 0x08;  // 2 bytes, 01 00
constexpr uint32_t FOLDER_FIELD = 0x0A;   // 8 bytes
constexpr uint32_t FOLDER_SIZE = 8;
constexpr uint32_t COMMENT_FIELD = 0x12;  // 40 bytes
constexpr uint32_t COMMENT_SIZE = 40;
constexpr uint32_t ENTRY_COUNT_FIELD = 0x3A;  // LE16
constexpr uint32_t TABLE_START = 0x3C;
constexpr uint32_t ENTRY_SIZE = 16;
constexpr uint32_t NAME_SIZE = 8;
// The fields of an entry, from its start.
constexpr uint32_t ENTRY_NAME = 4;
constexpr uint32_t ENTRY_TYPE = 12;
constexpr uint32_t ENTRY_ATTRIBUTE = 13;
constexpr uint32_t ENTRY_EXTRA = 14;   // LE16
constexpr uint32_t TYPE_FIELD = 0x48;  // the type code of the first entry
// The 4 zero bytes between a variable's offset and its data.
constexpr uint32_t VARIABLE_PAD = 4;

// The type codes the TI-92 uses (type_code() gives their names).
constexpr uint8_t TYPE_EXPRESSION = 0x00;
constexpr uint8_t TYPE_LIST = 0x04;
constexpr uint8_t TYPE_MATRIX = 0x06;
constexpr uint8_t TYPE_DATA = 0x0A;
constexpr uint8_t TYPE_TEXT = 0x0B;
constexpr uint8_t TYPE_STRING = 0x0C;
constexpr uint8_t TYPE_GDB = 0x0D;
constexpr uint8_t TYPE_FIGURE = 0x0E;
constexpr uint8_t TYPE_PICTURE = 0x10;
constexpr uint8_t TYPE_PROGRAM = 0x12;
constexpr uint8_t TYPE_FUNCTION = 0x13;
constexpr uint8_t TYPE_MACRO = 0x14;
constexpr uint8_t TYPE_RDIR = 0x19;
constexpr uint8_t TYPE_BACKUP = 0x1D;
constexpr uint8_t TYPE_FOLDER = 0x1F;
constexpr uint8_t TYPE_ASM = 0x21;

// The offset of the file length field after a table of `count` entries.
inline uint32_t length_field_offset(uint32_t count) { return TABLE_START + ENTRY_SIZE * count; }
// The size of the header up to the end of the A5 5A marker: where the first
// variable may start.
inline uint32_t header_size(uint32_t count) { return length_field_offset(count) + 6; }

// The calculator a signature names. The TI-92 Plus and TI-89 (and the
// TI-89 Titanium, which signs as a TI-89) write their files in the TI-92's
// layout; the TI-73 to TI-86 files start with "**TI" too, in another layout.
enum class Calculator { none, ti92, ti92_plus, ti89, other };

// Reads the signature in the first 8 bytes, without regard to case, as the
// TI file library does.
Calculator signature_of(const uint8_t *bytes);
// "TI-92", "TI-92 Plus", "TI-89"; "" for none and other.
const char *calculator_name(Calculator c);

// A type code the TI-92 uses, its short name as link software lists it
// (EXPR, LIST, MAT, DATA, TEXT, STR, GDB, FIG, PIC, PRGM, FUNC, MAC, RDIR,
// BKUP, DIR, ASM) and what a variable of it holds ("a program"; "" where the
// messages name none).
struct TypeCode {
    uint8_t code;
    const char *name;
    const char *description;
};

// The entry of a type code in the one table of them; nullptr for a code the
// TI-92 does not use.
const TypeCode *type_code(uint8_t type);
// What a type code holds ("a program", "a string", "a backup", "a folder"...),
// or "" for a code the TI-92 does not use.
const char *type_description(uint8_t type);
// The short name of a type code; nullptr for a code the TI-92 does not use.
const char *type_name(uint8_t type);

struct VarEntry {
    uint32_t offset = 0;           // +0: where the variable starts in the file
    uint8_t name[NAME_SIZE] = {};  // +4
    uint8_t type = 0;              // +12
    uint8_t attribute = 0;         // +13
    uint16_t extra = 0;            // +14: a folder's variable count
    // Where the variable ends (not for a folder): the next variable's offset,
    // or the file length for the last one. Its checksum is the two bytes
    // before it.
    uint32_t end = 0;

    bool is_folder() const { return type == TYPE_FOLDER; }
    // The name up to its first NUL (the bytes after it may be junk).
    std::string name_text() const;
    // The first byte of the data the checksum covers: past the 4 zero bytes,
    // or the offset itself for a backup's memory image.
    uint32_t data_offset() const { return type == TYPE_BACKUP ? offset : offset + VARIABLE_PAD; }
    uint32_t checksum_offset() const { return end - 2; }
};

struct VarTable {
    Calculator calculator = Calculator::none;
    uint8_t signature[SIGNATURE_SIZE] = {};
    uint8_t folder[FOLDER_SIZE] = {};
    uint8_t comment[COMMENT_SIZE] = {};
    std::vector<VarEntry> entries;  // N of them, folders included, in file order
    uint32_t length_offset = 0;     // 0x3C + 16N
    uint32_t length = 0;            // the value of the file length field
    uint64_t file_size = 0;         // the size of the file on disk

    // The folder and comment fields up to their first NUL.
    std::string folder_text() const;
    std::string comment_text() const;
    // How many entries are variables (not folders).
    size_t variable_count() const;
};

// Reads the header and the variable table from `bytes`, the first `size`
// bytes of a file of `file_size` bytes, and works out where each variable
// ends. Refuses, with `why` a phrase that follows the file's name, a file
// with no calculator signature ("**TI92**" or a sibling of its layout) or
// one too short to hold its table and length field. It checks nothing else:
// see check_var_table.
bool parse_var_table(const uint8_t *bytes, size_t size, uint64_t file_size, VarTable *table,
                     std::string *why);

// The same from the start of the file open on `file` (binary); leaves the
// stream at an unspecified position.
bool read_var_table(FILE *file, VarTable *table, std::string *why);

// Checks that the file holds what its table says: a length field no shorter
// than the header and no longer than the file, every variable starting after
// the header, the offsets rising from one variable to the next, and every
// variable inside the length and long enough for its 4 zero bytes (none for
// a backup) and its checksum. `why` is a phrase that follows the file's name.
bool check_var_table(const VarTable &table, std::string *why);

// The checksum of the variable of entry `e` (no folder) of a table that
// check_var_table accepted, from the file held whole at `file`.
VarSum variable_sum(const uint8_t *file, const VarEntry &e);

// The file's own checksum, of a file held whole at `file` whose length field
// says `length` (at least 84, at most the bytes held): the two bytes at
// length - 2, and the sum of the bytes from 0x52 up to them.
VarSum file_sum(const uint8_t *file, uint32_t length);

// Reads every variable of a table that check_var_table accepted in one
// forward pass over the file open on `file` (binary), and gives one VarSum
// per entry, in table order (zeros for a folder). `why` is a phrase that
// follows the file's name. Leaves the stream at an unspecified position.
bool sum_variables(FILE *file, const VarTable &table, std::vector<VarSum> *sums, std::string *why);

// Reads the first bytes of the file open on `file` (binary) and checks that
// it is a TI-92 backup: the signature "**TI92**", one table entry, type code
// 0x1D at 0x48. Otherwise `why` says what the file is ("holds a program (type
// 0x12), not a backup"), a phrase that follows the file's name. A file too
// short for that header passes, for the caller's own length checks to refuse.
// Leaves the stream at an unspecified position.
bool check_ti92_backup(FILE *file, std::string *why);

#endif
