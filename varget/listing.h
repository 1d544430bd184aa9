// What VARGET says about a TI-92 file: a listing of what it holds and of
// every check made on it, one fact per line ("key: fields"), each check line
// ending in ": ok" or ": wrong". docs/varget.md gives the format.
#ifndef VARGET_LISTING_H
#define VARGET_LISTING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A variable the file holds, as it can be written out on its own.
struct FoundVariable {
    std::string folder;
    std::string name;
    uint8_t type = 0;
    uint8_t attribute = 0;
    uint32_t offset = 0;  // file offset of its bytes: the size word, then the data
    uint32_t length = 0;  // size word and data
    // Why its bytes cannot be trusted (a wrong checksum, a block outside the
    // image), "" when they can.
    std::string problem;
};

struct Listing {
    // Where each line goes as it is made; when it is not set, the lines are
    // kept in `lines`.
    std::function<void(const std::string &line)> print;
    std::vector<std::string> lines;
    unsigned problems = 0;  // the lines that end in ": wrong"
    std::vector<FoundVariable> variables;
    // Why the file's variables cannot be read at all (a backup cut short, no
    // variable table in its memory image), "" when they can.
    std::string unreadable;
};

// Lists the calculator file `file` of `size` bytes into `listing`, whose
// `print` is kept; `verbose` adds every relocation entry of a Korvo program. Returns false, with
// `why` a phrase that follows the file's name, for a file that is no TI-92 calculator file or too
// short to hold its own variable table.
bool list_file(const uint8_t *file, size_t size, bool verbose, Listing *listing, std::string *why);

// The variables of `listing` named `wanted`: "FOLDER\NAME" (or
// "FOLDER/NAME"), or a bare "NAME" in any folder. Letters compare without
// regard to case, as the calculator sees names.
std::vector<const FoundVariable *> find_variables(const Listing &listing,
                                                  const std::string &wanted);

// "folder\name", with every byte that is not printable ASCII (and the
// backslash inside a name) written as \xHH.
std::string shown_name(const FoundVariable &v);

#endif
