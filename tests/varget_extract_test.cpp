// VARGET end to end: -x writes every variable of a group or a backup into a
// folder, -t shows a text or a string as UTF-8, and an outfile of "-" (for
// VARGET and VARPACK) is standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "file-names.h"
#include "files.h"
#include "group-builder.h"
#include "memory-image-writer.h"
#include "pty-run.h"
#include "required-tools.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

// The type byte of a text variable. The cases hand it to the builders, and expect_variable_file
// compares it with the type read back from the written file.
constexpr uint8_t TEXT = 0x0B;

// A text's data as the calculator keeps it, size word first: the cursor
// word 00 01, the lines (each its mark byte and its codes, apart by 0D),
// 00 E0.
Bytes text_bytes(const Bytes &lines) {
    Bytes data;
    data.push_back(0x00);
    data.push_back(0x01);
    for (uint8_t b : lines)
        data.push_back(b);
    data.push_back(0x00);
    data.push_back(0xE0);
    return variable_bytes(data);
}

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Expects the file to hold exactly the one variable, as the TI file library
// reads it, and VARGET to list it with no problem.
void expect_variable_file(const std::string &path, const std::string &folder,
                          const std::string &name, uint8_t type, const Bytes &data) {
    SCOPED_TRACE(path);
    // VARGET's own listing is checked before the library is asked for, so this half of the check
    // runs where libtifiles is not installed.
    ToolResult listed = run_tool("varget", {path});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    std::vector<TifilesVariable> vars;
    EXPECT_EQ(tifiles_read_variables(path, &vars), "");
    // Guards vars[0] below. A failed ASSERT returns from this helper alone, so the calling test
    // goes on with its next file; it also needs the helper to return void.
    ASSERT_EQ(vars.size(), 1u);
    EXPECT_EQ(vars[0].folder, folder);
    EXPECT_EQ(vars[0].name, name);
    EXPECT_EQ(vars[0].type, type);
    EXPECT_EQ(vars[0].data, data);
}

// One file an extraction should leave. The name on disk and the name stored inside are kept apart
// because they can differ: group.y-1.92s still holds a variable called y.
struct Written {
    std::string file;  // the name in the folder
    std::string folder, name;
    uint8_t type;
    Bytes data;       // size word and data
    std::string who;  // as VARGET names it, when not folder\name
};

// Gives the type word that VARGET's messages use. Whatever is neither a text nor a program comes
// out as STR, so a case with a further type needs its own branch here, or its expected message is
// wrong.
const char *type_name(uint8_t type) {
    return type == TEXT ? "TEXT" : type == G_TYPE_PROGRAM ? "PRGM" : "STR";
}

}  // namespace

