// The variables VARPACK makes of a user's file, as the calculator keeps them
// in memory: the s bytes after the size word, the type tag last.
//
//   string (type 0x0C, tag 0x2D):  00, the bytes unchanged, 00 2D
//   text (type 0x0B, tag 0xE0):    the cursor's offset (big-endian word,
//        00 01: before the first character), then each line as its mark
//        byte 0x20 (a plain line) and its characters in the TI-92's
//        character set, lines apart by 0x0D, then 00 E0
#ifndef VARPACK_VARIABLE_DATA_H
#define VARPACK_VARIABLE_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t STRING_TAG = 0x2D;
constexpr uint8_t TEXT_TAG = 0xE0;
constexpr uint8_t TEXT_LINE_MARK = 0x20;
constexpr uint8_t TEXT_LINE_END = 0x0D;
constexpr uint16_t TEXT_CURSOR = 0x0001;

// The data of a string variable holding `bytes`.
std::vector<uint8_t> string_variable(const std::vector<uint8_t> &bytes);

// Where a text could not be converted: its line and column (from 1, the
// column counted in Unicode code points) and why.
struct TextError {
    size_t line = 0;
    size_t column = 0;
    std::string why;
};

// The data of a text variable holding the UTF-8 text: one TI-92 line for
// each line of the text, which may end in LF or CR LF; a last line break
// ends the last line and starts none, and a UTF-8 byte order mark at the
// start is left out. False at the first character that is not UTF-8 or has
// no TI-92 code.
bool text_variable(const std::string &utf8, std::vector<uint8_t> *data, TextError *error);

#endif
