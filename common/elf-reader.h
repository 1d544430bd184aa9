// Reading the code of a GNU ELF object for the 68000: a relocatable 32-bit
// big-endian object as `m68k-linux-gnu-as -m68000` and `m68k-linux-gnu-gcc -c`
// write it.
#ifndef COMMON_ELF_READER_H
#define COMMON_ELF_READER_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "object-file.h"

// Reads the .text section of the ELF object open on `file`, which is `size`
// bytes long, as it is loaded at address 0: every R_68K_32 relocation against
// a symbol defined in .text stores the symbol's value plus the addend in the
// code and becomes a relocation entry at its offset; the PC-relative ones
// (R_68K_PC32, R_68K_PC16, R_68K_PC8) against such symbols are resolved in
// place. An R_68K_32, R_68K_16 or R_68K_8 against an absolute symbol
// (SHN_ABS) stores S + A and needs no relocation entry. The symbols of the
// symbol table defined in .text, and the absolute ones, are kept. A code of
// odd length gets one zero byte, so that what follows it on the calculator
// starts at an even address. Anything that cannot be kept in one
// position-independent code block (undefined symbols, all of them named, a
// common symbol, a relocation into another section or of another type, a
// PC-relative one against an absolute symbol, an R_68K_32 at an odd offset,
// a non-empty allocatable section other than .text) makes the object
// invalid, with `why` a phrase that follows the file's name.
ObjectResult read_elf_object(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                             std::string *why);

#endif