// Each case extracts into a folder that does not exist yet. The list of expected files serves
// three checks: the messages in order, the contents of each file, and the folder's full list of
// names, so that a surplus file fails too.
TEST(Varget, ExtractsEveryVariableIntoAFolder) {
    const Bytes a = string_data("level"), prog = string_data("p"), lvl = string_data("lv");
    const Bytes y1 = string_data("one"), y2 = string_data("two");
    // Eight bytes of data, 00 01 20 76 3D 88 00 E0, and ten with the size word. It is the backup
    // case's proof that a text is told from a string.
    const Bytes note = text_bytes({0x20, 'v', '=', 0x88});
    struct Case {
        const char *name;
        Bytes file;
        // The order counts, because the messages are compared as one string.
        std::vector<Written> written;  // in the listing's order
        std::string extra_out;         // after the lines of what was written
    };
    // In file names a dot parts folder, variable and extension, so a dot inside a name becomes
    // %2E, and the percent sign itself becomes %25. CON is a device name on Windows, hence %63on,
    // where 63 is the code of "c". The twins y and Y would be one file on a file system that
    // ignores case; their numbers keep them apart. Messages show bytes in another way than file
    // names do: E9 is \xE9 there and %E9 on disk.
    const Case cases[] = {
        {"two folders, a program among them",
         GroupBuilder()
             .folder("main")
             .variable("a", G_TYPE_STRING, a)
             .variable("prog", G_TYPE_PROGRAM, prog)
             .folder("games")
             .variable("lvl", G_TYPE_STRING, lvl)
             .bytes(),
         {{"main.a.92s", "main", "a", G_TYPE_STRING, a, ""},
          {"main.prog.92p", "main", "prog", G_TYPE_PROGRAM, prog, ""},
          {"games.lvl.92s", "games", "lvl", G_TYPE_STRING, lvl, ""}},
         ""},
        {"twins numbered as the listing numbers them, letters in either case",
         GroupBuilder()
             .folder("group")
             .variable("y", G_TYPE_STRING, y1)
             .variable("Y", G_TYPE_STRING, y2)
             .bytes(),
         {{"group.y-1.92s", "group", "y", G_TYPE_STRING, y1, "group\\y#1"},
          {"group.Y-2.92s", "group", "Y", G_TYPE_STRING, y2, "group\\Y#2"}},
         ""},
        {"bytes beyond letters, digits and _ as %HH; a device name's first letter too",
         GroupBuilder()
             .folder("con")
             .variable("\xE9t\xE9", G_TYPE_STRING, a)
             .variable("a.b", G_TYPE_STRING, lvl)
             .variable("x_1%", G_TYPE_STRING, prog)
             .bytes(),
         {{"%63on.%E9t%E9.92s", "con", "\xE9t\xE9", G_TYPE_STRING, a, "con\\\\xE9t\\xE9"},
          {"%63on.a%2Eb.92s", "con", "a.b", G_TYPE_STRING, lvl, ""},
          {"%63on.x_1%25.92s", "con", "x_1%", G_TYPE_STRING, prog, ""}},
         ""},
        {"a backup: types from the tags, a variable with no data noted and left out",
         MemoryImageWriter()
             .folder("main")
             .variable("regcoef", {}, 0x0020)
             .variable("s", variable_bytes({0x00, 'h', 0x00, 0x2D}))
             .folder("physiq1")
             .variable("cinemati", note)
             .write()
             .file,
         {{"main.s.92s", "main", "s", G_TYPE_STRING, variable_bytes({0x00, 'h', 0x00, 0x2D}), ""},
          {"physiq1.cinemati.92t", "physiq1", "cinemati", TEXT, note, ""}},
         "Left out main\\regcoef: it holds no data (handle 0)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The backup case gets the name in.92g as well, so the run must go by the contents and not
        // by the extension.
        write_file(dir.file("in.92g"), c.file);
        const std::string out = dir.file("out");  // made by the run
        ToolResult r = run_tool("varget", {"-x", dir.file("in.92g"), out});
        // The status is 0 for the backup too: a variable with no data is reported on standard
        // output and does not count as an error.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string said;
        std::vector<std::string> names;
        for (const Written &w : c.written) {
            // The size in the message counts the size word, since w.data starts with it.
            said += wrote(w.who.empty() ? w.folder + "\\" + w.name : w.who, type_name(w.type),
                          w.data.size(), out + "/" + w.file);
            names.push_back(w.file);
            expect_variable_file(out + "/" + w.file, w.folder, w.name, w.type, w.data);
        }
        EXPECT_EQ(r.out, said + c.extra_out);
        // The order of writing is not the order of names: in the first case games.lvl.92s is
        // written last but sorts first. Both lists must be in the same order to compare equal.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(entries_of(out), names);
    }
}

// Each case sets up the folder, runs the extraction and then accounts for each file found there:
// new contents, the untouched input, or the old bytes. The cases differ in what stops a run as a
// whole (status 1, nothing written) and what costs one variable (status 2, the rest written).
TEST(Varget, ExtractOverwritesNothingUnlessTold) {
    const Bytes a = string_data("new a"), b = string_data("new b");
    GroupBuilder builder;
    builder.folder("main").variable("a", G_TYPE_STRING, a).variable("b", G_TYPE_STRING, b);
    const Bytes group = builder.bytes();
    Bytes damaged = group;  // b's checksum one too high
    // The builder lists variables without their folders, so index 1 is b. Only the two checksum
    // bytes change, low byte first; b's data stays as it was.
    const BuiltVariable vb = builder.variables()[1];
    damaged[vb.checksum] = static_cast<uint8_t>((vb.sum + 1) & 0xFF);
    damaged[vb.checksum + 1] = static_cast<uint8_t>((vb.sum + 1) >> 8);
    // Contents that no extraction produces, so a file that still holds them was not written to.
    const Bytes old = bytes_of("old");
    struct Case {
        const char *name;
        std::vector<std::string> options;
        bool damaged;
        std::vector<std::string> existing;  // files in the folder before the run
        // The input then has the very name that extracting b would use, which sets up the clash of
        // output and input.
        bool input_inside;                  // the input is OUT/main.b.92s
        int status;
        std::string out, err;               // OUT stands for the folder, IN for the input
        // This covers files that were not there before as well as those overwritten: the empty
        // folder's case lists both.
        std::vector<std::string> replaced;  // the files that hold new contents after the run
    };
    const std::string wrote_a =
        "Wrote main\\a (STR, " + std::to_string(a.size()) + " bytes) to \"OUT/main.a.92s\"\n";
    const std::string wrote_b =
        "Wrote main\\b (STR, " + std::to_string(b.size()) + " bytes) to \"OUT/main.b.92s\"\n";
    // In the second and fifth cases the clash concerns b, the later variable, yet a is not written
    // either. The output names therefore have to be checked before the first file is written;
    // checking them one at a time while writing would leave main.a.92s behind. -o lifts the
    // refusal for an existing file but not for the input.
    const Case cases[] = {
        {"an empty folder",
         {},
         false,
         {},
         false,
         0,
         wrote_a + wrote_b,
         "",
         {"main.a.92s", "main.b.92s"}},
        {"one file exists: nothing is written",
         {},
         false,
         {"main.b.92s"},
         false,
         1,
         "",
         "Error: Output file \"OUT/main.b.92s\" exists (-o replaces it)\n",
         {}},
        {"-o replaces it",
         {"-o"},
         false,
         {"main.b.92s"},
         false,
         0,
         wrote_a + wrote_b,
         "",
         {"main.a.92s", "main.b.92s"}},
        {"--overwrite too",
         {"--overwrite"},
         false,
         {"main.a.92s", "main.b.92s"},
         false,
         0,
         wrote_a + wrote_b,
         "",
         {"main.a.92s", "main.b.92s"}},
        {"the input file is never replaced",
         {"-o"},
         false,
         {},
         true,
         1,
         "",
         "Error: Output file \"OUT/main.b.92s\" is the input file\n",
         {}},
        {"a damaged variable is left out, the others written",
         {},
         true,
         {},
         false,
         2,
         wrote_a,
         "Error: Variable main\\b in \"IN\" is damaged: its checksum is wrong (stored 0x" +
             [&] {
                 // The mask makes the message agree with the two bytes stored above: a sum of
                 // 0xFFFF plus one is 0x0000 in both places.
                 char h[40];
                 std::snprintf(h, sizeof h, "%04X, computed 0x%04X",
                               static_cast<unsigned>((vb.sum + 1) & 0xFFFF),
                               static_cast<unsigned>(vb.sum));
                 return std::string(h);
             }() +
             "); left out (--force writes it all the same)\n",
         {"main.a.92s"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string out = dir.file("out");
        // Made here and not by the run, because the existing files, and in one case the input,
        // must be in it beforehand.
        ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
        auto in_out = [&](const std::string &name) {
            std::string path = out;
            path += "/";
            path += name;
            return path;
        };
        for (const std::string &e : c.existing)
            write_file(in_out(e), old);
        const std::string in = c.input_inside ? in_out("main.b.92s") : dir.file("in.92g");
        // Written after the existing files, so a case that lists main.b.92s and also puts the
        // input there would lose the old file.
        write_file(in, c.damaged ? damaged : group);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-x", in, out});
        ToolResult r = run_tool("varget", args);
        EXPECT_EQ(r.status, c.status);
        auto fill = [&](std::string text) {
            for (size_t at; (at = text.find("OUT")) != std::string::npos;)
                text.replace(at, 3, out);
            for (size_t at; (at = text.find("IN\"")) != std::string::npos;)
                text.replace(at, 2, in);
            return text;
        };
        EXPECT_EQ(r.out, fill(c.out));
        EXPECT_EQ(r.err, fill(c.err));
        for (const std::string &e : entries_of(out)) {
            SCOPED_TRACE(e);
            // The order of the three branches matters little, as a case lists the input in neither
            // "existing" nor "replaced". The input is compared with the undamaged group, so
            // input_inside and damaged do not go together in one case.
            const bool replaced =
                std::find(c.replaced.begin(), c.replaced.end(), e) != c.replaced.end();
            if (replaced)
                expect_variable_file(in_out(e), "main", e == "main.a.92s" ? "a" : "b",
                                     G_TYPE_STRING, e == "main.a.92s" ? a : b);
            else if (in_out(e) == in)
                EXPECT_EQ(read_file(in), group);
            else
                EXPECT_EQ(read_file(in_out(e)), old);
        }
        // The names that should be there: the old files, the written ones not already among them,
        // and the input when it lies inside. A replaced file must be counted once, or the lists
        // differ in length.
        std::vector<std::string> expected = c.existing;
        for (const std::string &e : c.replaced)
            if (std::find(expected.begin(), expected.end(), e) == expected.end())
                expected.push_back(e);
        if (c.input_inside)
            expected.push_back("main.b.92s");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries_of(out), expected);
    }
}

// The three cases share one temporary folder, each with a path of its own, and what they leave on
// disk is checked after the loop.
TEST(Varget, ExtractMakesItsFolderButNoOtherName) {
    TempDir dir;
    write_file(
        dir.file("in.92g"),
        GroupBuilder().folder("main").variable("a", G_TYPE_STRING, string_data("x")).bytes());
    write_file(dir.file("file"), bytes_of("keep"));
    struct Case {
        const char *name;
        std::string folder;
        int status;
        std::string err;
    };
    // For no/new the parent is absent, so making the last part fails, and the system's own text
    // for that error ends the message.
    const Case cases[] = {
        {"a new folder is made", dir.file("new"), 0, ""},
        {"a file is no folder", dir.file("file"), 1,
         "Error: Folder \"" + dir.file("file") + "\" is not a folder\n"},
        {"only the last part is made", dir.file("no/new"), 1,
         "Error: Folder \"" + dir.file("no/new") +
             "\" cannot be made: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With -q the lines about written files are dropped, so standard output must be empty on
        // success as well as on failure.
        ToolResult r = run_tool("varget", {"-q", "-x", dir.file("in.92g"), c.folder});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(entries_of(dir.file("new")), std::vector<std::string>{"main.a.92s"});
    EXPECT_EQ(read_file(dir.file("file")), bytes_of("keep"));
    // The failed run must not leave the parent folder half made.
    EXPECT_FALSE(file_exists(dir.file("no")));
}

// The extensions are those the TI file library gives each type, for the
// TI-92 and the calculators that share its layout.
TEST(VargetNames, ExtensionsAreTheTiFileLibrarys) {
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    const struct {
        TifilesModel model;
        const char *signature;
    } models[] = {{TifilesModel::ti92, "**TI92**"},
                  {TifilesModel::ti92_plus, "**TI92P*"},
                  {TifilesModel::ti89, "**TI89**"}};
    // Calls type_extension directly, without running the tool, for the type bytes 00 to 1F under
    // each signature.
    for (const auto &m : models)
        for (unsigned type = 0; type < 0x20; type++) {
            SCOPED_TRACE(std::string(m.signature) + " type " + std::to_string(type));
            // The library's answer decides which types are compared: an empty one or one with a
            // question mark counts as no extension.
            const std::string lib = tifiles_extension(m.model, static_cast<uint8_t>(type));
            if (lib.empty() || lib.find('?') != std::string::npos || type == 0x1F)
                continue;  // no extension (0x1F: a folder, no variable)
            EXPECT_EQ(type_extension(m.signature, static_cast<uint8_t>(type)), lib);
        }
}

// Status 1 means the variable is of the wrong type, and 2 that its type is right but its bytes are
// not laid out for it.
TEST(Varget, ShowsTextsAndStringsAsUtf8) {
    struct Case {
        const char *name;
        uint8_t type;
        Bytes data;  // size word and data
        int status;
        std::string out, err;  // WHO stands for main\v in "IN"
    };
    // A text gets a line end after each line, a string gets none. In the first text, 0D 20 0D
    // gives the empty middle line, and 88 and 8C are θ and π. In the first string the characters
    // are h 01 0D 00 9A; the 00 among them is shown as U+2400, so the end must be found from the
    // closing 00 2D and not from the first 00. The badly laid out text ends in E0 without the 00
    // before it; the string begins with 41 instead of 00.
    const Case cases[] = {
        {"a text's lines, the marks 20 left out", TEXT,
         text_bytes({0x20, 'a', 0x0D, 0x20, 0x0D, 0x20, 0x88, '=', 0x8C}), 0,
         "a\n\n\xCE\xB8=\xCF\x80\n", ""},
        {"another mark is shown with a colon", TEXT, text_bytes({0x43, 'x', 0x0D, 0x20, 'y'}), 0,
         "C:x\ny\n", ""},
        {"a text of no line", TEXT, text_bytes({}), 0, "", ""},
        {"a text that ends in 0D ends in an empty line", TEXT, text_bytes({0x20, 'a', 0x0D}), 0,
         "a\n\n", ""},
        // 0x01 and 0x0D have no character: U+2401, U+240D; the x mean 9A is
        // x and a combining overline.
        {"a string as it is, no line end added", G_TYPE_STRING,
         variable_bytes({0x00, 'h', 0x01, 0x0D, 0x00, 0x9A, 0x00, 0x2D}), 0,
         "h\xE2\x90\x81\xE2\x90\x8D\xE2\x90\x80x\xCC\x85", ""},
        {"an empty string", G_TYPE_STRING, variable_bytes({0x00, 0x00, 0x2D}), 0, "", ""},
        {"a program is no text", G_TYPE_PROGRAM, string_data("p"), 1, "",
         "Error: Variable WHO is a PRGM variable, not a text (TEXT) or a string (STR)\n"},
        {"a text not laid out as one", TEXT, variable_bytes({0x00, 0x01, 0x20, 'a', 0xE0}), 2, "",
         "Error: Variable WHO is not laid out as a TI-92 text: it does not end in 00 E0 after "
         "its cursor word\n"},
        {"a string not laid out as one", G_TYPE_STRING, variable_bytes({0x41, 'a', 0x00, 0x2D}), 2,
         "",
         "Error: Variable WHO is not laid out as a TI-92 string: its characters are not between "
         "00 and 00 2D\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string in = dir.file("in.92g");
        // The builder stores right checksums, so the refusals below come from the type or the
        // layout alone.
        write_file(in, GroupBuilder().folder("main").variable("v", c.type, c.data).bytes());
        // The name is given without its folder, yet the errors must name the variable in full, as
        // main\v.
        ToolResult r = run_tool("varget", {"-t", in, "v"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        std::string err = c.err;
        if (err.find("WHO") != std::string::npos)
            err.replace(err.find("WHO"), 3, "main\\v in \"" + in + "\"");
        EXPECT_EQ(r.err, err);
    }
}

// UTF-8 -> varpack -t text -> .92t -> varget -t gives back the same bytes,
// for every code with a character and the control pictures VARPACK takes.
TEST(Varpack, TextsRoundTripThroughVargetExactly) {
    // The characters as VARGET shows them, from one string of each row of
    // 32 codes: a string's bytes are shown one by one.
    std::string text;
    // Eight rows, starting at codes 1, 33, 65 and so on up to 225. The last one has 31 codes, as
    // it stops at 255. Code 0 is in none of them.
    for (unsigned first = 1; first < 256; first += 32) {
        Bytes row = {0x00};
        // In a text 0D parts two lines, while a string shows it as the picture U+240D, so it would
        // not stand for itself on the way through.
        for (unsigned code = first; code < first + 32 && code < 256; code++)
            if (code != 0x0D)  // the line break
                row.push_back(static_cast<uint8_t>(code));
        row.insert(row.end(), {0x00, 0x2D});
        TempDir probe;
        write_file(probe.file("s.92g"), GroupBuilder()
                                            .folder("main")
                                            .variable("s", G_TYPE_STRING, variable_bytes(row))
                                            .bytes());
        ToolResult shown = run_tool("varget", {"-t", probe.file("s.92g"), "s"});
        ASSERT_EQ(shown.status, 0) << shown.err;
        // A string is shown with no line end, so the breaks between rows are added here: seven,
        // since 225 + 32 is past 255.
        text += shown.out;
        if (first + 32 < 256)
            text += "\n";
    }
    // Ends the eighth row, then adds an empty line and a last one. The input ends in exactly one
    // line end because VARGET puts one after each line of a text; packing must not turn that final
    // one into a further 0D, or an extra empty line would come back.
    text += "\n\nlast line\n";
    TempDir dir;
    write_file(dir.file("in.txt"), bytes_of(text));
    ToolResult packed =
        run_tool("varpack", {"-q", "-t", "text", dir.file("in.txt"), dir.file("t.92t"), "t"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    // VARPACK was given the bare name t; looking it up as main\t checks which folder it was put
    // in.
    ToolResult shown = run_tool("varget", {"-t", dir.file("t.92t"), "main\\t"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, text);
}

// The text of a backup, as `varget -t backup.92b 'physiq1\cinemati'` shows
// it, and a string of printable ASCII round trip through VARPACK.
TEST(Varget, ShowsTheNoteOfABackupAndAStringOfVarpack) {
    // Two folders hold a variable called cinemati, with different texts, so the output shows
    // whether the folder in the argument was heeded.
    TempDir dir;
    // "v=d/t" and "θ≥0" on two lines: θ 88, ≥ 9E.
    write_file(dir.file("b.92b"),
               MemoryImageWriter()
                   .folder("main")
                   .variable("regeq", {}, 0x0020)
                   .folder("physiq1")
                   .variable("cinemati", text_bytes({0x20, 'v', '=', 'd', '/', 't', 0x0D, 0x20,
                                                     0x88, 0x9E, '0'}))
                   .folder("physiq2")
                   .variable("cinemati", text_bytes({0x20, 'o', 't', 'h', 'e', 'r'}))
                   .write()
                   .file);
    ToolResult r = run_tool("varget", {"-t", dir.file("b.92b"), "physiq1\\cinemati"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The literal is split before the 0 because a hex escape takes in each hex digit that follows:
    // joined, it would be read as \xA50.
    EXPECT_EQ(r.out, "v=d/t\n\xCE\xB8\xE2\x89\xA5"
                     "0\n");
    EXPECT_EQ(r.err, "");

    const std::string ascii = "Level 1: 3 doors, 2 keys ~{}";
    write_file(dir.file("s.txt"), bytes_of(ascii));
    ASSERT_EQ(run_tool("varpack", {"-q", dir.file("s.txt"), dir.file("s.92s"), "level1"}).status,
              0);
    r = run_tool("varget", {"-t", dir.file("s.92s"), "level1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // No line end is added to a string, so the output equals the input file byte for byte.
    EXPECT_EQ(r.out, ascii);
}

// An outfile of "-": the same bytes on standard output as in a file, and
// nothing else there.
TEST(Varpack, WritesToStandardOutputForADash) {
    TempDir dir;
    write_file(dir.file("in.txt"), bytes_of("a\nb\n"));
    // Bytes that a stream in text mode on Windows would alter or stop at: 0A becomes 0D 0A on
    // output, and 1A ends the input. They show whether both ends are binary.
    write_file(dir.file("in.bin"), Bytes{0x0A, 0x0D, 0x1A, 0xFF});
    ASSERT_EQ(run_tool("varpack", {"-q", "-t", "text", dir.file("in.txt"), dir.file("t.92t"), "t"})
                  .status,
              0);
    ASSERT_EQ(run_tool("varpack", {"-q", dir.file("in.bin"), dir.file("s.92s"), "s"}).status, 0);
    // The reference files build on each other: the group needs t.92t and s.92s, and x.92s is taken
    // out of the group.
    ASSERT_EQ(
        run_tool("varpack", {"-q", "-g", dir.file("g.92g"), dir.file("t.92t"), dir.file("s.92s")})
            .status,
        0);
    ASSERT_EQ(run_tool("varget", {dir.file("g.92g"), "main\\s", dir.file("x.92s")}).status, 0);
    struct Case {
        const char *name;
        std::string tool;
        std::vector<std::string> args;
        std::string same_as;  // the file written by name
    };
    const Case cases[] = {
        {"varpack -t text", "varpack", {"-t", "text", dir.file("in.txt"), "-", "t"}, "t.92t"},
        {"varpack, a string of bytes 0A 0D 1A", "varpack", {dir.file("in.bin"), "-", "s"}, "s.92s"},
        {"varpack -g", "varpack", {"-g", "-", dir.file("t.92t"), dir.file("s.92s")}, "g.92g"},
        {"varget's extraction", "varget", {dir.file("g.92g"), "main\\s", "-"}, "x.92s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions run;
        run.stdout_path = dir.file("stdout");
        // The cases share this file, so it is emptied to keep one case's bytes out of the next.
        write_file(run.stdout_path, {});
        // No case passes -q, so a message about the written file would land among the bytes and
        // make the comparison below fail.
        ToolResult r = run_tool(c.tool, c.args, run);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(run.stdout_path), read_file(dir.file(c.same_as)));
    }
}

// A binary file is not written to a terminal, as gzip writes none there.
TEST(Varpack, RefusesAStandardOutputThatIsATerminal) {
    if (testing_windows_tools())
        GTEST_SKIP() << "a pseudo-terminal is no Windows console";
    TempDir dir;
    write_file(dir.file("in.bin"), bytes_of("abc"));
    write_file(dir.file("s.92s"),
               GroupBuilder().variable("s", G_TYPE_STRING, string_data("x")).bytes());
    // One text for both tools and both modes of VARPACK.
    const std::string refusal = "Error: Standard output is a terminal: the output \"-\" goes only "
                                "into a file or a pipe (> file, | command)\n";
    struct Case {
        const char *name;
        std::string tool;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"varpack", "varpack", {dir.file("in.bin"), "-", "s"}},
        {"varpack -g", "varpack", {"-g", "-", dir.file("s.92s")}},
        {"varget", "varget", {dir.file("s.92s"), "s", "-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions options;
        // Only what goes to the terminal and what goes to standard error is looked at, apart from
        // each other: the refusal belongs to the second, and not one byte of the file to the
        // first.
        options.stdout_on_terminal = true;
        PtyRun run(c.tool, c.args, options);
        EXPECT_EQ(run.finish(10000), 1);
        EXPECT_EQ(run.err(), refusal);
        EXPECT_EQ(run.terminal(), "");
    }
}

// -t refuses a damaged text as the extraction does, and --force shows it
// with a warning; the modes' command lines.
TEST(Varget, ShowsADamagedTextOnlyWithForce) {
    TempDir dir;
    GroupBuilder builder;
    builder.folder("main").variable("t", TEXT, text_bytes({0x20, 'o', 'k'}));
    Bytes group = builder.bytes();
    const BuiltVariable v = builder.variables()[0];
    // Flips the lowest bit of the stored sum, so it is off by one whatever the sum is, while the
    // text itself stays whole and can be shown as "ok".
    group[v.checksum] ^= 0x01;
    const std::string in = dir.file("in.92g");
    write_file(in, group);
    const std::string damaged =
        "Variable main\\t in \"" + in + "\" is damaged: its checksum is wrong";
    ToolResult r = run_tool("varget", {"-t", in, "t"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // message begins; the two sums after it are not compared.
    EXPECT_EQ(r.err.rfind("Error: " + damaged, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--force writes it all the same"), std::string::npos) << r.err;
    r = run_tool("varget", {"-f", "-t", in, "t"});
    // The status stays 2 although the text was shown, so a calling script still learns of the
    // damage.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "ok\n");
    EXPECT_EQ(r.err.rfind("Warning: " + damaged, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; shown all the same\n"), std::string::npos) << r.err;

    const std::vector<std::vector<std::string>> wrong = {
        {"-o", in},                        // -o goes with -x alone
        {"-o", in, "t", dir.file("x")},    //
        {"-x", in},                        // -x takes a file and a folder
        {"-t", in, "t", dir.file("x")},    // -t a file and a variable
        {"-x", "-t", in, dir.file("x")}};  // one mode at a time
    for (const auto &args : wrong) {
        // The first option and the number of arguments together tell the five command lines apart.
        SCOPED_TRACE(args[0] + " " + std::to_string(args.size()));
        r = run_tool("varget", args);
        EXPECT_EQ(r.status, 1);
        // A wrong command line gets the usage text on standard output, with status 1 and nothing
        // on standard error.
        EXPECT_EQ(r.out.rfind("Usage: VARGET", 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // None of the refused command lines may have made the file or folder x.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.92g"});
}
