// A single-variable TI-92 file (.92?), as link software reads it, and as
// make_var_file (common/var-file.h) writes it for one variable:
//
//   0x00  8   signature: that of the file the variable came from ("**TI92**",
//             or "**TI92P*" or "**TI89**", which share the TI-92's layout)
//   0x08  2   01 00
//   0x0A  8   folder name, NUL-padded
//   0x12  40  comment, NUL-padded
//   0x3A  2   entry count 1, little-endian
//   0x3C  4   offset of the variable's data, 0x52, little-endian
//   0x40  8   variable name, NUL-padded
//   0x48  1   type code
//   0x49  1   attribute: 0 none, 1 locked, 3 archived
//   0x4A  2   00 00
//   0x4C  4   file length, little-endian
//   0x50  2   A5 5A
//   0x52  4   00 00 00 00
//   0x56  s+2 the variable: its big-endian size word s and s bytes
//   end-2 2   checksum: the 16-bit sum of the size word and the s bytes,
//             little-endian (the four zero bytes add nothing, so it is also
//             the sum of everything from 0x52 on)
#ifndef VARGET_VARIABLE_FILE_H
#define VARGET_VARIABLE_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VariableFile {
    std::string signature = "**TI92**";  // 8 bytes
    std::string folder;                  // at most 8 bytes
    std::string name;                    // at most 8 bytes
    uint8_t type = 0;
    uint8_t attribute = 0;
    const uint8_t *bytes = nullptr;  // size word and data
    size_t length = 0;
};

constexpr char EXTRACT_COMMENT[] = "Extracted by VARGET";

// The file's bytes.
std::vector<uint8_t> make_variable_file(const VariableFile &v);

#endif
