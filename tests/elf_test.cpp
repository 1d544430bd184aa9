// GNU ELF objects end to end: programs assembled here with the 68000 binutils
// (m68k-linux-gnu-as -m68000) go through OBJPACK and COREPUT. The code that
// comes out must equal what m68k-linux-gnu-ld -Ttext=0 and objcopy -O binary
// make of the same object, and the relocation table must list exactly the
// R_68K_32 offsets that m68k-linux-gnu-readelf -r shows. Skipped (failed in
// CI) when the binutils are not installed (Debian: binutils-m68k-linux-gnu).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "backup-builder.h"
#include "files.h"
#include "m68k-toolchain.h"
#include "required-tools.h"
#include "run-check.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

const char *const BANNER = OBJPACK_BANNER;

// How the refusals of sections and common symbols tell the user to merge.
const char MERGE_HINT[] =
    "merge the sections into .text first, with the linker script korvo.ld that comes with "
    "these tools (share/korvo-tools/ where they are installed):\n"
    "  m68k-linux-gnu-ld -r -d -T korvo.ld -o merged.o your.o\n"
    "where korvo.ld holds\n"
    "  SECTIONS { .text : { *(.text.startup .text.startup.*) *(.text .text.*) "
    "*(.rodata .rodata.*) *(.data .data.*) *(.bss .bss.*) *(COMMON) } "
    "/DISCARD/ : { *(.eh_frame) *(.gcc_except_table .gcc_except_table.*) } }";

#define SKIP_WITHOUT_BINUTILS()                                                                    \
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu")

// Assembles `source` into dir/name.o for the 68000.
std::string assemble(const TempDir &dir, const std::string &name, const std::string &source) {
    std::string s = dir.file(name + ".s"), o = dir.file(name + ".o");
    write_file(s, Bytes(source.begin(), source.end()));
    std::string out;
    EXPECT_TRUE(
        run_command("m68k-linux-gnu-as -m68000 -o " + shell_quote(o) + " " + shell_quote(s), &out))
        << out;
    return o;
}

// The offsets of the R_68K_32 relocations of .text, in the order readelf
// lists them.
std::vector<uint32_t> r68k32_offsets(const std::string &object) {
    std::string out;
    EXPECT_TRUE(run_command("m68k-linux-gnu-readelf -r " + shell_quote(object), &out)) << out;
    std::vector<uint32_t> offsets;
    std::istringstream lines(out);
    bool in_text = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Relocation section", 0) == 0)
            in_text = line.find("'.rela.text'") != std::string::npos;
        std::istringstream words(line);
        std::string offset, info, type;
        if (in_text && words >> offset >> info >> type && type == "R_68K_32")
            offsets.push_back(static_cast<uint32_t>(std::stoul(offset, nullptr, 16)));
    }
    return offsets;
}

// Follows the refusal's advice: merges every section of `object` into .text
// with the linker script that MERGE_HINT shows, giving `merged`.
::testing::AssertionResult merge_into_text(const TempDir &dir, const std::string &object,
                                           std::string *merged) {
    const std::string hint = MERGE_HINT;
    const std::string text_ld = hint.substr(hint.rfind("SECTIONS")) + "\n";
    std::string script = dir.file("text.ld"), out;
    *merged = dir.file("merged.o");
    write_file(script, Bytes(text_ld.begin(), text_ld.end()));
    if (!run_command("m68k-linux-gnu-ld -r -d -T " + shell_quote(script) + " -o " +
                         shell_quote(*merged) + " " + shell_quote(object),
                     &out))
        return ::testing::AssertionFailure() << out;
    return ::testing::AssertionSuccess();
}

