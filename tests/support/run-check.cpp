/*
 * Loads the program file and links the reference at each address, then compares first the bytes
 * and then the end states of two emulated runs.
 */
#include "run-check.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "files.h"
#include "m68k-run.h"
#include "m68k-toolchain.h"
#include "required-tools.h"

namespace {

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

}  // namespace

std::vector<uint32_t> load_addresses(size_t code_length) {
    // The last address for a length of 0x1235 is 0x3EDCB, rounded down to 0x3EDCA.
    return {0x20000, 0x12346, static_cast<uint32_t>((0x40000 - code_length) & ~size_t{1})};
}

void expect_runs_as_linked(const std::string &program, const std::string &reference,
                           const std::string &entry) {
    if (!m68k_emulator_available()) {
        EXPECT_FALSE(running_in_ci()) << "libunicorn-dev is not installed";
        return;
    }
    Bytes file = read_file(program);
    Bytes linked0 = linked_binary(reference, 0);
    size_t n = linked0.size() + (linked0.size() & 1);  // OBJPACK pads an odd code
    for (uint32_t address : load_addresses(n)) {
        SCOPED_TRACE("loaded at " + hex(address));
        Bytes image;
        std::string why;
        ASSERT_TRUE(load_program_file(file, n, address, &image, &why)) << why;
        uint32_t entry_address = 0;
        // Linked anew for each address, since absolute references change with it; linked0 gives
        // only the length.
        Bytes linked = linked_binary(reference, address, entry, &entry_address);
        linked.resize(n, 0);
        EXPECT_EQ(image, linked);
        M68kEndState ran = run_68000(image, address, address);
        M68kEndState expected = run_68000(linked, address, entry_address);
        // Without this, two runs that stop with the same fault would pass as equal.
        EXPECT_EQ(expected.fault, "");
        EXPECT_EQ(ran, expected);
    }
}
