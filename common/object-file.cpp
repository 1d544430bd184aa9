/*
 * Chooses between the two object readers by the file's first bytes and, separately, puts a symbol
 * list in order without duplicates.
 */
#include "object-file.h"

#include <algorithm>

#include "elf-reader.h"
#include "file-io.h"
#include "hunk-reader.h"
#include "refusal.h"

// An ELF object starts with the four bytes 7F 'E' 'L' 'F'; anything else is
// read as an AmigaDOS hunk file.
ObjectResult read_object(FILE *file, uint32_t max_code, ObjectCode *object, std::string *why) {
    uint64_t size = 0;
    uint8_t magic[4] = {0, 0, 0, 0};
    // A file under four bytes skips the read, so magic stays zero and the hunk reader gets it with
    // its true size.
    if (!file_size(file, &size) || !seek_to(file, 0) ||
        (size >= sizeof magic && !read_exact(file, magic, sizeof magic))) {
        *why = read_failure();
        return ObjectResult::invalid;
    }
    if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
        return read_elf_object(file, size, max_code, object, why);
    return read_hunk_object(file, size, max_code, object, why);
}

void sort_symbols(std::vector<ObjectSymbol> *symbols) {
    std::sort(symbols->begin(), symbols->end(), [](const ObjectSymbol &a, const ObjectSymbol &b) {
        if (a.value != b.value)
            return a.value < b.value;
        if (a.name != b.name)
            return a.name < b.name;
        return a.kind < b.kind;  // global, then local, then absolute
    });
    // unique drops only neighbours, so it needs the sort above, and it keeps the first of each
    // run: of a global and a local foo at 4, the global stays.
    symbols->erase(std::unique(symbols->begin(), symbols->end(),
                               [](const ObjectSymbol &a, const ObjectSymbol &b) {
                                   return a.value == b.value && a.name == b.name;
                               }),
                   symbols->end());
}
