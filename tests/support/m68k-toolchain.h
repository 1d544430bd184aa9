// The 68000 GNU toolchain for the tests: the binutils and the cross compiler
// (Debian: binutils-m68k-linux-gnu, gcc-m68k-linux-gnu), run through the
// shell, and the files this project ships for it in toolchain/.
#ifndef TESTS_SUPPORT_M68K_TOOLCHAIN_H
#define TESTS_SUPPORT_M68K_TOOLCHAIN_H

#include <cstdint>
#include <string>

#include "files.h"

// Runs a shell command; its standard output and error go to `out`. True when
// it ends with status 0.
bool run_command(const std::string &command, std::string *out = nullptr);

// Whether m68k-linux-gnu-as, -ld, -objcopy, -readelf and -nm run.
bool m68k_binutils_installed();
// Whether m68k-linux-gnu-gcc runs.
bool m68k_gcc_installed();

// A file of the source tree: "toolchain/korvo.ld", "examples/c/sums.c".
std::string source_file(const std::string &relative);

// Assembles `source` (a file) into `object` with m68k-linux-gnu-as -m68000
// and the given extra options; false with the assembler's words in `out`.
bool assemble_file(const std::string &source, const std::string &object,
                   const std::string &options = "", std::string *out = nullptr);

// What the linker makes of the object with its .text at `address` (any even
// address), entered at `entry` (a symbol name, or "" for the first byte), as
// a flat binary; the entry's address goes to `entry_address`. Fails the
// calling test on an error.
Bytes linked_binary(const std::string &object, uint32_t address = 0, const std::string &entry = "",
                    uint32_t *entry_address = nullptr);

#endif
