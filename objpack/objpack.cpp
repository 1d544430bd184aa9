// OBJPACK: turns an assembled object file into a TI-92 program file (.92P)
// that holds one program variable: the code, a table of the code's relocation
// offsets for the Korvo shell to apply, and a fixed tail.
#include <cstdio>
#include <cstring>

#include "fix-sum.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

constexpr size_t NAME_MAX_LENGTH = 8;
constexpr uint32_t DATA_SIZE_MAX = 0xFFFF;  // the data size word holds 16 bits

}  // namespace

// The first 88 bytes of every program file; only the variable name, the file
// length field and the data size change from run to run.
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
constexpr size_t NAME_OFFSET = 0x40;
constexpr size_t DATA_SIZE_OFFSET = 0x56;

// The tail of every program, after the relocation table.
const uint8_t footer[17] = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0xE5, 0x51, 0xE4, 0x00,
                            0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x40, 0xDC};

static void print_usage() {
    std::printf("Usage: OBJPACK <infile> <outfile> <progname>\n"
                " infile = Name of .O file (AmigaDOS object file)\n"
                " outfile = Name of .92P file (Korvo executable)\n"
                " progname = Program name as it will appear on a TI-92\n");
}

int main(int argc, char **argv) {
    std::printf("OBJPACK 1.0.1  Free software under the MIT License\n\n");
    if (argc != 4) {
        print_usage();
        return EXIT_ERROR;
    }
    const char *in_name = argv[1];
    const char *out_name = argv[2];
    const char *progname = argv[3];

    size_t name_length = std::strlen(progname);
    if (name_length > NAME_MAX_LENGTH) {
        std::printf("Error: Program name too long (cannot be >8 characters)\n");
        return EXIT_ERROR;
    }
    std::memcpy(header + NAME_OFFSET, progname, name_length);

    InputFile in(open_file(in_name, "rb"));
    if (!in) {
        std::printf("Error opening input file \"%s\"\n", in_name);
        return EXIT_ERROR;
    }
    ObjectCode object;
    std::string why;
    ObjectResult read = read_object(in.get(), DATA_SIZE_MAX, &object, &why);
    if (read == ObjectResult::invalid) {
        std::printf("Error: Input file \"%s\" %s\n", in_name, why.c_str());
        return EXIT_ERROR;
    }
    // The data size counts the code, the relocation table with its
    // terminator and the footer; it must fit its 16-bit word.
    uint64_t table_size = 2 * static_cast<uint64_t>(object.relocs.size()) + 2;
    uint64_t data_size = object.code.size() + table_size + sizeof footer;
    if (read == ObjectResult::too_big || data_size > DATA_SIZE_MAX) {
        std::printf("Error: Input file \"%s\" is too big\n", in_name);
        return EXIT_ERROR;
    }
    // The file length counts the 88-byte header, the data and the checksum.
    write_le32(header + LENGTH_FIELD, static_cast<uint32_t>(sizeof header + data_size + 2));
    write_be16(header + DATA_SIZE_OFFSET, static_cast<uint16_t>(data_size));

    ReplaceFile out;
    if (!out.open(out_name, &why)) {
        std::printf("Error creating output file \"%s\"\n", out_name);
        return EXIT_ERROR;
    }
    std::printf("Converting %s -> %s with name \"%s\"...", in_name, out_name, progname);

    // The relocation table: each entry big-endian in 16 bits, then 00 00.
    std::vector<uint8_t> table(table_size, 0);
    for (size_t i = 0; i < object.relocs.size(); i++) {
        if (object.relocs[i] > 0xFFFF) {
            std::printf("\nError: Relocation entry too big.\n");
            return EXIT_ERROR;
        }
        write_be16(&table[2 * i], static_cast<uint16_t>(object.relocs[i]));
    }

    const uint8_t checksum_place[2] = {0, 0};
    FILE *f = out.stream();
    if (!write_all(f, header, sizeof header) ||
        !write_all(f, object.code.data(), object.code.size()) ||
        !write_all(f, table.data(), table.size()) || !write_all(f, footer, sizeof footer) ||
        !write_all(f, checksum_place, sizeof checksum_place) || std::fflush(f) != 0) {
        std::printf("\nError writing output file \"%s\": %s\n", out_name, last_error().c_str());
        return EXIT_ERROR;
    }
    if (!fix_sum(f, &why) || !out.commit(&why)) {
        std::printf("\nError: Output file \"%s\" %s\n", out_name, why.c_str());
        return EXIT_ERROR;
    }
    std::printf("done\n");
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
