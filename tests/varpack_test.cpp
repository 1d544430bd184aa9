// VARPACK end to end: strings and texts as the TI file library reads them,
// VARGET lists them and CHKFIX leaves them; names and sizes at their limits;
// texts converted as libticonv converts them; groups byte for byte as the TI
// file library's tifiles_group_files() writes them.
#include <gtest/gtest.h>

#include <algorithm>

#include "files.h"
#include "group-builder.h"
#include "required-tools.h"
#include "run-tool.h"
#include "ticonv-check.h"
#include "tifiles-check.h"

namespace {

// Runs without -q must print exactly this before their own lines. The version comes from the
// build's macro, so a new version number needs no change here.
const std::string BANNER =
    "VARPACK " KORVO_TOOLS_VERSION "  Free software under the MIT License\n\n";

// The comment field, 40 bytes at 0x12: the TI file library writes the time
// of writing there, VARPACK a fixed text; every other byte must agree.
constexpr size_t COMMENT_AT = 0x12, COMMENT_END = 0x3A;

// Works on its own copy, so the caller's bytes stay whole. Input shorter than 0x3A bytes comes
// back unchanged: filling it would run past its end, and a cut file still compares unequal to a
// whole one.
Bytes without_comment(Bytes b) {
    if (b.size() >= COMMENT_END)
        std::fill(b.begin() + COMMENT_AT, b.begin() + COMMENT_END, 0);
    return b;
}

// Copies the string by its length. A literal passed here ends at its first zero byte, so inputs
// that contain zeros are written as brace lists of bytes instead.
Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// The size word and the data.
Bytes sized(const Bytes &data) {
    Bytes b;
    // The size counts the data after the word, not the word itself: the string "ab" has the data
    // 00 61 62 00 2D, so the whole is 00 05 00 61 62 00 2D.
    put_be16(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Expects the file to hold one variable as the TI file library reads it, to
// be listed by VARGET with no problem and to be left as it is by CHKFIX.
void expect_good_file(const std::string &path, const std::string &folder, const std::string &name,
                      uint8_t type, const Bytes &data) {
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    std::vector<TifilesVariable> vars;
    EXPECT_EQ(tifiles_read_variables(path, &vars), "");
    // A failed ASSERT leaves this helper but not the test that called it, which goes on after the
    // call. Stopping here keeps vars[0] below from being read out of an empty vector.
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].folder, folder);
    EXPECT_EQ(vars[0].name, name);
    EXPECT_EQ(vars[0].type, type);
    // The library hands back the data with its size word in front, so callers pass the bytes
    // without it and sized() adds it.
    EXPECT_EQ(vars[0].data, sized(data));
    // The same variable written by the library: the same bytes.
    TempDir dir;
    // Written back from what the library has just read, attribute included, so the comparison
    // covers the header, the table and the checksum as well as the fields checked above.
    TifilesVariable v = vars[0];
    const std::string lib = dir.file(type == 0x0B ? "lib.92t" : "lib.92s");
    ASSERT_EQ(tifiles_write_variable(lib, v), "");
    EXPECT_EQ(without_comment(read_file(path)), without_comment(read_file(lib)));

    ToolResult listed = run_tool("varget", {path});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    // The newline on both sides makes the match a whole line of the listing, not a part of a
    // longer one.
    EXPECT_NE(listed.out.find("\nresult: 0 problems: ok\n"), std::string::npos) << listed.out;
    // chkfix is given the same path and works on the file in place, so the bytes have to be taken
    // before it runs.
    const Bytes before = read_file(path);
    EXPECT_EQ(run_tool("chkfix", {path}).status, 0);
    EXPECT_EQ(read_file(path), before);
}

}  // namespace

