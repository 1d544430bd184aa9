// OBJPACK's warnings: a program name that a TI-92 variable cannot have, an
// ELF object not marked for the 68000, and a 68020 branch. Each is printed
// on standard output before the announcement, and the program file is
// written all the same; with nothing to warn of, the output is as before.
#include <gtest/gtest.h>

#include "files.h"
#include "hunk-writer.h"
#include "m68k-toolchain.h"
#include "required-tools.h"
#include "run-tool.h"
#include "tool-texts.h"

namespace {

const char *const BANNER = OBJPACK_BANNER;

std::string announcement(const std::string &in, const std::string &out, const std::string &name) {
    return "Converting " + in + " -> " + out + " with name \"" + name + "\"...";
}

// The bundled example's code: 28 bytes, addresses at 2 and 8.
Bytes hello_object() { return read_file(source_file("examples/hello.o")); }

const char TOO_LONG[] = "Error: Program name too long (cannot be >8 characters)\n";

// The warning of a branch with a 32-bit displacement at .text+`at`.
std::string branch(const char *at) {
    return std::string("has a branch with a 32-bit displacement at .text+") + at +
           " (BRA.L, BSR.L or Bcc.L, 68020 and later), which a 68000 takes as a branch to an odd "
           "address; Debian's m68k libgcc is built so: link the 68000 helpers muldiv.s that come "
           "with these tools instead";
}

// An assembler source, the options it is assembled with, and the warnings
// OBJPACK gives of its object.
struct SourceCase {
    const char *name;
    const char *options;  // after -m68000, which a later -m option overrides
    std::string source;
    std::vector<std::string> warnings;  // after 'Warning: Input file "IN" '
};

// Assembles the source and expects OBJPACK to print its warnings before the
// announcement and to write the program all the same.
void expect_warnings(const SourceCase &c) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("p.s"), Bytes(c.source.begin(), c.source.end()));
    std::string out;
    ASSERT_TRUE(assemble_file(dir.file("p.s"), dir.file("p.o"), c.options, &out)) << out;
    ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "p"});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string expected = BANNER;
    for (const std::string &w : c.warnings)
        expected += "Warning: Input file \"" + dir.file("p.o") + "\" " + w + "\n";
    expected += announcement(dir.file("p.o"), dir.file("p.92p"), "p") + "done\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(file_exists(dir.file("p.92p")));
}

}  // namespace

TEST(Objpack, WarnsOfNamesATi92VariableCannotHave) {
    struct Case {
        const char *name;
        std::string progname;
        std::vector<std::string> warnings;  // after 'Warning: Program name "NAME" '
    };
    const std::string upper =
        "holds upper-case letters: the TI-92 turns the names typed on it into lower case, so the "
        "program could not be called by this name";
    const std::string not_letter = "does not start with a letter, as a TI-92 variable name must";
    const std::string other =
        "holds characters other than letters, digits and _, which a TI-92 variable name cannot "
        "hold";
    auto reserved = [](const std::string &use) {
        return "is reserved: the TI-92 keeps " + use +
               ", and sending the program may replace it or be refused";
    };
    const std::string system = reserved("it for one of its system variables");
    const Case cases[] = {
        {"a good name", "hello", {}},
        {"8 bytes, digits and _", "my_prog2", {}},
        {"upper case", "Hello", {upper}},
        {"a digit first", "2nd", {not_letter}},
        {"_ first, a unit's name",
         "_x",
         {not_letter, reserved("names that start with _ for its units")}},
        {"a graph function", "y1", {reserved("it for a function of the Y= editor")}},
        {"the last of the data columns", "c99", {reserved("it for a column of the data editor")}},
        {"past the families' numbers", "c100", {}},
        {"a leading zero is no family's number", "y01", {}},
        {"a parametric function", "yt7", {reserved("it for a parametric function (y part)")}},
        {"a window variable", "xmin", {system}},
        {"in upper case too", "Regeq", {upper, system}},
        {"the statistics' coefficients", "regcoef", {system}},
        {"a system variable of 8 bytes", "ztstepde", {system}},
        {"a name that only starts like one", "xminimum", {}},
        {"a hyphen", "my-prog", {other}},
        {"a blank and upper case", "My prog", {other, upper}},
        {"empty", "", {"is empty: a TI-92 variable needs a name of 1 to 8 characters"}},
        {"UTF-8 beyond ASCII",
         "h\xC3\xA9llo",
         {other + " (the TI-92 reads each byte beyond ASCII as one character of its own "
                  "character set, not as UTF-8)"}},
    };
    TempDir dir;
    write_file(dir.file("p.o"), hello_object());
    ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("good.92p"), "hello"}).status, 0);
    const Bytes good = read_file(dir.file("good.92p"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), c.progname});
        EXPECT_EQ(r.status, 0) << r.out;
        std::string expected = BANNER;
        for (const std::string &w : c.warnings)
            expected += "Warning: Program name \"" + c.progname + "\" " + w + "\n";
        expected += announcement(dir.file("p.o"), dir.file("p.92p"), c.progname) + "done\n";
        EXPECT_EQ(r.out, expected);
        // The program is written all the same: only the name field (0x40,
        // 8 bytes) and the checksum differ from the good one.
        Bytes p = read_file(dir.file("p.92p"));
        ASSERT_EQ(p.size(), good.size());
        Bytes name(p.begin() + 0x40, p.begin() + 0x48), want(c.progname.begin(), c.progname.end());
        want.resize(8, 0);
        EXPECT_EQ(name, want);
        EXPECT_EQ(Bytes(p.begin() + 0x48, p.end() - 2), Bytes(good.begin() + 0x48, good.end() - 2));
    }
}

