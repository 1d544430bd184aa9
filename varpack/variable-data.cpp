/*
 * Builds the bytes of a string or text variable, without the size word. A string is only wrapped,
 * while a text is split at line feeds and converted line by line straight into `data`, which
 * therefore holds a partial result after a failure.
 */
#include "variable-data.h"

#include "ti92-charset.h"

std::vector<uint8_t> string_variable(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> data;
    data.reserve(bytes.size() + 3);
    data.push_back(0x00);
    data.insert(data.end(), bytes.begin(), bytes.end());
    data.push_back(0x00);
    data.push_back(STRING_TAG);
    return data;
}

bool text_variable(const std::string &utf8, std::vector<uint8_t> *data, TextError *error) {
    data->clear();
    data->push_back(static_cast<uint8_t>(TEXT_CURSOR >> 8));
    data->push_back(static_cast<uint8_t>(TEXT_CURSOR));
    size_t start = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t line = 1;
    while (true) {
        size_t end = utf8.find('\n', start);
        size_t stop = end == std::string::npos ? utf8.size() : end;
        size_t length = stop - start;
        // The length test keeps `stop - 1` inside this line when it is empty.
        if (length > 0 && utf8[stop - 1] == '\r')
            length--;
        if (line > 1)
            data->push_back(TEXT_LINE_END);
        data->push_back(TEXT_LINE_MARK);
        CharsetError bad;
        if (!utf8_to_ti92(utf8.substr(start, length), data, &bad)) {
            error->line = line;
            error->column = bad.column;
            error->why = bad.why;
            return false;
        }
        // "A\nB\n" stops here after B, giving two lines; an empty input still gives one line, just
        // its mark.
        if (end == std::string::npos || end + 1 == utf8.size())
            break;
        start = end + 1;
        line++;
    }
    data->push_back(0x00);
    data->push_back(TEXT_TAG);
    return true;
}
