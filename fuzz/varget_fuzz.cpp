// VARGET's listing on any bytes: it refuses, or lists, and every variable it
// offers to write out lies inside the file; writing each one out gives a
// single-variable file that VARGET reads back as the same variable, with a
// right checksum. The file names -x gives are made of letters, digits and
// "_.%-" and differ from one another in any case; a text or a string
// converts to UTF-8 or is refused, and the UTF-8 holds no control byte but
// the line ends.
#include <cstdlib>
#include <set>
#include <string>

#include "file-names.h"
#include "listing.h"
#include "variable-file.h"
#include "variable-name.h"
#include "variable-text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Listing listing;
    std::string why;
    if (!list_file(data, size, true, &listing, &why))
        return why.empty() ? (std::abort(), 0) : 0;
    if (listing.lines.empty())
        std::abort();
    for (const FoundVariable &v : listing.variables) {
        if (v.length < 2 || uint64_t{v.offset} + v.length > size)
            std::abort();
        if (!v.problem.empty())
            continue;
        VariableFile out;
        out.folder = v.folder;
        out.name = v.name;
        out.type = v.type;
        out.attribute = v.attribute;
        out.bytes = data + v.offset;
        out.length = v.length;
        std::vector<uint8_t> file = make_variable_file(out);
        Listing again;
        if (!list_file(file.data(), file.size(), true, &again, &why) || again.variables.size() != 1)
            std::abort();
        const FoundVariable &w = again.variables[0];
        if (w.length != v.length || w.type != v.type || !w.problem.empty() ||
            shown_name(w) != shown_name(v))
            std::abort();
    }
    std::set<std::string> names;
    const std::string signature(reinterpret_cast<const char *>(data), 8);
    for (const NamedVariable &n : named_variables(listing)) {
        std::string name = variable_file_name(n, signature);
        for (char &c : name) {
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (!letter && !(c >= '0' && c <= '9') &&
                std::string("_.%-").find(c) == std::string::npos)
                std::abort();
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        if (!names.insert(name).second)
            std::abort();
        const FoundVariable &v = *n.variable;
        if (!n.has_data || (v.type != TYPE_TEXT && v.type != TYPE_STRING))
            continue;
        std::string text;
        if (!variable_text(v.type, data + v.offset + 2, v.length - 2, &text, &why))
            continue;
        for (char c : text)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
                std::abort();
    }
    return 0;
}
