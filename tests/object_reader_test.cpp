// The hunk reader: object units and load files in the layouts that assemblers
// and linkers write, each read to the same code and relocations as the fixed
// layout, and every object it refuses. The end-to-end cases run OBJPACK and
// compare its program file with the one it makes of the fixed layout.
#include <gtest/gtest.h>

#include <cstdio>

#include "allocation-count.h"
#include "elf-writer.h"
#include "files.h"
#include "hunk-writer.h"
#include "object-file.h"
#include "run-tool.h"
#include "tool-texts.h"

namespace {

// Kept as a pointer, so it needs a std::string on the other side of a plus. The refusal test at
// the end builds its expected output that way.
const char *const BANNER = OBJPACK_BANNER;

// 16 bytes of code; the longwords at 2, 8 and 12 hold code-relative addresses.
const Bytes CODE = {0x20, 0x7C, 0x00, 0x00, 0x00, 0x0C,  // move.l #12,a0
                    0x4E, 0x75,                          // rts
                    0x00, 0x00, 0x00, 0x04,              // dc.l 4
                    0x00, 0x00, 0x00, 0x08};             // dc.l 8
// In the order the layouts list them, since the tests compare whole vectors and not sets. The last
// one, 12, is the highest offset at which a longword still fits the 16 bytes of CODE (12 + 4 =
// 16).
const std::vector<uint32_t> RELOCS = {2, 8, 12};

// What one call of the reader gave: its verdict, the code and relocations it filled in, and its
// error text. The result starts as invalid, so a helper that returns early cannot be taken for a
// successful read.
struct Read {
    ObjectResult result = ObjectResult::invalid;
    ObjectCode object;
    std::string why;
};

// Runs the reader in process, without OBJPACK. The reader takes an open FILE, so the bytes go
// through a file in a temporary folder first. The default limit of 0xFFFF bytes suits the small
// objects here; tests about the limit itself pass their own.
Read read_bytes(const Bytes &bytes, uint32_t max_code = 0xFFFF) {
    TempDir dir;
    write_file(dir.file("o"), bytes);
    Read r;
    FILE *f = std::fopen(dir.file("o").c_str(), "rb");
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so the failure is recorded by hand and the caller gets a Read that is still invalid, with an
    // empty error text.
    if (!f) {
        ADD_FAILURE() << "cannot open the object";
        return r;
    }
    r.result = read_object(f, max_code, &r.object, &r.why);
    std::fclose(f);
    return r;
}

// Starts an object file with its HUNK_UNIT block, ready for more blocks to be chained on. The
// name's length is given in longwords and not worked out from the text: "t.s" takes 1, which makes
// the block 4 + 4 + 4 = 12 bytes and puts the next one at 0xC. The offsets in the expected error
// messages rest on that.
HunkWriter unit(const std::string &name, uint32_t longs) {
    HunkWriter w;
    w.named(HUNK_UNIT_ID, name, longs);
    return w;
}

using Ext = HunkWriter::ExtEntry;

// One way of writing the same program. The name serves the failure trace; the object must decode
// to exactly CODE and RELOCS, or the tests that loop over the layouts fail.
struct Layout {
    const char *name;
    Bytes object;  // holds CODE with the relocations RELOCS
};

// Objects with CODE and RELOCS in every layout the reader takes.
std::vector<Layout> layouts() {
    // A group is a hunk number and the offsets that point into that hunk. The number 0 fits the
    // layouts whose code is their first hunk; where it is not, the layout spells out its own
    // group, with 1 behind a data or bss hunk and 2 in the load file numbered from 2.
    const std::vector<RelocGroup> one = {{0, RELOCS}};
    // Some rows also hold relocations that must not reach the result: the 16-bit entry at 6, and
    // the entry at 0 of a data hunk beside the code. Both would show as an extra offset next to 2,
    // 8 and 12. In the last row the second unit announces a name of 0xFFFFFFFF longwords, so a
    // reader that went on past the code hunk's end would run out of file instead of returning ok.
    return {
        {"the fixed layout", fixed_object(CODE, &RELOCS)},
        {"unit named after the source, as an assembler writes it",
         unit("t.s", 1)
             .named(HUNK_NAME_ID, "code", 1)
             .code(CODE)
             .reloc32(one)
             .symbols({{"start", 0}, {"data", 8}})
             .end()
             .bytes()},
        {"unit name of 0 longwords, no hunk name",
         unit("", 0).code(CODE).reloc32(one).end().bytes()},
        {"unit name of 3 longwords, hunk name of 2", unit("program.asm", 3)
                                                         .named(HUNK_NAME_ID, "CODE_SEC", 2)
                                                         .code(CODE)
                                                         .reloc32(one)
                                                         .end()
                                                         .bytes()},
        {"symbol and debug blocks before the relocations",
         unit("t.s", 1)
             .code(CODE)
             .symbols({{"a_rather_long_label_name", 4}})
             .debug({1, 2, 3, 4, 5, 6, 7, 8, 9})
             .reloc32(one)
             .end()
             .bytes()},
        {"debug and symbol blocks after the relocations", unit("t.s", 1)
                                                              .code(CODE)
                                                              .reloc32(one)
                                                              .debug({0x3F, 0x2})
                                                              .symbols({{"x", 0}})
                                                              .end()
                                                              .bytes()},
        {"several groups in one block",
         unit("t.s", 1).code(CODE).reloc32({{0, {2}}, {0, {8, 12}}}).end().bytes()},
        {"two relocation blocks with a symbol block between", unit("t.s", 1)
                                                                  .code(CODE)
                                                                  .reloc32({{0, {2, 8}}})
                                                                  .symbols({{"s", 2}})
                                                                  .reloc32({{0, {12}}})
                                                                  .end()
                                                                  .bytes()},
        {"memory-type bit on the type word",
         unit("t.s", 1).flagged_code(CODE, 0x40000000, 0).reloc32(one).end().bytes()},
        {"memory-type bits on the type word and chip memory on the size word",
         unit("t.s", 1).flagged_code(CODE, 0xC0000000, 0x40000000).reloc32(one).end().bytes()},
        {"fast memory on the size word",
         unit("t.s", 1).flagged_code(CODE, 0, 0x80000000).reloc32(one).end().bytes()},
        {"both size bits and the attribute longword",
         unit("t.s", 1).flagged_code(CODE, 0, 0xC0000000, 0x00010001).reloc32(one).end().bytes()},
        {"definitions in a HUNK_EXT block", unit("t.s", 1)
                                                .code(CODE)
                                                .ext({{1, "start", {0}}, {2, "SCREEN", {0x4440}}})
                                                .reloc32(one)
                                                .end()
                                                .bytes()},
        {"16-bit relocations within the code hunk itself",
         unit("t.s", 1).code(CODE).relocs(HUNK_RELOC16_ID, {{0, {6}}}).reloc32(one).end().bytes()},
        {"a data hunk before the code hunk", unit("t.s", 1)
                                                 .data({1, 2, 3, 4})
                                                 .reloc32({{1, {0}}})
                                                 .end()
                                                 .code(CODE)
                                                 .reloc32({{1, RELOCS}})
                                                 .end()
                                                 .bytes()},
        {"a load file", HunkWriter().header(0, 0, {4}).code(CODE).reloc32(one).end().bytes()},
        {"a load file of two hunks, the code second, flags and attribute in its table",
         HunkWriter()
             .header(0, 1, {1 | 0x40000000, 4 | 0xC0000000, 7})
             .bss(1)
             .end()
             .code(CODE)
             .reloc32({{1, RELOCS}})
             .end()
             .bytes()},
        {"a load file whose hunks are numbered from 2",
         HunkWriter().header(2, 2, {4}).code(CODE).reloc32({{2, RELOCS}}).end().bytes()},
        // vasm's -Fhunk object and -Fhunkexe load file: the relocations of a
        // code hunk under 64 KiB in HUNK_RELOC32SHORT. 3 entries: 6 words,
        // no padding; 2 and 1 entries: 5 words and a padding word.
        {"HUNK_RELOC32SHORT (0x3FC) in an object, as vasm -Fhunk writes it",
         unit("hello.s", 2)
             .named(HUNK_NAME_ID, "CODE", 1)
             .code(CODE)
             .reloc32short(one)
             .symbols({{"start", 0}})
             .end()
             .bytes()},
        {"HUNK_RELOC32SHORT with a padding word, then a symbol block",
         unit("t.s", 1)
             .code(CODE)
             .reloc32short({{0, {2, 8}}})
             .symbols({{"s", 2}})
             .reloc32short({{0, {12}}})
             .end()
             .bytes()},
        {"HUNK_RELOC32SHORT with two groups and HUNK_RELOC32 beside it",
         unit("t.s", 1)
             .code(CODE)
             .reloc32short({{0, {2}}, {0, {8}}})
             .reloc32({{0, {12}}})
             .end()
             .bytes()},
        {"a load file with 0x3F7, as vasm -Fhunkexe writes it",
         HunkWriter().header(0, 0, {4}).code(CODE).reloc32short(one, HUNK_DREL32_ID).end().bytes()},
        {"a load file with 0x3FC",
         HunkWriter().header(0, 0, {4}).code(CODE).reloc32short(one).end().bytes()},
        {"a load file whose data hunk has 0x3F7 groups into the code hunk",
         HunkWriter()
             .header(0, 1, {1, 4})
             .data({0, 0, 0, 0})
             .reloc32short({{1, {0}}}, HUNK_DREL32_ID)
             .end()
             .code(CODE)
             .reloc32short({{1, RELOCS}}, HUNK_DREL32_ID)
             .end()
             .bytes()},
        {"a second unit after the code hunk is not read",
         unit("a", 1).code(CODE).reloc32(one).end().word(HUNK_UNIT_ID).word(0xFFFFFFFF).bytes()},
    };
}

}  // namespace

