// OBJPACK end to end: object files built by the tests' hunk writer go in,
// program files come out, compared byte for byte with the layout of a .92P.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "files.h"
#include "hunk-writer.h"
#include "placeholders.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

// Both are plain C strings, so a sum that starts with BANNER needs a std::string as its other
// operand.
const char *const BANNER = OBJPACK_BANNER;
const char *const USAGE = OBJPACK_USAGE;

// The program file for the given name, code and relocation entries, put
// together field by field from the layout of a .92P.
Bytes expected_program(const std::string &name, const Bytes &code,
                       const std::vector<uint32_t> &relocs) {
    // Two bytes for each entry and two for the zero word that ends the table, so a program without
    // relocations still has a table of 2 bytes.
    uint32_t table = 2 * static_cast<uint32_t>(relocs.size()) + 2;
    // The 17 is the length of PROGRAM_FOOTER. The size word counts code, table and footer, but
    // neither itself nor the checksum: 8 bytes of code with two entries give 8 + 6 + 17 = 31.
    uint32_t data_size = static_cast<uint32_t>(code.size()) + table + 17;
    Bytes b;
    // Writes a field of fixed width: a shorter string is padded with the given byte, a longer one
    // is cut. A string that fills the field gets no terminator, as with a name of 8 bytes.
    auto text = [&b](const char *s, size_t width, uint8_t pad) {
        for (size_t i = 0; i < width; i++)
            b.push_back(i < std::strlen(s) ? static_cast<uint8_t>(s[i]) : pad);
    };
    text("**TI92**", 8, 0);  // 0x00 signature
    b.push_back(0x01);       // 0x08 01 00
    b.push_back(0x00);
    text("main", 8, 0);              // 0x0A folder
    text("Korvo program", 40, ' ');  // 0x12 comment
    b.push_back(0x01);               // 0x3A entry count
    b.push_back(0x00);
    put_le32(b, 0x52);            // 0x3C data offset
    text(name.c_str(), 8, 0);     // 0x40 variable name
    b.push_back(0x12);            // 0x48 type
    b.insert(b.end(), 3, 0);      // 0x49..0x4B
    // The 90 is the 0x58 bytes before the code plus the 2 of the checksum, so this is the length
    // of the whole file. A data size of 31 gives 121, or 0x79.
    put_le32(b, data_size + 90);  // 0x4C file length = n + R + 107
    b.push_back(0xA5);            // 0x50 data marker
    b.push_back(0x5A);
    put_be32(b, 0);                               // 0x52
    // From here on numbers are big-endian, while the offset and length fields above are
    // little-endian.
    put_be16(b, data_size);                       // 0x56 data size
    b.insert(b.end(), code.begin(), code.end());  // 0x58 code
    // Entries go out in the order given, neither sorted nor merged, so the tool is held to keeping
    // the object's order.
    for (uint32_t r : relocs)                     // relocation table
        put_be16(b, r);
    put_be16(b, 0);  // its terminator
    b.insert(b.end(), PROGRAM_FOOTER.begin(), PROGRAM_FOOTER.end());
    // The sum has to be taken before its own two bytes are appended, since b.size() is the end of
    // the summed range. It starts at 0x52, which leaves the marker A5 5A out.
    uint16_t sum = sum16(b, 0x52, b.size());  // checksum, little-endian
    b.push_back(static_cast<uint8_t>(sum));
    b.push_back(static_cast<uint8_t>(sum >> 8));
    return b;
}

// Test code whose neighbouring bytes differ: 4E, 51, 54 and so on, wrapping at 256. As 3 and 256
// share no factor, the pattern repeats only after 256 bytes, so a shifted or dropped byte shows up
// in a comparison.
Bytes code_of(size_t n) {
    Bytes code(n);
    for (size_t i = 0; i < n; i++)
        code[i] = static_cast<uint8_t>(0x4E + i * 3);
    return code;
}

// Has no newline at its end, because the tool goes on with "done" on the same line, or with a
// newline and an error message.
std::string announcement(const std::string &in, const std::string &out, const std::string &name) {
    return "Converting " + in + " -> " + out + " with name \"" + name + "\"...";
}

}  // namespace

