/*
 * Takes in the variable of one file at a time and finds name clashes among those collected.
 * read_single_variable parses the table first, then narrows it to one variable whose size word and
 * checksum agree with the bytes. The order matters, as later tests read what earlier ones have
 * established, and `var` is written only once the last has passed.
 */
#include "group-join.h"

#include <map>
#include <utility>

#include "byte-order.h"
#include "fix-sum.h"
#include "refusal.h"
#include "var-table.h"

bool read_single_variable(const uint8_t *bytes, size_t size, VarFileEntry *var, std::string *why) {
    VarTable table;
    if (!parse_var_table(bytes, size, size, &table, why) || !check_var_table(table, why))
        return false;
    if (table.calculator != Calculator::ti92)
        return refuse(why, std::string("is a ") + calculator_name(table.calculator) +
                               " file, not a TI-92 file");
    if (table.entries.size() != 1)
        return refuse(why, "holds " + std::to_string(table.entries.size()) +
                               " table entries, not the one of a single variable");
    const VarEntry &e = table.entries[0];
    const char *what = type_description(e.type);
    // An empty description marks a type the TI-92 lacks, so it also picks the message.
    if (e.type == TYPE_BACKUP || e.type == TYPE_FOLDER || *what == '\0')
        return refuse(why, *what == '\0' ? "holds a variable of type " + hex(e.type) +
                                               ", which the TI-92 does not have"
                                         : std::string("is ") + what + ", not a variable");
    const uint32_t data = e.data_offset();
    // The size word, its s bytes and the checksum fill the entry exactly.
    if (e.end - data < 4)
        return refuse(why, truncation("its variable has no room for its size word"));
    const uint32_t s = read_be16(bytes + data);
    // Added in 64 bits so that a large offset cannot wrap round and match by chance. With s = 5
    // the entry must end 9 bytes after `data`.
    if (uint64_t{data} + 2 + s + 2 != e.end)
        return refuse(why, "has a variable whose size word (" + std::to_string(s) +
                               ") disagrees with its table (" + std::to_string(e.end - data - 4) +
                               " bytes)");
    if (s > VARIABLE_SIZE_MAX)
        return refuse(why, "holds a variable of " + std::to_string(s) + " bytes, more than the " +
                               std::to_string(VARIABLE_SIZE_MAX) + " a TI-92 variable can hold");
    const VarSum sum = variable_sum(bytes, e);
    if (!sum.right())
        return refuse(why, "has a wrong checksum (stored " + hex(sum.stored_value()) +
                               ", computed " + hex(sum.computed) +
                               "); if only the checksum is wrong, chkfix repairs it");
    var->folder = table.folder_text();
    var->name = e.name_text();
    var->type = e.type;
    var->attribute = e.attribute == 2 ? 3 : e.attribute;
    // The copy keeps the size word in front of the s bytes and leaves the checksum out.
    var->data.assign(bytes + data, bytes + data + 2 + s);
    return true;
}

bool find_duplicate(const std::vector<VarFileEntry> &vars, size_t *first, size_t *second) {
    std::map<std::pair<std::string, std::string>, size_t> seen;
    for (size_t j = 0; j < vars.size(); j++) {
        // emplace leaves an existing key's index alone, so the earlier holder is still there to
        // report: for names A, B, A the result is 0 and 2.
        auto placed = seen.emplace(std::make_pair(vars[j].folder, vars[j].name), j);
        if (!placed.second) {
            *first = placed.first->second;
            *second = j;
            return true;
        }
    }
    return false;
}
