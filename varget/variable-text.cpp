/*
 * Turns the stored bytes of a text or string variable into UTF-8, a text line by line and a string
 * in one piece. A type other than TYPE_TEXT is read as a string. The output is cleared before the
 * layout is checked, so a refusal leaves it empty.
 */
#include "variable-text.h"

#include "ti92-charset.h"

namespace {

constexpr uint8_t LINE_END = 0x0D;
constexpr uint8_t PLAIN_LINE = 0x20;

bool text_lines(const uint8_t *data, size_t size, std::string *utf8, std::string *why) {
    // The smallest text, 4 bytes, makes both `start` and `end` 2, so the loop adds nothing.
    if (size < 4 || data[size - 2] != 0x00) {
        *why = "is not laid out as a TI-92 text: it does not end in 00 E0 after its cursor word";
        return false;
    }
    const size_t end = size - 2;
    size_t start = 2;  // past the cursor's offset
    while (start < end) {
        size_t stop = start;
        while (stop < end && data[stop] != LINE_END)
            stop++;
        if (stop > start) {
            if (data[start] != PLAIN_LINE)
                *utf8 += ti92_to_utf8(data + start, 1) + ":";
            *utf8 += ti92_to_utf8(data + start + 1, stop - start - 1);
        }
        *utf8 += '\n';
        if (stop == end)
            break;
        start = stop + 1;
        // After 20 41 0D the loop is about to stop with only "A\n" written.
        if (start == end)  // a text that ends in 0x0D ends in an empty line
            *utf8 += '\n';
    }
    return true;
}

}  // namespace

bool variable_text(uint8_t type, const uint8_t *data, size_t size, std::string *utf8,
                   std::string *why) {
    utf8->clear();
    if (type == TYPE_TEXT)
        return text_lines(data, size, utf8, why);
    if (size < 3 || data[0] != 0x00 || data[size - 2] != 0x00) {
        *why = "is not laid out as a TI-92 string: its characters are not between 00 and 00 2D";
        return false;
    }
    *utf8 = ti92_to_utf8(data + 1, size - 3);
    return true;
}
