// Files of another kind than the command line says, end to end: groups
// (.92G) of OBJPACK programs and strings that the TI file library itself
// groups, given to CHKFIX, which restores each variable's own checksum and
// changes no other byte; programs, groups and strings given to BAKCUT and
// COREPUT, which refuse them and leave them as they were; files with no
// calculator signature or a table that does not fit, which CHKFIX refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "files.h"
#include "group-builder.h"
#include "hunk-writer.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

std::string fixed(const std::string &name) { return "Fixed checksum of \"" + name + "\"\n"; }

// Where a variable of a group lies, read here from the table's layout: the
// count at 0x3A, 16-byte entries from 0x3C (offset LE32 at +0, type code at
// +12; 0x1F is a folder and holds no data), the length after the table.
struct Lies {
    uint32_t data;      // offset + 4: past the 4 zero bytes
    uint32_t checksum;  // the next variable's offset - 2, or length - 2
};

std::vector<Lies> variables_of(const Bytes &f) {
    uint32_t n = f.at(0x3A) | f.at(0x3B) << 8;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < n; i++)
        if (f.at(0x3C + 16 * i + 12) != 0x1F)
            offsets.push_back(get_le32(f, 0x3C + 16 * i));
    offsets.push_back(get_le32(f, 0x3C + 16 * n));  // the length
    std::vector<Lies> out;
    for (size_t i = 0; i + 1 < offsets.size(); i++)
        out.push_back({offsets[i] + 4, offsets[i + 1] - 2});
    return out;
}

// The file with every variable's checksum set to the sum of its data.
Bytes with_sums(Bytes f) {
    for (const Lies &v : variables_of(f)) {
        uint16_t sum = sum16(f, v.data, v.checksum);
        f.at(v.checksum) = static_cast<uint8_t>(sum);
        f.at(v.checksum + 1) = static_cast<uint8_t>(sum >> 8);
    }
    return f;
}

Bytes code_of(size_t n, uint8_t seed) {
    Bytes code(n);
    for (size_t i = 0; i < n; i++)
        code[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return code;
}

// OBJPACK's program file for `code` with no relocations, at `path`.
void objpack_program(const TempDir &dir, const Bytes &code, const std::string &name,
                     const std::string &path) {
    std::string object = dir.file(name + ".o");
    write_file(object, fixed_object(code, nullptr));
    ToolResult r = run_tool("objpack", {object, path, name});
    ASSERT_EQ(r.status, 0) << r.out;
    std::remove(object.c_str());
}

struct Fixture {
    std::string name;
    Bytes bytes;
};

// Groups as the TI file library writes them: two OBJPACK programs; a
// program, a string in a folder of its own and a second program. Each
// variable gets a folder entry. And one group from the tests' own builder,
// which runs without the library too.
std::vector<Fixture> groups(const TempDir &dir) {
    std::vector<Fixture> out;
    out.push_back({"builder: two folders, three strings",
                   GroupBuilder()
                       .folder("main")
                       .variable("a", G_TYPE_STRING, string_data("one"))
                       .variable("bb", G_TYPE_STRING, string_data("second"), 1)
                       .folder("other")
                       .variable("ccc", G_TYPE_STRING, string_data("3"))
                       .bytes()});
    if (!tifiles_available())
        return out;
    std::string p1 = dir.file("prog1.92p"), p2 = dir.file("prog2.92p");
    objpack_program(dir, code_of(0x40, 0x11), "prog1", p1);
    objpack_program(dir, code_of(0x1234, 0x4E), "prog2", p2);
    std::string s = dir.file("str.92s");
    EXPECT_EQ(tifiles_write_variable(s, {"text", "hello", G_TYPE_STRING, 0, string_data("Hi!")}),
              "");
    std::string g1 = dir.file("g1.92g"), g2 = dir.file("g2.92g");
    EXPECT_EQ(tifiles_group({p1, p2}, g1), "");
    EXPECT_EQ(tifiles_group({p1, s, p2}, g2), "");
    out.push_back({"library: two programs", read_file(g1)});
    out.push_back({"library: program, string in another folder, program", read_file(g2)});
    for (const std::string &f : {p1, p2, s, g1, g2})
        std::remove(f.c_str());
    return out;
}

// Runs CHKFIX on `file` and checks what it leaves; the TI file library reads
// it back unless `library_reads` is false (it reads no group of 24 MiB).
void expect_chkfix(const Bytes &file, const Bytes &want, bool library_reads = true) {
    TempDir dir;
    std::string path = dir.file("t.92g");
    write_file(path, file);
    ToolResult r = run_tool("chkfix", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed(path));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(path), want);
    std::vector<TifilesVariable> vars;
    if (library_reads) {
        EXPECT_EQ(tifiles_read_variables(path, &vars), "");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92g"});
}

}  // namespace

