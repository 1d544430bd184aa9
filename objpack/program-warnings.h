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
// 68000 (e_flags without EF_M68K_M68000); each branch with a 32-bit
// displacement (BRA.L, BSR.L, Bcc.L: the opcode word 0x6nFF, 68020 and later)
// and each instruction of the 68010 (MOVE from CCR, RTD, MOVEC, MOVES, BKPT;
// -m68010 marks its objects as -m68000 does) that the code reaches; and a
// global main (_main, or else _start) elsewhere than at the first byte,
// where the program starts.
//
// What the code reaches is found by following it as the 68000 would run it:
// from its first byte and from every ELF function symbol, through every
// branch and call whose target is known (a displacement, or an absolute
// address that the relocation table relocates), up to an instruction that
// does not come back (RTS, RTE, RTR, RTD, BRA, JMP, ILLEGAL) or a word that is
// no 68000 or 68010 instruction. Words that are only data (a table of
// `.long label - .`, whatever its previous word) are never taken for code;
// code reached only through a computed address is not followed.
std::vector<std::string> object_warnings(const ObjectCode &object);

// Phrases that follow 'Program name "x" ': each rule of TI-92 variable names
// that the name breaks (at most 8 bytes is checked apart, as an error), and
// whether the calculator keeps the name for itself (common/var-name.h).
std::vector<std::string> name_warnings(const std::string &progname);

#endif