// Checks a program file from OBJPACK against the code and relocation entries
// it should hold, field by field from the .92P layout: code at 0x58, then
// the table of 16-bit big-endian entries and its 00 00 terminator, the
// 17-byte footer and the checksum.
void expect_program(const Bytes &p, const Bytes &code, const std::vector<uint32_t> &relocs) {
    size_t n = code.size(), table = 2 * relocs.size() + 2;
    ASSERT_EQ(p.size(), 0x58 + n + table + PROGRAM_FOOTER.size() + 2);
    EXPECT_EQ(get_le32(p, 0x4C), p.size());                                  // file length
    EXPECT_EQ(static_cast<size_t>(p[0x56] << 8 | p[0x57]), n + table + 17);  // data size
    EXPECT_EQ(Bytes(p.begin() + 0x58, p.begin() + 0x58 + n), code);
    std::vector<uint32_t> entries;
    for (size_t i = 0; i < relocs.size(); i++)
        entries.push_back(p[0x58 + n + 2 * i] << 8 | p[0x58 + n + 2 * i + 1]);
    EXPECT_EQ(entries, relocs);
    EXPECT_EQ(p[0x58 + n + table - 2], 0);  // terminator
    EXPECT_EQ(p[0x58 + n + table - 1], 0);
    EXPECT_EQ(Bytes(p.begin() + 0x58 + n + table, p.end() - 2), PROGRAM_FOOTER);
    uint16_t sum = sum16(p, 0x52, p.size() - 2);
    EXPECT_EQ(p[p.size() - 2], sum & 0xFF);
    EXPECT_EQ(p[p.size() - 1], sum >> 8);
}

// The programs: every way GNU as refers to .text from .text.
const char HELLO[] = R"(
	.text
	.globl	start
start:	move.l	#msg,-(%sp)		| R_68K_32 against .text + 0x16
	jsr	print			| R_68K_32 against the global "print"
	addq.l	#4,%sp
	lea	(msg,%pc),%a0		| resolved by the assembler
	bsr.w	print			| R_68K_PC16 against "print"
	bra.s	print			| R_68K_PC8 against "print"
msg:	.asciz	"Hello!"
	.even
	.globl	print
print:	rts
table:	.long	start, print+2, msg, table, .
)";

const char PC32[] = R"(
	.text
	.globl	far
start:	.reloc	., R_68K_PC32, far+4
	.long	0
	.reloc	., R_68K_PC32, start
	.long	0
	move.l	#far,%d0
far:	rts
)";

const char LOCAL_ONLY[] = R"(
	.text
start:	lea	(data,%pc),%a0
	move.w	(%a0),%d0
	rts
data:	.word	42
)";

const char ODD_LENGTH[] = R"(
	.text
	.globl	start
start:	move.l	#text,%a0
	rts
text:	.ascii	"odd"
)";

const char EMPTY[] = "\t.text\n";

}  // namespace

