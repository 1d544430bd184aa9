// File names in any script, end to end: a name with letters beyond ASCII and
// a blank reaches the tool whole, is opened, created and replaced under that
// name, and is printed as the same UTF-8 bytes. The Windows tools get this
// from their UTF-8 code page manifest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup-builder.h"
#include "dump-builder.h"
#include "files.h"
#include "hunk-writer.h"
#include "run-tool.h"
#include "tifiles-check.h"

namespace {

// Latin, Greek and Cyrillic letters and a blank: outside every single legacy
// code page taken together.
// The source is UTF-8, so these are the names' UTF-8 bytes.
const std::string OBJECT_NAME = "prüfung Ωmega.o";
const std::string PROGRAM_NAME = "вывод ü.92p";

// What follows the banner on standard output.
std::string after_banner(const std::string &out, const std::string &start) {
    size_t at = out.find(start);
    return at == std::string::npos ? out : out.substr(at);
}

// Twelve bytes of code; the longword at offset 8 holds a code address.
const Bytes CODE = {0x20, 0x7A, 0x00, 0x06, 0x4E, 0x75, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04};
const std::vector<uint32_t> RELOCS = {8};

}  // namespace

TEST(Objpack, TakesFileNamesInAnyScript) {
    TempDir dir;
    write_file(dir.file(OBJECT_NAME), fixed_object(CODE, &RELOCS));
    write_file(dir.file("plain.o"), fixed_object(CODE, &RELOCS));
    ASSERT_EQ(run_tool("objpack", {dir.file("plain.o"), dir.file("plain.92p"), "hello"}).status, 0);
    // Once to create the program, once to replace it.
    for (const char *pass : {"new", "existing"}) {
        SCOPED_TRACE(pass);
        ToolResult r =
            run_tool("objpack", {dir.file(OBJECT_NAME), dir.file(PROGRAM_NAME), "hello"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(after_banner(r.out, "Converting"), "Converting " + dir.file(OBJECT_NAME) +
                                                         " -> " + dir.file(PROGRAM_NAME) +
                                                         " with name \"hello\"...done\n");
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"plain.92p", "plain.o", OBJECT_NAME, PROGRAM_NAME}));
        EXPECT_TRUE(read_file(dir.file(PROGRAM_NAME)) == read_file(dir.file("plain.92p")));
    }
    EXPECT_TIFILES_PROGRAM(dir.file(PROGRAM_NAME), "hello");
}

TEST(Chkfix, TakesAFileNameInAnyScript) {
    TempDir dir;
    write_file(dir.file("p.o"), fixed_object(CODE, &RELOCS));
    ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file(PROGRAM_NAME), "hello"}).status, 0);
    Bytes good = read_file(dir.file(PROGRAM_NAME));
    Bytes bad = good;
    bad.at(bad.size() - 2) ^= 0xFF;  // low byte of the checksum
    write_file(dir.file(PROGRAM_NAME), bad);

    ToolResult r = run_tool("chkfix", {dir.file(PROGRAM_NAME)});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "Fixed checksum of \"" + dir.file(PROGRAM_NAME) + "\"\n");
    EXPECT_TRUE(read_file(dir.file(PROGRAM_NAME)) == good);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.o", PROGRAM_NAME}));
}

TEST(Bakcut, TakesAFileNameInAnyScript) {
    const std::string name = "Sicherung ß€.92b";
    TempDir dir;
    // The example fields put the free-space start 0x10000 bytes into the
    // image; 0x100 bytes beyond it are cut.
    Bytes backup = BackupBuilder(0x10100).example_fields().stamp().bytes();
    write_file(dir.file(name), backup);
    write_file(dir.file("plain.92b"), backup);
    ASSERT_EQ(run_tool("bakcut", {dir.file("plain.92b")}).status, 0);

    ToolResult r = run_tool("bakcut", {dir.file(name)});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(after_banner(r.out, "Trimming"),
              "Trimming \"" + dir.file(name) + "\" to its natural size...done\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{name, "plain.92b"}));
    Bytes trimmed = read_file(dir.file(name));
    EXPECT_TRUE(trimmed == read_file(dir.file("plain.92b")));
    EXPECT_LT(trimmed.size(), backup.size());
}

TEST(Dumpdec, TakesFileNamesInAnyScript) {
    const std::string in = "δειγμα.dmp";
    const std::string out = "écran Ж.bin";
    TempDir dir;
    Bytes rom = rom_pattern(7 * 20, 3);
    write_file(dir.file(in), DumpBuilder().rom(rom).bytes());
    RunOptions o;
    o.cwd = dir.path();
    ToolResult r = run_tool("dumpdec", {in, out}, o);
    // 140 bytes are no whole ROM: status 2, the image written all the same.
    EXPECT_EQ(r.status, 2) << r.err;
    // Without a terminal the texts go to standard error.
    const std::string texts = "Decoding " + in + " to " + out + "...\r\nFinished!\n";
    EXPECT_EQ(r.err.substr(0, texts.size()), texts);
    EXPECT_TRUE(read_file(dir.file(out)) == image_of(rom));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{out, in}));
}
