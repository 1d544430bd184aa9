#include "ti92-charset.h"

#include <map>

#include "refusal.h"

namespace {

// Each code's character, by code; docs/character-set.md says where each
// group of codes comes from.
// clang-format off
const char *const CHARSET[256] = {
    nullptr,       // 0x00
    nullptr,       // 0x01
    nullptr,       // 0x02
    nullptr,       // 0x03
    nullptr,       // 0x04
    nullptr,       // 0x05
    nullptr,       // 0x06
    nullptr,       // 0x07
    nullptr,       // 0x08
    nullptr,       // 0x09
    nullptr,       // 0x0A
    u8"\u2934",    // 0x0B arrow right then up
    nullptr,       // 0x0C
    nullptr,       // 0x0D
    u8"\u2693",    // 0x0E anchor (the lock sign)
    u8"\u2713",    // 0x0F check mark
    u8"\u25FE",    // 0x10 black square
    u8"\u25C2",    // 0x11 small left triangle
    u8"\u25B8",    // 0x12 small right triangle
    u8"\u25B4",    // 0x13 small up triangle
    u8"\u25BE",    // 0x14 small down triangle
    u8"\u2190",    // 0x15 left arrow
    u8"\u2192",    // 0x16 right arrow
    u8"\u2191",    // 0x17 up arrow
    u8"\u2193",    // 0x18 down arrow
    u8"\u25C0",    // 0x19 left triangle
    u8"\u25B6",    // 0x1A right triangle
    u8"\u2B06",    // 0x1B up arrow (shift)
    u8"\u222A",    // 0x1C union
    u8"\u2229",    // 0x1D intersection
    u8"\u2282",    // 0x1E subset
    u8"\u2208",    // 0x1F element of
    u8" ",         // 0x20
    u8"!",         // 0x21
    u8"\"",        // 0x22
    u8"#",         // 0x23
    u8"$",         // 0x24
    u8"%",         // 0x25
    u8"&",         // 0x26
    u8"'",         // 0x27
    u8"(",         // 0x28
    u8")",         // 0x29
    u8"*",         // 0x2A
    u8"+",         // 0x2B
    u8",",         // 0x2C
    u8"-",         // 0x2D
    u8".",         // 0x2E
    u8"/",         // 0x2F
    u8"0",         // 0x30
    u8"1",         // 0x31
    u8"2",         // 0x32
    u8"3",         // 0x33
    u8"4",         // 0x34
    u8"5",         // 0x35
    u8"6",         // 0x36
    u8"7",         // 0x37
    u8"8",         // 0x38
    u8"9",         // 0x39
    u8":",         // 0x3A
    u8";",         // 0x3B
    u8"<",         // 0x3C
    u8"=",         // 0x3D
    u8">",         // 0x3E
    u8"?",         // 0x3F
    u8"@",         // 0x40
    u8"A",         // 0x41
    u8"B",         // 0x42
    u8"C",         // 0x43
    u8"D",         // 0x44
    u8"E",         // 0x45
    u8"F",         // 0x46
    u8"G",         // 0x47
    u8"H",         // 0x48
    u8"I",         // 0x49
    u8"J",         // 0x4A
    u8"K",         // 0x4B
    u8"L",         // 0x4C
    u8"M",         // 0x4D
    u8"N",         // 0x4E
    u8"O",         // 0x4F
    u8"P",         // 0x50
    u8"Q",         // 0x51
    u8"R",         // 0x52
    u8"S",         // 0x53
    u8"T",         // 0x54
    u8"U",         // 0x55
    u8"V",         // 0x56
    u8"W",         // 0x57
    u8"X",         // 0x58
    u8"Y",         // 0x59
    u8"Z",         // 0x5A
    u8"[",         // 0x5B
    u8"\\",        // 0x5C
    u8"]",         // 0x5D
    u8"^",         // 0x5E
    u8"_",         // 0x5F
    u8"`",         // 0x60
    u8"a",         // 0x61
    u8"b",         // 0x62
    u8"c",         // 0x63
    u8"d",         // 0x64
    u8"e",         // 0x65
    u8"f",         // 0x66
    u8"g",         // 0x67
    u8"h",         // 0x68
    u8"i",         // 0x69
    u8"j",         // 0x6A
    u8"k",         // 0x6B
    u8"l",         // 0x6C
    u8"m",         // 0x6D
    u8"n",         // 0x6E
    u8"o",         // 0x6F
    u8"p",         // 0x70
    u8"q",         // 0x71
    u8"r",         // 0x72
    u8"s",         // 0x73
    u8"t",         // 0x74
    u8"u",         // 0x75
    u8"v",         // 0x76
    u8"w",         // 0x77
    u8"x",         // 0x78
    u8"y",         // 0x79
    u8"z",         // 0x7A
    u8"{",         // 0x7B
    u8"|",         // 0x7C
    u8"}",         // 0x7D
    u8"~",         // 0x7E
    u8"\u25C6",    // 0x7F diamond
    u8"\u03B1",    // 0x80
    u8"\u03B2",    // 0x81
    u8"\u0393",    // 0x82
    u8"\u03B3",    // 0x83
    u8"\u0394",    // 0x84
    u8"\u03B4",    // 0x85
    u8"\u03B5",    // 0x86
    u8"\u03B6",    // 0x87
    u8"\u03B8",    // 0x88
    u8"\u03BB",    // 0x89
    u8"\u03BE",    // 0x8A
    u8"\u03A0",    // 0x8B
    u8"\u03C0",    // 0x8C
    u8"\u03C1",    // 0x8D
    u8"\u03A3",    // 0x8E
    u8"\u03C3",    // 0x8F
    u8"\u03C4",    // 0x90
    u8"\u03C6",    // 0x91
    u8"\u03C8",    // 0x92
    u8"\u03A9",    // 0x93
    u8"\u03C9",    // 0x94
    u8"\u1D07",    // 0x95 exponent E (small capital E)
    u8"\u212F",    // 0x96 e, the constant
    u8"\u2148",    // 0x97 i, the imaginary unit
    u8"\u02B3",    // 0x98 radian mark
    u8"\u22BA",    // 0x99 transpose T
    u8"x\u0305",   // 0x9A x mean: x, combining overline
    u8"y\u0305",   // 0x9B y mean: y, combining overline
    u8"\u2264",    // 0x9C less or equal
    u8"\u2260",    // 0x9D not equal
    u8"\u2265",    // 0x9E greater or equal
    u8"\u2220",    // 0x9F angle
    u8"\u2026",    // 0xA0 ellipsis
    u8"\u00A1",    // 0xA1
    u8"\u00A2",    // 0xA2
    u8"\u00A3",    // 0xA3
    u8"\u00A4",    // 0xA4
    u8"\u00A5",    // 0xA5
    u8"\u00A6",    // 0xA6
    u8"\u00A7",    // 0xA7
    u8"\u221A",    // 0xA8 square root
    u8"\u00A9",    // 0xA9
    u8"\u00AA",    // 0xAA
    u8"\u00AB",    // 0xAB
    u8"\u00AC",    // 0xAC
    u8"\u2212",    // 0xAD minus sign (negation)
    u8"\u00AE",    // 0xAE
    u8"\u00AF",    // 0xAF
    u8"\u00B0",    // 0xB0
    u8"\u00B1",    // 0xB1
    u8"\u00B2",    // 0xB2
    u8"\u00B3",    // 0xB3
    u8"\u00B4",    // 0xB4
    u8"\u00B5",    // 0xB5
    u8"\u00B6",    // 0xB6
    u8"\u00B7",    // 0xB7
    u8"\u207A",    // 0xB8 superscript plus
    u8"\u00B9",    // 0xB9
    u8"\u00BA",    // 0xBA
    u8"\u00BB",    // 0xBB
    u8"\u2202",    // 0xBC partial differential
    u8"\u222B",    // 0xBD integral
    u8"\u221E",    // 0xBE infinity
    u8"\u00BF",    // 0xBF
    u8"\u00C0",    // 0xC0
    u8"\u00C1",    // 0xC1
    u8"\u00C2",    // 0xC2
    u8"\u00C3",    // 0xC3
    u8"\u00C4",    // 0xC4
    u8"\u00C5",    // 0xC5
    u8"\u00C6",    // 0xC6
    u8"\u00C7",    // 0xC7
    u8"\u00C8",    // 0xC8
    u8"\u00C9",    // 0xC9
    u8"\u00CA",    // 0xCA
    u8"\u00CB",    // 0xCB
    u8"\u00CC",    // 0xCC
    u8"\u00CD",    // 0xCD
    u8"\u00CE",    // 0xCE
    u8"\u00CF",    // 0xCF
    u8"\u00D0",    // 0xD0
    u8"\u00D1",    // 0xD1
    u8"\u00D2",    // 0xD2
    u8"\u00D3",    // 0xD3
    u8"\u00D4",    // 0xD4
    u8"\u00D5",    // 0xD5
    u8"\u00D6",    // 0xD6
    u8"\u00D7",    // 0xD7
    u8"\u00D8",    // 0xD8
    u8"\u00D9",    // 0xD9
    u8"\u00DA",    // 0xDA
    u8"\u00DB",    // 0xDB
    u8"\u00DC",    // 0xDC
    u8"\u00DD",    // 0xDD
    u8"\u00DE",    // 0xDE
    u8"\u00DF",    // 0xDF
    u8"\u00E0",    // 0xE0
    u8"\u00E1",    // 0xE1
    u8"\u00E2",    // 0xE2
    u8"\u00E3",    // 0xE3
    u8"\u00E4",    // 0xE4
    u8"\u00E5",    // 0xE5
    u8"\u00E6",    // 0xE6
    u8"\u00E7",    // 0xE7
    u8"\u00E8",    // 0xE8
    u8"\u00E9",    // 0xE9
    u8"\u00EA",    // 0xEA
    u8"\u00EB",    // 0xEB
    u8"\u00EC",    // 0xEC
    u8"\u00ED",    // 0xED
    u8"\u00EE",    // 0xEE
    u8"\u00EF",    // 0xEF
    u8"\u00F0",    // 0xF0
    u8"\u00F1",    // 0xF1
    u8"\u00F2",    // 0xF2
    u8"\u00F3",    // 0xF3
    u8"\u00F4",    // 0xF4
    u8"\u00F5",    // 0xF5
    u8"\u00F6",    // 0xF6
    u8"\u00F7",    // 0xF7
    u8"\u00F8",    // 0xF8
    u8"\u00F9",    // 0xF9
    u8"\u00FA",    // 0xFA
    u8"\u00FB",    // 0xFB
    u8"\u00FC",    // 0xFC
    u8"\u00FD",    // 0xFD
    u8"\u00FE",    // 0xFE
    u8"\u00FF",    // 0xFF
};
// clang-format on

// Decodes the UTF-8 character at `*i`, moving `*i` past it; false for bytes
// that are not UTF-8 (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a value beyond U+10FFFF).
bool next_code_point(const std::string &s, size_t *i, uint32_t *cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(*i);
    size_t len = c < 0x80             ? 1
                 : (c & 0xE0) == 0xC0 ? 2
                 : (c & 0xF0) == 0xE0 ? 3
                 : (c & 0xF8) == 0xF0 ? 4
                                      : 0;
    if (len == 0 || *i + len > s.size())
        return false;
    uint32_t v = len == 1 ? c : len == 2 ? c & 0x1Fu : len == 3 ? c & 0x0Fu : c & 0x07u;
    for (size_t k = 1; k < len; k++) {
        if ((byte(*i + k) & 0xC0) != 0x80)
            return false;
        v = v << 6 | (byte(*i + k) & 0x3Fu);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return false;
    *i += len;
    *cp = v;
    return true;
}

// The control picture of a code, U+2400 + code, as UTF-8 (E2 90 80 + code).
std::string control_picture(uint8_t code) {
    const uint32_t cp = CONTROL_PICTURES + code;
    return {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

// The code of each character, by its UTF-8 text.
const std::map<std::string, uint8_t> &codes_by_text() {
    static const std::map<std::string, uint8_t> map = [] {
        std::map<std::string, uint8_t> m;
        for (unsigned code = 0; code < 256; code++)
            if (CHARSET[code] != nullptr)
                m.emplace(CHARSET[code], static_cast<uint8_t>(code));
        // The means are also typed with a combining macron, the mark most
        // keyboards and texts put on x and y, not only with the overline.
        m.emplace(u8"x\u0304", 0x9A);
        m.emplace(u8"y\u0304", 0x9B);
        // The pictures that ti92_to_utf8() gives the codes with no
        // character, but those of 0x00 and 0x0D.
        for (unsigned code = 0x01; code <= 0x0C; code++)
            if (CHARSET[code] == nullptr)
                m.emplace(control_picture(static_cast<uint8_t>(code)), static_cast<uint8_t>(code));
        return m;
    }();
    return map;
}

// "U+00E9": four hexadecimal digits at least.
std::string code_point_name(uint32_t cp) { return "U+" + hex(cp, 4).substr(2); }

}  // namespace

const char *ti92_char(uint8_t code) { return CHARSET[code]; }

std::vector<uint32_t> ti92_code_points(uint8_t code) {
    std::vector<uint32_t> points;
    if (CHARSET[code] == nullptr)
        return points;
    const std::string text = CHARSET[code];
    size_t i = 0;
    uint32_t cp = 0;
    while (i < text.size() && next_code_point(text, &i, &cp))
        points.push_back(cp);
    return points;
}

std::string ti92_to_utf8(const uint8_t *codes, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; i++)
        text += CHARSET[codes[i]] != nullptr ? std::string(CHARSET[codes[i]])
                                             : control_picture(codes[i]);
    return text;
}

bool utf8_to_ti92(const std::string &line, std::vector<uint8_t> *codes, CharsetError *error) {
    const std::map<std::string, uint8_t> &map = codes_by_text();
    size_t column = 1;
    size_t i = 0;
    while (i < line.size()) {
        size_t start = i;
        uint32_t cp = 0;
        if (!next_code_point(line, &i, &cp)) {
            error->column = column;
            error->why = "is not UTF-8 (byte " + hex(static_cast<unsigned char>(line[start])) + ")";
            return false;
        }
        // A letter with a combining mark first (x and y with an overline,
        // the means), then the character alone.
        size_t after = i;
        uint32_t mark = 0;
        if (i < line.size() && next_code_point(line, &after, &mark)) {
            auto pair = map.find(line.substr(start, after - start));
            if (pair != map.end()) {
                codes->push_back(pair->second);
                i = after;
                column += 2;
                continue;
            }
        }
        auto one = map.find(line.substr(start, i - start));
        if (one == map.end()) {
            error->column = column;
            bool printable = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
            error->why = (printable ? "\"" + line.substr(start, i - start) + "\" (" +
                                          code_point_name(cp) + ")"
                                    : code_point_name(cp)) +
                         " has no TI-92 character code";
            return false;
        }
        codes->push_back(one->second);
        column++;
    }
    return true;
}
