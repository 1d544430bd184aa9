#include "program-file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "byte-order.h"
#include "file-io.h"
#include "fix-sum.h"

// The first 88 bytes of every program file; only the variable name, the file
// length field and the data size change from run to run.
// clang-format off
uint8_t header[88] = {
    '*', '*', 'T', 'I', '9', '2', '*', '*',  // 0x00 signature
    0x01, 0x00,                              // 0x08
    'm', 'a', 'i', 'n', 0, 0, 0, 0,          // 0x0A folder name
    'K', 'o', 'r', 'v', 'o', ' ', 'p', 'r', 'o', 'g', 'r', 'a', 'm',  // 0x12 comment,
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  // 40 bytes
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    0x01, 0x00,                  // 0x3A entry count, little-endian
    0x52, 0x00, 0x00, 0x00,      // 0x3C offset of the variable's data, little-endian
    0, 0, 0, 0, 0, 0, 0, 0,      // 0x40 variable name
    0x12,                        // 0x48 type: program
    0x00, 0x00, 0x00,            // 0x49
    0, 0, 0, 0,                  // 0x4C file length field, little-endian
    0xA5, 0x5A,                  // 0x50 data marker
    0x00, 0x00, 0x00, 0x00,      // 0x52
    0, 0,                        // 0x56 data size, big-endian
};
// clang-format on

constexpr size_t NAME_OFFSET = 0x40;
constexpr size_t DATA_SIZE_OFFSET = 0x56;

namespace {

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

void fill_header(const char *progname, const ObjectCode &object) {
    // The name's bytes unchanged, then zero bytes up to 8: a name of 8 bytes
    // has no terminator.
    std::memset(header + NAME_OFFSET, 0, PROGNAME_MAX);
    std::copy(progname, progname + std::strlen(progname), header + NAME_OFFSET);
    uint32_t size = static_cast<uint32_t>(data_size(object));
    // The file length counts the 88-byte header, the data and the checksum.
    write_le32(header + LENGTH_FIELD, static_cast<uint32_t>(sizeof header) + size + 2);
    write_be16(header + DATA_SIZE_OFFSET, static_cast<uint16_t>(size));
}

bool write_program(FILE *out, const ObjectCode &object) {
    std::vector<uint8_t> table(table_size(object), 0);
    for (size_t i = 0; i < object.relocs.size(); i++)
        write_be16(&table[2 * i], static_cast<uint16_t>(object.relocs[i]));
    const uint8_t checksum_place[2] = {0, 0};
    return write_all(out, header, sizeof header) &&
           write_all(out, object.code.data(), object.code.size()) &&
           write_all(out, table.data(), table.size()) &&
           write_all(out, PROGRAM_FOOTER, sizeof PROGRAM_FOOTER) &&
           write_all(out, checksum_place, sizeof checksum_place) && std::fflush(out) == 0;
}