TEST(Chkfix, LeavesAGroupAsWritten) {
    TempDir dir;
    for (const Fixture &g : groups(dir)) {
        SCOPED_TRACE(g.name);
        ASSERT_EQ(with_sums(g.bytes), g.bytes);  // the writer's checksums are right
        expect_chkfix(g.bytes, g.bytes);
    }
}

TEST(Chkfix, RestoresEveryChecksumOfAGroup) {
    TempDir dir;
    for (const Fixture &g : groups(dir)) {
        SCOPED_TRACE(g.name);
        Bytes broken = g.bytes;
        for (const Lies &v : variables_of(g.bytes)) {
            broken.at(v.checksum) ^= 0x5A;
            broken.at(v.checksum + 1) ^= 0xA5;
        }
        expect_chkfix(broken, g.bytes);
    }
}

// A data byte changed in every variable: each checksum follows its own data
// and no other byte changes (the TI file library would not notice a damaged
// A5 5A marker, so the whole file is compared).
TEST(Chkfix, FollowsChangedDataInEveryVariable) {
    TempDir dir;
    for (const Fixture &g : groups(dir)) {
        SCOPED_TRACE(g.name);
        Bytes changed = g.bytes;
        for (const Lies &v : variables_of(g.bytes))
            changed.at(v.checksum - 1 - (v.checksum - v.data) / 2) += 0x21;
        Bytes want = with_sums(changed);
        ASSERT_NE(want, changed);
        expect_chkfix(changed, want);
        if (tifiles_available()) {
            std::string path = dir.file("w.92g");
            write_file(path, want);
            std::vector<TifilesVariable> vars;
            EXPECT_EQ(tifiles_read_variables(path, &vars), "");
            std::vector<Lies> lies = variables_of(want);
            ASSERT_EQ(vars.size(), lies.size());
            for (size_t i = 0; i < vars.size(); i++)
                EXPECT_EQ(vars[i].data,
                          Bytes(want.begin() + lies[i].data, want.begin() + lies[i].checksum));
        }
    }
}

