/*
 * Repairs checksums by table shape: a single entry is handed to fix_sum, anything larger is
 * checked first and then summed in full before the first write.
 */
#include "variable-sums.h"

#include <vector>

#include "fix-sum.h"
#include "var-table.h"

bool fix_variable_sums(FILE *file, const VarTable &table, std::string *why) {
    std::vector<VarSum> sums;
    if (!sum_variables(file, table, &sums, why))
        return false;
    for (size_t i = 0; i < sums.size(); i++) {
        // Sums and entries share an index, so folders have a slot too and are skipped here.
        const VarEntry &e = table.entries[i];
        if (e.is_folder() || sums[i].right())
            continue;
        if (!store_checksum(file, e.checksum_offset(), sums[i].stored, sums[i].computed, why))
            return false;
    }
    return true;
}

bool fix_checksums(FILE *file, std::string *why) {
    VarTable table;
    if (!read_var_table(file, &table, why))
        return false;
    // Counts entries, not variables: one folder plus one variable makes two and goes on below.
    if (table.entries.size() == 1)
        return fix_sum(file, why);
    if (table.variable_count() == 0) {
        *why = "holds no variables";
        return false;
    }
    if (!check_var_table(table, why))
        return false;
    return fix_variable_sums(file, table, why);
}
