// The phrases that follow a file's name in the tools' messages
// ("Error: Input file "x.o" is truncated: ..."), made in one place.
//
// Every function in common/ that can refuse a file reports the same way: it
// returns bool, or an enum class whose `ok` is success when a caller must tell
// several outcomes apart (ObjectResult), and sets `*why` to a phrase made
// here or in the same form. Only the low-level stream operations of file-io.h
// report through errno, which read_failure() and write_failure() turn into
// text.
#ifndef COMMON_REFUSAL_H
#define COMMON_REFUSAL_H

#include <cstddef>
#include <cstdint>
#include <string>

// A number as the messages show offsets and types: "0x1F", or with `width`
// digits at least, "0x001F" for a width of 4.
std::string hex(uint64_t v, int width = 0);

// Text from a file (a symbol's or a section's name) as a message shows it:
// up to the first zero byte of the n bytes, with each byte that is not
// printable ASCII as '?'.
std::string shown_text(const uint8_t *text, size_t n);
// The most bytes of a name a reader reads from a file for shown_text.
constexpr size_t NAME_SHOWN_MAX = 200;

// "cannot be read: " and the reason of the read or seek that just failed.
std::string read_failure();

// "cannot be written: " and the reason of the write that just failed.
std::string write_failure();

// "is too short (N bytes) to hold " ("1 byte" for one) and what the file
// lacks room for.
std::string too_short_to_hold(uint64_t size, const std::string &what);

// "is truncated: " and what ends early.
std::string truncation(const std::string &what);

// "is truncated: " and what runs past the end of the file.
std::string past_end(const std::string &what);

// "has a length field of N": how every phrase about a length field starts.
std::string length_field_of(uint64_t length);

// Checks a file length field against the least it may hold and the size of
// the file on disk. Returns false with `why` "has a length field of 12,
// below 84" or "has a length field of 900, beyond its size of 850 bytes".
bool check_length_range(uint32_t length, uint32_t least, uint64_t file_size, std::string *why);

// Sets `*why` to `phrase` and returns false.
bool refuse(std::string *why, std::string phrase);

#endif
