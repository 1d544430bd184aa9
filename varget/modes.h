// VARGET's ways of writing what a file holds, apart from main: one variable
// as a file of its own (or to standard output), every variable into a
// folder (-x), and a text's or a string's contents as UTF-8 (-t). Each
// sends its lines through `Messages` and returns the exit status.
#ifndef VARGET_MODES_H
#define VARGET_MODES_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "listing.h"
#include "variable-file.h"
#include "variable-name.h"

constexpr int VARGET_OK = 0;
constexpr int VARGET_ERROR = 1;  // the file cannot be read, a wrong command line, nothing to write
constexpr int VARGET_WRONG = 2;  // the file is read, and something in it is wrong

struct Messages {
    // Text for standard output, line ends included.
    std::function<void(const std::string &text)> out;
    // A line for standard error (an error or a warning), without its line end.
    std::function<void(const std::string &line)> err;
};

// The file read, and what its listing found.
struct SourceFile {
    const uint8_t *bytes = nullptr;  // the whole file
    size_t size = 0;
    const Listing *listing = nullptr;
    std::string shown;     // its name as messages show it
    FILE *file = nullptr;  // still open: an output must not be it
};

// The variable `wanted` names, as it can be written out. VARGET_OK with
// `*chosen` and `*forced` (written in spite of a wrong checksum, with
// `force`); else the status, the reason sent to `messages.err`.
int choose_variable(const SourceFile &source, const char *wanted, bool force,
                    const Messages &messages, NamedVariable *chosen, bool *forced);

// Writes the variable as a single-variable file to `path` ("-": standard
// output), whole or not at all; then, when it is `forced`, the warning that
// it was written in spite of a wrong checksum, and, unless `quiet`, the line
// that says what was written ("Wrote main\notes (TEXT, 8 bytes) to
// "notes.92t""). False, the error sent to `messages.err`, when it cannot be
// written.
bool write_variable(const SourceFile &source, const NamedVariable &named, bool forced,
                    const char *path, bool quiet, const Messages &messages);

// -t: the contents of the text or string variable `wanted` as UTF-8 on
// `messages.out`.
int print_variable_text(const SourceFile &source, const char *wanted, bool force,
                        const Messages &messages);

// -x: every variable with data, each as its own file in the folder `folder`
// (made when nothing has its name), named as file-names.h says. An existing
// file is replaced only with `overwrite`; without it, any existing name
// stops the run before anything is written. A damaged variable is reported
// and left out (status 2), one with no data noted and left out; the others
// are written. `quiet` leaves out the lines of what was written.
int extract_all(const SourceFile &source, const std::string &folder, bool force, bool overwrite,
                bool quiet, const Messages &messages);

#endif
