#include "console-output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The errno of the first failed write to standard output; 0 before one.
int lost_output_error = 0;

// A control character in UTF-8 text: a C0 control, DEL, or the first byte of
// a C1 control U+0080 to U+009F (C2 80 to C2 9F).
bool control_at(const std::string &name, size_t i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F)
        return true;
    if (c != 0xC2 || i + 1 >= name.size())
        return false;
    unsigned char next = static_cast<unsigned char>(name[i + 1]);
    return next >= 0x80 && next <= 0x9F;
}

void append_octal(std::string *text, unsigned char c) {
    char digits[5];
    std::snprintf(digits, sizeof digits, "\\%03o", static_cast<unsigned>(c));
    *text += digits;
}

void report_lost_output() {
    if (flush_stdout())
        return;
    std::fprintf(stderr, "Error writing standard output: %s\n",
                 lost_output_error != 0 ? std::strerror(lost_output_error) : "unknown error");
    std::fflush(stderr);
}

}  // namespace

std::string printable_name(const std::string &name) {
    bool plain = true;
    for (size_t i = 0; i < name.size() && plain; i++)
        plain = !control_at(name, i);
    if (plain)
        return name;
    static const char controls[] = "\a\b\t\n\v\f\r\\\"";
    static const char letters[] = "abtnvfr\\\"";
    std::string text;
    for (size_t i = 0; i < name.size(); i++) {
        char c = name[i];
        const char *known = c != '\0' ? std::strchr(controls, c) : nullptr;
        if (known) {
            text += '\\';
            text += letters[known - controls];
        } else if (!control_at(name, i)) {
            text += c;
        } else if (static_cast<unsigned char>(c) == 0xC2) {
            // A C1 control: both bytes of its UTF-8 form.
            append_octal(&text, 0xC2);
            append_octal(&text, static_cast<unsigned char>(name[++i]));
        } else {
            append_octal(&text, static_cast<unsigned char>(c));
        }
    }
    return text;
}

bool flush_stdout() {
    errno = 0;
    bool ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok && lost_output_error == 0)
        lost_output_error = errno != 0 ? errno : EIO;
    return ok;
}

void report_lost_output_at_exit() { std::atexit(report_lost_output); }
