// VARGET's listing on any bytes: it refuses, or lists, and every variable it
// offers to write out lies inside the file; writing each one out gives a
// single-variable file that VARGET reads back as the same variable, with a
// right checksum.
#include <cstdlib>
#include <string>

#include "listing.h"
#include "variable-file.h"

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
    return 0;
}
