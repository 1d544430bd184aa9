// What a Korvo program variable (type 0x12, as OBJPACK writes it) holds:
//
//   size word   n + R + 17, big-endian
//   n bytes     the code
//   R bytes     the relocation table: N big-endian 16-bit offsets, then 00 00
//   17 bytes    the fixed footer (program-footer.h)
//
// The variable says nothing of n or N. They are read back from the footer:
// the words before the terminator are relocation entries for as long as each
// one is even (the 68000 reads longwords at even addresses only) and names a
// longword that lies inside the code and holds an address no higher than the
// code's end; the first word that is not ends the table, and the code is
// everything in front of it.
#ifndef VARGET_KORVO_PROGRAM_H
#define VARGET_KORVO_PROGRAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct KorvoProgram {
    bool footer = false;      // the data ends in the fixed 17-byte footer
    bool terminated = false;  // the word before the footer is the terminator 00 00
    uint32_t code_length = 0;
    std::vector<uint16_t> relocations;  // in table order
    std::vector<uint32_t> longwords;    // the longword each one names, as stored
};

// Reads the program from a variable's data (the bytes after its size word).
KorvoProgram read_korvo_program(const uint8_t *data, size_t size);

#endif
