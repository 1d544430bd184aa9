// The contents of a text or a string variable as UTF-8, converted from the
// TI-92's character set (ti92-charset.h), for `varget -t`. `data` is the s
// bytes after the variable's size word, the type tag last.
//
//   text (0x0B):   the cursor's offset (a word, left out), then the lines,
//                  apart by 0x0D, each its mark byte (0x20 a plain line) and
//                  its characters, then 00 E0. Each line is written with a
//                  line end "\n"; a line with a mark other than 0x20 starts
//                  with the mark's character and ':' ("C:" before a command
//                  line). A text of no line at all gives "".
//   string (0x0C): 00, the characters, 00 2D; written as they are, with no
//                  line end added.
//
// A code with no character (a control, a 0x00 among the data) is written as
// its control picture, U+2400 + code.
#ifndef VARGET_VARIABLE_TEXT_H
#define VARGET_VARIABLE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "var-table.h"  // TYPE_TEXT, TYPE_STRING

// The text or string of type `type` as UTF-8. False, with `why` a phrase
// that follows the variable's name ("does not end in 00 E0, ..."), when the
// bytes are not laid out as the type's are.
bool variable_text(uint8_t type, const uint8_t *data, size_t size, std::string *utf8,
                   std::string *why);

#endif