TEST(Objpack, WorkedExampleOfEightBytesAndTwoRelocations) {
    TempDir dir;
    Bytes code = {0x41, 0xFA, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};
    // Given in descending order on purpose: a tool that sorted the entries would fail the check of
    // the table below.
    std::vector<uint32_t> relocs = {4, 2};
    write_file(dir.file("p.o"), fixed_object(code, &relocs));
    ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "prog"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER + announcement(dir.file("p.o"), dir.file("p.92p"), "prog") + "done\n");
    EXPECT_EQ(r.err, "");
    Bytes out = read_file(dir.file("p.92p"));
    // An ASSERT, as the slices below would read past the end of a shorter file. The size is 88
    // bytes before the code, 31 of data and 2 of checksum.
    ASSERT_EQ(out.size(), 121u);
    // The literal bytes here and below are worked out by hand, so they also check
    // expected_program, which computes the same fields by formula.
    EXPECT_EQ(Bytes(out.begin() + 0x4C, out.begin() + 0x50), (Bytes{0x79, 0, 0, 0}));
    EXPECT_EQ(Bytes(out.begin() + 0x56, out.begin() + 0x58), (Bytes{0x00, 0x1F}));
    // The table: 00 04, 00 02, terminator 00 00, right after the code.
    EXPECT_EQ(Bytes(out.begin() + 0x60, out.begin() + 0x66),
              (Bytes{0x00, 0x04, 0x00, 0x02, 0x00, 0x00}));
    EXPECT_EQ(out, expected_program("prog", code, relocs));
    EXPECT_TIFILES_PROGRAM(dir.file("p.92p"), "prog");
}

// Each expected size is 109 + code bytes + 2 for each entry. In the largest case that is 109 +
// 65496 + 2 = 65607. Code in a hunk comes in longwords, so the data size is odd in each of these
// programs: after 65517 comes 65519, and the limit of 65518 itself cannot be hit.
TEST(Objpack, WritesTheLayoutForEachShapeOfObject) {
    struct Case {
        const char *name;
        Bytes code;
        bool has_relocs;
        std::vector<uint32_t> relocs;
        std::string progname;
        size_t size;  // expected file size
    };
    const Case cases[] = {
        {"no code, no relocation block: 109 bytes", {}, false, {}, "empty", 109},
        {"relocation block with no entries", code_of(4), true, {}, "a", 113},
        {"entry of 65535 written as FF FF", code_of(8), true, {0xFFFF}, "big", 119},
        {"entries past the code kept unchanged", code_of(4), true, {0x100, 0}, "past", 117},
        {"a name of exactly 8 bytes", code_of(12), true, {8}, "ABCDEFGH", 123},
        {"an empty name", code_of(4), false, {}, "", 113},
        {"the name's bytes unchanged", code_of(4), false, {}, "a.B_9z", 113},
        {"the largest program from a hunk object: data size 65517, one under the limit",
         code_of(65496),
         true,
         {0},
         "max",
         65607},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A null pointer leaves the relocation block out, while a pointer to an empty list writes
        // a block without entries. Both must give the same program, with only the terminator as
        // its table.
        write_file(dir.file("p.o"), fixed_object(c.code, c.has_relocs ? &c.relocs : nullptr));
        ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), c.progname});
        EXPECT_EQ(r.status, 0) << r.out;
        Bytes out = read_file(dir.file("p.92p"));
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(out, expected_program(c.progname, c.code, c.relocs));
        // The empty name is checked by the byte comparison above alone; its name field is eight
        // zero bytes.
        if (!c.progname.empty())
            EXPECT_TIFILES_PROGRAM(dir.file("p.92p"), c.progname);
    }
}

