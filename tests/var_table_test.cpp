// The variable-table reader: every entry of single-variable files, groups and
// backups, where each variable's data and checksum lie, the checks of a table
// against its file, and the backup check of BAKCUT and COREPUT. Groups come
// from the tests' group builder and from the TI file library itself.
#include <gtest/gtest.h>

#include <cstdio>

#include "backup-builder.h"
#include "files.h"
#include "group-builder.h"
#include "tifiles-check.h"
#include "var-table.h"

namespace {

struct OpenFile {
    FILE *f;
    explicit OpenFile(const std::string &path) : f(std::fopen(path.c_str(), "rb")) {}
    ~OpenFile() {
        if (f)
            std::fclose(f);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
};

bool parse(const Bytes &b, VarTable *t, std::string *why) {
    return parse_var_table(b.data(), b.size(), b.size(), t, why);
}

Bytes with_le32(Bytes b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return b;
}

Bytes with_le16(Bytes b, size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
    return b;
}

// A group of a folder "main" with two strings, a folder "other" with one.
GroupBuilder three_strings() {
    return GroupBuilder()
        .folder("main")
        .variable("a", G_TYPE_STRING, string_data("one"))
        .variable("bb", G_TYPE_STRING, string_data("second"), 1)
        .folder("other")
        .variable("ccc", G_TYPE_STRING, string_data("3"));
}

}  // namespace

// Every field of a group's table, and where each variable lies.
TEST(VarTable, ReadsEveryEntryOfAGroup) {
    Bytes file = three_strings().bytes();
    std::vector<BuiltVariable> vars = three_strings().variables();
    ASSERT_EQ(vars.size(), 3u);
    VarTable t;
    std::string why;
    ASSERT_TRUE(parse(file, &t, &why)) << why;
    EXPECT_TRUE(check_var_table(t, &why)) << why;
    EXPECT_EQ(t.calculator, Calculator::ti92);
    EXPECT_EQ(t.folder_text(), "main");
    EXPECT_EQ(t.comment_text(), "Test group");
    // 5 entries: the length field after the table, at 0x3C + 5 * 16 = 0x8C.
    EXPECT_EQ(t.length_offset, 0x8Cu);
    EXPECT_EQ(t.length, file.size());
    EXPECT_EQ(t.variable_count(), 3u);
    struct Want {
        const char *name;
        uint8_t type, attribute;
        uint16_t extra;
        uint32_t offset, end;
    };
    const Want want[] = {
        {"main", 0x1F, 0, 2, vars[0].offset, vars[0].offset},
        {"a", 0x0C, 0, 0, vars[0].offset, vars[1].offset},
        {"bb", 0x0C, 1, 0, vars[1].offset, vars[2].offset},
        {"other", 0x1F, 0, 1, vars[2].offset, vars[2].offset},
        {"ccc", 0x0C, 0, 0, vars[2].offset, static_cast<uint32_t>(file.size())},
    };
    ASSERT_EQ(t.entries.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(want[i].name);
        const VarEntry &e = t.entries[i];
        EXPECT_EQ(e.name_text(), want[i].name);
        EXPECT_EQ(e.type, want[i].type);
        EXPECT_EQ(e.attribute, want[i].attribute);
        EXPECT_EQ(e.extra, want[i].extra);
        EXPECT_EQ(e.offset, want[i].offset);
        EXPECT_EQ(e.end, want[i].end);
    }
    // The first variable's data starts past the header (0x8C + 6) and its
    // 4 zero bytes.
    EXPECT_EQ(vars[0].offset, 0x92u);
    EXPECT_EQ(t.entries[1].data_offset(), 0x96u);
    for (size_t i = 0, v = 0; i < t.entries.size(); i++) {
        if (!t.entries[i].is_folder()) {
            EXPECT_EQ(t.entries[i].checksum_offset(), vars[v++].checksum);
        }
    }
}

TEST(VarTable, ReadsSingleFilesAndBackups) {
    Bytes backup = BackupBuilder(0x1000).bytes();
    Bytes str = GroupBuilder().variable("s", G_TYPE_STRING, string_data("hello")).bytes();
    struct Case {
        const char *name;
        Bytes file;
        uint8_t type;
        uint32_t data_offset;  // backups have no 4 zero bytes
    };
    const Case cases[] = {
        {"backup", backup, 0x1D, 0x52},
        {"string", str, 0x0C, 0x56},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VarTable t;
        std::string why;
        ASSERT_TRUE(parse(c.file, &t, &why)) << why;
        EXPECT_TRUE(check_var_table(t, &why)) << why;
        ASSERT_EQ(t.entries.size(), 1u);
        EXPECT_EQ(t.length_offset, 0x4Cu);
        EXPECT_EQ(t.length, c.file.size());
        EXPECT_EQ(t.entries[0].type, c.type);
        EXPECT_EQ(t.entries[0].offset, 0x52u);
        EXPECT_EQ(t.entries[0].data_offset(), c.data_offset);
        EXPECT_EQ(t.entries[0].checksum_offset(), c.file.size() - 2);
    }
}

// The signature decides what the file is; case does not matter, as the TI
// file library compares it.
TEST(VarTable, Signatures) {
    struct Case {
        const char *text;
        Calculator want;
    };
    const Case cases[] = {
        {"**TI92**", Calculator::ti92},         {"**ti92**", Calculator::ti92},
        {"**TI92P*", Calculator::ti92_plus},    {"**TI89**", Calculator::ti89},
        {"**TI83F*", Calculator::other},        {"**TI86**", Calculator::other},
        {"**TI92* ", Calculator::other},        {"PK\x03\x04....", Calculator::none},
        {"\0\0\0\0\0\0\0\0", Calculator::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(signature_of(reinterpret_cast<const uint8_t *>(c.text)), c.want);
    }
}

// Files the reader or the check refuses, each with its reason.
TEST(VarTable, RefusesEachFileItCannotTrustWithItsReason) {
    Bytes group = three_strings().bytes();  // 5 entries, length field at 0x8C
    std::vector<BuiltVariable> vars = three_strings().variables();
    Bytes cut = group;
    cut.resize(0x8E);  // inside the length field
    Bytes short_file = group;
    short_file.resize(0x30);
    Bytes no_signature = group;
    no_signature[2] = 'X';
    Bytes other_ti = group;
    other_ti[4] = '8';  // "**TI82**"
    struct Case {
        const char *name;
        Bytes file;
        bool parses;  // refused by the check, not by the reader
        std::string why;
    };
    const Case cases[] = {
        {"empty", {}, false, "is too short (0 bytes) to hold a length field"},
        {"one byte", {'*'}, false, "is too short (1 byte) to hold a length field"},
        {"shorter than the count", short_file, false,
         "is too short (48 bytes) to hold a length field"},
        {"no signature", no_signature, false,
         "does not start with the signature of a TI-92 file (\"**TI92**\")"},
        {"a TI-82 file", other_ti, false,
         "does not start with the signature of a TI-92 file (\"**TI92**\")"},
        {"table runs past the file", with_le16(group, 0x3A, 12), false,
         "is too short (" + std::to_string(group.size()) +
             " bytes) to hold its table of 12 entries and the length field after it, at 0xFC"},
        {"cut inside the length field", cut, false,
         "is too short (142 bytes) to hold its table of 5 entries and the length field after "
         "it, at 0x8C"},
        {"length beyond the file", with_le32(group, 0x8C, group.size() + 1), true,
         "has a length field of " + std::to_string(group.size() + 1) + ", beyond its size of " +
             std::to_string(group.size()) + " bytes"},
        {"length inside the header", with_le32(group, 0x8C, 0x93), true,
         "has a length field of 147, below 148"},
        {"variable inside the header", with_le32(group, 0x3C + 16, 0x91), true,
         "has entry 2 (\"a\") at offset 0x91, inside its header of 0x92 bytes"},
        {"offsets that fall", with_le32(group, 0x3C + 32, vars[0].offset), true,
         "has entry 3 (\"bb\") at offset 0x92, not after entry 2 (\"a\") at offset 0x92"},
        {"last variable beyond the length", with_le32(group, 0x3C + 64, group.size()), true,
         "has entry 5 (\"ccc\") at offset 0x" +
             [&] {
                 char h[16];
                 std::snprintf(h, sizeof h, "%zX", group.size());
                 return std::string(h);
             }() +
             ", beyond its length field of " + std::to_string(group.size())},
        {"variable too short for its zero bytes and checksum",
         with_le32(group, 0x3C + 64, static_cast<uint32_t>(group.size() - 5)), true,
         "has entry 5 (\"ccc\") of 5 bytes, too short to hold its 4 zero bytes and its checksum"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VarTable t;
        std::string why;
        bool parsed = parse(c.file, &t, &why);
        EXPECT_EQ(parsed, c.parses) << why;
        if (parsed) {
            EXPECT_FALSE(check_var_table(t, &why));
        }
        EXPECT_EQ(why, c.why);
    }
}

// A name with bytes a terminal would act on is shown escaped.
TEST(VarTable, EscapesNamesInReasons) {
    Bytes group = GroupBuilder()
                      .variable("a\x1b[2J", G_TYPE_STRING, string_data("x"))
                      .variable("b", G_TYPE_STRING, string_data("y"))
                      .bytes();
    group = with_le32(group, 0x3C + 16, 0x62);  // the second starts with the first
    VarTable t;
    std::string why;
    ASSERT_TRUE(parse(group, &t, &why)) << why;
    EXPECT_FALSE(check_var_table(t, &why));
    EXPECT_EQ(why, "has entry 2 (\"b\") at offset 0x62, not after entry 1 (\"a\\033[2J\") at "
                   "offset 0x62");
}

// The sums of one pass over the file: every variable's stored checksum and
// the sum of its data.
TEST(VarTable, SumsEveryVariable) {
    TempDir dir;
    Bytes file = three_strings().bytes();
    std::vector<BuiltVariable> vars = three_strings().variables();
    file.at(vars[1].checksum) ^= 0x40;  // the second string's stored checksum is wrong
    std::string path = dir.file("g.92g");
    write_file(path, file);
    OpenFile f(path);
    VarTable t;
    std::string why;
    ASSERT_TRUE(read_var_table(f.f, &t, &why)) << why;
    ASSERT_TRUE(check_var_table(t, &why)) << why;
    std::vector<VarSum> sums;
    ASSERT_TRUE(sum_variables(f.f, t, &sums, &why)) << why;
    ASSERT_EQ(sums.size(), 5u);
    const size_t variable[] = {1, 2, 4};  // the entries that are variables
    for (size_t v = 0; v < 3; v++) {
        SCOPED_TRACE(v);
        const VarSum &s = sums[variable[v]];
        EXPECT_EQ(s.computed, vars[v].sum);
        EXPECT_EQ(s.stored_value(),
                  static_cast<uint16_t>(file[vars[v].checksum] | file[vars[v].checksum + 1] << 8));
        EXPECT_EQ(s.right(), v != 1);
    }
}

// A group of more than one 256 KiB read, with variables that straddle the
// reads, sums as the builder does.
TEST(VarTable, SumsAcrossReads) {
    TempDir dir;
    GroupBuilder g;
    for (int i = 0; i < 40; i++) {
        Bytes d(2 + 9000 + i * 997);
        for (size_t k = 0; k < d.size(); k++)
            d[k] = static_cast<uint8_t>(k * 31 + i);
        g.variable("v" + std::to_string(i), 0x2D, d);
    }
    Bytes file = g.bytes();
    ASSERT_GT(file.size(), 2 * 262144u);
    std::string path = dir.file("big.92g");
    write_file(path, file);
    OpenFile f(path);
    VarTable t;
    std::vector<VarSum> sums;
    std::string why;
    ASSERT_TRUE(read_var_table(f.f, &t, &why) && check_var_table(t, &why)) << why;
    ASSERT_TRUE(sum_variables(f.f, t, &sums, &why)) << why;
    std::vector<BuiltVariable> vars = g.variables();
    for (size_t i = 0; i < vars.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sums[i].computed, vars[i].sum);
        EXPECT_TRUE(sums[i].right());
    }
}

// The reader against the TI file library, on a group the library itself
// wrote: the same variables, and the same verdict on a broken checksum.
TEST(VarTable, AgreesWithTheTiFileLibrary) {
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    TempDir dir;
    const TifilesVariable made[] = {
        {"main", "hello", 0x0C, 0, string_data("Hello, world")},
        {"main", "prog", 0x12, 0, {0x00, 0x06, 0x4E, 0x75, 0x00, 0x00, 0x40, 0xDC}},
        {"games", "tetris", 0x0C, 1, string_data("blocks")},
    };
    std::vector<std::string> files;
    for (const TifilesVariable &v : made) {
        files.push_back(dir.file(v.name + ".92s"));
        ASSERT_EQ(tifiles_write_variable(files.back(), v), "");
    }
    std::string path = dir.file("g.92g");
    ASSERT_EQ(tifiles_group(files, path), "");
    Bytes file = read_file(path);

    std::vector<TifilesVariable> read;
    ASSERT_EQ(tifiles_read_variables(path, &read), "");
    VarTable t;
    std::string why;
    {
        OpenFile f(path);
        ASSERT_TRUE(read_var_table(f.f, &t, &why)) << why;
        ASSERT_TRUE(check_var_table(t, &why)) << why;
    }
    ASSERT_EQ(t.variable_count(), read.size());
    std::string folder;
    size_t v = 0;
    for (const VarEntry &e : t.entries) {
        if (e.is_folder()) {
            folder = e.name_text();
            continue;
        }
        SCOPED_TRACE(e.name_text());
        EXPECT_EQ(folder, read[v].folder);
        EXPECT_EQ(e.name_text(), read[v].name);
        EXPECT_EQ(e.type, read[v].type);
        EXPECT_EQ(e.attribute, read[v].attribute);
        EXPECT_EQ(Bytes(file.begin() + e.data_offset(), file.begin() + e.checksum_offset()),
                  read[v].data);
        v++;
    }

    // Break the second variable's checksum: the library warns, and the
    // reader's sums name that variable alone.
    size_t second = 0;
    for (size_t i = 0, seen = 0; i < t.entries.size(); i++)
        if (!t.entries[i].is_folder() && seen++ == 1)
            second = i;
    file[t.entries[second].checksum_offset()] ^= 0x01;
    write_file(path, file);
    EXPECT_NE(tifiles_read_variables(path, &read), "");
    OpenFile f(path);
    std::vector<VarSum> sums;
    ASSERT_TRUE(sum_variables(f.f, t, &sums, &why)) << why;
    for (size_t i = 0; i < t.entries.size(); i++) {
        if (!t.entries[i].is_folder()) {
            EXPECT_EQ(sums[i].right(), i != second) << i;
        }
    }
}

// What BAKCUT and COREPUT take for a backup, and how they name the rest.
TEST(VarTable, TellsABackupFromOtherFiles) {
    Bytes backup = BackupBuilder(0x1000).bytes();
    Bytes program = backup;
    program[0x48] = 0x12;
    Bytes unknown = backup;
    unknown[0x48] = 0x42;
    Bytes ti89 = backup;
    std::copy_n("**TI89**", 8, ti89.begin());
    Bytes text = backup;
    std::copy_n("Hello,  ", 8, text.begin());
    Bytes tiny(0x40, 'x');
    struct Case {
        const char *name;
        Bytes file;
        std::string why;  // "" for a backup
    };
    const Case cases[] = {
        {"backup", backup, ""},
        {"shorter than the header: left to the tool's own checks", tiny, ""},
        {"program", program, "holds a program (type 0x12), not a backup"},
        {"string", with_le16(backup, 0x48, 0x0C), "holds a string (type 0x0C), not a backup"},
        {"unknown type", unknown, "holds a variable (type 0x42), not a backup"},
        {"group", three_strings().bytes(), "is a group of 5 entries, not a backup"},
        {"no entries", with_le16(backup, 0x3A, 0), "has an empty variable table, not a backup"},
        {"TI-89 file", ti89, "is a TI-89 file, not a TI-92 backup"},
        {"no signature", text, "is not a TI-92 file: it does not start with \"**TI92**\""},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("f");
        write_file(path, c.file);
        OpenFile f(path);
        std::string why;
        EXPECT_EQ(check_ti92_backup(f.f, &why), c.why.empty());
        EXPECT_EQ(why, c.why);
    }
}
