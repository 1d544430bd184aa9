// Writing TI-92 variable files: one variable (.92s, .92t, ...) or a group of
// several (.92g), laid out as the TI file library lays them out, and the one
// size limit of every variable the tools write.
//
// One variable: the header (var-table.h) with one entry and the variable's
// folder as the file's default folder. Several: the variables grouped by
// folder, the folders in the order their first variable comes, the
// variables of a folder in their own order; each folder's entry (type 0x1F,
// its variable count in the word at +14, the offset of its first variable)
// before its variables, and the default folder that of the first variable.
// Either way the first variable's data starts at 0x52 + 16 * (N - 1), each
// variable is 4 zero bytes, its size word and data, and its checksum.
#ifndef COMMON_VAR_FILE_H
#define COMMON_VAR_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest size word of any variable the tools write: the bytes after the
// size word, the type tag included. A variable lives in one heap block of
// the calculator, whose contents (size word, data, rounded up to even) the
// 68000 systems keep to at most 65,520 bytes (docs/variables.md): the
// size word itself leaves 65,518. The 16-bit size word would allow 65,535.
constexpr uint32_t VARIABLE_SIZE_MAX = 65518;

// The most entries, folders included, that the 16-bit count at 0x3A holds.
constexpr size_t VAR_FILE_ENTRIES_MAX = 0xFFFF;

struct VarFileEntry {
    std::string folder;  // at most 8 bytes; "" for the calculator's current folder
    std::string name;    // at most 8 bytes
    uint8_t type = 0;
    uint8_t attribute = 0;      // 0 none, 1 locked, 3 archived
    std::vector<uint8_t> data;  // the big-endian size word s and the s bytes
};

// The variable's data for `bytes` (the s bytes after the size word, at most
// VARIABLE_SIZE_MAX): the size word, then the bytes.
std::vector<uint8_t> sized_data(const std::vector<uint8_t> &bytes);

// How many table entries `vars` take in a file: one for a single variable,
// else one for each variable and one for each folder.
size_t var_file_entries(const std::vector<VarFileEntry> &vars);

// The bytes of a file of the variables (at least one, and
// var_file_entries() at most VAR_FILE_ENTRIES_MAX), with `comment` (at most
// 40 bytes, NUL-padded) in its comment field and `signature` (8 bytes: that
// of a calculator whose files share the TI-92's layout) at its start. This
// is the one writer of the tools' variable files: OBJPACK's programs,
// VARGET's and VARPACK's variables and groups.
std::vector<uint8_t> make_var_file(const std::vector<VarFileEntry> &vars,
                                   const std::string &comment,
                                   const std::string &signature = "**TI92**");

#endif