TEST(Objpack, EmptyProgramHoldsOnlyTheTerminatorAndFooter) {
    TempDir dir;
    write_file(dir.file("p.o"), fixed_object({}, nullptr));
    ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "e"}).status, 0);
    Bytes out = read_file(dir.file("p.92p"));
    ASSERT_EQ(out.size(), 109u);
    // 0x13 is 19: no code, 2 bytes of terminator and 17 of footer.
    EXPECT_EQ(Bytes(out.begin() + 0x56, out.begin() + 0x58), (Bytes{0x00, 0x13}));
    Bytes data = {0x00, 0x00};
    data.insert(data.end(), PROGRAM_FOOTER.begin(), PROGRAM_FOOTER.end());
    EXPECT_EQ(Bytes(out.begin() + 0x58, out.begin() + 0x58 + 19), data);
}

TEST(Objpack, MasksTheMemoryTypeBitsOfTheCodeSize) {
    // c = 0x40000010: 16 longwords of code with a memory-type flag set.
    TempDir dir;
    Bytes code = code_of(64);
    // The object is put together by hand because the flag has to go into the size longword of the
    // code. If the tool took the flag as part of the size, it would look for far more than the 64
    // bytes present and fail.
    write_file(dir.file("p.o"), HunkWriter()
                                    .word(HUNK_UNIT_ID)
                                    .word(0)
                                    .named(HUNK_NAME_ID, "CODE", 1)
                                    .code(code, 0x40000000)
                                    .end()
                                    .bytes());
    ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "flag"}).status, 0);
    EXPECT_EQ(read_file(dir.file("p.92p")), expected_program("flag", code, {}));
}

TEST(Objpack, ReplacesAnExistingOutfile) {
    TempDir dir;
    write_file(dir.file("p.o"), fixed_object(code_of(8), nullptr));
    // The old file is much longer than the new one of 117 bytes, so a tool that overwrote it
    // without cutting it would leave a tail of EE bytes.
    write_file(dir.file("p.92p"), Bytes(5000, 0xEE));
    ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "r"}).status, 0);
    EXPECT_EQ(read_file(dir.file("p.92p")), expected_program("r", code_of(8), {}));
    // The exact list of the folder also shows that no temporary file stays behind. Names are
    // expected in sorted order.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.92p", "p.o"}));
}

// An outfile that is the infile, by its own name, another spelling of it, a
// hard link or a symbolic link, is refused before anything is written: the
// object stays, and no other file appears.
TEST(Objpack, RefusesAnOutfileThatIsTheInfile) {
    struct Case {
        const char *name;
        const char *out;  // the outfile's name in the folder
        bool hard_link, symbolic_link;
    };
    const Case cases[] = {
        {"the same name", "x.o", false, false},
        {"the same file through ./", "./x.o", false, false},
        {"a hard link", "h.92p", true, false},
        {"a symbolic link", "s.92p", false, true},
    };
    const Bytes object = fixed_object(code_of(8), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Tested before the folder is made, so a skipped case leaves nothing to undo; the two
        // cases without links still run for the Windows tools.
        if ((c.hard_link || c.symbolic_link) && testing_windows_tools())
            continue;  // links are made here with POSIX calls
        TempDir dir;
        write_file(dir.file("x.o"), object);
        std::vector<std::string> names = {"x.o"};
        if (c.hard_link) {
            ASSERT_EQ(link(dir.file("x.o").c_str(), dir.file(c.out).c_str()), 0);
            // Put in front of x.o to keep the list in the sorted order that entries() is compared
            // in.
            names.insert(names.begin(), c.out);
        }
        if (c.symbolic_link) {
            // The target is relative, and a symbolic link resolves it from its own folder, so it
            // finds x.o in the temporary folder.
            ASSERT_EQ(symlink("x.o", dir.file(c.out).c_str()), 0);
            names.insert(names.begin(), c.out);
        }
        RunOptions in_dir;
        // The tool runs inside the folder so that it gets "x.o" and "./x.o" just as spelled. With
        // full paths the case of another spelling would be lost.
        in_dir.cwd = dir.path();
        ToolResult r = run_tool("objpack", {"x.o", c.out, "p"}, in_dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BANNER + ("Error: Output file \"" + std::string(c.out) +
                                   "\" is the input file\n"));
        EXPECT_EQ(r.err, "");
        // Comparing the content catches a tool that prints the refusal but has already emptied the
        // object through the other name.
        EXPECT_EQ(read_file(dir.file("x.o")), object);
        EXPECT_EQ(dir.entries(), names);
    }
}

