// What `varpack -g` joins: single-variable TI-92 files, each checked before
// it goes into the group, and the group's own checks.
#ifndef VARPACK_GROUP_JOIN_H
#define VARPACK_GROUP_JOIN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "var-file.h"

// The largest single-variable TI-92 file: the header, the 4 zero bytes, the
// size word, the largest variable and the checksum.
constexpr size_t SINGLE_FILE_MAX = 0x56 + 2 + VARIABLE_SIZE_MAX + 2;

// Reads the one variable of a single-variable TI-92 file (`size` bytes, the
// whole file). Refuses, with `why` a phrase that follows the file's name,
// a file of another calculator, a group, a backup, a folder, a type the
// TI-92 does not have, a variable larger than VARIABLE_SIZE_MAX, a size word
// that disagrees with the table, and a wrong checksum. The archived
// attribute, written 2 or 3, becomes 3.
bool read_single_variable(const uint8_t *bytes, size_t size, VarFileEntry *var, std::string *why);

// The first two variables with the same folder and name (compared byte for
// byte), as indexes into `vars`; false when every one differs.
bool find_duplicate(const std::vector<VarFileEntry> &vars, size_t *first, size_t *second);

#endif