// Each case is packed in a fresh folder, then the exact stderr, the exact stdout and the file
// itself are checked. A string is stored as 00, its bytes, 00 2D. A text is stored as the cursor
// word 00 01, then a mark 20 before the characters of each line, 0D between lines, and 00 E0 at
// the end.
TEST(Varpack, WritesStringsAndTextsThatTheTiFileLibraryReads) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        Bytes input;
        std::string folder, varname;
        uint8_t type;
        Bytes data;  // the bytes after the size word, worked out by hand
        std::string err;
    };
    // Line ends separate lines, and a last one adds no line: "a\nbc\n" is two lines, a and bc.
    // "a\r\n\r\n\r\nb" is four, the middle two empty, so it becomes 20 a, 0D 20, 0D 20, 0D 20 b.
    // An empty input still yields one line with its mark 20.
    const Case cases[] = {
        {"a string, the default",
         {},
         bytes_of("ab"),
         "main",
         "level1",
         0x0C,
         {0x00, 'a', 'b', 0x00, 0x2D},
         ""},
        {"-t str", {"-t", "str"}, bytes_of("x"), "main", "s", 0x0C, {0x00, 'x', 0x00, 0x2D}, ""},
        {"an empty string", {}, {}, "main", "e", 0x0C, {0x00, 0x00, 0x2D}, ""},
        {"bytes beyond ASCII unchanged",
         {},
         {0xFF, 0x80, 0x0D},
         "main",
         "raw",
         0x0C,
         {0x00, 0xFF, 0x80, 0x0D, 0x00, 0x2D},
         ""},
        {"a zero byte is a warning",
         {},
         {'a', 0x00, 'b', 0x00},
         "main",
         "z",
         0x0C,
         {0x00, 'a', 0x00, 'b', 0x00, 0x00, 0x2D},
         "Warning: Input file \"IN\" holds 2 zero bytes, the first at offset 0x1: the "
         "calculator's string functions end the string there\n"},
        {"a folder of 8 bytes",
         {"-f", "levels_2"},
         bytes_of("d"),
         "levels_2",
         "abcdefgh",
         0x0C,
         {0x00, 'd', 0x00, 0x2D},
         ""},
        {"a text of one line",
         {"-t", "text"},
         bytes_of("hi"),
         "main",
         "t",
         0x0B,
         {0x00, 0x01, 0x20, 'h', 'i', 0x00, 0xE0},
         ""},
        {"lines apart by 0D, the last newline ends the last line",
         {"-ttext"},
         bytes_of("a\nbc\n"),
         "main",
         "t",
         0x0B,
         {0x00, 0x01, 0x20, 'a', 0x0D, 0x20, 'b', 'c', 0x00, 0xE0},
         ""},
        {"CR LF, and empty lines kept",
         {"-t", "text"},
         bytes_of("a\r\n\r\n\r\nb"),
         "main",
         "t",
         0x0B,
         {0x00, 0x01, 0x20, 'a', 0x0D, 0x20, 0x0D, 0x20, 0x0D, 0x20, 'b', 0x00, 0xE0},
         ""},
        {"an empty text is one empty line",
         {"-t", "text"},
         {},
         "main",
         "t",
         0x0B,
         {0x00, 0x01, 0x20, 0x00, 0xE0},
         ""},
        {"a byte order mark is left out",
         {"-t", "text"},
         bytes_of("\xEF\xBB\xBFok"),
         "main",
         "t",
         0x0B,
         {0x00, 0x01, 0x20, 'o', 'k', 0x00, 0xE0},
         ""},
        // theta 88, pi 8C, e acute E9, x mean 9A (typed with a macron and
        // with an overline), <= 9C, minus AD, infinity BE, right arrow 16.
        {"the TI-92's own characters",
         {"-t", "text", "-f", "notes"},
         bytes_of("\xCE\xB8\xCF\x80\xC3\xA9x\xCC\x84x\xCC\x85\xE2\x89\xA4\xE2\x88\x92\xE2\x88\x9E"
                  "\xE2\x86\x92"),
         "notes",
         "physiq1",
         0x0B,
         {0x00, 0x01, 0x20, 0x88, 0x8C, 0xE9, 0x9A, 0x9A, 0x9C, 0xAD, 0xBE, 0x16, 0x00, 0xE0},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("in"), c.input);
        std::vector<std::string> args = c.options;
        const std::string out = dir.file(c.type == 0x0B ? "out.92t" : "out.92s");
        // The arguments go in as options, infile, outfile, variable name. The options hold both
        // spellings of a value, "-t text" apart and "-ttext" joined.
        args.insert(args.end(), {dir.file("in"), out, c.varname});
        ToolResult r = run_tool("varpack", args);
        // A failure here ends the whole test, the later cases included, since there would be no
        // outfile to look at.
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string err = c.err;
        // The guard is needed: in an empty string find() gives npos, and replace() at npos throws
        // std::out_of_range.
        if (!err.empty())
            err.replace(err.find("IN"), 2, dir.file("in"));
        EXPECT_EQ(r.err, err);
        const bool text = c.type == 0x0B;
        // The warning about zero bytes goes to stderr and leaves the status 0, so stdout has the
        // same form in all the cases.
        std::string said = BANNER;
        said += "Packing " + dir.file("in") + " -> " + out;
        said += text ? " as a text \"" : " as a string \"";
        said += c.folder + "\\" + c.varname + "\"...done\n";
        EXPECT_EQ(r.out, said);
        expect_good_file(out, c.folder, c.varname, c.type, c.data);
    }
}