TEST(Objpack, GnuAsProgramMatchesTheLinkedBinary) {
    SKIP_WITHOUT_BINUTILS();
    struct Case {
        const char *name;
        const char *source;
        size_t pad;  // zero bytes after the linked binary
        bool empty;  // no code: the linker makes no binary of it
        bool runs;   // code that returns, run as linked at every load address
    };
    const Case cases[] = {
        {"absolute, global and PC-relative references", HELLO, 0, false, true},
        {"R_68K_PC32 against .text symbols", PC32, 0, false, false},
        {"only references the assembler resolves", LOCAL_ONLY, 0, false, true},
        {"an odd length gets one zero byte", ODD_LENGTH, 1, false, true},
        {"an empty .text", EMPTY, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string o = assemble(dir, "p", c.source);
        Bytes code = c.empty ? Bytes{} : linked_binary(o);
        code.insert(code.end(), c.pad, 0);
        std::vector<uint32_t> relocs = r68k32_offsets(o);
        ToolResult r = run_tool("objpack", {o, dir.file("p.92p"), "hello"});
        ASSERT_EQ(r.status, 0) << r.out;
        expect_program(read_file(dir.file("p.92p")), code, relocs);
        EXPECT_TIFILES_PROGRAM(dir.file("p.92p"), "hello");
        if (c.runs)
            expect_runs_as_linked(dir.file("p.92p"), o, "start");
    }
}

// Addresses given at link time (ld -r --defsym): an absolute field gets the
// address plus the addend and no relocation entry, as m68k-linux-gnu-ld
// itself resolves it; a PC-relative one is refused, as its distance changes
// with the load address. The code must be the linker's own at every load
// address, and the map lists the symbol.
TEST(Objpack, AbsoluteSymbolsAreResolvedIntoTheCode) {
    SKIP_WITHOUT_BINUTILS();
    auto pc_refused = [](const char *type, const char *at, const char *value) {
        return std::string("has an ") + type + " relocation at .text+" + at +
               " against the absolute symbol \"rom\" (" + value +
               "): the program moves with the address it is loaded at, and the symbol's "
               "address does not, so no distance between them holds; refer to it by its "
               "absolute address (jsr rom, move.l #rom,...)";
    };
    struct Case {
        const char *name;
        std::string source;  // after "start:"
        const char *rom;     // the value --defsym gives rom
        std::vector<uint32_t> relocs;
        std::string why;  // after 'Error: Input file "IN" ', when refused
    };
    const Case cases[] = {
        {"R_68K_32, value 0", "\tmove.l #rom,%d0\n\trts\n", "0", {}, ""},
        {"R_68K_32, value 0xFFFFFFFF and an addend that wraps",
         "\tmove.l #rom,%d0\n\tmove.l #rom+2,%d1\n\trts\n",
         "0xFFFFFFFF",
         {},
         ""},
        {"R_68K_32 beside one into .text",
         "\tmove.l #rom+4,%d0\n\tmove.l #start,%a0\n\tlea (rom).l,%a1\n\trts\n",
         "0x4A1234",
         {8},
         ""},
        {"R_68K_16, the largest unsigned value", "\tmove.w #rom,%d0\n\trts\n", "0xFFFF", {}, ""},
        {"R_68K_16, a negative value", "\tmove.w #rom,%d0\n\trts\n", "0xFFFFFFFE", {}, ""},
        {"R_68K_16 that does not fit",
         "\tnop\n\tmove.w #rom,%d0\n\trts\n",
         "0x12345",
         {},
         "has an R_68K_16 relocation at .text+0x4 against the absolute symbol \"rom\" whose "
         "value 0x12345 does not fit in 16 bits"},
        {"PC16",
         "\tbsr.w rom\n\trts\n",
         "0x4A1234",
         {},
         pc_refused("R_68K_PC16", "0x2", "0x4A1234")},
        {"PC32",
         "\tnop\n\t.long rom - .\n",
         "0xFFFFFFFF",
         {},
         pc_refused("R_68K_PC32", "0x2", "0xFFFFFFFF")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string o = assemble(dir, "p", "\t.text\n\t.globl start\nstart:" + c.source);
        std::string merged = dir.file("m.o"), out;
        ASSERT_TRUE(run_command("m68k-linux-gnu-ld -r -d --defsym rom=" + std::string(c.rom) +
                                    " -o " + shell_quote(merged) + " " + shell_quote(o),
                                &out))
            << out;
        ToolResult r =
            run_tool("objpack", {"-m", dir.file("p.map"), merged, dir.file("p.92p"), "p"});
        if (!c.why.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, BANNER + ("Error: Input file \"" + merged + "\" " + c.why + "\n"));
            EXPECT_FALSE(file_exists(dir.file("p.92p")));
            EXPECT_FALSE(file_exists(dir.file("p.map")));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.out;
        expect_program(read_file(dir.file("p.92p")), linked_binary(merged), c.relocs);
        expect_runs_as_linked(dir.file("p.92p"), merged, "start");
        char line[64];
        std::snprintf(line, sizeof line, "\nsymbol: 0x%08lX absolute rom\n",
                      std::stoul(c.rom, nullptr, 0));
        Bytes map = read_file(dir.file("p.map"));
        EXPECT_NE(std::string(map.begin(), map.end()).find(line), std::string::npos);
    }
}

// The readelf offsets the tests compare with are the absolute longwords of
// HELLO: move.l #msg,-(sp) at 0..5, jsr at 6..11, addq 12, lea 14..17,
// bsr.w 18..21, bra.s 22, msg 24..30, padding 31, print 32, the table at 34..53.
// The assembler lists the jsr operand last (it settles the jsr's size after
// the rest), and the program's table keeps that order.
TEST(Objpack, GnuAsRelocationsAreTheAbsoluteLongwords) {
    SKIP_WITHOUT_BINUTILS();
    TempDir dir;
    std::string o = assemble(dir, "p", HELLO);
    const std::vector<uint32_t> expected = {2, 34, 38, 42, 46, 50, 8};
    EXPECT_EQ(r68k32_offsets(o), expected);
    ASSERT_EQ(run_tool("objpack", {o, dir.file("p.92p"), "hello"}).status, 0);
    Bytes p = read_file(dir.file("p.92p"));
    std::vector<uint32_t> table;
    for (size_t i = 0; i < expected.size(); i++)  // the table follows the 54 code bytes
        table.push_back(p.at(0x58 + 54 + 2 * i) << 8 | p.at(0x58 + 54 + 2 * i + 1));
    EXPECT_EQ(table, expected);
}

// A program with .data, .rodata, .bss and a common symbol is refused, and
// packs after the merge its message shows.
TEST(Objpack, GnuAsSectionsMergedIntoTextAsTheMessageSays) {
    SKIP_WITHOUT_BINUTILS();
    TempDir dir;
    std::string o = assemble(dir, "p", R"(
	.text
start:	move.l	#msg,%a0
	move.l	#buf,%a1
	move.l	#count,%a2
	move.l	ro,%d0
	rts
	.data
msg:	.asciz	"hello"
	.section .rodata
ro:	.long	msg
	.bss
buf:	.space	6
	.comm	count,4,2
)");
    ToolResult r = run_tool("objpack", {o, dir.file("p.92p"), "p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER + ("Error: Input file \"" + o +
                               "\" has a non-empty section .data (6 bytes) beside .text, which "
                               "would be lost: only .text goes into the program; " +
                               MERGE_HINT + "\n"));
    EXPECT_FALSE(file_exists(dir.file("p.92p")));

    std::string merged;
    ASSERT_TRUE(merge_into_text(dir, o, &merged));
    r = run_tool("objpack", {merged, dir.file("p.92p"), "p"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint32_t> relocs = r68k32_offsets(merged);
    EXPECT_EQ(relocs.size(), 5u);  // msg, buf, count, ro, and the .long in .rodata
    expect_program(read_file(dir.file("p.92p")), linked_binary(merged), relocs);
}

// What m68k-linux-gnu-gcc -c writes: .text, .text.startup, .data, .bss and
// .rodata; refused as it is, packed after the merge. Skipped without the
// cross compiler (Debian: gcc-m68k-linux-gnu).
TEST(Objpack, GccObjectPacksAfterTheMerge) {
    SKIP_WITHOUT_BINUTILS();
    SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
    TempDir dir;
    std::string c = dir.file("p.c"), o = dir.file("p.o"), out;
    const std::string source =
        "static const char text[] = \"Hello from C\";\n"
        "static const char *volatile shown;\n"
        "static int counter;\n"
        "int value = 5;\n"
        "void show(const char *s) { shown = s; }\n"
        "int main(void) { counter++; show(text); return value + counter; }\n";
    write_file(c, Bytes(source.begin(), source.end()));
    ASSERT_TRUE(run_command(
        "m68k-linux-gnu-gcc -m68000 -O2 -c -o " + shell_quote(o) + " " + shell_quote(c), &out))
        << out;
    ToolResult r = run_tool("objpack", {o, dir.file("p.92p"), "p"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("beside .text, which would be lost"), std::string::npos) << r.out;

    std::string merged;
    ASSERT_TRUE(merge_into_text(dir, o, &merged));
    r = run_tool("objpack", {merged, dir.file("p.92p"), "p"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint32_t> relocs = r68k32_offsets(merged);
    EXPECT_FALSE(relocs.empty());
    Bytes code = linked_binary(merged);
    code.resize((code.size() + 1) / 2 * 2, 0);
    expect_program(read_file(dir.file("p.92p")), code, relocs);
    // main, which -O2 puts into .text.startup, comes first.
    expect_runs_as_linked(dir.file("p.92p"), merged, "main");

    // The script the message shows is the one that comes with the tools.
    ASSERT_TRUE(run_command("m68k-linux-gnu-ld -r -d -T " +
                                shell_quote(source_file("toolchain/korvo.ld")) + " -o " +
                                shell_quote(dir.file("shipped.o")) + " " + shell_quote(o),
                            &out))
        << out;
    r = run_tool("objpack", {dir.file("shipped.o"), dir.file("q.92p"), "p"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("q.92p")), read_file(dir.file("p.92p")));
}

TEST(Objpack, RefusesGnuAsObjectsItCannotRepresent) {
    SKIP_WITHOUT_BINUTILS();
    struct Case {
        const char *name;
        std::string source;
        std::string why;  // after 'Error: Input file "IN" '
    };
    const Case cases[] = {
        {"an undefined symbol", "\t.text\n\tnop\n\tjsr tios_print\n",
         "refers to the undefined symbol \"tios_print\" (R_68K_32 relocation at .text+0x4): "
         "the program must define everything it uses"},
        {"every undefined symbol, each once",
         "\t.text\n\tjsr memcpy\n\tbsr.w __addsf3\n\tjsr memcpy\n\tjsr memset\n",
         "refers to the undefined symbols \"memcpy\" (R_68K_32 relocation at .text+0x2), "
         "\"__addsf3\" (R_68K_PC16 relocation at .text+0x8) and \"memset\" (R_68K_32 "
         "relocation at .text+0x12): the program must define everything it uses"},
        {"a multiply helper among them", "\t.text\n\tjsr __mulsi3\n\tjsr memset\n",
         "refers to the undefined symbols \"__mulsi3\" (R_68K_32 relocation at .text+0x2) and "
         "\"memset\" (R_68K_32 relocation at .text+0x8): the program must define everything it "
         "uses; for gcc's helpers for 32-bit multiply, divide and modulo, assemble muldiv.s, "
         "which comes with these tools, and merge it in with korvo.ld:\n"
         "  m68k-linux-gnu-as -m68000 -o muldiv.o muldiv.s\n"
         "  m68k-linux-gnu-ld -r -d -T korvo.ld -o merged.o your.o muldiv.o"},
        {"a PC-relative reference to an undefined symbol", "\t.text\n\tbsr.w helper\n",
         "refers to the undefined symbol \"helper\" (R_68K_PC16 relocation at .text+0x2): "
         "the program must define everything it uses"},
        {"a common symbol", "\t.text\n\tmove.l #counter,%a0\n\t.comm counter,4,2\n",
         "refers to the common symbol \"counter\" (R_68K_32 relocation at .text+0x2), which "
         "gets its space only in .text; " +
             std::string(MERGE_HINT)},
        {"a non-empty .rodata", "\t.text\n\trts\n\t.section .rodata\n\t.long 7\n",
         "has a non-empty section .rodata (4 bytes) beside .text, which would be lost: only "
         ".text goes into the program; " +
             std::string(MERGE_HINT)},
        {"a non-empty .bss", "\t.text\n\trts\n\t.bss\n\t.space 10\n",
         "has a non-empty section .bss (10 bytes) beside .text, which would be lost: only "
         ".text goes into the program; " +
             std::string(MERGE_HINT)},
        {"a relocation into another section", "\t.text\n\tmove.l #label,%a0\n\t.data\nlabel:\n",
         "has an R_68K_32 relocation at .text+0x2 against \".data\" in section .data: only "
         "references into .text can be kept"},
        {"a PC-relative relocation against an absolute symbol",
         "\t.text\n\tnop\n\t.reloc ., R_68K_PC16, screen\n\t.word 0\n\t.globl screen\n"
         "\t.set screen, 0x4440\n",
         "has an R_68K_PC16 relocation at .text+0x2 against the absolute symbol \"screen\" "
         "(0x4440): the program moves with the address it is loaded at, and the symbol's "
         "address does not, so no distance between them holds; refer to it by its absolute "
         "address (jsr screen, move.l #screen,...)"},
        {"an R_68K_32 at an odd offset", "\t.text\nstart:\t.byte 1\n\t.long start\n\t.byte 0\n",
         "has an R_68K_32 relocation at .text+0x1 against \".text\" at an odd offset: the 68000 "
         "cannot read a longword there (align it with .even)"},
        {"a 16-bit absolute relocation", "\t.text\n\t.globl start\nstart:\tmove.w #start,%d0\n",
         "has an R_68K_16 relocation at .text+0x2 against \"start\": only R_68K_32 and "
         "PC-relative relocations within .text can be kept in a program"},
        {"an 8-bit absolute relocation",
         "\t.text\nstart:\tnop\n\t.reloc ., R_68K_8, start\n\t.byte 0\n\t.byte 0\n",
         "has an R_68K_8 relocation at .text+0x2 against \"start\": only R_68K_32 and "
         "PC-relative relocations within .text can be kept in a program"},
        {"a PC16 distance out of range",
         "\t.text\n\t.globl far\n\tbsr.w far\n\t.space 40000\nfar:\trts\n",
         "has an R_68K_PC16 relocation at .text+0x2 to \"far\" whose distance 40002 does not "
         "fit in 16 bits"},
        {"a PC8 distance out of range",
         "\t.text\n\t.globl far\n\tbra.s far\n\t.space 200\nfar:\trts\n",
         "has an R_68K_PC8 relocation at .text+0x1 to \"far\" whose distance 200 does not fit "
         "in 8 bits"},
        {"code too big for a program", "\t.text\n\t.space 65536\n", "is too big"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string o = assemble(dir, "p", c.source);
        Bytes before = read_file(o);
        ToolResult r = run_tool("objpack", {o, dir.file("p.92p"), "p"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BANNER + ("Error: Input file \"" + o + "\" " + c.why + "\n"));
        EXPECT_FALSE(file_exists(dir.file("p.92p")));
        EXPECT_EQ(read_file(o), before);
    }
}

// ELF files that are not 68000 relocatable objects, or are cut short: a
// real object with one field changed or its end cut off.
TEST(Objpack, RefusesOtherElfFiles) {
    SKIP_WITHOUT_BINUTILS();
    TempDir dir;
    std::string o = assemble(dir, "good", HELLO);
    const Bytes good = read_file(o);
    // ELF header: e_shoff at 32 (big-endian), e_shnum at 48.
    uint32_t shoff = get_be32(good, 32);
    uint32_t shnum = good.at(48) << 8 | good.at(49);
    ASSERT_EQ(good.size(), shoff + 40 * shnum);  // as puts the section table last
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        for (uint8_t v : bytes)
            b.at(at++) = v;
        return b;
    };
    auto cut = [&](size_t size) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    linked_binary(o);
    const Bytes linked = read_file(o + ".elf");
    // Section 1 is .text; its sh_size lies at 20 in its 40-byte header.
    size_t text_size = shoff + 40 + 20;

    struct Case {
        const char *name;
        Bytes object;
        std::string why;
    };
    const Case cases[] = {
        {"a linked program", linked,
         "is an ELF file of type 2, not a relocatable object (ET_REL): give the assembler's "
         "object file, not a linked one"},
        {"another machine", patched(18, {0x00, 0x03}),
         "is an ELF object for machine 3, not for the 68000 (EM_68K, 4)"},
        {"64-bit", patched(4, {2}),
         "is an ELF file, but not a 32-bit big-endian one as the 68000 needs"},
        {"little-endian", patched(5, {1}),
         "is an ELF file, but not a 32-bit big-endian one as the 68000 needs"},
        {"only the magic", cut(4), "is truncated: its ELF header runs past the end of the file"},
        {"a cut section table", cut(good.size() - 1),
         "is truncated: its section table runs past the end of the file"},
        {"a .text longer than the file", patched(text_size, {0x00, 0x00, 0x80, 0x00}),
         "is truncated: its .text section runs past the end of the file"},
        {"a .text too big for a program", patched(text_size, {0x00, 0x01, 0x00, 0x00}),
         "is too big"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = dir.file("p.o");
        write_file(in, c.object);
        ToolResult r = run_tool("objpack", {in, dir.file("p.92p"), "p"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BANNER + ("Error: Input file \"" + in + "\" " + c.why + "\n"));
        EXPECT_FALSE(file_exists(dir.file("p.92p")));
    }
}

// The GNU as example beside the bundled hunk object is the same program: the
// two give the same program file.
TEST(Objpack, GnuAsExampleGivesTheBundledProgram) {
    SKIP_WITHOUT_BINUTILS();
    std::string here = __FILE__;  // .../tests/elf_test.cpp
    std::string examples = here.substr(0, here.rfind("/tests/")) + "/examples";
    TempDir dir;
    std::string source = examples + "/gnu-as/hello.s", o = dir.file("hello.o"), out;
    ASSERT_TRUE(run_command(
        "m68k-linux-gnu-as -m68000 -o " + shell_quote(o) + " " + shell_quote(source), &out))
        << out;
    ASSERT_EQ(run_tool("objpack", {o, dir.file("gnu.92p"), "hello"}).status, 0);
    ASSERT_EQ(run_tool("objpack", {examples + "/hello.o", dir.file("hunk.92p"), "hello"}).status,
              0);
    EXPECT_EQ(read_file(dir.file("gnu.92p")), read_file(dir.file("hunk.92p")));
    EXPECT_TIFILES_PROGRAM(dir.file("gnu.92p"), "hello");
}

// A boot-style core assembled with GNU as goes into a backup through COREPUT:
// the core in the backup is what the linker makes of it at its load address
// L = E - n, followed by the vector table of 64 times L.
TEST(Coreput, GnuAsBootStyleCore) {
    SKIP_WITHOUT_BINUTILS();
    TempDir dir;
    std::string o = assemble(dir, "core", R"(
	.text
	.globl	start
start:	move.w	#0x2700,%sr		| the boot mark 46 FC 27 00
	lea	(top,%pc),%sp		| resolved by the assembler
	move.l	#handler,%d0		| R_68K_32 against the global "handler"
	move.l	#table+8,%a0		| R_68K_32 against .text
	bsr.w	handler			| R_68K_PC16
	bra.s	start			| resolved by the assembler
table:	.long	start, handler, table+8, .
	.globl	handler
handler: rte
	.space	12
top:
)");
    // Example backup fields: A = 0x00400000, E = 0x00420000, S = 0x00410000.
    const uint32_t a = 0x00400000, e = 0x00420000, s = 0x00410000;
    const Bytes before = BackupBuilder(0x30000).example_fields().stamp().bytes();
    Bytes at_zero = linked_binary(o);
    const uint32_t n = static_cast<uint32_t>(at_zero.size()), load = e - n;
    ASSERT_EQ(n % 4, 0u);  // so that the linker puts .text (aligned to 4) right at L
    const Bytes core = linked_binary(o, load);
    EXPECT_EQ(r68k32_offsets(o).size(), 6u);
    EXPECT_NE(core, at_zero);  // the relocations changed something

    write_file(dir.file("b.92b"), before);
    ToolResult r = run_tool("coreput", {o, dir.file("b.92b")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The backup after a boot-style install, from the layout: length field
    // E - A + 258 (little-endian at 0x4C); zeros from S - A up to L - A; the
    // core from L - A; 64 big-endian longwords L from E - A; the checksum of
    // 0x52 up to E - A + 255, little-endian, at E - A + 256.
    Bytes want = before;
    uint32_t length = e - a + 258;
    for (int i = 0; i < 4; i++)
        want.at(0x4C + i) = static_cast<uint8_t>(length >> (8 * i));
    std::fill(want.begin() + (s - a), want.begin() + (load - a), 0);
    std::copy(core.begin(), core.end(), want.begin() + (load - a));
    for (uint32_t i = 0; i < 64; i++)
        for (int j = 0; j < 4; j++)
            want.at(e - a + 4 * i + j) = static_cast<uint8_t>(load >> (24 - 8 * j));
    uint16_t sum = sum16(want, 0x52, length - 2);
    want.at(length - 2) = static_cast<uint8_t>(sum);
    want.at(length - 1) = static_cast<uint8_t>(sum >> 8);
    Bytes got = read_file(dir.file("b.92b"));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the backup differs from the boot-style install layout";
    EXPECT_EQ(Bytes(got.begin() + (load - a), got.begin() + (e - a)), core);
    EXPECT_TIFILES_BACKUP(dir.file("b.92b"));
}

// A core that cannot be represented is refused before the backup changes.
TEST(Coreput, RefusesAGnuAsCoreWithAnUndefinedSymbol) {
    SKIP_WITHOUT_BINUTILS();
    TempDir dir;
    std::string o = assemble(dir, "core", "\t.text\n\tmove.w #0x2700,%sr\n\tjmp boot_main\n");
    const Bytes before = BackupBuilder(0x30000).example_fields().stamp().bytes();
    write_file(dir.file("b.92b"), before);
    ToolResult r = run_tool("coreput", {o, dir.file("b.92b")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"" + o +
                         "\" refers to the undefined symbol \"boot_main\" (R_68K_32 "
                         "relocation at .text+0x6)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(dir.file("b.92b")), before);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "core.o", "core.s"}));
}

// GNU as writes cores of 1 or 2 bytes (a .text of odd length gets one zero
// byte). They have no first longword, so they are slot cores: the core slot
// field's four bytes go to the copy at 0x2D8 and the code to V - A.
TEST(Coreput, GnuAsCoreShorterThanALongwordGoesIntoTheSlot) {
    SKIP_WITHOUT_BINUTILS();
    struct Case {
        const char *source;
        Bytes code;  // as it lands at V - A
    };
    const Case cases[] = {
        {"\t.text\n\t.byte 0x46\n", {0x46, 0x00}},
        {"\t.text\n\t.short 0x46FC\n", {0x46, 0xFC}},
    };
    // Example backup fields: A = 0x00400000, V = 0x00405000.
    const uint32_t a = 0x00400000, v = 0x00405000;
    const Bytes before = BackupBuilder(0x30000).example_fields().stamp().bytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        std::string o = assemble(dir, "core", c.source);
        write_file(dir.file("b.92b"), before);
        ToolResult r = run_tool("coreput", {o, dir.file("b.92b")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Bytes want = before;
        std::copy(before.begin() + 0x1E2, before.begin() + 0x1E6, want.begin() + 0x2D8);
        std::copy(c.code.begin(), c.code.end(), want.begin() + (v - a));
        uint16_t sum = sum16(want, 0x52, want.size() - 2);
        want.at(want.size() - 2) = static_cast<uint8_t>(sum);
        want.at(want.size() - 1) = static_cast<uint8_t>(sum >> 8);
        EXPECT_TRUE(read_file(dir.file("b.92b")) == want)
            << "the backup differs from the slot install layout";
    }
}
