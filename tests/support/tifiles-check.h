// Reads calculator files with the TI file library that calculator link
// software uses, so that the tests see our files as that software does.
#ifndef TESTS_SUPPORT_TIFILES_CHECK_H
#define TESTS_SUPPORT_TIFILES_CHECK_H

#include <string>

// Whether the tests were built against the TI file library.
bool tifiles_available();

// Reads a TI-92 program file; returns "" when the library reads it without an
// error or a warning (a checksum mismatch is a warning) and finds one
// variable of type 0x12 with the given name, else what went wrong.
std::string tifiles_check_program(const std::string &path, const std::string &name);

// Reads a TI-92 backup file; returns "" when the library reads it without an
// error or a warning, else what went wrong.
std::string tifiles_check_backup(const std::string &path);

// In a test: skips when the library is missing, else expects the file to pass.
#define EXPECT_TIFILES_PROGRAM(path, name)                                                         \
    do {                                                                                           \
        if (tifiles_available()) {                                                                 \
            EXPECT_EQ(tifiles_check_program((path), (name)), "") << (path);                        \
        }                                                                                          \
    } while (0)
#define EXPECT_TIFILES_BACKUP(path)                                                                \
    do {                                                                                           \
        if (tifiles_available()) {                                                                 \
            EXPECT_EQ(tifiles_check_backup(path), "") << (path);                                   \
        }                                                                                          \
    } while (0)

#endif
