// CHKFIX end to end: calculator files built by the tests' backup builder or
// by OBJPACK get their checksum restamped in place; only the two bytes at
// length - 2 may change.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "backup-builder.h"
#include "files.h"
#include "hunk-writer.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

const char *const USAGE = CHKFIX_USAGE;

std::string fixed(const std::string &name) { return "Fixed checksum of \"" + name + "\"\n"; }

// A backup of exactly `length` bytes, its length field saying so, with a
// correct checksum.
Bytes backup_of(uint32_t length) {
    BackupBuilder b(length < 0x1000 ? 0x1000 : length);
    Bytes bytes = b.length(length).stamp().bytes();
    bytes.resize(length);
    return bytes;
}

// `file` with the 16-bit value `sum` stored little-endian at length - 2.
Bytes with_checksum(Bytes file, uint32_t length, uint16_t sum) {
    file.at(length - 2) = static_cast<uint8_t>(sum);
    file.at(length - 1) = static_cast<uint8_t>(sum >> 8);
    return file;
}

// The program file OBJPACK writes for `code` (no relocations), name "prog".
Bytes objpack_program(const TempDir &dir, const Bytes &code) {
    std::string object = dir.file("objpack.o");
    std::string program = dir.file("objpack.92p");
    write_file(object, fixed_object(code, nullptr));
    ToolResult r = run_tool("objpack", {object, program, "prog"});
    EXPECT_EQ(r.status, 0) << r.out;
    Bytes b = read_file(program);
    std::remove(object.c_str());
    std::remove(program.c_str());
    return b;
}

Bytes code_of(size_t n, uint8_t seed) {
    Bytes code(n);
    for (size_t i = 0; i < n; i++)
        code[i] = static_cast<uint8_t>(seed + i * 7);
    return code;
}

}  // namespace

TEST(Chkfix, LeavesACorrectFileUnchanged) {
    TempDir dir;
    struct Case {
        const char *name;
        Bytes file;
        bool program;  // a .92P named "prog", else a .92B
    };
    const Case cases[] = {
        {"backup", BackupBuilder(0x3000).example_fields().stamp().bytes(), false},
        {"backup with a tail beyond its length",
         BackupBuilder(0x3000).example_fields().length(0x2400).stamp().bytes(), false},
        {"program written by OBJPACK", objpack_program(dir, code_of(0x40, 0x11)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(c.program ? "t.92p" : "t.92b");
        write_file(path, c.file);
        ToolResult r = run_tool("chkfix", {path});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, fixed(path));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(path), c.file);
        if (c.program)
            EXPECT_TIFILES_PROGRAM(path, "prog");
        else
            EXPECT_TIFILES_BACKUP(path);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{c.program ? "t.92p" : "t.92b"});
        std::remove(path.c_str());
    }
}

// A program whose code was patched after OBJPACK wrote it ends up exactly as
// OBJPACK writes the patched program.
TEST(Chkfix, RepairsAChangedProgram) {
    TempDir dir;
    Bytes code = code_of(0x100, 0x4E);
    Bytes patched_code = code;
    patched_code[0] = 0x60;  // a different first instruction
    patched_code[0x81] ^= 0xFF;
    patched_code[0xFF] = 0x00;
    Bytes original = objpack_program(dir, code);
    Bytes want = objpack_program(dir, patched_code);

    Bytes patched = original;
    for (size_t i = 0; i < code.size(); i++)
        patched[0x58 + i] = patched_code[i];  // the code starts at 0x58
    ASSERT_NE(patched, want);                 // the old checksum no longer fits

    std::string path = dir.file("prog.92p");
    write_file(path, patched);
    ToolResult r = run_tool("chkfix", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed(path));
    EXPECT_EQ(read_file(path), want);
    EXPECT_TIFILES_PROGRAM(path, "prog");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"prog.92p"});
}

