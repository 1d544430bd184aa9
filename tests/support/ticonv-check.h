// The TI file library's character set conversion (libticonv), for the tests
// to compare the TI-92 character table and converted texts with.
#ifndef TESTS_SUPPORT_TICONV_CHECK_H
#define TESTS_SUPPORT_TICONV_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

// Whether the tests were built against libticonv.
bool ticonv_available();

// The code points libticonv gives for TI-92 codes (its UTF-16 read as
// UTF-16: a surrogate pair becomes one code point); empty without the
// library.
std::vector<uint32_t> ticonv_ti92_to_code_points(const std::vector<uint8_t> &codes);

// The TI-92 codes libticonv gives for a UTF-8 text (the text through
// UTF-16); empty without the library.
std::vector<uint8_t> ticonv_utf8_to_ti92(const std::string &utf8);

#endif