// Files CHKFIX must not touch: a group cut short, a table that runs past the
// file, offsets that do not rise, a group of folders alone, and files that
// are no calculator files at all, one of them with a plausible word at 0x4C.
TEST(Chkfix, RefusesFilesItCannotTrust) {
    Bytes group = GroupBuilder()
                      .folder("main")
                      .variable("a", G_TYPE_STRING, string_data("one"))
                      .variable("bb", G_TYPE_STRING, string_data("second"))
                      .bytes();  // 3 entries: the length field at 0x6C, data from 0x72
    const std::string size = std::to_string(group.size());
    Bytes cut(group.begin(), group.end() - 3);
    Bytes long_table = group;
    long_table[0x3A] = 0x00;  // 4096 entries
    long_table[0x3B] = 0x10;
    Bytes falling = group;
    set_le32(falling, 0x3C + 32, 0x72);  // "bb" at the offset of "a"
    Bytes folders = GroupBuilder().folder("main").folder("other").bytes();
    Bytes zip = group;
    std::memcpy(zip.data(), "PK\x03\x04\x14\x00\x00\x00", 8);
    // 300 bytes of text whose 0x4C word (300) would pass for a length field.
    std::string text(300, 'x');
    Bytes plain(text.begin(), text.end());
    set_le32(plain, 0x4C, 300);
    Bytes ti83 = plain;
    std::memcpy(ti83.data(), "**TI83F*", 8);
    struct Case {
        const char *name;
        Bytes file;
        std::string error;  // after "Error: File \"name\" "
    };
    const Case cases[] = {
        {"a group cut short", cut,
         "has a length field of " + size + ", beyond its size of " +
             std::to_string(group.size() - 3) + " bytes"},
        {"a table that runs past the file", long_table,
         "is too short (" + size +
             " bytes) to hold its table of 4096 entries and the length field after it, at "
             "0x1003C"},
        {"offsets that do not rise", falling,
         "has entry 3 (\"bb\") at offset 0x72, not after entry 2 (\"a\") at offset 0x72"},
        {"folders alone", folders, "holds no variables"},
        {"a zip file", zip, "does not start with the signature of a TI-92 file (\"**TI92**\")"},
        {"300 bytes of text", plain,
         "does not start with the signature of a TI-92 file (\"**TI92**\")"},
        {"a TI-83 Plus file", ti83,
         "does not start with the signature of a TI-92 file (\"**TI92**\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92g");
        write_file(path, c.file);
        ToolResult r = run_tool("chkfix", {path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error: File \"" + path + "\" " + c.error + "\n");
        EXPECT_EQ(read_file(path), c.file);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92g"});
    }
}

namespace {

// A program, a group and a string: files a slip of the keyboard may hand to
// BAKCUT or COREPUT. Each is longer than a backup's fields, so only its kind
// tells it from a backup.
struct NotABackup {
    std::string name;
    Bytes bytes;
    std::string what;  // how the tools name it
};

std::vector<NotABackup> not_backups(const TempDir &dir) {
    std::vector<NotABackup> out;
    std::string prog = dir.file("prog.92p");
    objpack_program(dir, code_of(40000, 0x4E), "prog", prog);
    out.push_back({"program", read_file(prog), "holds a program (type 0x12), not a backup"});
    std::string text(5000, 's');
    Bytes str = GroupBuilder().variable("long", G_TYPE_STRING, string_data(text)).bytes();
    if (tifiles_available()) {
        std::string s = dir.file("long.92s");
        EXPECT_EQ(tifiles_write_variable(s, {"main", "long", G_TYPE_STRING, 0, string_data(text)}),
                  "");
        str = read_file(s);
        std::string g = dir.file("g.92g");
        EXPECT_EQ(tifiles_group({prog, s}, g), "");
        // The folder "main" and its two variables.
        out.push_back({"group", read_file(g), "is a group of 3 entries, not a backup"});
        std::remove(s.c_str());
        std::remove(g.c_str());
    } else {
        out.push_back({"group",
                       GroupBuilder()
                           .folder("main")
                           .variable("long", G_TYPE_STRING, string_data(text))
                           .bytes(),
                       "is a group of 2 entries, not a backup"});
    }
    out.push_back({"string", str, "holds a string (type 0x0C), not a backup"});
    std::remove(prog.c_str());
    return out;
}

}  // namespace

TEST(Bakcut, RefusesFilesThatAreNoBackup) {
    TempDir work;
    for (const NotABackup &f : not_backups(work)) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, f.bytes);
        ToolResult r = run_tool("bakcut", {path});
        EXPECT_EQ(r.status, 1);
        std::string want = BAKCUT_BANNER;
        want += "Trimming \"" + path + "\" to its natural size...";
        want += "\nError: Backup file \"" + path + "\" ";
        want += f.what + "\n";
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(path), f.bytes);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

TEST(Coreput, RefusesFilesThatAreNoBackup) {
    TempDir work;
    for (const NotABackup &f : not_backups(work)) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        std::string core = dir.file("core.o");
        write_file(path, f.bytes);
        write_file(core, fixed_object(code_of(0x100, 0x20), nullptr));
        ToolResult r = run_tool("coreput", {core, path});
        EXPECT_EQ(r.status, 1);
        std::string want = COREPUT_BANNER;
        want += "Putting \"" + core;
        want += "\" into \"" + path + "\"...";
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "\nError: Backup file \"" + path + "\" " + f.what + "\n");
        EXPECT_EQ(read_file(path), f.bytes);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"core.o", "t.92b"}));
    }
}

// A group large enough that its pass is shared out among threads (one for
// every 8 MiB): every checksum broken, each restored from its own data.
TEST(Chkfix, RestoresEveryChecksumOfALargeGroup) {
    GroupBuilder g;
    for (int i = 0; i < 1600; i++) {
        Bytes d(16384);
        d[0] = static_cast<uint8_t>((d.size() - 2) >> 8);
        d[1] = static_cast<uint8_t>(d.size() - 2);
        for (size_t k = 2; k < d.size(); k++)
            d[k] = static_cast<uint8_t>(k * 29 + i * 7 + (k >> 9));
        g.variable("v" + std::to_string(i), G_TYPE_STRING, d);
    }
    Bytes want = g.bytes();
    ASSERT_GT(want.size(), 24u << 20);
    ASSERT_EQ(with_sums(want), want);
    Bytes broken = want;
    for (const Lies &v : variables_of(want))
        broken.at(v.checksum + (v.data % 2)) ^= 0x81;
    expect_chkfix(broken, want, false);
}