// The code is expected byte for byte as it was written, with 12, 4 and 8 still in its longwords:
// the reader reports where the relocations are and does not apply them. Blocks that carry no code
// or 32-bit relocations, such as symbols, debug data and definitions, must leave no trace in
// either field.
TEST(HunkReader, EveryLayoutGivesTheSameCodeAndRelocations) {
    for (const Layout &l : layouts()) {
        SCOPED_TRACE(l.name);
        Read r = read_bytes(l.object);
        // Stops the whole test at the first layout that is refused, because the code and
        // relocations mean nothing then; the trace names the layout.
        ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
        EXPECT_EQ(r.object.code, CODE);
        EXPECT_EQ(r.object.relocs, RELOCS);
    }
}

// The expected file comes from the tool itself, run on the fixed layout, so this proves that the
// layouts agree with one another and not that the program is right.
TEST(Objpack, SameProgramFromEveryHunkLayout) {
    TempDir dir;
    write_file(dir.file("fixed.o"), fixed_object(CODE, &RELOCS));
    ASSERT_EQ(run_tool("objpack", {dir.file("fixed.o"), dir.file("fixed.92p"), "prog"}).status, 0);
    Bytes expected = read_file(dir.file("fixed.92p"));
    // 88 + 16 + 8 + 17 + 2 = 131 bytes. The 8 bytes of table are three relocation entries of two
    // bytes and a closing zero word. The check ties the reference to a known size, so that an
    // incomplete file cannot become what the others are measured against.
    ASSERT_EQ(expected.size(), 0x58u + 16 + 8 + 17 + 2);  // header, code, table, footer, sum
    for (const Layout &l : layouts()) {
        SCOPED_TRACE(l.name);
        write_file(dir.file("p.o"), l.object);
        // The program name is the one used for the reference, which leaves the object's layout as
        // the difference under test. The output path is the same in each round, so from the second
        // round on the tool replaces the file of the round before.
        ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "prog"});
        // Needed beside the comparison below: a run that failed and wrote nothing would leave the
        // previous round's file in place, and that file equals the expected one.
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir.file("p.92p")), expected);
    }
}

