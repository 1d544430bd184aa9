// Restoring the checksums of a file that holds several variables (a group,
// .92G): each variable ends in its own checksum, the 16-bit sum of its data,
// and the file as a whole has none.
#ifndef CHKFIX_VARIABLE_SUMS_H
#define CHKFIX_VARIABLE_SUMS_H

#include <cstdio>
#include <string>

#include "var-table.h"

// Recomputes and stores the checksums of the calculator file open on `file`
// (binary, reading and writing). A file of one variable is fix_sum's; a file
// of several has its table checked (check_var_table) and each variable's
// checksum restored by fix_variable_sums. Refuses, changing nothing, a file
// that read_var_table or check_var_table refuses, or that holds no
// variables. `why` is a phrase that follows the file's name.
bool fix_checksums(FILE *file, std::string *why);

// Sums every variable of `table`, which check_var_table accepted, in one
// forward pass over the file open on `file` (binary, reading and writing),
// and stores each sum that differs from the stored one; no other byte is
// written. Each checksum is written high byte first, so a failed write leaves
// it either old or new. `why` is a phrase that follows the file's name.
bool fix_variable_sums(FILE *file, const VarTable &table, std::string *why);

#endif
