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
    // The problem is a wrong checksum alone (the variable's own, or the
    // backup's): the bytes hold together, and may be written out with a
    // checksum of their own.
    bool sum_only = false;
};

struct Listing {
    // Where each line goes as it is made; when it is not set, the lines are
    // kept in `lines`.
    std::function<void(const std::string &line)> print;
    std::vector<std::string> lines;
    unsigned problems = 0;  // the lines that end in ": wrong"
    // Whether `variables` and `without_data` are filled: a run that only
    // lists needs neither, and a backup may hold millions of names.
    bool keep_variables = true;
    std::vector<FoundVariable> variables;
    // Why the file's variables cannot be read at all (a backup cut short, no
    // variable table in its memory image), "" when they can.
    std::string unreadable;
    // The variables listed with "no data" (handle 0 in a backup): named, with
    // nothing to write.
    std::vector<FoundVariable> without_data;
};

// Lists the calculator file `file` of `size` bytes into `listing`, whose
// `print` is kept; `verbose` adds every relocation entry of a Korvo program. Returns false, with
// `why` a phrase that follows the file's name, for a file that is no TI-92 calculator file or too
// short to hold its own variable table.
bool list_file(const uint8_t *file, size_t size, bool verbose, Listing *listing, std::string *why);

// "folder\name", with every byte that is not printable ASCII (and the
// backslash inside a name) written as \xHH.
std::string shown_name(const FoundVariable &v);
// A folder's or a variable's name written so.
std::string shown_text(const std::string &text);

#endif
