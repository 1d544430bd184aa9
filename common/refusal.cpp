/*
 * Builds each message phrase as a plain string, longer ones from shorter ones, and ends a failed
 * length check in refuse, which stores the phrase and gives the false to return.
 */
#include "refusal.h"

#include <cstdio>
#include <utility>

#include "file-io.h"

std::string hex(uint64_t v, int width) {
    char text[24];
    // The width counts digits without the "0x"; the buffer has room for 21 of them, and a greater
    // width would be cut short.
    std::snprintf(text, sizeof text, "0x%0*llX", width, static_cast<unsigned long long>(v));
    return text;
}

std::string shown_text(const uint8_t *text, size_t n) {
    std::string s;
    // The bound is tested before the byte, so a name that fills its field with no zero byte is not
    // read past n.
    for (size_t i = 0; i < n && text[i] != 0; i++)
        s += text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
    return s;
}

// Call this before anything else can change errno.
std::string read_failure() { return "cannot be read: " + last_error(); }

std::string write_failure() { return "cannot be written: " + last_error(); }

std::string too_short_to_hold(uint64_t size, const std::string &what) {
    return "is too short (" + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
           ") to hold " + what;
}

std::string truncation(const std::string &what) { return "is truncated: " + what; }

std::string past_end(const std::string &what) {
    return truncation(what + " runs past the end of the file");
}

std::string length_field_of(uint64_t length) {
    return "has a length field of " + std::to_string(length);
}

bool check_length_range(uint32_t length, uint32_t least, uint64_t file_size, std::string *why) {
    if (length < least)
        return refuse(why, length_field_of(length) + ", below " + std::to_string(least));
    // A length equal to the file size passes, and `*why` is then left untouched.
    if (length > file_size) {
        return refuse(why, length_field_of(length) + ", beyond its size of " +
                               std::to_string(file_size) + " bytes");
    }
    return true;
}

// `why` must not be null.
bool refuse(std::string *why, std::string phrase) {
    *why = std::move(phrase);
    return false;
}