// What the fixed layout gave before the reader walked the blocks, it gives
// now: the flag bits of the size fall away, an empty group is no relocation.
TEST(HunkReader, FixedLayoutEdgeCases) {
    // Unlike the layouts above, these rows differ in content, so each brings the code and
    // relocations it must give.
    struct Case {
        const char *name;
        Bytes object;
        Bytes code;
        std::vector<uint32_t> relocs;
    };
    // Passing a pointer to an empty list is not the same as passing a null pointer: the first
    // writes a relocation group with no entries, the second leaves relocations out. Both must read
    // as an empty list.
    const std::vector<uint32_t> none;
    // Both offsets lie outside the 4 bytes of code they are used with, 7 is odd as well, and they
    // are in falling order. The reader must return them as they stand, neither sorted nor dropped,
    // so code that uses a hunk object's relocations cannot count on their range.
    const std::vector<uint32_t> past_the_code = {0x10000, 7};
    Bytes flagged = fixed_object(Bytes(64, 0x11), nullptr);
    // Byte 24 is the top byte of the big-endian size word. The 64 bytes of code are 0x10
    // longwords, so that byte was zero and the length below it stays as it was. Taken as part of
    // the size, the bit would announce over a thousand million longwords.
    flagged[24] = 0x40;  // size word 0x40000010: 16 longwords in chip memory
    const Case cases[] = {
        {"no code, no relocations", fixed_object({}, nullptr), {}, {}},
        {"no code, an empty relocation group", fixed_object({}, &none), {}, {}},
        {"a memory-type bit on the size", flagged, Bytes(64, 0x11), {}},
        {"entries past the code are passed on unchecked",
         fixed_object(Bytes(4, 0), &past_the_code),
         Bytes(4, 0),
         {0x10000, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With the limit at the top of its range no size can exceed it, so too_big is ruled out
        // and the outcome rests on the blocks alone.
        Read r = read_bytes(c.object, 0xFFFFFFFF);
        ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
        EXPECT_EQ(r.object.code, c.code);
        EXPECT_EQ(r.object.relocs, c.relocs);
    }
}

// The code size is checked against the limit before anything is read or
// allocated for it, and against the file's size before it is allocated.
TEST(HunkReader, CodeSizeCheckedBeforeAllocation) {
    // 0x3FFFFFFF is the largest size left once the two memory-type bits are taken off. Times 4 it
    // gives 0xFFFFFFFC, or 4294967292 bytes, which still fits 32 bits without wrapping. The file
    // holds no code at all behind it.
    Bytes huge = unit("", 0).word(HUNK_CODE_ID).word(0x3FFFFFFF).end().bytes();
    // The order of the checks shows in the verdicts. This object is both too large and truncated:
    // under the default limit the answer is too_big, and only with the limit raised, below, does
    // the missing data come to light.
    EXPECT_EQ(read_bytes(huge).result, ObjectResult::too_big);
    Read r = read_bytes(huge, 0xFFFFFFFF);
    EXPECT_EQ(r.result, ObjectResult::invalid);
    EXPECT_EQ(r.why, "is truncated: the code block of 4294967292 bytes ends early");
    // The limit is inclusive: 16 bytes of code are refused at 15 and accepted at 16.
    EXPECT_EQ(read_bytes(fixed_object(Bytes(16), nullptr), 15).result, ObjectResult::too_big);
    EXPECT_EQ(read_bytes(fixed_object(Bytes(16), nullptr), 16).result, ObjectResult::ok);
}

// The work of reading relocations grows with the file, however the entries
// are split into groups: an object of many groups of one entry each, in the
// long and the short form, asks for memory of a small multiple of its size,
// not of the square of its group count.
TEST(HunkReader, ManySmallRelocationGroupsAreReadInLinearWork) {
    struct Case {
        const char *name;
        bool short_form;
    };
    // Enough to tell the two kinds of growth apart. A reader that copied its list of 4-byte
    // offsets anew for each group would ask for about 4 * 20000 * 20000 / 2 bytes, some 800 MB,
    // while the file is about 240 KB in the long form and 120 KB in the short one.
    const uint32_t groups = 20000;
    for (const Case &c : {Case{"HUNK_RELOC32", false}, Case{"HUNK_RELOC32SHORT", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<RelocGroup> list(groups);
        std::vector<uint32_t> expected(groups);
        for (uint32_t i = 0; i < groups; i++) {
            // Cycles through 0, 4, 8 and 12, which keeps each longword inside the 16 bytes of
            // CODE. Every offset therefore occurs 5000 times, and the reader must keep the repeats
            // and their order.
            expected[i] = 4 * (i % 4);
            list[i] = {0, {expected[i]}};
        }
        HunkWriter w = unit("", 0).code(CODE);
        Bytes object = (c.short_form ? w.reloc32short(list) : w.reloc32(list)).end().bytes();
        // Taken after the object and the expected list are built, so that their memory is not
        // counted. What the helper needs for its temporary file is counted.
        uint64_t before = allocated_bytes();
        Read r = read_bytes(object);
        uint64_t allocated = allocated_bytes() - before;
        ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
        EXPECT_EQ(r.object.relocs, expected);
        // For the long form this allows about 1 MB. The factor of 4 leaves room for a vector that
        // grows by steps, and the fixed 65536 bytes for costs that do not depend on the file, such
        // as stream buffers.
        EXPECT_LE(allocated, 4 * object.size() + 65536) << "for a file of " << object.size();
    }
}

// An ELF object whose relocation sections for .text share bytes of the file
// is refused before any entry is applied: with the section table free to name
// one stretch of entries again and again, reading them would grow with the
// square of the file. Sections that lie side by side are read as one.
TEST(ElfReader, RelocationSectionsForTextThatShareBytesAreRefused) {
    // 16 bytes of code and four R_68K_32 entries; elf_object lays out the
    // header, .text at 52, .rela.text (section 2) at 68, and the section
    // table last, with e_shnum at 48.
    const std::vector<std::pair<uint32_t, uint32_t>> fields = {{0, 8}, {4, 12}, {8, 0}, {12, 4}};
    // The pairs are an offset in .text and an addend. An entry takes 12 bytes, so the four fill 68
    // to 116 in the file; the moves in the cases below are multiples of 12 for that reason.
    const Bytes object = elf_object(Bytes(16, 0), fields);
    // Offset 32 of a 32-bit ELF header is e_shoff, the place of the section table.
    const uint32_t shoff = get_be32(object, 32);
    // Section headers are 40 bytes each, and this one has index 2. It is copied from the untouched
    // object, so a change to the first section's size does not carry over to the copies.
    const Bytes rela(object.begin() + shoff + 2 * 40, object.begin() + shoff + 3 * 40);
    // The object with more section headers after the table, each a copy of
    // .rela.text's with its sh_offset and sh_size moved by the given bytes.
    auto with_copies = [&](const std::vector<std::pair<int32_t, int32_t>> &moves,
                           int32_t first_size_move = 0) {
        Bytes b = object;
        // The sum is unsigned, and a negative move wraps round to the intended value: 48 with a
        // move of -24 becomes 24.
        set_be32(b, shoff + 2 * 40 + 20, get_be32(rela, 20) + first_size_move);
        for (const auto &m : moves) {
            Bytes h = rela;
            set_be32(h, 16, get_be32(rela, 16) + m.first);
            set_be32(h, 20, get_be32(rela, 20) + m.second);
            // Appending at the end of the file extends the section table only because elf_object
            // puts that table last.
            b.insert(b.end(), h.begin(), h.end());
        }
        // Without the higher count the added headers would lie outside the table. The object has 6
        // sections of its own; the largest case makes it 6 + 999 = 1005, which fits the 16-bit
        // field.
        set_be16(b, 48, static_cast<uint32_t>(6 + moves.size()));
        return b;
    };
    struct Case {
        const char *name;
        Bytes object;
        std::string why;  // empty: read, with the four entries
    };
    // Both names are the same because a copied header keeps its name field, so the message says
    // .rela.text twice.
    const std::string shared =
        "has relocation sections for .text that share bytes of the file (.rela.text and "
        ".rela.text)";
    // Traced from 68 and 48 bytes: the split gives 68 to 92 and 92 to 116, which touch but share
    // nothing. The move {36, -36} gives 104 to 116, the last entry of the first section, and {12,
    // -36} gives 80 to 92, wholly inside it. Touching is accepted, and a single shared entry is
    // enough to refuse.
    const Case cases[] = {
        {"one section", object, ""},
        {"the entries split into two sections side by side", with_copies({{24, -24}}, -24), ""},
        {"the same entries twice", with_copies({{0, 0}}), shared},
        {"the same entries 1000 times", with_copies(std::vector<std::pair<int32_t, int32_t>>(999)),
         shared},
        {"a second section over the last entry of the first", with_copies({{36, -36}}), shared},
        {"a second section inside the first", with_copies({{12, -36}}), shared},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Read r = read_bytes(c.object);
        if (c.why.empty()) {
            ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
            // The offsets come out in file order, and the split case must give the same list as
            // the single section.
            EXPECT_EQ(r.object.relocs, (std::vector<uint32_t>{0, 4, 8, 12}));
            continue;
        }
        EXPECT_EQ(r.result, ObjectResult::invalid);
        EXPECT_EQ(r.why, c.why);
    }
}

// An R_68K_32 whose longword does not lie whole inside .text (8 bytes here)
// is refused by its offset; one that ends at the last byte is read.
TEST(ElfReader, RelocationFieldMustLieInsideText) {
    struct Case {
        uint32_t offset;
        std::string why;  // empty: read
    };
    const std::string past = " that reaches past the end of .text";
    // With 8 bytes of .text, an offset of 4 ends at 8 and is the last that fits; 5 and 6 start
    // inside and end outside, and 8 and 9 start outside. 0xFFFFFFFE is there for the arithmetic:
    // adding 4 in 32 bits wraps to 2, so a check that compares the sum with the section size would
    // let it through.
    const Case cases[] = {
        {4, ""},
        {5, "has an R_68K_32 relocation at .text+0x5" + past},
        {6, "has an R_68K_32 relocation at .text+0x6" + past},
        {8, "has an R_68K_32 relocation at .text+0x8" + past},
        {9, "has an R_68K_32 relocation at .text+0x9" + past},
        {0xFFFFFFFE, "has an R_68K_32 relocation at .text+0xFFFFFFFE" + past},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        Read r = read_bytes(elf_object(Bytes(8, 0), {{c.offset, 0}}));
        if (c.why.empty()) {
            ASSERT_EQ(r.result, ObjectResult::ok) << r.why;
            // The braces make a list of one offset; with parentheses the value would be taken as a
            // length.
            EXPECT_EQ(r.object.relocs, std::vector<uint32_t>{c.offset});
            continue;
        }
        EXPECT_EQ(r.result, ObjectResult::invalid);
        EXPECT_EQ(r.why, c.why);
    }
}

// Every object the reader refuses, through OBJPACK: the message names the
// symbol, the hunk or the block; status 1, no output, the input unchanged.
TEST(Objpack, RefusesHunkObjectsItCannotRepresent) {
    // The expected texts give the offset of the block at fault, even when it is a later group in
    // it that is wrong. After unit("t.s", 1) that is 0xC, and a code block of 4 + 4 + 16 bytes
    // moves it to 0x24. A load file with one table entry has a header of six longwords, so its
    // first block is at 0x18. Changing CODE's length or a unit name shifts these numbers.
    struct Case {
        const char *name;
        Bytes object;
        std::string why;  // after 'Error: Input file "IN" '
    };
    // A valid group, for cases whose fault lies elsewhere, such as an undefined symbol or a
    // missing HUNK_END.
    const std::vector<RelocGroup> one = {{0, RELOCS}};
    // Undefined symbols are listed sorted and once each, and one with no references, like memcpy,
    // still counts. In the truncation cases "present" is simply what the remaining bytes could
    // hold: after the huge HUNK_RELOC32 count come the offset 2 and the HUNK_END word, hence 2
    // entries of four bytes; in the short form 8 bytes remain, hence 4 entries of two.
    const Case cases[] = {
        {"an external reference",
         unit("t.s", 1)
             .code(CODE)
             .ext({{1, "start", {0}}, {0x81, "_print_str", {1, 4}}})
             .reloc32(one)
             .end()
             .bytes(),
         "refers to the undefined symbol \"_print_str\" (HUNK_EXT): the program must be one "
         "object that defines everything it uses"},
        {"a 16-bit external reference",
         unit("t.s", 1).code(CODE).ext({{0x83, "tios", {1, 4}}}).end().bytes(),
         "refers to the undefined symbol \"tios\" (HUNK_EXT): the program must be one object "
         "that defines everything it uses"},
        {"every external reference, each once",
         unit("t.s", 1)
             .code(CODE)
             .ext({{0x81, "tios", {1, 4}}, {0x83, "memset", {1, 8}}, {0x81, "memcpy", {0}}})
             .ext({{0x81, "tios", {2, 0, 12}}})
             .end()
             .bytes(),
         "refers to the undefined symbols \"memcpy\", \"memset\" and \"tios\" (HUNK_EXT): the "
         "program must be one object that defines everything it uses"},
        {"a common symbol",
         unit("t.s", 1).code(CODE).ext({{0x82, "buffer", {64, 1, 4}}}).end().bytes(),
         "refers to the common symbol \"buffer\" (HUNK_EXT): give it its space in the code "
         "section instead"},
        {"a relocation group into another hunk",
         unit("t.s", 1).code(CODE).reloc32({{1, {4}}}).end().data({0, 0, 0, 1}).end().bytes(),
         "has a HUNK_RELOC32 group at offset 0x24 that points into hunk 1, not into the code "
         "hunk 0: the program's data must live in its code hunk"},
        {"a second group into another hunk after a good one",
         unit("t.s", 1).code(CODE).reloc32({{0, {2}}, {3, {8}}}).end().bytes(),
         "has a HUNK_RELOC32 group at offset 0x24 that points into hunk 3, not into the code "
         "hunk 0: the program's data must live in its code hunk"},
        {"a load file's group into its first hunk from the second",
         HunkWriter()
             .header(0, 1, {1, 4})
             .bss(1)
             .end()
             .code(CODE)
             .reloc32({{0, {2}}})
             .end()
             .bytes(),
         "has a HUNK_RELOC32 group at offset 0x40 that points into hunk 0, not into the code "
         "hunk 1: the program's data must live in its code hunk"},
        {"16-bit relocations into another hunk",
         unit("t.s", 1).code(CODE).relocs(HUNK_RELOC16_ID, {{1, {6}}}).end().bytes(),
         "has a HUNK_RELOC16 group at offset 0x24 that points into hunk 1, not into the code "
         "hunk 0: the program's data must live in its code hunk"},
        {"8-bit relocations into another hunk",
         unit("t.s", 1).code(CODE).relocs(HUNK_RELOC8_ID, {{2, {7}}}).end().bytes(),
         "has a HUNK_RELOC8 group at offset 0x24 that points into hunk 2, not into the code "
         "hunk 0: the program's data must live in its code hunk"},
        {"an unknown block type", unit("t.s", 1).code(CODE).word(0x1234).end().bytes(),
         "has an unknown block type 0x1234 at offset 0x24"},
        {"HUNK_RELOC32SHORT into another hunk",
         unit("t.s", 1).code(CODE).reloc32short({{1, {4}}}).end().data({0, 0, 0, 1}).end().bytes(),
         "has a HUNK_RELOC32SHORT group at offset 0x24 that points into hunk 1, not into the "
         "code hunk 0: the program's data must live in its code hunk"},
        {"HUNK_RELOC32SHORT outside any hunk",
         unit("t.s", 1).reloc32short(one).code(CODE).end().bytes(),
         "has a HUNK_RELOC32SHORT block at offset 0xC outside any hunk"},
        {"0x3F7 outside any hunk of a load file",
         HunkWriter().header(0, 0, {4}).reloc32short(one, HUNK_DREL32_ID).code(CODE).end().bytes(),
         "has a HUNK_RELOC32SHORT block at offset 0x18 outside any hunk"},
        {"a block type it does not read: 0x3F7 in an object is HUNK_DREL32",
         unit("t.s", 1).code(CODE).relocs(0x3F7, {{0, {2}}}).end().bytes(),
         "has a HUNK_DREL32 block (0x3F7) at offset 0x24, which cannot be turned into a "
         "program"},
        {"no hunk at all", unit("t.s", 1).bytes(), "has no code hunk (HUNK_CODE)"},
        {"only a data hunk", unit("t.s", 1).data({1}).end().bytes(),
         "has no code hunk (HUNK_CODE)"},
        {"a relocation block outside any hunk",
         unit("t.s", 1).reloc32(one).code(CODE).end().bytes(),
         "has a HUNK_RELOC32 block at offset 0xC outside any hunk"},
        {"a data block inside the code hunk", unit("t.s", 1).code(CODE).data({1}).end().bytes(),
         "has a HUNK_DATA block at offset 0x24 inside hunk 0, before its HUNK_END"},
        {"a load file with more hunks than its header lists",
         HunkWriter().header(0, 0, {1}).bss(1).end().code(CODE).end().bytes(),
         "has more hunks than its HUNK_HEADER lists (hunk 1 at offset 0x24)"},
        {"a load file that gives its code hunk more memory than its code",
         HunkWriter().header(0, 0, {6}).code(CODE).end().bytes(),
         "has a code hunk of 16 bytes, but its HUNK_HEADER gives that hunk 24 bytes of memory"},
        {"a load file that gives its code hunk less memory than its code",
         HunkWriter().header(0, 0, {3 | 0x80000000}).code(CODE).end().bytes(),
         "has a code hunk of 16 bytes, but its HUNK_HEADER gives that hunk 12 bytes of memory"},
        {"a load file header whose last hunk comes before its first",
         HunkWriter().header(3, 2, {}).code(CODE).end().bytes(),
         "has a HUNK_HEADER whose last hunk 2 comes before its first hunk 3"},
        {"neither a hunk file nor ELF", Bytes{'h', 'e', 'l', 'l', 'o', '\n'},
         "is not an object file: it starts with neither HUNK_UNIT, HUNK_HEADER nor an ELF "
         "header"},
        // Truncation: each count is checked against what the file still holds.
        {"an empty file",
         {},
         "is truncated: the first block at offset 0x0 runs past the end of "
         "the file"},
        {"a unit name longer than the file",
         HunkWriter().word(HUNK_UNIT_ID).word(0x40000000).bytes(),
         "is truncated: the HUNK_UNIT block at offset 0x0 runs past the end of the file"},
        {"a hunk name longer than the file",
         unit("t.s", 1).word(HUNK_NAME_ID).word(0xFFFFFFFF).code(CODE).end().bytes(),
         "is truncated: the HUNK_NAME block at offset 0xC runs past the end of the file"},
        {"a symbol name longer than the file",
         unit("t.s", 1).code(CODE).word(HUNK_SYMBOL_ID).word(0xFFFFFF).end().bytes(),
         "is truncated: the HUNK_SYMBOL block at offset 0x24 runs past the end of the file"},
        {"a debug block longer than the file",
         unit("t.s", 1).code(CODE).word(HUNK_DEBUG_ID).word(0x10000000).end().bytes(),
         "is truncated: the HUNK_DEBUG block at offset 0x24 runs past the end of the file"},
        {"an external symbol's name longer than the file",
         unit("t.s", 1).code(CODE).word(HUNK_EXT_ID).word(0x81FFFFFF).end().bytes(),
         "is truncated: the HUNK_EXT block at offset 0x24 runs past the end of the file"},
        {"a relocation count larger than the file",
         unit("t.s", 1)
             .code(CODE)
             .word(HUNK_RELOC32_ID)
             .word(0xFFFFFFFF)
             .word(0)
             .word(2)
             .end()
             .bytes(),
         "is truncated: 4294967295 relocation entries are announced, 2 are present"},
        {"a HUNK_RELOC32SHORT count larger than the file",
         unit("t.s", 1)
             .code(CODE)
             .word(HUNK_RELOC32SHORT_ID)
             .word(0xFFFF0000)  // 65535 entries for hunk 0
             .word(0x00020000)
             .end()
             .bytes(),
         "is truncated: 65535 relocation entries are announced, 4 are present"},
        {"a HUNK_RELOC32SHORT block cut after its type",
         unit("t.s", 1).code(CODE).word(HUNK_RELOC32SHORT_ID).bytes(),
         "is truncated: the relocation count or hunk number is missing"},
        {"a HUNK_RELOC32SHORT block cut before its padding word",
         unit("t.s", 1)
             .code(CODE)
             .word(HUNK_RELOC32SHORT_ID)
             .raw({0, 2, 0, 0, 0, 2, 0, 8, 0, 0})  // 2 entries for hunk 0: 2, 8; the zero
             .bytes(),
         "is truncated: the HUNK_RELOC32SHORT block at offset 0x24 runs past the end of the file"},
        {"a header table longer than the file",
         HunkWriter().word(HUNK_HEADER_ID).word(0).word(2).word(0).word(0xFFFFFFF0).word(4).bytes(),
         "is truncated: the HUNK_HEADER block at offset 0x0 runs past the end of the file"},
        {"no HUNK_END after the relocations", unit("t.s", 1).code(CODE).reloc32(one).bytes(),
         "is truncated: it ends before the HUNK_END of its code hunk"},
        {"no HUNK_END after a data hunk", unit("t.s", 1).data({1}).bytes(),
         "is truncated: it ends before the HUNK_END of hunk 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, so that the listing checked below shows what this run left
        // and nothing from earlier ones.
        TempDir dir;
        std::string in = dir.file("p.o");
        write_file(in, c.object);
        ToolResult r = run_tool("objpack", {in, dir.file("p.92p"), "p"});
        EXPECT_EQ(r.status, 1);
        // The whole of standard output is compared, so the banner and one error line are all that
        // may appear. The parentheses matter: without them the banner pointer would be added to a
        // string literal, which does not compile.
        EXPECT_EQ(r.out, BANNER + ("Error: Input file \"" + in + "\" " + c.why + "\n"));
        // Rules out a partial program file and a leftover temporary file alike.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"p.o"});
        EXPECT_EQ(read_file(in), c.object);
    }
}
