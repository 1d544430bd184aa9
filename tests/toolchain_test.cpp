// The files shipped in toolchain/ for the C road: the 68000 multiply and
// divide helpers give what C gives, on an emulated 68000, and keep the
// registers gcc expects kept; Debian's own libgcc, built for the 68020, does
// not run there at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"
#include "m68k-run.h"
#include "m68k-toolchain.h"
#include "required-tools.h"

namespace {

constexpr uint32_t AT = 0x20000;

struct Call {
    const char *helper;
    uint32_t a, b;
};

// What C gives for a helper's operation on 32-bit int and unsigned int.
uint32_t c_result(const Call &c) {
    const std::string h = c.helper;
    const auto sa = static_cast<int64_t>(static_cast<int32_t>(c.a));
    const auto sb = static_cast<int64_t>(static_cast<int32_t>(c.b));
    if (h == "__mulsi3")
        return c.a * c.b;
    if (h == "__udivsi3")
        return c.a / c.b;
    if (h == "__umodsi3")
        return c.a % c.b;
    if (h == "__divsi3")
        return static_cast<uint32_t>(sa / sb);
    return static_cast<uint32_t>(sa % sb);  // __modsi3
}

std::vector<Call> calls() {
    const uint32_t values[] = {0,          1,          2,          3,          7,
                               100,        0xFFFF,     0x10000,    0x10001,    0x12345678,
                               0x7FFFFFFF, 0x80000000, 0x80000001, 0x9ABCDEF0, 0xFFFF0000,
                               0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFF9};
    std::vector<Call> list;
    for (const char *h : {"__mulsi3", "__udivsi3", "__umodsi3", "__divsi3", "__modsi3"})
        for (uint32_t a : values)
            for (uint32_t b : values) {
                bool divides = std::string(h) != "__mulsi3";
                if (divides && b == 0)
                    continue;  // undefined in C
                if (divides && a == 0x80000000 && b == 0xFFFFFFFF && h[2] != 'u')
                    continue;  // INT_MIN / -1 overflows: undefined in C
                list.push_back({h, a, b});
            }
    return list;
}

// The value the driver puts in the i-th register that gcc keeps across calls
// (d2-d7, a2-a5).
uint32_t kept_pattern(int i) { return 0x5A5A5A00u + 0x11u * static_cast<uint32_t>(i + 1); }

// A driver that calls each helper as gcc does (arguments pushed last first,
// JSR, the caller pops them) and stores each result in a table at offset 4.
// The registers gcc keeps across calls start with patterns the run must end
// with.
std::string driver(const std::vector<Call> &list) {
    std::string s = "\t.text\n\t.globl start\nstart:\tbra.w go\nresults:\t.space " +
                    std::to_string(4 * list.size()) + "\ngo:\tlea results(%pc),%a6\n";
    const char *kept[] = {"%d2", "%d3", "%d4", "%d5", "%d6", "%d7", "%a2", "%a3", "%a4", "%a5"};
    char line[200];
    for (int i = 0; i < 10; i++) {
        std::snprintf(line, sizeof line, "\tmove.l #0x%X,%s\n", kept_pattern(i), kept[i]);
        s += line;
    }
    for (const Call &c : list) {
        std::snprintf(line, sizeof line,
                      "\tmove.l #0x%X,-(%%sp)\n\tmove.l #0x%X,-(%%sp)\n\tjsr %s\n"
                      "\taddq.l #8,%%sp\n\tmove.l %%d0,(%%a6)+\n",
                      c.b, c.a, c.helper);
        s += line;
    }
    return s + "\trts\n";
}

// Assembles the driver and links it with `helpers` (objects or archives)
// at AT; runs it.
M68kEndState run_driver(const TempDir &dir, const std::vector<Call> &list,
                        const std::string &helpers) {
    std::string source = driver(list), out;
    write_file(dir.file("driver.s"), Bytes(source.begin(), source.end()));
    EXPECT_TRUE(assemble_file(dir.file("driver.s"), dir.file("driver.o"), "", &out)) << out;
    EXPECT_TRUE(run_command("m68k-linux-gnu-ld -r -o " + shell_quote(dir.file("all.o")) + " " +
                                shell_quote(dir.file("driver.o")) + " " + helpers,
                            &out))
        << out;
    Bytes image = linked_binary(dir.file("all.o"), AT);
    return run_68000(image, AT, AT, 50000000);
}

}  // namespace