// Names on both sides of each limit, with the exact message for a refused one. Accepted names go
// through expect_good_file() as well, so a name that is let through must also be readable by the
// library.
TEST(Varpack, NamesAtTheirLimits) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string varname;
        int status;
        std::string err;  // NAME stands for the variable's name
    };
    // One text for two outcomes: without --force it is an error with a hint and status 1, with
    // --force it is a warning and the file is written.
    const std::string reserved_y1 =
        "Variable name \"y1\" is reserved: the TI-92 keeps it for a function of the Y= editor";
    // The limits in numbers: a_234567 has 8 bytes and passes, a_2345678 has 9 and fails; c99 is
    // reserved, c100 is free. The first character is judged before the rest: a name starting with
    // a two-byte e acute gets the message about the first letter, not the one about characters a
    // name cannot hold.
    const Case cases[] = {
        {"one letter", {}, "a", 0, ""},
        {"8 bytes of letters, digits and _",
         {},
         "a_2345678",
         1,
         "Error: Variable name \"a_2345678\" is too long (cannot be >8 characters)\n"},
        {"8 bytes", {}, "a_234567", 0, ""},
        {"empty",
         {},
         "",
         1,
         "Error: Variable name \"\" is empty: a TI-92 variable needs a name of 1 to 8 "
         "characters\n"},
        {"a digit first",
         {},
         "1up",
         1,
         "Error: Variable name \"1up\" does not start with a letter, as a TI-92 variable name "
         "must\n"},
        {"a unit's name",
         {},
         "_m",
         1,
         "Error: Variable name \"_m\" does not start with a letter, as a TI-92 variable name "
         "must\n"},
        {"a hyphen",
         {},
         "a-b",
         1,
         "Error: Variable name \"a-b\" holds characters other than letters, digits and _, which "
         "a TI-92 variable name cannot hold\n"},
        {"upper case",
         {},
         "Level",
         1,
         "Error: Variable name \"Level\" holds upper-case letters: the TI-92 turns the names "
         "typed on it into lower case, so the variable could not be called by this name\n"},
        {"a reserved name",
         {},
         "y1",
         1,
         "Error: " + reserved_y1 + " (--force uses it all the same)\n"},
        {"a reserved name with --force", {"--force"}, "y1", 0, "Warning: " + reserved_y1 + "\n"},
        {"the last data column",
         {},
         "c99",
         1,
         "Error: Variable name \"c99\" is reserved: the TI-92 keeps it for a column of the data "
         "editor (--force uses it all the same)\n"},
        {"past the data columns", {}, "c100", 0, ""},
        {"a window variable",
         {},
         "xmin",
         1,
         "Error: Variable name \"xmin\" is reserved: the TI-92 keeps it for one of its system "
         "variables (--force uses it all the same)\n"},
        {"the system's data",
         {},
         "sysdata",
         1,
         "Error: Variable name \"sysdata\" is reserved: the TI-92 keeps it for one of its "
         "system variables (--force uses it all the same)\n"},
        {"a folder of 9 bytes",
         {"-f", "abcdefghi"},
         "a",
         1,
         "Error: Folder name \"abcdefghi\" is too long (cannot be >8 characters)\n"},
        {"a folder with a blank",
         {"-f", "my dir"},
         "a",
         1,
         "Error: Folder name \"my dir\" holds characters other than letters, digits and _, "
         "which a TI-92 variable name cannot hold\n"},
        {"a name beyond ASCII",
         {},
         "\xC3\xA9t\xC3\xA9",
         1,
         "Error: Variable name \"\xC3\xA9t\xC3\xA9\" does not start with a letter, as a TI-92 "
         "variable name must\n"},
    };
    TempDir dir;
    write_file(dir.file("in"), bytes_of("data"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {dir.file("in"), dir.file("out.92s"), c.varname});
        ToolResult r = run_tool("varpack", args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // These messages quote the name or the folder but no path, so they are compared as they
        // stand.
        EXPECT_EQ(r.err, c.err);
        // A refused name must leave no outfile behind, and an accepted one must leave one.
        EXPECT_EQ(file_exists(dir.file("out.92s")), c.status == 0);
        if (c.status == 0)
            expect_good_file(dir.file("out.92s"), "main", c.varname, 0x0C,
                             {0x00, 'd', 'a', 't', 'a', 0x00, 0x2D});
        // The cases share one folder. Without this, the file of an accepted name would still be
        // there for the next case, and a refused name would seem to have written it.
        std::remove(dir.file("out.92s").c_str());
    }
}