// The limit counts bytes, while the message speaks of characters: a name
// beyond ASCII is told how many bytes it has.
TEST(Objpack, NameTooLongSaysItCountsBytes) {
    struct Case {
        const char *name;
        std::string progname;
        std::string out;  // after the banner
    };
    const Case cases[] = {
        {"9 ASCII characters", "abcdefghi", TOO_LONG},
        {"5 characters in 10 bytes", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         std::string(TOO_LONG) + "The limit counts bytes, and this name is 10 bytes long.\n"},
    };
    TempDir dir;
    write_file(dir.file("p.o"), hello_object());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), c.progname});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BANNER + c.out);
        EXPECT_FALSE(file_exists(dir.file("p.92p")));
    }
}

// 68020 code in ELF objects: e_flags, and BRA.L/BSR.L/Bcc.L before an
// R_68K_PC32 field. The offsets are those of the opcode words in the
// sources below.
TEST(Objpack, WarnsOf68020Code) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    const std::string flags0 =
        "is not marked for the 68000 (its ELF flags are 0x0): it may hold instructions of later "
        "processors, which the TI-92 cannot run; assemble and compile with -m68000";
    const SourceCase cases[] = {
        {"68000 code", "", "\t.text\nstart:\tbsr.w f\n\tnop\nf:\trts\n", {}},
        {"a PC-relative table is no branch",
         "-m68000",
         "\t.text\nstart:\tnop\n\t.reloc ., R_68K_PC32, f\n\t.long 0\nf:\trts\n",
         {}},
        {"assembled for the 68020, as the assembler does by default",
         "-m68020",
         "\t.text\nstart:\tnop\n\trts\n",
         {flags0}},
        {"bsr.l and beq.l, marked for the 68000",
         "-m68000",
         "\t.text\nstart:\tnop\n\t.word 0x61FF\n\t.reloc ., R_68K_PC32, f\n\t.long 0\n"
         "\t.word 0x67FF\n\t.reloc ., R_68K_PC32, f\n\t.long 0\nf:\trts\n",
         {branch("0x2"), branch("0x8")}},
        {"bra.l from the 68020 assembler",
         "-m68020",
         "\t.text\n\t.globl f\nstart:\tbra.l f\nf:\trts\n",
         {flags0, branch("0x0")}},
    };
    for (const SourceCase &c : cases)
        expect_warnings(c);
}