TEST(Toolchain, MultiplyAndDivideHelpersGiveWhatCGives) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");
    TempDir dir;
    std::string out;
    ASSERT_TRUE(assemble_file(source_file("toolchain/muldiv.s"), dir.file("muldiv.o"), "", &out))
        << out;
    const std::vector<Call> list = calls();
    M68kEndState end = run_driver(dir, list, shell_quote(dir.file("muldiv.o")));
    ASSERT_EQ(end.fault, "");
    for (size_t i = 0; i < list.size(); i++) {
        const Call &c = list[i];
        SCOPED_TRACE(std::string(c.helper) + "(" + std::to_string(c.a) + ", " +
                     std::to_string(c.b) + ")");
        EXPECT_EQ(get_be32(end.program, 4 + 4 * i), c_result(c));
    }
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(end.d[i + 2], kept_pattern(i)) << "d" << i + 2;
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(end.a[i + 2], kept_pattern(i + 6)) << "a" << i + 2;
}

// C leaves a division by zero undefined; the helpers give what muldiv.s says
// of it: the unsigned quotient 0xFFFFFFFF, so that __divsi3 gives -1 for a
// dividend from 0 up and 1 for a negative one (the quotient negated once),
// and the dividend as the remainder, signed or not.
TEST(Toolchain, DivisionByZeroGivesWhatTheHelpersSay) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");
    struct Case {
        Call call;
        uint32_t result;
    };
    const Case cases[] = {
        {{"__udivsi3", 0, 0}, 0xFFFFFFFF},
        {{"__udivsi3", 7, 0}, 0xFFFFFFFF},
        {{"__udivsi3", 0x80000000, 0}, 0xFFFFFFFF},
        {{"__udivsi3", 0xFFFFFFFF, 0}, 0xFFFFFFFF},
        {{"__umodsi3", 0, 0}, 0},
        {{"__umodsi3", 7, 0}, 7},
        {{"__umodsi3", 0x80000000, 0}, 0x80000000},
        {{"__umodsi3", 0xFFFFFFFF, 0}, 0xFFFFFFFF},
        {{"__divsi3", 0, 0}, 0xFFFFFFFF},
        {{"__divsi3", 7, 0}, 0xFFFFFFFF},
        {{"__divsi3", 0x7FFFFFFF, 0}, 0xFFFFFFFF},
        {{"__divsi3", 0xFFFFFFF9, 0}, 1},  // -7
        {{"__divsi3", 0x80000000, 0}, 1},  // INT_MIN
        {{"__divsi3", 0xFFFFFFFF, 0}, 1},  // -1
        {{"__modsi3", 0, 0}, 0},
        {{"__modsi3", 7, 0}, 7},
        {{"__modsi3", 0x7FFFFFFF, 0}, 0x7FFFFFFF},
        {{"__modsi3", 0xFFFFFFF9, 0}, 0xFFFFFFF9},
        {{"__modsi3", 0x80000000, 0}, 0x80000000},
        {{"__modsi3", 0xFFFFFFFF, 0}, 0xFFFFFFFF},
    };
    TempDir dir;
    std::string out;
    ASSERT_TRUE(assemble_file(source_file("toolchain/muldiv.s"), dir.file("muldiv.o"), "", &out))
        << out;
    std::vector<Call> list;
    for (const Case &c : cases)
        list.push_back(c.call);
    M68kEndState end = run_driver(dir, list, shell_quote(dir.file("muldiv.o")));
    ASSERT_EQ(end.fault, "");
    for (size_t i = 0; i < list.size(); i++) {
        SCOPED_TRACE(std::string(list[i].helper) + "(" + std::to_string(list[i].a) + ", 0)");
        EXPECT_EQ(get_be32(end.program, 4 + 4 * i), cases[i].result);
    }
}

// The 68020 libgcc that Debian ships for m68k-linux-gnu calls on with BSR.L:
// on a 68000 that is a branch to an odd address.
TEST(Toolchain, DebianLibgccDivisionFaultsOnThe68000) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");
    TempDir dir;
    std::string libgcc;
    ASSERT_TRUE(run_command("m68k-linux-gnu-gcc -m68000 -print-libgcc-file-name", &libgcc));
    libgcc.erase(libgcc.find_last_not_of('\n') + 1);
    M68kEndState end = run_driver(dir, {{"__divsi3", 100, 7}}, shell_quote(libgcc));
    EXPECT_EQ(end.fault.rfind("address error: branch to odd address", 0), 0u) << end.fault;
}
