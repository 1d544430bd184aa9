/*
 * Converts both ways through UTF-16 held in library buffers, which are copied into vectors and
 * then released. A failed conversion gives an empty vector, as does the build without the library,
 * so callers ask ticonv_available() first. Text passes as C strings, so a zero code ends it early.
 */
#include "ticonv-check.h"

#ifdef HAVE_TICONV

#include <glib.h>
// The library's headers are C and use the C keyword restrict.
#define restrict __restrict__
#include <ticonv.h>
#undef restrict

bool ticonv_available() { return true; }

std::vector<uint32_t> ticonv_ti92_to_code_points(const std::vector<uint8_t> &codes) {
    std::string ti(codes.begin(), codes.end());
    unsigned short *utf16 = ticonv_charset_ti_to_utf16(CALC_TI92, ti.c_str());
    std::vector<uint32_t> points;
    if (utf16 == nullptr)
        return points;
    for (size_t i = 0; utf16[i] != 0; i++) {
        uint32_t u = utf16[i];
        // Looking one unit ahead stays in bounds, since the closing zero is no low surrogate. D875
        // DDA4 gives 0x10000 + 0x1D400 + 0x1A4 = 0x2D5A4.
        if (u >= 0xD800 && u < 0xDC00 && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
            i++;
        }
        points.push_back(u);
    }
    ticonv_utf16_free(utf16);
    return points;
}

std::vector<uint8_t> ticonv_utf8_to_ti92(const std::string &utf8) {
    // Null for text that is not valid UTF-8.
    gunichar2 *utf16 = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, nullptr, nullptr);
    std::vector<uint8_t> codes;
    if (utf16 == nullptr)
        return codes;
    char *ti = ticonv_charset_utf16_to_ti(CALC_TI92, reinterpret_cast<unsigned short *>(utf16));
    g_free(utf16);
    if (ti == nullptr)
        return codes;
    for (size_t i = 0; ti[i] != '\0'; i++)
        codes.push_back(static_cast<uint8_t>(ti[i]));
    ticonv_ti_free(ti);
    return codes;
}

#else

bool ticonv_available() { return false; }
std::vector<uint32_t> ticonv_ti92_to_code_points(const std::vector<uint8_t> &) { return {}; }
std::vector<uint8_t> ticonv_utf8_to_ti92(const std::string &) { return {}; }

#endif