// The processor warnings follow the code from its first byte, as the 68000
// runs it: a branch with a 32-bit displacement and the instructions of the
// 68010 (which -m68010 marks as -m68000 does) are warned of where the code
// reaches them, and words of data that look like them are not.
TEST(Objpack, WarnsOfLaterInstructionsWhereTheCodeRuns) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    auto m68010 = [](const char *at, const char *what) {
        return std::string("has an instruction the 68000 lacks at .text+") + at + " (" + what +
               ", 68010 and later), which a TI-92 takes as an illegal instruction; assemble with "
               "-m68000, which refuses it";
    };
    const SourceCase cases[] = {
        {"a table of PC-relative longwords (.long foo - .) after 0x60FF",
         "-m68000",
         "\t.text\nstart:\tlea table(%pc),%a0\n\tmove.l (%a0),%d0\n\trts\n"
         "table:\t.word 0x60FF\n\t.reloc ., R_68K_PC32, foo\n\t.long 0\n\t.globl foo\nfoo:\tmoveq "
         "#2,%d0\n\trts\n",
         {}},
        {"words of data that are 68010 opcodes",
         "-m68000",
         "\t.text\nstart:\trts\n\t.word 0x4E74, 4, 0x42C0, 0x4E7A, 0x0801, 0x4848\n",
         {}},
        {"move from CCR",
         "-m68010",
         "\t.text\nstart:\tnop\n\tmove.w %ccr,%d0\n\trts\n",
         {m68010("0x2", "MOVE from CCR")}},
        {"rtd", "-m68010", "\t.text\nstart:\tmoveq #1,%d0\n\trtd #4\n", {m68010("0x2", "RTD")}},
        {"movec, moves and bkpt",
         "-m68010",
         "\t.text\nstart:\tmovec %vbr,%d0\n\tmoves.l (%a0),%d1\n\tbkpt #1\n\trts\n",
         {m68010("0x0", "MOVEC"), m68010("0x4", "MOVES"), m68010("0x8", "BKPT")}},
        {"a 68020 branch in a function called by jsr with an absolute address",
         "-m68000",
         "\t.text\nstart:\t.word 0x4EB9\n\t.long f\n\trts\nf:\t.word 0x61FF\n\t.long 4\n\trts\n",
         {branch("0x8")}},
        {"a 68020 branch after a conditional branch's target",
         "-m68000",
         "\t.text\nstart:\ttst.w %d0\n\tbeq.s 1f\n\trts\n1:\t.word 0x60FF\n\t.long 2\n"
         "\tnop\n\trts\n",
         {branch("0x6")}},
        {"a 68010 instruction in a function reached only through a pointer",
         "-m68010",
         "\t.text\nstart:\tlea f(%pc),%a0\n\tjsr (%a0)\n\trts\n\t.type f,@function\n"
         "f:\tmove.w %ccr,%d0\n\trts\n",
         {m68010("0x8", "MOVE from CCR")}},
        {"main first", "-m68000", "\t.text\n\t.globl main\nmain:\tbsr.s f\n\trts\nf:\trts\n", {}},
        {"main not first",
         "-m68000",
         "\t.text\n\t.globl main\nhelp:\trts\nmain:\tbsr.s help\n\trts\n",
         {"has \"main\" at .text+0x2, but a program starts at its first byte, .text+0x0 "
          "(\"help\"): put main first (korvo.ld puts .text.startup first, where gcc at -O2 and "
          "-Os puts main; at -O0 make main the first function of the first object)"}},
    };
    for (const SourceCase &c : cases)
        expect_warnings(c);
}

// The shipped C example built at -O0 starts in step(), not in main: warned
// of, with main's place as nm gives it; at -Os, as the README builds it,
// main comes first and nothing is said.
TEST(Objpack, WarnsOfAProgramThatStartsOutsideMain) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
    for (const char *level : {"-O0", "-Os"}) {
        SCOPED_TRACE(level);
        TempDir dir;
        std::string out, nm;
        ASSERT_TRUE(run_command(
            std::string("m68k-linux-gnu-gcc -m68000 ") + level + " -fno-pic -ffreestanding -c -o " +
                shell_quote(dir.file("s.o")) + " " + shell_quote(source_file("examples/c/sums.c")),
            &out))
            << out;
        ASSERT_TRUE(assemble_file(source_file("toolchain/muldiv.s"), dir.file("md.o"), "", &out))
            << out;
        ASSERT_TRUE(run_command(
            "m68k-linux-gnu-ld -r -d -T " + shell_quote(source_file("toolchain/korvo.ld")) +
                " -o " + shell_quote(dir.file("m.o")) + " " + shell_quote(dir.file("s.o")) + " " +
                shell_quote(dir.file("md.o")),
            &out))
            << out;
        ASSERT_TRUE(run_command("m68k-linux-gnu-nm " + shell_quote(dir.file("m.o")), &nm));
        size_t at = nm.find(" T main\n");
        ASSERT_NE(at, std::string::npos) << nm;
        unsigned long main_at = std::stoul(nm.substr(at - 8, 8), nullptr, 16);
        ToolResult r = run_tool("objpack", {dir.file("m.o"), dir.file("m.92p"), "sums"});
        EXPECT_EQ(r.status, 0) << r.out;
        char where[32];
        std::snprintf(where, sizeof where, "0x%lX", main_at);
        const std::string warning = "Warning: Input file \"" + dir.file("m.o") +
                                    "\" has \"main\" at .text+" + where +
                                    ", but a program starts at its first byte, .text+0x0 "
                                    "(\"step\"): put main first";
        if (main_at == 0)
            EXPECT_EQ(r.out.find("Warning:"), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
        EXPECT_EQ(main_at == 0, std::string(level) == "-Os");
    }
}

