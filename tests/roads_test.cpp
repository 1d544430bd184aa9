// The roads from source to a program that runs on a 68000, proved by running
// it: each example is assembled or compiled, packed by OBJPACK, loaded at
// several addresses as the shell loads it (the load address added to the
// longword at each offset of the relocation table) and run on an emulated
// 68000 (tests/support/m68k-run.h). Its code must equal, and its run end
// exactly as, the same object linked by m68k-linux-gnu-ld -Ttext=ADDR and run
// at that address, entered at its own entry symbol.
#include <gtest/gtest.h>

#include <cstdio>

#include "backup-builder.h"
#include "files.h"
#include "hunk-writer.h"
#include "m68k-run.h"
#include "m68k-toolchain.h"
#include "placeholders.h"
#include "required-tools.h"
#include "run-check.h"
#include "run-tool.h"
#include "tifiles-check.h"

namespace {

#define SKIP_OR_FAIL_WITHOUT_RUN_TOOLS()                                                           \
    do {                                                                                           \
        SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");                \
        SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");                         \
    } while (0)

// Builds an example in `dir` with shell commands (SRC stands for the source
// tree, DIR for the folder), then packs OBJECT.
struct Road {
    const char *name;
    bool needs_gcc;
    std::vector<std::string> commands;
    const char *object;     // what OBJPACK packs, in DIR
    const char *reference;  // the ELF object the linker links, in DIR
    const char *entry;      // the reference's entry symbol
};

std::string expand(const std::string &command, const TempDir &dir) {
    return expand_placeholders(command, {{"SRC/", shell_quote(source_file("")) + "/"},
                                         {"DIR/", shell_quote(dir.path()) + "/"}});
}

const char CC[] = "m68k-linux-gnu-gcc -m68000 -Os -fno-pic -ffreestanding -c ";
const char MERGE[] = "m68k-linux-gnu-ld -r -d -T SRC/toolchain/korvo.ld ";

const Road ROADS[] = {
    {"the bundled hunk object",
     false,
     {"m68k-linux-gnu-as -m68000 -o DIR/ref.o SRC/examples/gnu-as/hello.s",
      "cp SRC/examples/hello.o DIR/hello.o"},
     "hello.o",
     "ref.o",
     "start"},
    {"GNU as",
     false,
     {"m68k-linux-gnu-as -m68000 -o DIR/hello.o SRC/examples/gnu-as/hello.s"},
     "hello.o",
     "hello.o",
     "start"},
    {"GNU as in Motorola syntax",
     false,
     {"m68k-linux-gnu-as -m68000 -M -o DIR/hello.o SRC/examples/mri/hello.s"},
     "hello.o",
     "hello.o",
     "start"},
    {"C with the linker script and the helpers",
     true,
     {std::string(CC) + "-o DIR/sums.o SRC/examples/c/sums.c",
      "m68k-linux-gnu-as -m68000 -o DIR/muldiv.o SRC/toolchain/muldiv.s",
      std::string(MERGE) + "-o DIR/merged.o DIR/sums.o DIR/muldiv.o"},
     "merged.o",
     "merged.o",
     "main"},
    {"C with unwind tables, which the linker script drops",
     true,
     {std::string(CC) + "-O2 -fexceptions -fasynchronous-unwind-tables -o DIR/sums.o "
                        "SRC/examples/c/sums.c",
      "m68k-linux-gnu-as -m68000 -o DIR/muldiv.o SRC/toolchain/muldiv.s",
      std::string(MERGE) + "-o DIR/merged.o DIR/sums.o DIR/muldiv.o"},
     "merged.o",
     "merged.o",
     "main"},
};

// Builds the road in `dir`; false with the tools' words in `out`.
bool build(const Road &road, const TempDir &dir, std::string *out) {
    for (const std::string &c : road.commands)
        if (!run_command(expand(c, dir), out))
            return false;
    return true;
}

}  // namespace

TEST(Objpack, ExamplesRunAtEveryLoadAddressAsLinked) {
    SKIP_OR_FAIL_WITHOUT_RUN_TOOLS();
    for (const Road &road : ROADS) {
        SCOPED_TRACE(road.name);
        if (road.needs_gcc) {
            SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
        }
        TempDir dir;
        std::string out;
        ASSERT_TRUE(build(road, dir, &out)) << out;
        ToolResult r = run_tool("objpack", {dir.file(road.object), dir.file("p.92p"), "p"});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TIFILES_PROGRAM(dir.file("p.92p"), "p");
        expect_runs_as_linked(dir.file("p.92p"), dir.file(road.reference), road.entry);
    }
}

// The examples in the three syntaxes are one program: the same program file
// as examples/hello.o gives.
TEST(Objpack, AssemblyExamplesGiveTheBundledProgram) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    TempDir dir;
    ASSERT_EQ(
        run_tool("objpack", {source_file("examples/hello.o"), dir.file("b.92p"), "hello"}).status,
        0);
    const Bytes bundled = read_file(dir.file("b.92p"));
    for (const Road &road : ROADS) {
        if (road.needs_gcc || std::string(road.object) != road.reference)
            continue;
        SCOPED_TRACE(road.name);
        std::string out;
        ASSERT_TRUE(build(road, dir, &out)) << out;
        ASSERT_EQ(run_tool("objpack", {dir.file(road.object), dir.file("p.92p"), "hello"}).status,
                  0);
        EXPECT_EQ(read_file(dir.file("p.92p")), bundled);
    }
}