// The checksum goes to length - 2 by the length field; nothing else moves.
TEST(Chkfix, RestampsTheChecksum) {
    struct Case {
        const char *name;
        Bytes file;       // with a wrong checksum
        uint32_t length;  // its length field
        Bytes want;
        bool library_reads;  // whether the TI file library can read it at all
    };
    std::vector<Case> cases;
    {
        Bytes b = BackupBuilder(0x3000).example_fields().stamp().bytes();
        cases.push_back({"backup", with_checksum(b, 0x3000, 0x1234), 0x3000, b, true});
    }
    {
        // 0x2000 is the length; 0x2000 to 0x2FFF is a tail of varied bytes.
        Bytes b = BackupBuilder(0x3000).example_fields().length(0x2000).stamp().bytes();
        Bytes bad = with_checksum(b, 0x2000, static_cast<uint16_t>(~sum16(b, 0x52, 0x1FFE)));
        cases.push_back({"tail beyond the length is kept", bad, 0x2000,
                         with_checksum(bad, 0x2000, sum16(b, 0x52, 0x1FFE)), true});
    }
    {
        // 70000 summed bytes: more than two passes of 32 KiB.
        Bytes b = backup_of(70084);
        cases.push_back({"70000 summed bytes", with_checksum(b, 70084, 0), 70084, b, true});
    }
    {
        // 257 bytes of 0xFF sum to 257 * 255 = 0xFFFF; one more wraps to 0x00FE.
        Bytes b = backup_of(84 + 257);
        std::fill(b.begin() + 0x52, b.end() - 2, 0xFF);
        cases.push_back({"257 bytes of 0xFF", with_checksum(b, 341, 0), 341,
                         with_checksum(b, 341, 0xFFFF), true});
        Bytes c = backup_of(84 + 258);
        std::fill(c.begin() + 0x52, c.end() - 2, 0xFF);
        cases.push_back({"258 bytes of 0xFF", with_checksum(c, 342, 0), 342,
                         with_checksum(c, 342, 0x00FE), true});
    }
    {
        // Length 84: nothing to sum, the checksum is 0 at 0x52.
        Bytes b = backup_of(84);
        cases.push_back(
            {"length 84", with_checksum(b, 84, 0xBEEF), 84, with_checksum(b, 84, 0), false});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.file);
        ToolResult r = run_tool("chkfix", {path});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, fixed(path));
        Bytes got = read_file(path);
        EXPECT_EQ(got, c.want);
        // Only the checksum's two bytes differ from the old file.
        ASSERT_EQ(got.size(), c.file.size());
        for (size_t i = 0; i < got.size(); i++) {
            if (i != c.length - 2 && i != c.length - 1) {
                ASSERT_EQ(got[i], c.file[i]) << "offset " << i;
            }
        }
        if (c.library_reads)
            EXPECT_TIFILES_BACKUP(path);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

// Length fields that fix_sum cannot trust are refused; the file stays as it
// was.
TEST(Chkfix, RefusesLengthFieldsItCannotTrustAndLeavesTheFile) {
    struct Case {
        const char *name;
        Bytes file;
        std::string error;  // after "Error: File \"name\" "
    };
    Bytes header_only = backup_of(0x1000);
    header_only.resize(0x4F);  // the length field ends at 0x50
    const Case cases[] = {
        {"empty file", {}, "is too short (0 bytes) to hold a length field"},
        {"cut inside the length field", header_only,
         "is too short (79 bytes) to hold a length field"},
        {"length field 83", BackupBuilder(0x1000).length(83).bytes(),
         "has a length field of 83, below 84"},
        {"length field 0", BackupBuilder(0x1000).length(0).bytes(),
         "has a length field of 0, below 84"},
        {"length field one byte beyond the file", BackupBuilder(0x1000).length(0x1001).bytes(),
         "has a length field of 4097, beyond its size of 4096 bytes"},
        {"length field 0xFFFFFFFF", BackupBuilder(0x1000).length(0xFFFFFFFF).bytes(),
         "has a length field of 4294967295, beyond its size of 4096 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.file);
        ToolResult r = run_tool("chkfix", {path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Error: File \"" + path + "\" " + c.error + "\n");
        EXPECT_EQ(read_file(path), c.file);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

// Wrong command lines and files that cannot be opened for update.
TEST(Chkfix, RefusesWrongCommandLinesAndFilesItCannotUpdate) {
    TempDir dir;
    std::string path = dir.file("t.92b");
    Bytes backup = BackupBuilder(0x1000).example_fields().length(0x800).bytes();  // bad sum
    write_file(path, backup);
    ASSERT_EQ(mkdir(dir.file("folder.92p").c_str(), 0755), 0);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"no argument", {}, USAGE},
        {"two arguments", {path, path}, USAGE},
        {"a folder",
         {dir.file("folder.92p")},
         "Error opening file \"" + dir.file("folder.92p") + "\"\n"},
        {"a missing file",
         {dir.file("missing.92p")},
         "Error opening file \"" + dir.file("missing.92p") + "\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("chkfix", c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(read_file(path), backup);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder.92p", "t.92b"}));
    }
}
