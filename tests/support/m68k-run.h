// Runs 68000 code in the Unicorn emulator, as the calculator would run it:
// the code is mapped alone at its load address with a stack elsewhere, so a
// pointer the relocation missed reads or jumps into nothing and faults.
//
// Unicorn (Debian 12: 2.0.1) needs two corrections to behave as a 68000:
// - Its CPU model numbers are off by one: UC_CPU_M68K_M68000 runs MULU.L,
//   BFEXTU and RTD as a 68020 would. The model is chosen by probing for one
//   on which those instructions trap.
// - It lets word and longword accesses at odd addresses through, and takes a
//   branch with the byte displacement FF as one with a 32-bit displacement.
//   On the 68000 both are address errors (vector 3): hooks raise them.
#ifndef TESTS_SUPPORT_M68K_RUN_H
#define TESTS_SUPPORT_M68K_RUN_H

#include <cstdint>
#include <ostream>
#include <string>

#include "files.h"

// What a run leaves behind: the registers, the bytes of the program's own
// memory and of the stack, or the fault that stopped it.
struct M68kEndState {
    std::string fault;  // empty when the code returned to its caller
    // The address of the last instruction started: on a fault, the one
    // that faulted (not compared by ==: two runs at different addresses
    // may end the same).
    uint32_t pc = 0;
    uint32_t d[8] = {};
    uint32_t a[8] = {};
    uint16_t sr = 0;
    Bytes program;  // [address, address + program length) after the run
    Bytes stack;    // the whole stack area after the run

    bool operator==(const M68kEndState &o) const {
        return fault == o.fault && std::equal(d, d + 8, o.d) && std::equal(a, a + 8, o.a) &&
               sr == o.sr && program == o.program && stack == o.stack;
    }
    bool operator!=(const M68kEndState &o) const { return !(*this == o); }
};

// Shows an end state in a test's failure message.
void PrintTo(const M68kEndState &s, std::ostream *os);

// True when the tests were built with Unicorn and it has a 68000 model.
bool m68k_emulator_available();

// The Unicorn CPU model that behaves as a 68000 (found by probing), or -1.
int m68000_model();

// Where the stack lives: one 4 KiB page, far from any load address the
// tests use (all below 0x40000, the top of the TI-92's RAM).
constexpr uint32_t M68K_STACK_BASE = 0x00E00000;
constexpr uint32_t M68K_STACK_SIZE = 0x1000;

// Runs `image` (already relocated for `address`) placed at `address`: the
// code is entered at `entry` in supervisor mode, as the shell calls a
// program (JSR), with every other register zero, and returns with RTS. Stops
// at the first fault (unmapped access, address error, an exception such as
// an illegal instruction) or after `max_instructions`.
M68kEndState run_68000(const Bytes &image, uint32_t address, uint32_t entry,
                       uint64_t max_instructions = 1000000);

// The code of a program file (.92P) as the shell holds it after loading it
// at `address`: the `code_length` bytes at 0x58 with the load address added
// to the big-endian longword at each offset of the relocation table that
// follows them. False, with `why`, when the file is too short or an entry
// lies outside the code.
bool load_program_file(const Bytes &file, size_t code_length, uint32_t address, Bytes *image,
                       std::string *why);

// Adds `address` to the big-endian longword at each offset, as COREPUT and
// the shell relocate.
void relocate(Bytes *code, const std::vector<uint32_t> &offsets, uint32_t address);

#endif
