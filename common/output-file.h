// Where a tool writes the file it makes: a file of the user's, through
// ReplaceFile (so that it is never left half-written), or standard output
// for the name "-", so that the file can go into a pipe.
//
// Standard output is refused while it is a terminal, as gzip refuses it: a
// calculator file is binary, and shown on a terminal it is noise that may act
// on the terminal. On Windows it is switched to binary mode first, so that
// no byte 0x0A gains a 0x0D before it.
#ifndef COMMON_OUTPUT_FILE_H
#define COMMON_OUTPUT_FILE_H

#include <cstddef>
#include <string>

#include "replace-file.h"

// Whether the output name stands for standard output: "-".
bool is_standard_output(const char *name);

class OutputFile {
  public:
    // Opens `name`: standard output for "-", else a ReplaceFile. On failure
    // `error` is the whole error line, without its line end.
    bool open(const char *name, std::string *error);
    // Writes the bytes. On a failure to write standard output `error` is
    // left empty: the report at exit (console-output.h) tells the reason.
    bool write(const void *bytes, size_t size, std::string *error);
    // Flushes standard output, or commits the ReplaceFile: only then does
    // the file hold the new contents. `error` as for write().
    bool finish(std::string *error);

    bool is_standard_output() const { return standard_output_; }

  private:
    ReplaceFile file_;
    bool standard_output_ = false;
    std::string shown_;  // the name as messages show it
};

// The platform's halves (output-file-posix.cpp, output-file-win.cpp).
// Whether standard output is a terminal (a Windows console).
bool standard_output_is_terminal();
// Makes standard output a binary stream; false when it cannot be.
bool set_standard_output_binary();

#endif
