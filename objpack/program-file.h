// The TI-92 program file (.92P) that OBJPACK writes: one program variable
// holding the code, a table of the code's relocation offsets and a fixed tail,
// in the file of one variable that make_var_file (common/var-file.h) writes.
//
//   0x00      88  the header: signature, folder "main", the comment "Korvo
//                 program" padded with spaces, one entry (the program name,
//                 type 0x12), the file length field at 0x4C (n + R + 107),
//                 the data marker A5 5A and, at 0x56, the big-endian data
//                 size n + R + 17
//   0x58      n   the code, byte for byte as assembled
//   0x58+n    R   each relocation entry as a big-endian 16-bit value, then 00 00
//   0x58+n+R  17  `PROGRAM_FOOTER`
//   0x69+n+R  2   the checksum
#ifndef OBJPACK_PROGRAM_FILE_H
#define OBJPACK_PROGRAM_FILE_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "object-file.h"
#include "program-footer.h"
#include "var-file.h"
#include "var-name.h"

constexpr size_t PROGNAME_MAX = VAR_NAME_MAX;
// The most code a program holds, and so the most read from an object: its
// data, at most VARIABLE_SIZE_MAX bytes, holds the code, a relocation table
// of at least its 00 00 terminator and PROGRAM_FOOTER. (check_program holds
// the data size itself to VARIABLE_SIZE_MAX.)
constexpr uint32_t PROGRAM_CODE_MAX = VARIABLE_SIZE_MAX - 2 - sizeof PROGRAM_FOOTER;

enum class ProgramCheck {
    ok,
    too_big,        // the data size n + R + 17 is over VARIABLE_SIZE_MAX
    reloc_too_big,  // a relocation entry above 65535
};

// Whether the object can become a program file.
ProgramCheck check_program(const ObjectCode &object);

// The whole program file, checksum included, for the program name (at most
// PROGNAME_MAX bytes, copied unchanged) and the object, which check_program
// must not have found too big. Relocation entries are written as their low
// 16 bits: an object with one above 65535 is refused before its file is
// written.
std::vector<uint8_t> program_file(const char *progname, const ObjectCode &object);

// Writes the program file's bytes and flushes the stream; fix_sum then
// checks the checksum, which it already holds.
bool write_program(FILE *out, const std::vector<uint8_t> &program);

#endif
