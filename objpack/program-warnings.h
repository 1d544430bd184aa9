// What OBJPACK warns of: objects and program names that it packs as asked,
// but that a TI-92 is likely to refuse or to crash on, found before a trip to
// the calculator.
#ifndef OBJPACK_PROGRAM_WARNINGS_H
#define OBJPACK_PROGRAM_WARNINGS_H

#include <string>
#include <vector>

#include "object-file.h"
#include "var-name.h"

// Phrases that follow 'Input file "x.o" ': an ELF object not marked for the
// 68000 (e_flags without EF_M68K_M68000), and each branch with a 32-bit
// displacement (BRA.L, BSR.L, Bcc.L: the opcode word 0x6nFF before an
// R_68K_PC32 field), which only the 68020 and later have.
std::vector<std::string> object_warnings(const ObjectCode &object);

// Phrases that follow 'Program name "x" ': each rule of TI-92 variable names
// that the name breaks (at most 8 bytes is checked apart, as an error), and
// whether the calculator keeps the name for itself (common/var-name.h).
std::vector<std::string> name_warnings(const std::string &progname);

#endif
