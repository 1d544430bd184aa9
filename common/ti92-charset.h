// The TI-92's character set: each of its 256 codes and the Unicode text of
// the character it shows (docs/character-set.md gives the sources and how the
// table differs from the TI file library's).
//
//   0x20-0x7E  ASCII
//   0x0B, 0x0E-0x1F, 0x7F  symbols (arrows, set signs, a check mark, ...)
//   0x80-0x94  Greek letters;  0x95-0x9F, 0xA0, 0xA8, 0xAD, 0xB8, 0xBC-0xBE
//              mathematical signs (exponent E, e, i, radian r, transpose T,
//              x and y mean, <= /= >=, angle, ..., square root, minus, ...)
//   0xA1-0xFF  otherwise ISO 8859-1 (Latin-1)
//   0x00-0x0A, 0x0C, 0x0D  no character: 0x00 ends a string and 0x0D a line
//              of a text, the others are controls with no fixed look
#ifndef COMMON_TI92_CHARSET_H
#define COMMON_TI92_CHARSET_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The character of a code as UTF-8 (one code point, or a letter and a
// combining mark for the means x̄ and ȳ), or nullptr for a code with none.
const char *ti92_char(uint8_t code);

// The Unicode code points of a code's character (empty for none).
std::vector<uint32_t> ti92_code_points(uint8_t code);

// Where a text could not be turned into TI-92 codes: the column (1 for the
// first character, counted in Unicode code points) and why.
struct CharsetError {
    size_t column = 0;
    std::string why;  // "\"☃\" (U+2603) has no TI-92 character code", "is not UTF-8"
};

// Converts one line of UTF-8 text (no line break in it) into TI-92 codes,
// appended to `codes`: each character of the table, and x and y with a
// combining macron (U+0304) as the means too. False, with `error` filled in, at the first character
// that is not UTF-8 or has no code.
bool utf8_to_ti92(const std::string &line, std::vector<uint8_t> *codes, CharsetError *error);

// The first code point of the Unicode block of control pictures (U+2400 SYMBOL
// FOR NULL): a code with no character is shown as U+2400 + code (0x01 as
// U+2401, 0x0D as U+240D), so that nothing is lost, no control byte reaches
// a terminal, and utf8_to_ti92() takes the pictures of 0x01-0x0A and 0x0C back
// (0x00 would end a text and 0x0D break its line, so those two stay refused).
constexpr uint32_t CONTROL_PICTURES = 0x2400;

// The `size` codes as UTF-8: each code's character, and U+2400 + code for a
// code with none.
std::string ti92_to_utf8(const uint8_t *codes, size_t size);

#endif
