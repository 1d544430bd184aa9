// How a variable in calculator memory, which holds no type code, tells its
// type by its last byte, the type tag.
#ifndef VARGET_TYPE_CODES_H
#define VARGET_TYPE_CODES_H

#include <cstddef>
#include <cstdint>

// The type code of a variable in memory from its data (the s bytes after its
// size word, s at least 1):
//   tag 0xD9  LIST, or MAT when the byte before is 0xD9 too (a list of rows)
//   tag 0xDD DATA, 0xE0 TEXT, 0x2D STR, 0xDE GDB, 0xE1 FIG, 0xDF PIC,
//       0xE2 MAC, 0xF3 ASM
//   tag 0xDC  PRGM or FUNC by the bytes before it: 19 E4 E5 00 00 xx DC is
//       a program, 17 E4 E5 00 00 xx DC a function (as typed in), else a
//       0x40 before the tag marks a program (tokenized)
//   any other tag: an expression, EXPR
uint8_t type_from_tag(const uint8_t *data, size_t s);

#endif
