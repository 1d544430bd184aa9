/*
 * Builds an output name in steps: variable_file_name escapes the name and folder, numbers
 * duplicates, guards the first part against device names, then appends what type_extension picks
 * from signature and type. Nothing is kept between calls, so telling duplicates apart rests on the
 * count and number the caller passes in.
 */
#include "file-names.h"

#include <cstdio>
#include <cstring>

namespace {

// '%' and '-' fail this test, so a raw one in a name can't be mistaken for an escape or for the
// "-N" suffix.
bool safe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The buffer fits '%', two digits and the terminator exactly. Taking an unsigned char keeps 0xE9
// as %E9; a sign-extended value would print more digits and be cut.
std::string escaped(unsigned char c) {
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", static_cast<unsigned>(c));
    return text;
}

std::string file_part(const std::string &bytes) {
    std::string part;
    for (char c : bytes)
        part += safe(static_cast<unsigned char>(c)) ? std::string(1, c)
                                                    : escaped(static_cast<unsigned char>(c));
    return part;
}

// A name that Windows takes for a device whatever follows its first dot.
bool device_name(const std::string &part) {
    std::string lower;
    for (char c : part)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char *device : {"con", "prn", "aux", "nul"})
        if (lower == device)
            return true;
    return lower.size() == 4 &&
           (lower.compare(0, 3, "com") == 0 || lower.compare(0, 3, "lpt") == 0) &&
           lower[3] >= '0' && lower[3] <= '9';
}

}  // namespace

std::string type_extension(const std::string &signature, uint8_t type) {
    const char *prefix = signature == "**TI92P*" ? "9x" : signature == "**TI89**" ? "89" : "92";
    static const struct {
        uint8_t type;
        char letter;
    } letters[] = {{0x00, 'e'}, {0x04, 'l'}, {0x06, 'm'}, {0x0A, 'c'}, {0x0B, 't'},
                   {0x0C, 's'}, {0x0D, 'd'}, {0x0E, 'a'}, {0x10, 'i'}, {0x12, 'p'},
                   {0x13, 'f'}, {0x14, 'x'}, {0x1D, 'b'}, {0x21, 'z'}};
    // The TI-92 Plus and the TI-89 have a clock and zipped variables, and
    // name their backups (type 0x1D) .9xg, .89g.
    const bool flash = prefix[0] != '9' || prefix[1] != '2';
    // Has to precede the table, which would give 0x1D the letter 'b' for these prefixes too.
    if (flash && (type == 0x18 || type == 0x1C || type == 0x1D))
        return prefix + std::string(type == 0x18 ? "clk" : type == 0x1C ? "y" : "g");
    for (const auto &l : letters)
        if (l.type == type)
            return prefix + std::string(1, l.letter);
    char code[4];
    std::snprintf(code, sizeof code, "-%02x", static_cast<unsigned>(type));
    return prefix + std::string(code);
}

std::string variable_file_name(const NamedVariable &v, const std::string &signature) {
    const FoundVariable &found = *v.variable;
    std::string name = file_part(found.name);
    if (v.count > 1)
        name += "-" + std::to_string(v.number);
    std::string first = found.folder.empty() ? name : file_part(found.folder);
    // With an empty folder the number is already in place, so a duplicated "con" is "con-1" and
    // passes; a single one becomes "%63on". A match starts with a plain letter, so no earlier
    // escape is split.
    if (device_name(first))
        first = escaped(static_cast<unsigned char>(first[0])) + first.substr(1);
    std::string file = found.folder.empty() ? first : first + "." + name;
    return file + "." + type_extension(signature, found.type);
}
