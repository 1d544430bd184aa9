// The fixed tail of every Korvo program (.92P): the 17 bytes that follow the
// relocation table. Read from its last byte backwards, as the calculator
// reads an expression, it is the tokenized program (tag 0xDC, 0x40 for a
// tokenized program) that hands the code in front of it to the Korvo shell.
#ifndef COMMON_PROGRAM_FOOTER_H
#define COMMON_PROGRAM_FOOTER_H

#include <cstdint>

extern const uint8_t PROGRAM_FOOTER[17];

#endif
