/*
 * Copies one variable's bytes, size word included, into a single entry and lets make_var_file
 * build the file.
 */
#include "variable-file.h"

#include "var-file.h"

std::vector<uint8_t> make_variable_file(const VariableFile &v) {
    VarFileEntry e;
    e.folder = v.folder;
    e.name = v.name;
    e.type = v.type;
    e.attribute = v.attribute;
    e.data.assign(v.bytes, v.bytes + v.length);
    return make_var_file({e}, EXTRACT_COMMENT, v.signature);
}