// Every refusal: its message, status 1, nothing on standard error, no output
// file created and an existing one left as it was, no temporary file left.
TEST(Objpack, RefusesWithAClearMessageAndWritesNothing) {
    std::vector<uint32_t> one_reloc = {0};
    // The second entry is the first value that a 16-bit word cannot hold. The same list serves the
    // truncated object below, where only its count of two matters.
    std::vector<uint32_t> too_big_reloc = {4, 0x10000};
    // The table alone takes 2 * 32760 + 2 = 65522 bytes; with 4 bytes of code and 17 of footer the
    // data size is 65543, over the 65535 that a word can hold.
    std::vector<uint32_t> many(32760, 0);
    Bytes truncated_entries = fixed_object(code_of(8), &too_big_reloc);
    // In these sums 28 is where the code starts and 8 is its length. Then come the relocation
    // marker, the count, the hunk number and the first entry, 4 bytes each.
    truncated_entries.resize(28 + 8 + 4 + 4 + 4 + 4);  // one of two entries
    Bytes no_marker = fixed_object(code_of(8), nullptr);
    // Cuts right after the last code byte, so the code is whole but no further hunk word follows.
    no_marker.resize(28 + 8);
    Bytes short_code = fixed_object(code_of(8), nullptr);
    // Leaves 5 of the 8 code bytes that the size longword announces.
    short_code.resize(28 + 5);
    Bytes no_code_size = fixed_object(code_of(8), nullptr);
    no_code_size.resize(24);  // ends right after the HUNK_CODE word
    Bytes no_count = fixed_object(code_of(8), &one_reloc);
    // Leaves the relocation marker and half of the 4-byte count, so the cut falls inside a field
    // and not between two.
    no_count.resize(28 + 8 + 4 + 2);

    struct Case {
        const char *name;
        Bytes object;                   // empty: no input file
        std::vector<std::string> args;  // IN, OUT stand for the files
        std::string message;            // after the banner
    };
    const std::string in_missing = "Error opening input file \"IN\"\n";
    const Case cases[] = {
        {"no arguments", {}, {}, USAGE},
        {"two arguments", fixed_object(code_of(4), nullptr), {"IN", "OUT"}, USAGE},
        {"four arguments", fixed_object(code_of(4), nullptr), {"IN", "OUT", "p", "x"}, USAGE},
        {"a name of 9 bytes, checked before the input",
         {},
         {"IN", "OUT", "ABCDEFGHI"},
         "Error: Program name too long (cannot be >8 characters)\n"},
        {"a missing input", {}, {"IN", "OUT", "p"}, in_missing},
        {"code of 65536 bytes",
         fixed_object(code_of(65536), nullptr),
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is too big\n"},
        {"data size FFFF: the word holds it, the calculator's heap does not",
         fixed_object(code_of(65516), nullptr),
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is too big\n"},
        {"data size 65519, one over the limit",
         fixed_object(code_of(65500), nullptr),
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is too big\n"},
        {"a program that overflows the data size word",
         fixed_object(code_of(65520), nullptr),
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is too big\n"},
        {"relocations that overflow the data size word",
         fixed_object(code_of(4), &many),
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is too big\n"},
        {"a relocation entry of 65536",
         fixed_object(code_of(8), &too_big_reloc),
         {"IN", "OUT", "p"},
         announcement("IN", "OUT", "p") + "\nError: Relocation entry too big.\n"},
        {"an outfile in a missing folder",
         fixed_object(code_of(4), nullptr),
         {"IN", "DIR/none/p.92p", "p"},
         "Error: Output file \"DIR/none/p.92p\" cannot be created: No such file or directory\n"},
        {"an outfile that is a folder",
         fixed_object(code_of(4), nullptr),
         {"IN", "DIR", "p"},
         "Error: Output file \"DIR\" is a folder\n"},
        {"an outfile that is a device",
         fixed_object(code_of(4), nullptr),
         {"IN", "/dev/full", "p"},
         // Wine shows the device to a Windows program as a folder.
         std::string("Error: Output file \"/dev/full\" ") +
             (testing_windows_tools() ? "is a folder\n" : "is not a regular file\n")},
        {"an object shorter than its code size",
         no_code_size,
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is truncated: it ends before the code size\n"},
        {"a code block that ends early",
         short_code,
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is truncated: the code block of 8 bytes ends early\n"},
        {"no relocation marker after the code",
         no_marker,
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is truncated: no relocation marker follows the code\n"},
        {"no relocation count",
         no_count,
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is truncated: the relocation count or hunk number is "
         "missing\n"},
        {"fewer entries than the count",
         truncated_entries,
         {"IN", "OUT", "p"},
         "Error: Input file \"IN\" is truncated: 2 relocation entries are announced, 1 are "
         "present\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string in = dir.file("p.o"), out = dir.file("p.92p");
        // Applied to arguments and messages alike, as the folder's path is known only at run time.
        // A case can thus name the files in both places with the same placeholder.
        auto expand = [&](const std::string &s) {
            return expand_placeholders(s, {{"IN", in}, {"OUT", out}, {"DIR", dir.path()}});
        };
        if (!c.object.empty())
            write_file(in, c.object);
        std::vector<std::string> args;
        for (const auto &a : c.args)
            args.push_back(expand(a));
        ToolResult r = run_tool("objpack", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BANNER + expand(c.message));
        EXPECT_EQ(r.err, "");
        // This must come before the second run below, which creates the outfile itself; here the
        // folder may hold nothing but the input, if there was one.
        EXPECT_EQ(dir.entries(),
                  c.object.empty() ? std::vector<std::string>{} : std::vector<std::string>{"p.o"});

        // The same run over an existing outfile leaves it as it was.
        if (c.args.size() == 3 && c.args[1] == "OUT") {
            Bytes old(300, 0x77);
            write_file(out, old);
            EXPECT_EQ(run_tool("objpack", args).status, 1);
            EXPECT_EQ(read_file(out), old);
        }
    }
}

TEST(Objpack, FullDiskLeavesNoOutfile) {
    TempDir dir;
    write_file(dir.file("p.o"), fixed_object(code_of(4000), nullptr));
    Bytes old(100, 0x33);
    // The whole file takes 4000 + 109 = 4109 bytes. The limits stop the writing at the first byte,
    // after one byte, where the code starts (88), inside the code, and one byte before the end.
    for (rlim_t limit : {0, 1, 88, 4000, 4108}) {
        SCOPED_TRACE(limit);
        // Written anew for each limit, so one failing round does not spoil the next.
        write_file(dir.file("p.92p"), old);
        RunOptions opt;
        opt.fsize_limit = limit;
        ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "big"}, opt);
        EXPECT_EQ(r.status, 1);
        // The message starts with a newline because the announcement is already on the line when
        // the writing fails.
        EXPECT_NE(r.out.find("\nError writing output file \"" + dir.file("p.92p") +
                             "\": " + file_too_large_text() + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir.file("p.92p")), old);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.92p", "p.o"}));
    }
    // With room for the whole file the same run succeeds.
    RunOptions room;
    // Exactly the file's length, which shows that the failures above come from the limit and that
    // 4108 was short by a single byte.
    room.fsize_limit = 4109;
    EXPECT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "big"}, room).status, 0);
    EXPECT_EQ(read_file(dir.file("p.92p")).size(), 4109u);
}

TEST(Objpack, FailsWhenStandardOutputIsLost) {
    // The program is written; the lost "done" still makes the run fail.
    TempDir dir;
    write_file(dir.file("p.o"), fixed_object(code_of(4), nullptr));
    // Goes through the shell to redirect standard output to /dev/full, where writes fail for lack
    // of space. The single quotes keep blanks in the paths from splitting them.
    std::string cmd = tool_command("objpack") + " '" + dir.file("p.o") + "' '" + dir.file("p.92p") +
                      "' p > /dev/full";
    int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, so it is first checked for a normal
    // exit; a crash of the shell must not pass for status 1.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
