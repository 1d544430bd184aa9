#include "program-file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "byte-order.h"
#include "file-io.h"
#include "var-table.h"

namespace {

// The comment field of every program file: 40 bytes, padded with spaces.
constexpr char PROGRAM_COMMENT[] = "Korvo program                           ";
static_assert(sizeof PROGRAM_COMMENT - 1 == COMMENT_SIZE, "the comment fills its field");

uint64_t table_size(const ObjectCode &object) { return 2 * uint64_t{object.relocs.size()} + 2; }

// The data size counts the code, the relocation table with its terminator
// and the footer.
uint64_t data_size(const ObjectCode &object) {
    return object.code.size() + table_size(object) + sizeof PROGRAM_FOOTER;
}

}  // namespace

ProgramCheck check_program(const ObjectCode &object) {
    if (data_size(object) > VARIABLE_SIZE_MAX)
        return ProgramCheck::too_big;
    for (uint32_t entry : object.relocs)
        if (entry > 0xFFFF)
            return ProgramCheck::reloc_too_big;
    return ProgramCheck::ok;
}

std::vector<uint8_t> program_file(const char *progname, const ObjectCode &object) {
    // The size word, the code, the relocation table and its terminator, the
    // footer, in one buffer of its final size.
    const size_t size = static_cast<size_t>(data_size(object));
    VarFileEntry program;
    program.folder = "main";
    // The name's bytes unchanged, then zero bytes up to 8: a name of 8 bytes
    // has no terminator.
    program.name.assign(progname, std::strlen(progname));
    program.type = TYPE_PROGRAM;
    program.data.assign(2 + size, 0);
    write_be16(program.data.data(), static_cast<uint16_t>(size));
    std::copy(object.code.begin(), object.code.end(), program.data.begin() + 2);
    uint8_t *table = program.data.data() + 2 + object.code.size();
    for (size_t i = 0; i < object.relocs.size(); i++)
        write_be16(table + 2 * i, static_cast<uint16_t>(object.relocs[i]));
    std::copy(PROGRAM_FOOTER, PROGRAM_FOOTER + sizeof PROGRAM_FOOTER,
              program.data.end() - sizeof PROGRAM_FOOTER);
    std::vector<VarFileEntry> vars;
    vars.push_back(std::move(program));
    return make_var_file(vars, PROGRAM_COMMENT);
}

bool write_program(FILE *out, const std::vector<uint8_t> &program) {
    return write_all(out, program.data(), program.size()) && std::fflush(out) == 0;
}
