/*
 * Sends a tool's output either to standard output or through a ReplaceFile. open() makes that
 * choice and keeps it in standard_output_, which write() and finish() follow, so open() must
 * succeed first and finish() comes last.
 */
#include "output-file.h"

#include <cstdio>
#include <cstring>

#include "console-output.h"
#include "file-io.h"

bool is_standard_output(const char *name) { return std::strcmp(name, "-") == 0; }

bool OutputFile::open(const char *name, std::string *error) {
    shown_ = printable_name(name);
    // The :: reaches the free function, which the member of the same name would otherwise hide.
    standard_output_ = ::is_standard_output(name);
    std::string why;
    if (!standard_output_) {
        if (file_.open(name, &why))
            return true;
        *error = "Error: Output file \"" + shown_ + "\" " + why;
        return false;
    }
    if (standard_output_is_terminal()) {
        *error = "Error: Standard output is a terminal: the output \"-\" goes only into a file "
                 "or a pipe (> file, | command)";
        return false;
    }
    if (!set_standard_output_binary()) {
        *error = "Error: Standard output cannot be made a binary stream: " + last_error();
        return false;
    }
    return true;
}

bool OutputFile::write(const void *bytes, size_t size, std::string *error) {
    if (write_all(standard_output_ ? stdout : file_.stream(), bytes, size))
        return true;
    if (standard_output_)
        flush_stdout();  // keeps the reason for the report at exit
    else
        *error = "Error writing output file \"" + shown_ + "\": " + last_error();
    return false;
}

bool OutputFile::finish(std::string *error) {
    // Bytes that write() accepted may still sit in the stream's buffer, so a full disk may show
    // only at this flush.
    if (standard_output_)
        return flush_stdout();
    std::string why;
    if (file_.commit(&why))
        return true;
    *error = "Error: Output file \"" + shown_ + "\" " + why;
    return false;
}
