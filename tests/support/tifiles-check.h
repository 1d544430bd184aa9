// Reads calculator files with the TI file library that calculator link
// software uses, so that the tests see our files as that software does.
#ifndef TESTS_SUPPORT_TIFILES_CHECK_H
#define TESTS_SUPPORT_TIFILES_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "required-tools.h"

// Whether the tests were built against the TI file library.
bool tifiles_available();

// Reads a TI-92 program file; returns "" when the library reads it without an
// error or a warning (a checksum mismatch is a warning) and finds one
// variable of type 0x12 with the given name, else what went wrong.
std::string tifiles_check_program(const std::string &path, const std::string &name);

// Reads a TI-92 backup file; returns "" when the library reads it without an
// error or a warning, else what went wrong.
std::string tifiles_check_backup(const std::string &path);

// A backup as the library sees it.
struct TifilesBackup {
    std::string comment;
    std::string rom_version;
    uint8_t type = 0;
    uint32_t data_length = 0;  // the memory image's bytes
    uint16_t checksum = 0;     // as the library computes it
    uint16_t stored_checksum = 0;
};

// Reads a TI-92 backup with the library; returns "" when it reads without an
// error or a warning, else what went wrong. `backup` gets what it read.
std::string tifiles_read_backup(const std::string &path, TifilesBackup *backup);

// One variable as the library sees it.
struct TifilesVariable {
    std::string folder;
    std::string name;
    uint8_t type = 0;
    uint8_t attribute = 0;
    Bytes data;  // from the size word up to the checksum
};

// Reads a TI-92 file of one variable or a group with the library; returns ""
// when it reads without an error or a warning (a checksum mismatch is a
// warning), else what went wrong. `vars` gets what it read in either case.
std::string tifiles_read_variables(const std::string &path, std::vector<TifilesVariable> *vars);

// The calculators whose files share the TI-92's layout.
enum class TifilesModel { ti92, ti92_plus, ti89 };

// Writes `var` as a single-variable file of the calculator `model` with the
// library; returns "" or what went wrong.
std::string tifiles_write_variable(const std::string &path, const TifilesVariable &var,
                                   TifilesModel model = TifilesModel::ti92);

// The file extension the library gives a variable of `type` ("92t"), with
// '?' in it for a type it does not know.
std::string tifiles_extension(TifilesModel model, uint8_t type);

// Groups the files into one group file with tifiles_group_files(); returns ""
// or what went wrong.
std::string tifiles_group(const std::vector<std::string> &files, const std::string &out);

// In a test: expects the file to pass. Without the library the check is left
// out, and in CI it fails (required-tools.h).
#define EXPECT_TIFILES_PROGRAM(path, name)                                                         \
    do {                                                                                           \
        if (tifiles_available()) {                                                                 \
            EXPECT_EQ(tifiles_check_program((path), (name)), "") << (path);                        \
        } else {                                                                                   \
            EXPECT_FALSE(running_in_ci()) << "libtifiles-dev is not installed";                    \
        }                                                                                          \
    } while (0)
#define EXPECT_TIFILES_BACKUP(path)                                                                \
    do {                                                                                           \
        if (tifiles_available()) {                                                                 \
            EXPECT_EQ(tifiles_check_backup(path), "") << (path);                                   \
        } else {                                                                                   \
            EXPECT_FALSE(running_in_ci()) << "libtifiles-dev is not installed";                    \
        }                                                                                          \
    } while (0)

#endif
