// The check that a program file from OBJPACK runs on a 68000 as the linker's
// own output of the same object does, at every load address the tests use.
#ifndef TESTS_SUPPORT_RUN_CHECK_H
#define TESTS_SUPPORT_RUN_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

// The load addresses for a program of `code_length` bytes: longword-aligned
// (0x20000); word- but not longword-aligned (0x12346); and so that the
// program ends at 0x40000, the top of the TI-92's 256 KiB of RAM (rounded
// down to an even address).
std::vector<uint32_t> load_addresses(size_t code_length);

// In a test: the program file `program` holds `reference` (an ELF object
// whose sections are all in .text) for the shell. At every load address the
// code it loads to equals what m68k-linux-gnu-ld -Ttext=ADDR makes of the
// reference, and it runs to the same end state as that does. `entry` is the
// reference's entry symbol ("" for its first byte); the program file is
// entered at its first byte, as the shell enters a program. Without Unicorn
// the check is left out, and in CI it fails (required-tools.h).
void expect_runs_as_linked(const std::string &program, const std::string &reference,
                           const std::string &entry);

#endif
