// VARPACK's readers on any bytes. The first byte picks one: even, the
// single-variable file check that -g runs on each file (a variable it takes
// is written out again and read back the same); odd, the conversion of UTF-8
// text into a text variable (one it makes ends in 00 E0 and fits no more
// than 2 bytes for each input byte and a few more).
#include <cstdlib>
#include <string>

#include "group-join.h"
#include "var-file.h"
#include "variable-data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t *rest = data + 1;
    const size_t n = size - 1;
    if (data[0] % 2 == 0) {
        VarFileEntry var;
        std::string why;
        if (!read_single_variable(rest, n, &var, &why))
            return why.empty() ? (std::abort(), 0) : 0;
        std::vector<uint8_t> file = make_var_file({var}, "fuzz");
        VarFileEntry again;
        if (!read_single_variable(file.data(), file.size(), &again, &why) ||
            again.data != var.data || again.name != var.name || again.folder != var.folder ||
            again.type != var.type)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> text;
    TextError error;
    if (!text_variable(std::string(rest, rest + n), &text, &error))
        return error.line == 0 || error.column == 0 || error.why.empty() ? (std::abort(), 0) : 0;
    if (text.size() < 5 || text.size() > 2 * n + 5 || text[text.size() - 2] != 0x00 ||
        text.back() != TEXT_TAG)
        std::abort();
    return 0;
}