// Debian's m68k libgcc merged in for division: its helpers' BSR.L calls are
// named, though ld -r keeps the first object's 68000 mark.
TEST(Objpack, WarnsOfDebianLibgcc) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
    TempDir dir;
    const std::string source = "long q(long a, long b) { return a / b; }\n";
    write_file(dir.file("q.c"), Bytes(source.begin(), source.end()));
    std::string out, libgcc;
    ASSERT_TRUE(run_command("m68k-linux-gnu-gcc -m68000 -print-libgcc-file-name", &libgcc));
    libgcc.erase(libgcc.find_last_not_of('\n') + 1);
    ASSERT_TRUE(run_command("m68k-linux-gnu-gcc -m68000 -Os -fno-pic -ffreestanding -c -o " +
                                shell_quote(dir.file("q.o")) + " " + shell_quote(dir.file("q.c")),
                            &out))
        << out;
    ASSERT_TRUE(run_command("m68k-linux-gnu-ld -r -d -T " +
                                shell_quote(source_file("toolchain/korvo.ld")) + " -o " +
                                shell_quote(dir.file("m.o")) + " " + shell_quote(dir.file("q.o")) +
                                " " + shell_quote(libgcc),
                            &out))
        << out;
    ToolResult r = run_tool("objpack", {dir.file("m.o"), dir.file("m.92p"), "q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("has a branch with a 32-bit displacement at .text+"), std::string::npos)
        << r.out;
    EXPECT_TRUE(file_exists(dir.file("m.92p")));
}

// A hunk object says nothing of its processor: no warning.
TEST(Objpack, HunkObjectGetsNoProcessorWarning) {
    TempDir dir;
    write_file(dir.file("p.o"), hello_object());
    ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "hello"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER + announcement(dir.file("p.o"), dir.file("p.92p"), "hello") + "done\n");
}

// A hunk object's code is followed too: a 68020 branch it runs, and a
// global _main elsewhere than at the first byte, are warned of by their
// offsets in the code hunk.
TEST(Objpack, HunkObjectWarnedOfWhatItRuns) {
    const Bytes code = {0x60, 0xFF, 0, 0, 0, 4, 0x4E, 0x71, 0x4E, 0x75, 0x4E, 0x75};
    const Bytes object =
        HunkWriter().word(HUNK_UNIT_ID).word(0).code(code).ext({{1, "_main", {8}}}).end().bytes();
    TempDir dir;
    write_file(dir.file("p.o"), object);
    ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "p"});
    EXPECT_EQ(r.status, 0);
    const std::string in = "Warning: Input file \"" + dir.file("p.o") + "\" ";
    EXPECT_EQ(r.out,
              BANNER + in +
                  "has a branch with a 32-bit displacement at offset 0x0 of the code hunk (BRA.L, "
                  "BSR.L or Bcc.L, 68020 and later), which a 68000 takes as a branch to an odd "
                  "address; Debian's m68k libgcc is built so: link the 68000 helpers muldiv.s "
                  "that come with these tools instead\n" +
                  in +
                  "has \"_main\" at offset 0x8 of the code hunk, but a program starts at its "
                  "first byte, offset 0x0 of the code hunk: put _main first\n" +
                  announcement(dir.file("p.o"), dir.file("p.92p"), "p") + "done\n");
}
