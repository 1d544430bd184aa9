// What the tools print on standard output: file names shown so that they
// cannot act on the terminal, the flush that shows an announcement at once,
// and a report on standard error when standard output itself cannot be
// written.
#ifndef COMMON_CONSOLE_OUTPUT_H
#define COMMON_CONSOLE_OUTPUT_H

#include <string>

// The name as it goes into a message. A name without control characters is
// returned as it is, bytes beyond ASCII (UTF-8 or not) included. A name with
// any (C0 controls, DEL, or the C1 controls U+0080 to U+009F in UTF-8) is
// written in C style, as `ls --quoting-style=c` shows it between its quotes:
// \a \b \t \n \v \f \r, \ooo in octal for the other control bytes, and \\ and
// \" for the backslash and the double quote, so that the escaped text stands
// for one name only.
std::string printable_name(const std::string &name);

// Flushes standard output and checks that everything printed reached it.
// The reason for a failure is kept for the report at exit.
bool flush_stdout();

// Called first in main: arranges the report of a standard output that
// cannot be written (report_lost_output_at_exit), and lets a Windows console
// show the tools' UTF-8 texts (file names beyond ASCII) by setting its output
// code page to UTF-8 for the run; the code page it had is put back at exit.
// (Each platform's half is in file-io-posix.cpp and file-io-win.cpp.)
void set_up_console();

// Makes a write past the file size limit (a shell's `ulimit -f`) fail with
// EFBIG, reported as a full disk is, instead of ending the run with SIGXFSZ.
// Windows has no such limit. (In file-io-posix.cpp and file-io-win.cpp.)
void fail_writes_past_size_limit();

// Arranges that at exit, when something printed to standard output did not
// reach it (a full disk, a closed pipe, >/dev/full), standard error gets
// "Error writing standard output: " and the reason. Called once, first in
// main, by set_up_console().
void report_lost_output_at_exit();

#endif