namespace {

// A core that touches everything relocation must get right: absolute
// addresses in instructions and in a table, a call, and data it changes.
// Boot-style cores start with the boot mark, move.w #$2700,sr.
std::string core_source(bool boot) {
    return std::string("\t.text\n\t.globl\tboot\nboot:\t") +
           (boot ? "move.w\t#0x2700,%sr\n" : "nop\n\tnop\n") + R"(
	move.l	#table,%a0		| absolute: relocated
	move.l	(%a0)+,%d0
	add.l	(%a0)+,%d0
	move.l	(%a0)+,%a1		| the address of boot, from the table
	addq.l	#1,counter		| absolute: relocated
	jsr	helper			| likewise
	move.l	8(%a0),%d2		| the table's own address, from itself
	rts
helper:	lea	(counter,%pc),%a2
	addq.l	#1,(%a2)
	rts
	.even
table:	.long	3, 4, boot, helper, table
counter: .long	0
)";
}

}  // namespace

// COREPUT relocates the core for its load address L = E - n; run there, the
// installed core does what the linker's own core for L does.
TEST(Coreput, InstalledCoreRunsAtItsLoadAddressAsLinked) {
    SKIP_OR_FAIL_WITHOUT_RUN_TOOLS();
    constexpr uint32_t A = 0x00400000, E = 0x00420000, V = 0x00405000;
    for (bool boot : {true, false}) {
        SCOPED_TRACE(boot ? "a boot-style core" : "a slot core");
        TempDir dir;
        std::string source = core_source(boot), out;
        write_file(dir.file("core.s"), Bytes(source.begin(), source.end()));
        ASSERT_TRUE(assemble_file(dir.file("core.s"), dir.file("core.o"), "", &out)) << out;
        write_file(dir.file("b.92b"), BackupBuilder(0x30000).example_fields().stamp().bytes());
        ToolResult r = run_tool("coreput", {dir.file("core.o"), dir.file("b.92b")});
        ASSERT_EQ(r.status, 0) << r.out << r.err;

        const size_t n = linked_binary(dir.file("core.o"), 0).size();
        const uint32_t load = E - static_cast<uint32_t>(n);
        const Bytes backup = read_file(dir.file("b.92b"));
        const size_t at = boot ? load - A : V - A;
        ASSERT_GE(backup.size(), at + n);
        const Bytes installed(backup.begin() + static_cast<long>(at),
                              backup.begin() + static_cast<long>(at + n));
        uint32_t entry = 0;
        const Bytes linked = linked_binary(dir.file("core.o"), load, "boot", &entry);
        EXPECT_EQ(installed, linked);
        M68kEndState expected = run_68000(linked, load, entry);
        EXPECT_EQ(expected.fault, "");
        EXPECT_EQ(run_68000(installed, load, load), expected);
    }
}

// vasm's two hunk outputs of examples/vasm/hello.s, written here from the
// layout its documentation gives (vasm itself is not packaged for Debian):
// -Fhunk an object unit with HUNK_RELOC32SHORT (0x3FC), -Fhunkexe a load
// file with the same block under its load-file number 0x3F7. The code is the
// linker's own of the GNU as example at address 0; its longwords at 2 and 8
// hold addresses.
TEST(Objpack, VasmLayoutsRunAtEveryLoadAddressAsLinked) {
    SKIP_OR_FAIL_WITHOUT_RUN_TOOLS();
    TempDir dir;
    std::string out;
    ASSERT_TRUE(assemble_file(source_file("examples/gnu-as/hello.s"), dir.file("ref.o"), "", &out))
        << out;
    const Bytes code = linked_binary(dir.file("ref.o"), 0);
    ASSERT_EQ(code.size(), 28u);
    const std::vector<RelocGroup> relocs = {{0, {2, 8}}};
    struct Case {
        const char *name;
        Bytes object;
    };
    const Case cases[] = {
        {"-Fhunk", HunkWriter()
                       .named(HUNK_UNIT_ID, "hello.s", 2)
                       .named(HUNK_NAME_ID, "CODE", 1)
                       .code(code)
                       .reloc32short(relocs)
                       .symbols({{"start", 0}, {"msg", 0x10}, {"print", 0x18}})
                       .end()
                       .bytes()},
        {"-Fhunkexe", HunkWriter()
                          .header(0, 0, {7})
                          .code(code)
                          .reloc32short(relocs, HUNK_DREL32_ID)
                          .end()
                          .bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("hello.o"), c.object);
        ToolResult r = run_tool("objpack", {dir.file("hello.o"), dir.file("p.92p"), "hello"});
        ASSERT_EQ(r.status, 0) << r.out;
        expect_runs_as_linked(dir.file("p.92p"), dir.file("ref.o"), "start");
    }
}