// A variable's size word holds at most 65,518: a string of 65,515 bytes, a
// text of one line of 65,513 characters (cursor 2, mark 1, 00 E0).
TEST(Varpack, SizesAtTheLimit) {
    struct Case {
        const char *name;
        const char *type;
        size_t bytes;
        bool fits;
        std::string err;
    };
    // A string adds 3 bytes to its input, so 65515 + 3 = 65518 just fits. A text of one line adds
    // 5: 65513 + 5 = 65518 fits, and 65514 + 5 = 65519 is the size in the message. The last input
    // has 262073 bytes; even at 4 bytes a character that is more than 65518 characters, and its
    // message gives no converted size.
    const Case cases[] = {
        {"the largest string", "str", 65515, true, ""},
        {"a string one byte over", "str", 65516, false,
         "Error: Input file \"IN\" is too big: a TI-92 string holds at most 65515 bytes\n"},
        {"the largest text", "text", 65513, true, ""},
        {"a text one character over", "text", 65514, false,
         "Error: Input file \"IN\" is too big: as a TI-92 text it takes 65519 bytes, and a "
         "TI-92 variable holds at most 65518\n"},
        {"a text over 4 bytes of UTF-8 for each byte of the limit", "text", 4 * 65518 + 1, false,
         "Error: Input file \"IN\" is too big: a TI-92 variable holds at most 65518 bytes\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The parentheses matter: they ask for c.bytes copies of 'a', while braces would mean a
        // list of two elements.
        write_file(dir.file("in"), Bytes(c.bytes, 'a'));
        // The type is a const char *, so it is made a std::string before comparing; == on the
        // pointers would compare addresses, not the letters.
        const std::string out = dir.file(std::string(c.type) == "str" ? "out.92s" : "out.92t");
        ToolResult r = run_tool("varpack", {"-q", "-t", c.type, dir.file("in"), out, "big"});
        EXPECT_EQ(r.status, c.fits ? 0 : 1);
        std::string err = c.err;
        if (!err.empty())
            err.replace(err.find("IN"), 2, dir.file("in"));
        EXPECT_EQ(r.err, err);
        ASSERT_EQ(file_exists(out), c.fits);
        if (!c.fits)
            continue;
        Bytes data;
        if (std::string(c.type) == "str") {
            data.push_back(0x00);
            data.insert(data.end(), c.bytes, 'a');
            data.insert(data.end(), {0x00, 0x2D});
        } else {
            data = {0x00, 0x01, 0x20};
            data.insert(data.end(), c.bytes, 'a');
            data.insert(data.end(), {0x00, 0xE0});
        }
        // Checks the sum done by hand in the table: both inputs that fit must land exactly on the
        // limit, or the cases one byte over would prove nothing about it.
        EXPECT_EQ(data.size(), 65518u);
        expect_good_file(out, "main", "big", std::string(c.type) == "str" ? 0x0C : 0x0B, data);
    }
}

TEST(Varpack, TextErrorsNameTheLineAndColumn) {
    struct Case {
        const char *name;
        std::string text;
        std::string message;  // after 'Input file "IN" '
    };
    // A CR is part of a line end when LF follows; alone it is a character without a code. Control
    // characters are named by number, while the snowman and the emoji are also quoted. For a
    // broken sequence the byte named is its first: C0 for C0 AF.
    const Case cases[] = {
        {"a snowman", "ok\nab\xE2\x98\x83",
         "line 2, column 3: \"\xE2\x98\x83\" (U+2603) has no TI-92 character code"},
        {"a tab", "\xCE\xB8\tx", "line 1, column 2: U+0009 has no TI-92 character code"},
        {"a CR alone inside a line", "a\rb\n",
         "line 1, column 2: U+000D has no TI-92 character code"},
        {"a byte that is not UTF-8", "abc\n\nd\xFF", "line 3, column 2: is not UTF-8 (byte 0xFF)"},
        {"a cut sequence", "\xC3", "line 1, column 1: is not UTF-8 (byte 0xC3)"},
        {"an overlong form", "\xC0\xAF", "line 1, column 1: is not UTF-8 (byte 0xC0)"},
        {"a character beyond the BMP", "\xF0\x9F\x98\x80",
         "line 1, column 1: \"\xF0\x9F\x98\x80\" (U+1F600) has no TI-92 character code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("in"), bytes_of(c.text));
        ToolResult r =
            run_tool("varpack", {"-q", "-t", "text", dir.file("in"), dir.file("out"), "t"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Error: Input file \"" + dir.file("in") + "\" " + c.message + "\n");
        // The text is refused as a whole: the characters before the bad one must not end up in an
        // outfile.
        EXPECT_FALSE(file_exists(dir.file("out")));
    }
}

// Every character a TI-92 text can hold, from the library's own conversion
// of UTF-8: VARPACK writes the codes libticonv gives, and libticonv reads
// the text back as it was. Left out: 0x95 and 0x97, whose characters the
// library spells with a broken surrogate pair (docs/character-set.md), and
// the codes without a character.
TEST(Varpack, TextsAreConvertedAsLibticonvConvertsThem) {
    SKIP_OR_FAIL_WITHOUT(ticonv_available(), "libticonv-dev");
    std::string line;
    Bytes codes;
    for (unsigned code = 0x0B; code < 256; code++) {
        // 0D separates the lines of a text, so it cannot stand for a character inside one.
        if (code == 0x0C || code == 0x0D || code == 0x95 || code == 0x97)
            continue;
        // One code may give several code points, such as an x and a combining mark for the x mean
        // 9A, so the loop below joins the UTF-8 of all of them.
        std::vector<uint32_t> points = ticonv_ti92_to_code_points({static_cast<uint8_t>(code)});
        ASSERT_FALSE(points.empty()) << code;
        std::string utf8;
        for (uint32_t p : points) {
            // Encodes one code point as UTF-8, for points up to U+FFFF: there is no branch for
            // four bytes. Theta, U+03B8, takes the second branch: C0 | 0E = CE and 80 | 38 = B8.
            // The shift binds tighter than the |, so 0xC0 | p >> 6 needs no parentheses.
            if (p < 0x80) {
                utf8 += static_cast<char>(p);
            } else if (p < 0x800) {
                utf8 += static_cast<char>(0xC0 | p >> 6);
                utf8 += static_cast<char>(0x80 | (p & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | p >> 12);
                utf8 += static_cast<char>(0x80 | (p >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (p & 0x3F));
            }
        }
        // The library must turn the UTF-8 built here back into the same single code. This vouches
        // for the input before VARPACK sees it, so a later mismatch points at VARPACK and not at
        // the encoder above.
        EXPECT_EQ(ticonv_utf8_to_ti92(utf8), Bytes{static_cast<uint8_t>(code)}) << code;
        line += utf8;
        codes.push_back(static_cast<uint8_t>(code));
    }
    TempDir dir;
    // The same line twice, ended once by CR LF and once by LF. Both ends must vanish from the
    // data: the first becomes 0D 20 between the two runs of codes, the last adds nothing.
    write_file(dir.file("in"), bytes_of(line + "\r\n" + line + "\n"));
    ToolResult r =
        run_tool("varpack", {"-q", "-t", "text", dir.file("in"), dir.file("all.92t"), "all"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes data = {0x00, 0x01, 0x20};
    data.insert(data.end(), codes.begin(), codes.end());
    data.insert(data.end(), {0x0D, 0x20});
    data.insert(data.end(), codes.begin(), codes.end());
    data.insert(data.end(), {0x00, 0xE0});
    expect_good_file(dir.file("all.92t"), "main", "all", 0x0B, data);
}

// Builds a set of single files once, then joins different choices of them with VARPACK and with
// the library and compares the two groups. The order of the paths matters, so both get the same
// list.
TEST(Varpack, GroupsAreTheBytesOfTifilesGroupFiles) {
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    TempDir dir;
    // ASSERT needs a function that returns void, which this lambda does. A failure leaves the
    // lambda and not the test, which then goes on with the next file.
    auto pack = [&](const std::vector<std::string> &args) {
        ToolResult r = run_tool("varpack", args);
        ASSERT_EQ(r.status, 0) << r.err;
    };
    write_file(dir.file("a.bin"), bytes_of("level one"));
    write_file(dir.file("b.txt"), bytes_of("notes\n"));
    pack({"-q", dir.file("a.bin"), dir.file("a.92s"), "level1"});
    pack({"-q", "-t", "text", "-f", "notes", dir.file("b.txt"), dir.file("b.92t"), "read"});
    // The same input as the text before, now packed as a string into main, so that main has a
    // second variable beside level1.
    pack({"-q", dir.file("b.txt"), dir.file("c.92s"), "level2"});
    // A locked program and a variable for the current folder, written by the
    // library itself.
    TifilesVariable prog{"games", "run", 0x12, 1, sized({0x00, 0x00, 0x40, 0xDC})};
    ASSERT_EQ(tifiles_write_variable(dir.file("d.92p"), prog), "");
    TifilesVariable current{"", "here", 0x0C, 0, sized({0x00, 'h', 0x00, 0x2D})};
    ASSERT_EQ(tifiles_write_variable(dir.file("e.92s"), current), "");
    // Archived written as 2 (the library writes 3), and an attribute the
    // TI-92 has no meaning for (kept).
    Bytes archived = read_file(dir.file("a.92s"));
    // 0x45 is the last character of "level1", whose name field starts at 0x40. The copies need
    // names of their own because VARPACK refuses a variable that appears twice. The checksum
    // starts at the size word, so changes in the table leave it valid.
    archived[0x45] = '9';  // main\level9
    archived[0x49] = 2;
    write_file(dir.file("f.92s"), archived);
    archived[0x45] = '8';
    // The buffer still holds the changes made for f.92s; both the name and the attribute are
    // overwritten again, so g.92s is main\level8 with the attribute 5.
    archived[0x49] = 5;
    write_file(dir.file("g.92s"), archived);
    struct Case {
        const char *name;
        std::vector<std::string> files;
    };
    // A folder takes its place when its first file comes: a.92s, b.92t, c.92s gives main with
    // level1 and level2, then notes with read, although the file from notes was named between the
    // other two.
    const Case cases[] = {
        {"one file", {"a.92s"}},
        {"attributes", {"f.92s", "g.92s", "d.92p"}},
        {"two of one folder", {"a.92s", "c.92s"}},
        {"folders apart, gathered by first appearance", {"a.92s", "b.92t", "c.92s"}},
        {"another order", {"b.92t", "d.92p", "c.92s", "a.92s"}},
        {"the current folder", {"e.92s", "a.92s", "d.92p"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (const std::string &f : c.files)
            paths.push_back(dir.file(f));
        std::vector<std::string> args = {"-g", dir.file("ours.92g")};
        args.insert(args.end(), paths.begin(), paths.end());
        ToolResult r = run_tool("varpack", args);
        // ours.92g is reused by all the cases. Stopping at a failure keeps a group left by the
        // case before from being compared with the new one.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, BANNER + "Joining " + std::to_string(c.files.size()) +
                             (c.files.size() == 1 ? " file" : " files") + " -> " +
                             dir.file("ours.92g") + "...done\n");
        ASSERT_EQ(tifiles_group(paths, dir.file("lib.92g")), "");
        EXPECT_EQ(without_comment(read_file(dir.file("ours.92g"))),
                  without_comment(read_file(dir.file("lib.92g"))));
        std::vector<TifilesVariable> vars;
        EXPECT_EQ(tifiles_read_variables(dir.file("ours.92g"), &vars), "");
        // Counts the variables, one for each file joined; the folders, which have table entries of
        // their own, are not among them.
        EXPECT_EQ(vars.size(), c.files.size());
        ToolResult listed = run_tool("varget", {dir.file("ours.92g")});
        EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
        const Bytes before = read_file(dir.file("ours.92g"));
        EXPECT_EQ(run_tool("chkfix", {dir.file("ours.92g")}).status, 0);
        EXPECT_EQ(read_file(dir.file("ours.92g")), before);
    }
}

TEST(Varpack, GroupRefusesWhatItCannotJoin) {
    TempDir dir;
    write_file(dir.file("a.bin"), bytes_of("abc"));
    ASSERT_EQ(run_tool("varpack", {"-q", dir.file("a.bin"), dir.file("a.92s"), "a"}).status, 0);
    // The same name in another folder. The case with a.92s, o.92s, a.92s must complain about
    // main\a, not about other\a: a variable is the same when folder and name both agree.
    ASSERT_EQ(run_tool("varpack", {"-q", "-f", "other", dir.file("a.bin"), dir.file("o.92s"), "a"})
                  .status,
              0);
    const Bytes good = read_file(dir.file("a.92s"));
    Bytes plus = good;
    // Overwrites the 8 bytes of the signature at the start and nothing else, so the file differs
    // from a good one by its signature alone.
    std::copy_n("**TI92P*", 8, plus.begin());
    write_file(dir.file("plus.92s"), plus);
    // 00 06 00 'a' 'b' 'c' 00 2D sum to 0x159; the stored high byte 01 made 00.
    Bytes bad_sum = good;
    // The checksum is stored low byte first, 59 01, so the last byte of the file is its high half.
    bad_sum[bad_sum.size() - 1] ^= 1;
    write_file(dir.file("sum.92s"), bad_sum);
    Bytes bad_size = good;
    // The word goes from 6 to 7. That also puts the checksum out by one, 0x15A against the stored
    // 0x159, yet the expected message is about the size: it is reported before the sum.
    bad_size[0x57] += 1;  // the low byte of the size word
    write_file(dir.file("size.92s"), bad_size);
    write_file(dir.file("group.92g"), GroupBuilder()
                                          .folder("main")
                                          .variable("s", G_TYPE_STRING, string_data("hi"))
                                          .variable("t", G_TYPE_STRING, string_data("ho"))
                                          .bytes());
    write_file(dir.file("text.txt"), bytes_of("not a calculator file at all, but long enough to "
                                              "hold a whole header of one of them"));
    struct Case {
        const char *name;
        std::vector<std::string> files;
        std::string err;  // DIR stands for the folder
    };
    // An empty message means that stderr must begin with "Error", with the wording left open. The
    // group counts 3 entries because its folder main has one beside the variables s and t.
    const Case cases[] = {
        {"a TI-92 Plus file",
         {"a.92s", "plus.92s"},
         "Error: Input file \"DIR/plus.92s\" is a TI-92 Plus file, not a TI-92 file\n"},
        {"the same variable twice",
         {"a.92s", "o.92s", "a.92s"},
         "Error: Input files \"DIR/a.92s\" and \"DIR/a.92s\" both hold main\\a\n"},
        {"a group",
         {"group.92g"},
         "Error: Input file \"DIR/group.92g\" holds 3 table entries, not the one of a single "
         "variable\n"},
        {"a wrong checksum",
         {"sum.92s"},
         "Error: Input file \"DIR/sum.92s\" has a wrong checksum (stored 0x59, computed "
         "0x159); if only the checksum is wrong, chkfix repairs it\n"},
        {"a size word that disagrees",
         {"size.92s"},
         "Error: Input file \"DIR/size.92s\" has a variable whose size word (7) disagrees with "
         "its table (6 bytes)\n"},
        {"no calculator file", {"text.txt"}, ""},
        {"a missing file", {"none.92s"}, "Error opening input file \"DIR/none.92s\"\n"},
        {"the outfile among the inputs", {"a.92s", "out.92g"}, ""},
    };
    // The outfile exists before the runs, with known bytes, so the last check in the loop can show
    // that a refused join leaves it as it was. In the last case it is also named as an input.
    write_file(dir.file("out.92g"), good);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-q", "-g", dir.file("out.92g")};
        for (const std::string &f : c.files)
            args.push_back(dir.file(f));
        ToolResult r = run_tool("varpack", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::string err = c.err;
        // Replaces all the places, since the message about a double variable names two paths. The
        // search starts over from the beginning, so the loop ends only if the folder's path does
        // not itself contain DIR.
        for (size_t at; (at = err.find("DIR")) != std::string::npos;)
            err.replace(at, 3, dir.path());
        // rfind() with position 0 can match at the very start and nowhere else, so this asks
        // whether stderr begins with "Error".
        if (err.empty())
            EXPECT_EQ(r.err.rfind("Error", 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err, err);
        EXPECT_EQ(read_file(dir.file("out.92g")), good) << "the outfile changed";
    }
}

TEST(Varpack, CommandLineErrors) {
    struct Case {
        const char *name;
        std::vector<std::string> args;  // IN is a data file, DIR the folder
        std::string err;                // before the usage text, when it follows
        bool usage;
    };
    // Three kinds of outcome: with usage set, the usage text on stdout and the message, if there
    // is one, on stderr; with a message alone, nothing on stdout; with neither, the missing
    // folder, checked by the start of its message.
    const Case cases[] = {
        {"no arguments", {}, "", true},
        {"two names", {"IN", "DIR/o.92s"}, "", true},
        {"four names", {"IN", "DIR/o.92s", "a", "b"}, "", true},
        {"-g and one name", {"-g", "DIR/o.92g"}, "", true},
        {"-t without its value",
         {"IN", "DIR/o.92s", "a", "-t"},
         "Error: Option \"-t\" needs a value\n",
         true},
        {"a type VARPACK does not know",
         {"-t", "list", "IN", "DIR/o.92s", "a"},
         "Error: Unknown type \"list\" (-t takes str or text)\n",
         false},
        {"-g with -f",
         {"-g", "-f", "x", "DIR/o.92g", "IN"},
         "Error: -g joins whole files: -t, -f and --force do not go with it\n",
         false},
        {"the outfile is the infile",
         {"IN", "IN", "a"},
         "Error: Output file \"IN\" is the input file\n",
         false},
        {"a missing infile",
         {"DIR/none", "DIR/o.92s", "a"},
         "Error opening input file \"DIR/none\"\n",
         false},
        {"an outfile in a missing folder", {"IN", "DIR/none/o.92s", "a"}, "", false},
    };
    TempDir dir;
    write_file(dir.file("in"), bytes_of("data"));
    // One case names the infile as the outfile too, so the input is kept for comparison after each
    // run.
    const Bytes data = read_file(dir.file("in"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Used for the arguments and the expected messages alike, so both name the same paths. DIR
        // is replaced first, and IN is then searched for in the result, so the folder's path must
        // contain neither word.
        auto expand = [&](std::string s) {
            for (size_t at; (at = s.find("DIR")) != std::string::npos;)
                s.replace(at, 3, dir.path());
            for (size_t at; (at = s.find("IN")) != std::string::npos;)
                s.replace(at, 2, dir.file("in"));
            return s;
        };
        std::vector<std::string> args = {"-q"};
        for (const std::string &a : c.args)
            args.push_back(expand(a));
        ToolResult r = run_tool("varpack", args);
        EXPECT_EQ(r.status, 1);
        if (c.usage) {
            // The usage text must be the very first output: under -q no banner comes before it.
            EXPECT_EQ(r.out.rfind("Usage: VARPACK", 0), 0u) << r.out;
            EXPECT_EQ(r.err, expand(c.err));
        } else if (c.err.empty()) {
            // Pins the message up to the quoted path and the blank after it; the reason that
            // follows is left open.
            EXPECT_EQ(r.err.rfind("Error: Output file \"" + dir.file("none/o.92s") + "\" ", 0), 0u)
                << r.err;
        } else {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, expand(c.err));
        }
        // The folder must hold the infile and nothing else, so a failed run may leave neither an
        // outfile nor a temporary file. This also gives the next case a clean start in the shared
        // folder.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"in"});
        EXPECT_EQ(read_file(dir.file("in")), data);
    }
}
