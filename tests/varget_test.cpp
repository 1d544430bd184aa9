// VARGET end to end: listings of backups laid out by the memory-image writer,
// of programs written by OBJPACK and of groups written by the TI file
// library, the variables written out of them, and the refusals. Every
// expected line is worked out here from the layouts; the input is never
// changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "backup-builder.h"
#include "files.h"
#include "group-builder.h"
#include "hunk-writer.h"
#include "memory-image-writer.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

const char *const USAGE = VARGET_USAGE;
// -h shows the options after the usage.
const std::string HELP = USAGE + help_options(" = ");

// What follows the refusal of a variable whose only fault is a wrong checksum.
const char FORCE_HINT[] = "  --force writes it all the same, with a checksum of its own; or let "
                          "CHKFIX repair a copy of the file first\n";

std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines from the first that starts with `from` up to, not including,
// the result line.
std::vector<std::string> lines_from(const std::string &text, const std::string &from) {
    std::vector<std::string> all = lines_of(text);
    auto first = std::find_if(all.begin(), all.end(),
                              [&](const std::string &l) { return l.rfind(from, 0) == 0; });
    auto last = all.empty() ? all.end() : all.end() - 1;
    if (first >= last)
        return {};
    return std::vector<std::string>(first, last);
}

// Variables as the calculator keeps them: the data after the size word,
// whose last byte is the type tag.
Bytes text_data(const std::string &text) {  // tag 0xE0
    Bytes b = {0x00, 0x01};                 // cursor position
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0x00);
    b.push_back(0xE0);
    return b;
}
Bytes string_value(const std::string &text) {  // 00, the text, 00, tag 0x2D
    Bytes b = {0x00};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0x00);
    b.push_back(0x2D);
    return b;
}
// A tokenized program, and a function typed in: their tails.
const Bytes PROGRAM_DATA = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x08, 0xDC};
const Bytes FUNCTION_DATA = {0xE9, 0x17, 0xE4, 0xE5, 0x00, 0x00, 0x08, 0xDC};
const Bytes LIST_DATA = {0xE5, 0x1F, 0x01, 0x1F, 0x02, 0xD9};
const Bytes MATRIX_DATA = {0xE5, 0xE5, 0x1F, 0x01, 0xD9, 0xE5, 0x1F, 0x02, 0xD9, 0xD9};
const Bytes EXPRESSION_DATA = {0x1F, 0x05};  // an integer

// The listing line of a variable in a backup.
std::string image_variable(const std::string &who, const std::string &type, const Bytes &data,
                           uint32_t address) {
    return "variable: " + who + " type " + type + " size " + std::to_string(data.size() + 2) +
           " address " + hex(address, 8);
}

// The heap walk and handles lines of an image as the writer lays it out:
// `blocks` blocks from the table's end, 0x846C, up to S, each named by a
// handle; `stray` the handle line when one names no block of the walk.
std::vector<std::string> heap_lines(const WrittenImage &w, unsigned blocks,
                                    const std::string &stray = "") {
    uint32_t s = get_be32(w.file, 0x866);
    std::string n = std::to_string(blocks);
    return {"heap walk: 0x0000846C to S " + hex(s, 8) + ", " + n + " blocks: ok",
            stray.empty() ? "handles: " + n + " in use, each a block of the walk: ok" : stray};
}

// How many lines of `lines` are checks that do not hold.
size_t wrong_lines(const std::vector<std::string> &lines) {
    return std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.size() >= 7 && l.compare(l.size() - 7, 7, ": wrong") == 0;
    });
}

// What a written image's variable table lists: its folders and variables.
struct ExpectedFolder {
    std::string name;
    std::vector<std::string> lines;  // after the folder line
};

}  // namespace

// The folders and variables of backups, each found through the handle table
// that the ROM version names or by a search, or refused.
TEST(Varget, ListsTheVariablesOfABackup) {
    struct Case {
        const char *name;
        WrittenImage image;
        int status;
        std::vector<std::string> want;  // from the "handle table:" line to the result
    };
    std::vector<Case> cases;
    const std::string table_by_rom1 =
        "handle table: 0x000078B4, named by the cell at 0x00005D42 for ROM 1.11";
    {
        WrittenImage w = MemoryImageWriter()
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .variable("notes", variable_bytes(text_data("hi")))
                             .variable("prog1", variable_bytes(PROGRAM_DATA))
                             .folder("games")
                             .variable("f", variable_bytes(FUNCTION_DATA))
                             .variable("l1", variable_bytes(LIST_DATA))
                             .variable("m1", variable_bytes(MATRIX_DATA))
                             .variable("s", variable_bytes(string_value("ab")))
                             .folder("zz")
                             .write();
        cases.push_back(
            {"several folders, an empty one",
             w,
             0,
             {table_by_rom1, heap_lines(w, 11)[0], heap_lines(w, 11)[1], "folder: main 3 variables",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0]),
              image_variable("main\\notes", "0x0B TEXT", text_data("hi"), w.addresses[0][1]),
              image_variable("main\\prog1", "0x12 PRGM", PROGRAM_DATA, w.addresses[0][2]),
              "folder: games 4 variables",
              image_variable("games\\f", "0x13 FUNC", FUNCTION_DATA, w.addresses[1][0]),
              image_variable("games\\l1", "0x04 LIST", LIST_DATA, w.addresses[1][1]),
              image_variable("games\\m1", "0x06 MAT", MATRIX_DATA, w.addresses[1][2]),
              image_variable("games\\s", "0x0C STR", string_value("ab"), w.addresses[1][3]),
              "folder: zz 0 variables"}});
    }
    {
        // A system variable with no data block: handle 0, flags 0x0020.
        WrittenImage w = MemoryImageWriter()
                             .folder("main")
                             .variable("sysdata", {}, 0x0020)
                             .variable("x", variable_bytes(EXPRESSION_DATA))
                             .write();
        cases.push_back(
            {"a variable with handle 0",
             w,
             0,
             {table_by_rom1, heap_lines(w, 3)[0], heap_lines(w, 3)[1], "folder: main 2 variables",
              "variable: main\\sysdata no data",
              image_variable("main\\x", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][1])}});
    }
    {
        // The second variable's table entry points past the end of the file.
        WrittenImage w = MemoryImageWriter()
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .variable("b", variable_bytes(EXPRESSION_DATA))
                             .write();
        uint16_t h = w.handles[0][1];
        w.poke_be32(IMAGE_TABLE + 4 * h, 0x00FFF000);
        w.stamp();
        cases.push_back(
            {"a handle outside the image",
             w,
             2,
             {table_by_rom1, heap_lines(w, 4)[0],
              "handles: 4 in use, 1 naming no block of the walk, the first " + hex(h, 4) +
                  " (0x00FFF000): wrong",
              "folder: main 2 variables",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0]),
              "variable: main\\b handle " + hex(h, 4) +
                  ", the handle points outside the image, to 0x00FFF000: wrong"}});
    }
    {
        // A size word larger than the block that holds it.
        WrittenImage w = MemoryImageWriter()
                             .folder("main")
                             .variable("big", variable_bytes(EXPRESSION_DATA))
                             .write();
        w.poke_be16(w.addresses[0][0], 0x0100);
        w.stamp();
        cases.push_back(
            {"a size word beyond its block",
             w,
             2,
             {table_by_rom1, heap_lines(w, 3)[0], heap_lines(w, 3)[1], "folder: main 1 variable",
              "variable: main\\big handle " + hex(w.handles[0][0], 4) +
                  ", its size word 256 does not fit its block of 4 bytes: wrong"}});
    }
    {
        // The folder list says 11 folders; its block holds 10.
        WrittenImage w = MemoryImageWriter().folder("main").write();
        uint32_t list = w.be32_at(IMAGE_TABLE + 4 * 0x0B);
        w.poke_be16(list + 2, 11);
        w.stamp();
        cases.push_back({"a folder count larger than its block",
                         w,
                         2,
                         {"handle table: no variable table found for ROM 1.11: wrong"}});
    }
    {
        WrittenImage w = MemoryImageWriter("2.1")
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .write();
        cases.push_back(
            {"ROM 2.1: the table named at 0x6022",
             w,
             0,
             {"handle table: 0x000078B4, named by the cell at 0x00006022 for ROM 2.1",
              heap_lines(w, 3)[0], heap_lines(w, 3)[1], "folder: main 1 variable",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0])}});
    }
    {
        // ROM 1.11, but the table's address sits in the 2.x cell: a search
        // finds the table and the cell that names it.
        WrittenImage w = MemoryImageWriter("1.11")
                             .cell(IMAGE_CELL_ROM2)
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .write();
        cases.push_back(
            {"a ROM version whose table is elsewhere",
             w,
             0,
             {"handle table: 0x000078B4, found by search, named by the cell at 0x00006022",
              heap_lines(w, 3)[0], heap_lines(w, 3)[1], "folder: main 1 variable",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0])}});
    }
    {
        // No folder "main": not the calculator's table.
        WrittenImage w = MemoryImageWriter().folder("other").write();
        cases.push_back({"no folder main",
                         w,
                         2,
                         {"handle table: no variable table found for ROM 1.11: wrong"}});
    }
    {
        // A folder name with a capital letter.
        WrittenImage w = MemoryImageWriter().folder("main").folder("Bad").write();
        cases.push_back({"a folder name not made of name characters",
                         w,
                         2,
                         {"handle table: no variable table found for ROM 1.11: wrong"}});
    }
    {
        // The folder list's handle points outside the image.
        WrittenImage w = MemoryImageWriter().folder("main").write();
        w.poke_be32(IMAGE_TABLE + 4 * 0x0B, 0x00100000);
        w.stamp();
        cases.push_back({"the folder list outside the image",
                         w,
                         2,
                         {"handle table: no variable table found for ROM 1.11: wrong"}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.image.file);
        ToolResult r = run_tool("varget", {path});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(lines_from(r.out, "handle table:"), c.want) << r.out;
        size_t problems = wrong_lines(c.want);
        std::string result = problems == 0 ? "result: 0 problems: ok"
                             : problems == 1
                                 ? "result: 1 problem: wrong"
                                 : "result: " + std::to_string(problems) + " problems: wrong";
        EXPECT_EQ(lines_of(r.out).back(), result);
        EXPECT_EQ(read_file(path), c.image.file);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

namespace {

// The single-variable file VARGET writes, laid out field by field; its
// signature is that of the file the variable came from.
Bytes single_file(const std::string &folder, const std::string &name, uint8_t type,
                  uint8_t attribute, const Bytes &bytes, const char *signature = "**TI92**") {
    auto text = [](Bytes &b, const std::string &s, size_t field) {
        Bytes f(field, 0);
        std::copy(s.begin(), s.end(), f.begin());
        b.insert(b.end(), f.begin(), f.end());
    };
    Bytes b;
    text(b, signature, 8);  // 0x00 signature
    b.push_back(0x01);      // 0x08 01 00
    b.push_back(0x00);
    text(b, folder, 8);                  // 0x0A folder
    text(b, "Extracted by VARGET", 40);  // 0x12 comment
    b.push_back(0x01);                   // 0x3A one entry
    b.push_back(0x00);
    put_le32(b, 0x52);       // 0x3C data offset
    text(b, name, 8);        // 0x40 name
    b.push_back(type);       // 0x48 type
    b.push_back(attribute);  // 0x49 attribute
    b.push_back(0x00);       // 0x4A
    b.push_back(0x00);
    put_le32(b, static_cast<uint32_t>(0x56 + bytes.size() + 2));  // 0x4C file length
    b.push_back(0xA5);                                            // 0x50 data marker
    b.push_back(0x5A);
    put_le32(b, 0);                                 // 0x52 four zero bytes
    b.insert(b.end(), bytes.begin(), bytes.end());  // 0x56 size word and data
    uint16_t sum = sum16(bytes, 0, bytes.size());
    b.push_back(static_cast<uint8_t>(sum));  // checksum, little-endian
    b.push_back(static_cast<uint8_t>(sum >> 8));
    return b;
}

}  // namespace

// Every variable of a backup's image comes out as a file of its own, its
// bytes those of its block, its type told by its tag.
TEST(Varget, WritesOutTheVariablesOfABackup) {
    struct Var {
        const char *folder;
        const char *name;
        Bytes data;
        uint8_t type;
        const char *type_name;
        size_t f, k;  // its folder's and its own place in the image
    };
    const Var vars[] = {
        {"main", "notes", text_data("Hello, TI-92"), 0x0B, "TEXT", 0, 0},
        {"main", "prog1", PROGRAM_DATA, 0x12, "PRGM", 0, 1},
        {"games", "l1", LIST_DATA, 0x04, "LIST", 1, 0},
        {"games", "s", string_value("odd"), 0x0C, "STR", 1, 1},  // an odd block, padded
    };
    WrittenImage w = MemoryImageWriter()
                         .folder("main")
                         .variable("notes", variable_bytes(vars[0].data))
                         .variable("prog1", variable_bytes(vars[1].data))
                         .folder("games")
                         .variable("l1", variable_bytes(vars[2].data))
                         .variable("s", variable_bytes(vars[3].data))
                         .write();
    TempDir dir;
    std::string backup = dir.file("t.92b");
    write_file(backup, w.file);
    for (const Var &v : vars) {
        std::string who = std::string(v.folder) + "\\" + v.name;
        SCOPED_TRACE(who);
        std::string out = dir.file(std::string(v.name) + ".92x");
        ToolResult r = run_tool("varget", {backup, who, out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, wrote(who, v.type_name, v.data.size() + 2, out));
        EXPECT_EQ(r.err, "");
        Bytes bytes = variable_bytes(v.data);
        EXPECT_EQ(read_file(out), single_file(v.folder, v.name, v.type, 0, bytes));
        EXPECT_EQ(read_file(backup), w.file);
        // The library reads the variable with the block's bytes as its data.
        if (tifiles_available()) {
            std::vector<TifilesVariable> got;
            EXPECT_EQ(tifiles_read_variables(out, &got), "");
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].folder, v.folder);
            EXPECT_EQ(got[0].name, v.name);
            EXPECT_EQ(got[0].type, v.type);
            EXPECT_EQ(got[0].attribute, 0);
            uint32_t at = WrittenImage::offset(w.addresses[v.f][v.k]);
            EXPECT_EQ(got[0].data, Bytes(w.file.begin() + at, w.file.begin() + at + bytes.size()));
        }
    }
}

// Korvo programs written by OBJPACK: the code length and the relocation
// entries read back from the footer, with -v each entry and its longword.
TEST(Varget, ListsAKorvoProgram) {
    struct Case {
        const char *name;
        Bytes code;
        std::vector<uint32_t> relocs;
    };
    // Code with a longword address at each relocated offset; it ends in rts
    // or in padding, as assembled code does.
    auto code_with = [](size_t n, const std::vector<uint32_t> &relocs) {
        Bytes code(n, 0);
        for (size_t i = 0; i + 1 < n; i += 2) {
            code[i] = 0x4E;  // nop, 0x4E71
            code[i + 1] = 0x71;
        }
        for (uint32_t o : relocs) {
            uint32_t target = static_cast<uint32_t>((o * 3) % n) & ~1u;
            for (int k = 0; k < 4; k++)
                code[o + k] = static_cast<uint8_t>(target >> (24 - 8 * k));
        }
        code[n - 2] = 0x4E;  // rts
        code[n - 1] = 0x75;
        return code;
    };
    std::vector<uint32_t> many;
    for (uint32_t o = 2; o + 6 < 0x400; o += 6)
        many.push_back(o);
    const Case cases[] = {
        {"no relocations", code_with(16, {}), {}},
        {"two relocations", code_with(16, {2, 8}), {2, 8}},
        {"a relocation at offset 0", code_with(12, {0}), {0}},
        {"the first and the last longword", code_with(20, {0, 12}), {0, 12}},
        {"170 relocations", code_with(0x400, many), many},
        {"8 code bytes, two relocations", Bytes{0, 0, 0, 4, 0, 0, 0, 0}, {0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string object = dir.file("t.o");
        std::string program = dir.file("t.92p");
        write_file(object, fixed_object(c.code, c.relocs.empty() ? nullptr : &c.relocs));
        ASSERT_EQ(run_tool("objpack", {"-q", object, program, "prog"}).status, 0);
        Bytes file = read_file(program);
        uint32_t size = static_cast<uint32_t>(file.size());
        uint32_t data = static_cast<uint32_t>(c.code.size() + 2 * c.relocs.size() + 2 + 17);
        uint16_t sum = static_cast<uint16_t>(file[size - 2] | file[size - 1] << 8);

        std::vector<std::string> want = {
            "signature: **TI92**",
            "default folder: main",
            "comment: Korvo program",
            "entries: 1",
            "data marker: A5 5A at 0x50: ok",
            "length field: " + std::to_string(size) + " at 0x4C, file size " +
                std::to_string(size) + ": ok",
            "variable: main\\prog type 0x12 PRGM size " + std::to_string(data + 2) +
                " offset 0x52 attribute 0",
            "checksum: main\\prog stored " + hex(sum, 4) + " computed " +
                hex(sum16(file, 0x52, size - 2), 4) + ": ok",
            "footer: main\\prog the fixed 17-byte footer",
            "relocation table: main\\prog ends in 00 00 before the footer: ok",
            "code length: main\\prog " + std::to_string(c.code.size()),
            "relocations: main\\prog " + std::to_string(c.relocs.size()),
        };
        std::vector<std::string> verbose = want;
        for (uint32_t o : c.relocs) {
            verbose.push_back("relocation: main\\prog offset " + hex(o, 4) + " longword " +
                              hex(get_be32(c.code, o), 8));
        }
        want.push_back("result: 0 problems: ok");
        verbose.push_back("result: 0 problems: ok");

        ToolResult r = run_tool("varget", {program});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines_of(r.out), want);
        EXPECT_EQ(r.err, "");
        r = run_tool("varget", {"-v", program});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(lines_of(r.out), verbose);
        EXPECT_EQ(read_file(program), file);
        EXPECT_TIFILES_PROGRAM(program, "prog");
        // The variable line agrees with what the TI file library reads.
        if (tifiles_available()) {
            std::vector<TifilesVariable> lib;
            EXPECT_EQ(tifiles_read_variables(program, &lib), "");
            ASSERT_EQ(lib.size(), 1u);
            std::string line = "variable: " + lib[0].folder + "\\" + lib[0].name +
                               " type 0x12 PRGM size " + std::to_string(lib[0].data.size()) +
                               " offset 0x52 attribute " + std::to_string(lib[0].attribute);
            EXPECT_EQ(lines_of(r.out).at(6), line);
        }

        // Written out on its own, the program keeps its bytes from 0x56 on.
        std::string out = dir.file("out.92p");
        r = run_tool("varget", {program, "main\\prog", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(out),
                  single_file("main", "prog", 0x12, 0, Bytes(file.begin() + 0x56, file.end() - 2)));
        EXPECT_TIFILES_PROGRAM(out, "prog");
    }
}

namespace {

// `file` with the 16-bit value `sum` stored little-endian at `at`.
Bytes with_sum_at(Bytes file, size_t at, uint16_t sum) {
    file.at(at) = static_cast<uint8_t>(sum);
    file.at(at + 1) = static_cast<uint8_t>(sum >> 8);
    return file;
}

// A backup of exactly `length` bytes, its length field saying so.
Bytes backup_of(uint32_t length) {
    BackupBuilder b(length < 0x1000 ? 0x1000 : length);
    Bytes bytes = b.length(length).stamp().bytes();
    bytes.resize(length);
    return bytes;
}

bool has_line(const std::string &out, const std::string &line) {
    std::vector<std::string> lines = lines_of(out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// The damaged files that CHKFIX repairs or refuses: VARGET names the fault
// with status 2 and leaves the file as it was.
TEST(Varget, ReportsDamagedFiles) {
    struct Case {
        const char *name;
        Bytes file;
        std::string line;  // the line that names the fault
    };
    std::vector<Case> cases;
    {
        Bytes b = BackupBuilder(0x3000).example_fields().stamp().bytes();
        cases.push_back(
            {"backup with a wrong checksum", with_sum_at(b, 0x3000 - 2, 0x1234),
             "checksum: stored 0x1234 computed " + hex(sum16(b, 0x52, 0x2FFE), 4) + ": wrong"});
    }
    {
        Bytes b = BackupBuilder(0x3000).example_fields().length(0x2000).stamp().bytes();
        uint16_t right = sum16(b, 0x52, 0x1FFE);
        uint16_t wrong = static_cast<uint16_t>(~right);
        cases.push_back(
            {"a tail beyond the length", with_sum_at(b, 0x1FFE, wrong),
             "checksum: stored " + hex(wrong, 4) + " computed " + hex(right, 4) + ": wrong"});
    }
    {
        Bytes b = backup_of(70084);  // 70000 summed bytes
        cases.push_back(
            {"70000 summed bytes", with_sum_at(b, 70082, 0),
             "checksum: stored 0x0000 computed " + hex(sum16(b, 0x52, 70082), 4) + ": wrong"});
    }
    {
        // 257 bytes of 0xFF sum to 0xFFFF; 258 wrap to 0x00FE.
        Bytes b = backup_of(84 + 257);
        std::fill(b.begin() + 0x52, b.end() - 2, 0xFF);
        cases.push_back({"257 bytes of 0xFF", with_sum_at(b, 339, 0),
                         "checksum: stored 0x0000 computed 0xFFFF: wrong"});
        Bytes c = backup_of(84 + 258);
        std::fill(c.begin() + 0x52, c.end() - 2, 0xFF);
        cases.push_back({"258 bytes of 0xFF", with_sum_at(c, 340, 0),
                         "checksum: stored 0x0000 computed 0x00FE: wrong"});
    }
    cases.push_back({"length 84", with_sum_at(backup_of(84), 82, 0xBEEF),
                     "checksum: stored 0xBEEF computed 0x0000: wrong"});
    {
        Bytes cut = backup_of(0x1000);
        cut.resize(0x4F);  // the length field ends at 0x50
        cases.push_back({"cut inside the length field", cut,
                         "variable table: the file is too short (79 bytes) to hold a length "
                         "field: wrong"});
    }
    {
        Bytes cut = backup_of(0x1000);
        cut.resize(0x50);  // the length field, and no data marker after it
        cases.push_back({"cut before the data marker", cut,
                         "data marker: none, the file ends before 0x52: wrong"});
    }
    for (uint32_t length : {83u, 0u, 0x1001u, 0xFFFFFFFFu})
        cases.push_back(
            {"length field beyond the file or below the header",
             BackupBuilder(0x1000).length(length).bytes(),
             "length field: " + std::to_string(length) + " at 0x4C, file size 4096: wrong"});
    {
        GroupBuilder g;
        g.folder("group")
            .variable("a", G_TYPE_STRING, string_data("one"))
            .variable("b", G_TYPE_STRING, string_data("two"));
        Bytes file = g.bytes();
        BuiltVariable b = g.variables()[1];
        cases.push_back({"a group with one wrong checksum",
                         with_sum_at(file, b.checksum, static_cast<uint16_t>(b.sum + 1)),
                         "checksum: group\\b stored " + hex(static_cast<uint16_t>(b.sum + 1), 4) +
                             " computed " + hex(b.sum, 4) + ": wrong"});
    }
    {
        // The first variable's offset (entry 2, after the folder) points into
        // the header of 0x3C + 3 * 16 + 6 = 0x72 bytes.
        GroupBuilder g;
        g.folder("group")
            .variable("a", G_TYPE_STRING, string_data("one"))
            .variable("b", G_TYPE_STRING, string_data("two"));
        Bytes file = g.bytes();
        file[0x3C + 16] = 0x40;  // entry 2's offset, little-endian
        cases.push_back({"a variable inside the header", file,
                         "variable table: the file has entry 2 (\"a\") at offset 0x40, inside "
                         "its header of 0x72 bytes: wrong"});
    }
    {
        // A program whose code was patched after OBJPACK wrote it.
        TempDir dir;
        Bytes code(16, 0x4E);
        write_file(dir.file("t.o"), fixed_object(code, nullptr));
        ASSERT_EQ(run_tool("objpack", {"-q", dir.file("t.o"), dir.file("t.92p"), "prog"}).status,
                  0);
        Bytes program = read_file(dir.file("t.92p"));
        uint16_t stored =
            static_cast<uint16_t>(program[program.size() - 2] | program[program.size() - 1] << 8);
        program[0x58] = 0x60;  // the first code byte
        cases.push_back({"a program changed after OBJPACK", program,
                         "checksum: main\\prog stored " + hex(stored, 4) + " computed " +
                             hex(sum16(program, 0x52, program.size() - 2), 4) + ": wrong"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.file);
        ToolResult r = run_tool("varget", {path});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(has_line(r.out, c.line)) << r.out;
        EXPECT_NE(lines_of(r.out).back().find(": wrong"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(path), c.file);
        r = run_tool("varget", {"-q", path});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(path), c.file);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

// A group that the TI file library makes of single-variable files it wrote:
// VARGET lists what the library reads, and writes each variable out as the
// library wrote it on its own.
TEST(Varget, ListsAndSplitsAGroupOfTheTiFileLibrary) {
    if (!tifiles_available())
        GTEST_SKIP() << "built without the TI file library";
    TempDir dir;
    const TifilesVariable vars[] = {
        {"main", "str1", 0x0C, 0, variable_bytes(string_value("hello"))},
        {"main", "notes", 0x0B, 0, variable_bytes(text_data("line"))},
        {"prgs", "prog1", 0x12, 0, variable_bytes(PROGRAM_DATA)},
        {"prgs", "l1", 0x04, 1, variable_bytes(LIST_DATA)},
    };
    std::vector<std::string> singles;
    for (const TifilesVariable &v : vars) {
        singles.push_back(dir.file(v.folder + "-" + v.name + ".92x"));
        ASSERT_EQ(tifiles_write_variable(singles.back(), v), "");
    }
    std::string group = dir.file("all.92g");
    ASSERT_EQ(tifiles_group(singles, group), "");
    std::vector<TifilesVariable> read;
    ASSERT_EQ(tifiles_read_variables(group, &read), "");
    ASSERT_EQ(read.size(), 4u);
    Bytes before = read_file(group);

    ToolResult r = run_tool("varget", {group});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    // The variable lines, in the library's order, with its fields.
    std::vector<std::string> listed;
    for (const std::string &line : lines_of(r.out))
        if (line.rfind("variable: ", 0) == 0)
            listed.push_back(line.substr(0, line.find(" offset ")) +
                             line.substr(line.find(" attribute ")));
    std::vector<std::string> want;
    for (const TifilesVariable &v : read) {
        char type[8];
        std::snprintf(type, sizeof type, "0x%02X", v.type);
        want.push_back("variable: " + v.folder + "\\" + v.name + " type " + type + " " +
                       (v.type == 0x0C   ? "STR"
                        : v.type == 0x0B ? "TEXT"
                        : v.type == 0x12 ? "PRGM"
                                         : "LIST") +
                       " size " + std::to_string(v.data.size()) + " attribute " +
                       std::to_string(v.attribute));
    }
    EXPECT_EQ(listed, want);

    for (const TifilesVariable &v : read) {
        std::string who = v.folder + "\\" + v.name;
        SCOPED_TRACE(who);
        std::string out = dir.file("out-" + v.name + ".92x");
        r = run_tool("varget", {group, who, out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(out), single_file(v.folder, v.name, v.type, v.attribute, v.data));
        std::vector<TifilesVariable> got;
        EXPECT_EQ(tifiles_read_variables(out, &got), "");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].folder, v.folder);
        EXPECT_EQ(got[0].name, v.name);
        EXPECT_EQ(got[0].type, v.type);
        EXPECT_EQ(got[0].attribute, v.attribute);
        EXPECT_EQ(got[0].data, v.data);
    }
    EXPECT_EQ(read_file(group), before);
}

// Writing a variable out: names that are not there, damaged variables and
// outputs that cannot be written are refused, and leave no file behind.
TEST(Varget, WritingOutRefusals) {
    TempDir dir;
    GroupBuilder g;
    g.folder("group")
        .variable("a", G_TYPE_STRING, string_data("one"))
        .variable("b", G_TYPE_STRING, string_data("two"))
        .folder("other")
        .variable("a", G_TYPE_STRING, string_data("three"));
    Bytes good = g.bytes();
    BuiltVariable b = g.variables()[1];
    Bytes bad = with_sum_at(good, b.checksum, static_cast<uint16_t>(b.sum ^ 0xFF));
    std::string group = dir.file("g.92g");
    std::string damaged = dir.file("d.92g");
    write_file(group, good);
    write_file(damaged, bad);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    const std::string holds = "; it holds:\n  group\\a\n  group\\b\n  other\\a\n";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string err;  // the whole of standard error, or how it starts (below)
    };
    const Case cases[] = {
        {"a name that is not there",
         {group, "group\\c", dir.file("out")},
         1,
         "Error: File \"" + group + "\" holds no variable \"group\\c\"" + holds},
        {"a folder that is not there",
         {group, "main\\a", dir.file("out")},
         1,
         "Error: File \"" + group + "\" holds no variable \"main\\a\"" + holds},
        // Only the variables that the name fits.
        {"a bare name that two folders hold",
         {group, "a", dir.file("out")},
         1,
         "Error: File \"" + group +
             "\" holds \"a\" in more than one folder; it holds:\n  group\\a\n  other\\a\n"},
        {"a wrong checksum",
         {damaged, "group\\b", dir.file("out")},
         2,
         "Error: Variable group\\b in \"" + damaged + "\" is damaged: its checksum is wrong " +
             "(stored " + hex(static_cast<uint16_t>(b.sum ^ 0xFF), 4) + ", computed " +
             hex(b.sum, 4) + ")\n" + FORCE_HINT},
        {"an output that is a folder",
         {group, "group\\a", dir.file("folder")},
         1,
         "Error: Output file \"" + dir.file("folder") + "\" is a folder\n"},
        {"the input file as the output",
         {group, "group\\a", group},
         1,
         "Error: Output file \"" + group + "\" is the input file\n"},
        {"the input file by another name",
         {group, "group\\a", dir.path() + "/./g.92g"},
         1,
         "Error: Output file \"" + dir.path() + "/./g.92g\" is the input file\n"},
        // Why is ReplaceFile's to say.
        {"an output in a missing folder",
         {group, "group\\a", dir.file("missing/out")},
         1,
         "Error: Output file \"" + dir.file("missing/out") + "\" cannot be created"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("varget", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.err.back() == '\n')
            EXPECT_EQ(r.err, c.err);
        else
            EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        EXPECT_EQ(read_file(group), good);
        EXPECT_EQ(read_file(damaged), bad);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d.92g", "folder", "g.92g"}));
    }
}

// The name to write out: FOLDER\NAME, FOLDER/NAME, a bare NAME that one
// folder holds, letters in either case. An existing output is replaced.
TEST(Varget, WritesOutByName) {
    TempDir dir;
    GroupBuilder g;
    g.folder("group")
        .variable("a", G_TYPE_STRING, string_data("one"))
        .variable("b", G_TYPE_STRING, string_data("two"), 1)
        .folder("other")
        .variable("a", G_TYPE_STRING, string_data("three"));
    std::string group = dir.file("g.92g");
    write_file(group, g.bytes());
    const Bytes b = single_file("group", "b", 0x0C, 1, string_data("two"));
    const Bytes other = single_file("other", "a", 0x0C, 0, string_data("three"));
    struct Case {
        const char *name;
        std::string wanted;
        Bytes want;
    };
    const Case cases[] = {
        {"backslash", "group\\b", b},
        {"slash", "group/b", b},
        {"a bare name", "b", b},
        {"capital letters", "GROUP\\B", b},
        {"the second folder's a", "other\\a", other},
    };
    std::string out = dir.file("out.92s");
    write_file(out, {1, 2, 3});  // replaced
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("varget", {group, c.wanted, out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(out), c.want);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"g.92g", "out.92s"}));
        r = run_tool("varget", {"-q", group, c.wanted, out});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(out), c.want);
    }
}

// A variable keeps the signature of the file it came from: the TI-92 Plus
// and the TI-89 write their files in the TI-92's layout.
TEST(Varget, WrittenVariableKeepsTheSignature) {
    for (const char *signature : {"**TI92**", "**TI92P*", "**TI89**"}) {
        SCOPED_TRACE(signature);
        TempDir dir;
        GroupBuilder group;
        group.folder("group")
            .variable("a", G_TYPE_STRING, string_data("one"))
            .variable("b", G_TYPE_STRING, string_data("two"), 1);
        GroupBuilder single;
        single.variable("str", G_TYPE_STRING, string_data("three"));
        struct Source {
            const char *file;
            Bytes bytes;
            const char *wanted;
            Bytes want;
        };
        Source sources[] = {
            {"g.92g", group.bytes(), "group\\b",
             single_file("group", "b", 0x0C, 1, string_data("two"), signature)},
            {"s.92s", single.bytes(), "str",
             single_file("main", "str", 0x0C, 0, string_data("three"), signature)},
        };
        for (Source &s : sources) {
            SCOPED_TRACE(s.file);
            std::copy(signature, signature + 8, s.bytes.begin());
            write_file(dir.file(s.file), s.bytes);
            ToolResult r = run_tool("varget", {dir.file(s.file), s.wanted, dir.file("out")});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(dir.file("out")), s.want);
            EXPECT_EQ(read_file(dir.file(s.file)), s.bytes);
        }
    }
}

// A group that the TI file library writes for the TI-89: the variable
// written out is a TI-89 file that the library reads back as it wrote it.
TEST(Varget, SplitsATi89GroupOfTheTiFileLibrary) {
    if (!tifiles_available())
        GTEST_SKIP() << "built without the TI file library";
    TempDir dir;
    const TifilesVariable vars[] = {
        {"main", "str1", 0x0C, 0, variable_bytes(string_value("hello"))},
        {"other", "t1", 0x0B, 1, variable_bytes(text_data("line"))},
    };
    std::vector<std::string> singles;
    for (const TifilesVariable &v : vars) {
        singles.push_back(dir.file(v.name + ".89x"));
        ASSERT_EQ(tifiles_write_variable(singles.back(), v, TifilesModel::ti89), "");
    }
    std::string group = dir.file("all.89g");
    ASSERT_EQ(tifiles_group(singles, group), "");
    Bytes grouped = read_file(group);
    ASSERT_GT(grouped.size(), 8u);
    ASSERT_EQ(std::string(grouped.begin(), grouped.begin() + 8), "**TI89**");
    for (const TifilesVariable &v : vars) {
        SCOPED_TRACE(v.name);
        std::string out = dir.file("out-" + v.name + ".89x");
        ToolResult r = run_tool("varget", {group, v.folder + "\\" + v.name, out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(out),
                  single_file(v.folder, v.name, v.type, v.attribute, v.data, "**TI89**"));
        std::vector<TifilesVariable> got;
        EXPECT_EQ(tifiles_read_variables(out, &got), "");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].folder, v.folder);
        EXPECT_EQ(got[0].name, v.name);
        EXPECT_EQ(got[0].type, v.type);
        EXPECT_EQ(got[0].attribute, v.attribute);
        EXPECT_EQ(got[0].data, v.data);
    }
}

// A name with bytes that are not printable ASCII, or with a backslash, is
// given as the listing writes it: \xHH for each such byte. Where the text
// fits more than one variable (a backslash before "x12" may part the folder
// from the name or start a byte), VARGET names them all and writes none;
// FOLDER/NAME or the folder in front tells which.
TEST(Varget, WritesOutANameAsTheListingWritesIt) {
    TempDir dir;
    GroupBuilder g;
    g.folder("group")
        .variable("\xE9t\xE9", G_TYPE_STRING, string_data("accents"))
        .variable("a\\b", G_TYPE_STRING, string_data("backslash"))
        .variable("\x01x", G_TYPE_STRING, string_data("control"))
        .variable("x12", G_TYPE_STRING, string_data("x twelve"))
        .folder("f\xE9")
        .variable("a", G_TYPE_STRING, string_data("accented folder"))
        .folder("other")
        .variable("group\x12", G_TYPE_STRING, string_data("control at the end"));
    std::string group = dir.file("g.92g");
    write_file(group, g.bytes());
    ToolResult listing = run_tool("varget", {group});
    ASSERT_EQ(listing.status, 0) << listing.out;
    struct Case {
        const char *name;
        std::string wanted;
        const char *folder;  // of the variable written; nullptr: none is
        const char *var;
        const char *text;
        bool listed;  // `wanted` is how the listing shows the variable
    };
    const Case cases[] = {
        {"bytes beyond ASCII", "group\\\\xE9t\\xE9", "group", "\xE9t\xE9", "accents", true},
        {"hex digits and letters in either case", "GROUP\\\\xe9T\\xe9", "group", "\xE9t\xE9",
         "accents", false},
        {"the bytes themselves", "group\\\xE9t\xE9", "group", "\xE9t\xE9", "accents", false},
        {"a bare name", "\\xE9t\\xE9", "group", "\xE9t\xE9", "accents", false},
        {"a backslash in the name", "group\\a\\x5Cb", "group", "a\\b", "backslash", true},
        {"a control byte", "group\\\\x01x", "group", "\x01x", "control", true},
        {"a byte in the folder's name", "f\\xE9\\a", "f\xE9", "a", "accented folder", true},
        {"a byte in the folder's name, a slash", "f\\xE9/a", "f\xE9", "a", "accented folder",
         false},
        {"a name that looks like a byte, the slash", "group/x12", "group", "x12", "x twelve",
         false},
        {"the other reading, its folder in front", "other\\group\\x12", "other", "group\x12",
         "control at the end", true},
        {"a text that fits two variables", "group\\x12", nullptr, nullptr, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Windows passes arguments as UTF-16 text: a byte that is no UTF-8
        // does not reach the tool as it is (which is why \xHH is there).
        if (testing_windows_tools() && c.wanted == "group\\\xE9t\xE9")
            continue;
        std::string out = dir.file("out.92s");
        std::remove(out.c_str());
        if (c.listed) {
            EXPECT_NE(listing.out.find("\nvariable: " + c.wanted + " type "), std::string::npos)
                << listing.out;
        }
        ToolResult r = run_tool("varget", {group, c.wanted, out});
        if (c.folder == nullptr) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "Error: File \"" + group + "\" holds \"" + c.wanted +
                                 "\" in more than one folder; it holds:\n  group\\x12\n"
                                 "  other\\group\\x12\n");
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"g.92g"});
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(out), single_file(c.folder, c.var, 0x0C, 0, string_data(c.text)));
    }
}

// Variables of one name in one folder: the name alone is refused with the
// candidates, and NAME#N writes the Nth of them.
TEST(Varget, PicksOneOfTwinVariables) {
    TempDir dir;
    GroupBuilder g;
    g.folder("group")
        .variable("y", G_TYPE_STRING, string_data("first"))
        .variable("z", G_TYPE_STRING, string_data("zed"))
        .variable("y", G_TYPE_STRING, string_data("second"), 1)
        .folder("other")
        .variable("y", G_TYPE_STRING, string_data("third"))
        .folder("three")
        .variable("w", G_TYPE_STRING, string_data("w1"))
        .variable("w", G_TYPE_STRING, string_data("w2"))
        .variable("w", G_TYPE_STRING, string_data("w3"));
    std::string group = dir.file("g.92g");
    write_file(group, g.bytes());
    const std::string file = "Error: File \"" + group + "\" holds ";
    struct Case {
        const char *name;
        std::string wanted;
        std::string err;  // when refused
        // The variable written: its folder, name, text and attribute.
        const char *folder, *var, *text;
        uint8_t attribute;
    };
    const Case cases[] = {
        {"twice in one folder", "group\\y",
         file + "\"group\\y\" twice in folder group; it holds:\n  group\\y#1\n  group\\y#2\n",
         nullptr, nullptr, nullptr, 0},
        {"three times", "three\\w",
         file + "\"three\\w\" 3 times in folder three; it holds:\n  three\\w#1\n  three\\w#2\n"
                "  three\\w#3\n",
         nullptr, nullptr, nullptr, 0},
        {"a bare name in two folders, twice in one", "y",
         file + "\"y\" in more than one folder; it holds:\n  group\\y#1\n  group\\y#2\n"
                "  other\\y\n",
         nullptr, nullptr, nullptr, 0},
        {"a number beyond them", "group\\y#3",
         file + "no variable \"group\\y#3\"; it holds:\n  group\\y#1\n  group\\z\n  group\\y#2\n"
                "  other\\y\n  three\\w#1\n  three\\w#2\n  three\\w#3\n",
         nullptr, nullptr, nullptr, 0},
        {"the first", "group\\y#1", "", "group", "y", "first", 0},
        {"the second, capital letters", "GROUP\\Y#2", "", "group", "y", "second", 1},
        {"the third, a slash", "three/w#3", "", "three", "w", "w3", 0},
        {"a bare name whose number one folder holds", "y#2", "", "group", "y", "second", 1},
        {"#1 of a name held once", "other\\y#1", "", "other", "y", "third", 0},
    };
    std::string out = dir.file("out.92s");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        ToolResult r = run_tool("varget", {group, c.wanted, out});
        if (c.text == nullptr) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_FALSE(file_exists(out));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(out),
                  single_file(c.folder, c.var, 0x0C, c.attribute, string_data(c.text)));
    }
    // The variable written is named so that the name picks it alone.
    ToolResult r = run_tool("varget", {group, "group\\y#2", out});
    EXPECT_EQ(r.out, wrote("group\\y#2", "STR", string_data("second").size(), out));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"g.92g", "out.92s"}));
}

// A variable of a backup that holds no data block (handle 0): named, and
// nothing to write.
TEST(Varget, SaysAVariableHoldsNoData) {
    TempDir dir;
    WrittenImage w = MemoryImageWriter()
                         .folder("main")
                         .variable("sysdata", {}, 0x0020)
                         .variable("x", variable_bytes(EXPRESSION_DATA))
                         .write();
    std::string backup = dir.file("t.92b");
    write_file(backup, w.file);
    for (const char *wanted : {"main\\sysdata", "sysdata", "MAIN/SYSDATA"}) {
        SCOPED_TRACE(wanted);
        ToolResult r = run_tool("varget", {backup, wanted, dir.file("out")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: Variable main\\sysdata in \"" + backup +
                             "\" holds no data (handle 0): nothing to write\n");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

// A variable whose only fault is a wrong checksum (its own, or the backup's)
// is refused with the way out; --force writes it with a checksum of its own,
// a warning and status 2. A variable whose bytes do not hold together is
// refused all the same.
TEST(Varget, ForceWritesAVariableWhoseChecksumIsWrong) {
    TempDir dir;
    WrittenImage w = MemoryImageWriter()
                         .folder("main")
                         .variable("notes", variable_bytes(text_data("rescue me")))
                         .write();
    Bytes backup = w.file;
    backup[backup.size() - 2] ^= 0x01;  // the backup's checksum
    GroupBuilder g;
    g.folder("group")
        .variable("a", G_TYPE_STRING, string_data("one"))
        .variable("b", G_TYPE_STRING, string_data("two"));
    Bytes group = g.bytes();
    BuiltVariable a = g.variables()[0];
    BuiltVariable b = g.variables()[1];
    group = with_sum_at(group, a.checksum, static_cast<uint16_t>(a.sum + 1));
    // b's size word says 1 where 6 bytes follow it; its checksum is right.
    group[b.offset + 4] = 0x00;
    group[b.offset + 5] = 0x01;
    group = with_sum_at(group, b.checksum, sum16(group, b.offset + 4, b.checksum));
    write_file(dir.file("t.92b"), backup);
    write_file(dir.file("g.92g"), group);
    const Bytes notes_bytes = variable_bytes(text_data("rescue me"));
    const Bytes notes = single_file("main", "notes", 0x0B, 0, notes_bytes);
    const Bytes one = single_file("group", "a", 0x0C, 0, string_data("one"));
    const std::string damaged_backup = "Variable main\\notes in \"" + dir.file("t.92b") +
                                       "\" is damaged: the backup's checksum is wrong";
    const std::string damaged_a = "Variable group\\a in \"" + dir.file("g.92g") +
                                  "\" is damaged: its checksum is wrong (stored " +
                                  hex(static_cast<uint16_t>(a.sum + 1), 4) + ", computed " +
                                  hex(a.sum, 4) + ")";
    const std::string written = "; written all the same, with a checksum of its own\n";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        const Bytes *want;  // the file written, nullptr for none
    };
    const std::string out = dir.file("out");
    const Case cases[] = {
        {"a backup's checksum",
         {"t.92b", "main\\notes"},
         2,
         "",
         "Error: " + damaged_backup + "\n" + FORCE_HINT,
         nullptr},
        {"a backup's checksum, --force",
         {"--force", "t.92b", "main\\notes"},
         2,
         wrote("main\\notes", "TEXT", notes_bytes.size(), out),
         "Warning: " + damaged_backup + written,
         &notes},
        {"-f and -q",
         {"-qf", "t.92b", "main\\notes"},
         2,
         "",
         "Warning: " + damaged_backup + written,
         &notes},
        {"a variable's checksum, --force",
         {"g.92g", "group\\a", "--force"},
         2,
         wrote("group\\a", "STR", string_data("one").size(), out),
         "Warning: " + damaged_a + written,
         &one},
        {"a size word that does not fit, --force",
         {"--force", "g.92g", "group\\b"},
         2,
         "",
         "Error: Variable group\\b in \"" + dir.file("g.92g") +
             "\" is damaged: its size word does not match its data\n",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        std::vector<std::string> args;
        for (const std::string &arg : c.args)
            args.push_back(arg.find('.') != std::string::npos ? dir.file(arg) : arg);
        args.push_back(out);
        ToolResult r = run_tool("varget", args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        if (c.want) {
            EXPECT_EQ(read_file(out), *c.want);
        } else {
            EXPECT_FALSE(file_exists(out));
        }
        EXPECT_EQ(read_file(dir.file("t.92b")), backup);
        EXPECT_EQ(read_file(dir.file("g.92g")), group);
    }
    // On a sound variable --force changes nothing.
    write_file(dir.file("good.92b"), w.file);
    ToolResult r = run_tool("varget", {"--force", dir.file("good.92b"), "main\\notes", out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(out), notes);
}

// A listing longer than a shell's file size limit (`ulimit -f`, which
// leaves SIGXFSZ at its default action): the write fails and is reported,
// status 1, instead of the signal ending the run with no word.
TEST(Varget, ListingPastTheFileSizeLimit) {
    if (testing_windows_tools())
        GTEST_SKIP() << "file size limits and signals are POSIX matters";
    TempDir dir;
    WrittenImage w = MemoryImageWriter()
                         .folder("main")
                         .variable("a", variable_bytes(EXPRESSION_DATA))
                         .variable("notes", variable_bytes(text_data("hi")))
                         .write();
    std::string backup = dir.file("t.92b");
    write_file(backup, w.file);
    ToolResult whole = run_tool("varget", {backup});
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.out.size(), 300u);
    write_file(dir.file("listing"), {});
    RunOptions o;
    o.fsize_limit = 256;
    o.default_sigxfsz = true;
    o.stdout_path = dir.file("listing");
    ToolResult r = run_tool("varget", {backup}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error writing standard output: " + file_too_large_text() + "\n");
    Bytes said = read_file(dir.file("listing"));
    EXPECT_EQ(std::string(said.begin(), said.end()), whole.out.substr(0, 256));
    EXPECT_EQ(read_file(backup), w.file);
}

// The command line: the usage, the options every tool knows, and files that
// cannot be read.
TEST(Varget, CommandLine) {
    TempDir dir;
    std::string text = dir.file("text.92p");
    write_file(text, Bytes(200, 'x'));
    ASSERT_EQ(mkdir(dir.file("folder.92p").c_str(), 0755), 0);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"no argument", {}, 1, USAGE, ""},
        {"two arguments", {text, "main\\a"}, 1, USAGE, ""},
        {"four arguments", {text, "main\\a", "o", "p"}, 1, USAGE, ""},
        {"--help", {"--help"}, 0, HELP, ""},
        {"-h", {"-h", text}, 0, HELP, ""},
        {"--version", {"--version"}, 0, "VARGET (korvo-tools) 1.0.0\n", ""},
        {"an unknown option", {"-y", text}, 1, USAGE, "Error: Unknown option \"-y\"\n"},
        {"a missing file",
         {dir.file("missing.92p")},
         1,
         "",
         "Error opening file \"" + dir.file("missing.92p") + "\"\n"},
        // Linux opens a folder for reading, and fails at the first read.
        {"a folder",
         {dir.file("folder.92p")},
         1,
         "",
         testing_windows_tools()
             ? "Error opening file \"" + dir.file("folder.92p") + "\"\n"
             : "Error reading file \"" + dir.file("folder.92p") + "\": Is a directory\n"},
        {"not a TI-92 file",
         {text},
         1,
         "",
         "Error: File \"" + text +
             "\" does not start with the signature of a TI-92 file (\"**TI92**\")\n"},
        {"an empty file",
         {dir.file("empty.92p")},
         1,
         "",
         "Error: File \"" + dir.file("empty.92p") +
             "\" is too short (0 bytes) to hold a length field\n"},
    };
    write_file(dir.file("empty.92p"), {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("varget", c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.92p", "folder.92p", "text.92p"}));
    }
}

// The header of a backup, as the TI file library reads it: the ROM version,
// the comment, the checksum and the image's length.
TEST(Varget, ListsABackupAsTheTiFileLibraryReadsIt) {
    if (!tifiles_available())
        GTEST_SKIP() << "built without the TI file library";
    struct Case {
        const char *name;
        Bytes file;
    };
    const Case cases[] = {
        {"ROM 1.11", MemoryImageWriter("1.11").folder("main").write().file},
        {"ROM 2.1", MemoryImageWriter("2.1").folder("main").write().file},
        {"the backup builder's",
         BackupBuilder(0x3000).example_fields().rom_version("1.12").stamp().bytes()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.file);
        TifilesBackup lib;
        ASSERT_EQ(tifiles_read_backup(path, &lib), "");
        ToolResult r = run_tool("varget", {path});
        char sums[64];
        std::snprintf(sums, sizeof sums, "checksum: stored 0x%04X computed 0x%04X: ok",
                      lib.stored_checksum, lib.checksum);
        EXPECT_TRUE(has_line(r.out, "rom version: " + lib.rom_version)) << r.out;
        EXPECT_TRUE(has_line(r.out, "comment: " + lib.comment)) << r.out;
        EXPECT_TRUE(has_line(r.out, "type: 0x1D BKUP")) << r.out;
        EXPECT_TRUE(has_line(r.out, sums)) << r.out;
        // The image runs from 0x52 to the checksum.
        std::string length = std::to_string(lib.data_length + 0x54);
        EXPECT_TRUE(has_line(r.out, "length field: " + length + " at 0x4C, file size " +
                                        std::to_string(c.file.size()) + ": ok"))
            << r.out;
    }
}

// A core that COREPUT installed, boot-style or into the slot.
TEST(Varget, TellsTheInstalledCore) {
    // The example backup: A = 0x00400000, E = 0x00420000, S = 0x00410000,
    // V = 0x00405000; a core of 0x100 bytes loads at L = 0x0041FF00.
    struct Case {
        const char *name;
        bool boot;
        std::string line;
    };
    const Case cases[] = {
        {"boot-style", true, "core: boot-style, load address 0x0041FF00, 256 bytes up to E"},
        {"in the slot", false,
         "core: in the slot at 0x00405000 (the core slot field is copied to 0x2D8)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string backup = dir.file("b.92b");
        write_file(backup, BackupBuilder(0x10100).example_fields().stamp().bytes());
        ToolResult r = run_tool("varget", {backup});
        EXPECT_TRUE(has_line(r.out, "core: none")) << r.out;
        Bytes code(0x100, 0x4E);
        if (c.boot) {
            code[0] = 0x46;  // move.w #$2700,sr
            code[1] = 0xFC;
            code[2] = 0x27;
            code[3] = 0x00;
        }
        write_file(dir.file("c.o"), fixed_object(code, nullptr));
        ASSERT_EQ(run_tool("coreput", {"-q", dir.file("c.o"), backup}).status, 0);
        r = run_tool("varget", {backup});
        EXPECT_TRUE(has_line(r.out, c.line)) << r.out;
        EXPECT_TRUE(has_line(r.out, "natural length: 65538, file size " +
                                        std::to_string(read_file(backup).size()) + ": ok"))
            << r.out;
    }
}

namespace {

// The shape of a real ROM 1.11 image: system block 5 reads as a folder list
// of one folder, `main`, whose handle 7 seen from 24 bytes before the table
// (handle 5 is then slot 0x000B) is the table's slot 1, a block of zeros
// that reads as an empty list. The 24 bytes before the table are zero, so
// that this false table agrees with the heap as well as the true one.
WrittenImage system_lookalike(const char *rom, uint32_t cell) {
    Bytes folder_list = {0x00, 0x01, 0x00, 0x01, 'm',  'a',  'i',  'n',
                         0,    0,    0,    0,    0x00, 0x80, 0x00, 0x07};
    WrittenImage w = MemoryImageWriter(rom)
                         .cell(cell)
                         .system_block(1, Bytes(6, 0))
                         .system_block(5, folder_list)
                         .folder("main")
                         .variable("a", variable_bytes(EXPRESSION_DATA))
                         .variable("notes", variable_bytes(text_data("hi")))
                         .write();
    for (uint32_t a = IMAGE_TABLE - 24; a < IMAGE_TABLE; a += 4)
        w.poke_be32(a, 0);
    w.stamp();
    return w;
}

}  // namespace

// A table is taken only where the heap agrees with it: the best candidate of
// a search wins, a table no cell names is a `wrong` check unless nothing
// else could be the table, and variables that share a block or are a list,
// and blocks past the free-space start, are flagged.
TEST(Varget, TakesATableOnlyWhereTheHeapAgrees) {
    struct Case {
        const char *name;
        Bytes file;
        int status;
        std::vector<std::string> want;  // from the "natural length:" line to the result
    };
    std::vector<Case> cases;
    const std::string core = "core: none";
    auto natural = [](const WrittenImage &w) {
        return "natural length: " + std::to_string(w.file.size()) + ", file size " +
               std::to_string(w.file.size()) + ": ok";
    };
    {
        // ROM "2.1": its cell 0x6022 holds 0, and 0x5D42 names the table.
        WrittenImage w = system_lookalike("2.1", IMAGE_CELL_ROM1);
        cases.push_back(
            {"a system block like a folder list, the table named by another cell",
             w.file,
             0,
             {natural(w), core,
              "handle table: 0x000078B4, found by search, named by the cell at 0x00005D42",
              heap_lines(w, 6)[0], heap_lines(w, 6)[1], "folder: main 2 variables",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0]),
              image_variable("main\\notes", "0x0B TEXT", text_data("hi"), w.addresses[0][1])}});
    }
    {
        WrittenImage w = system_lookalike("2.1", IMAGE_CELL_ROM1);
        w.poke_be32(IMAGE_CELL_ROM1, 0);
        w.stamp();
        cases.push_back(
            {"the same, named by no cell",
             w.file,
             2,
             {natural(w), core,
              std::string("handle table: 0x000078B4, found by search, named by no cell, ") +
                  "one of 2 candidates: wrong",
              heap_lines(w, 6)[0], heap_lines(w, 6)[1], "folder: main 2 variables",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0]),
              image_variable("main\\notes", "0x0B TEXT", text_data("hi"), w.addresses[0][1])}});
    }
    {
        WrittenImage w = MemoryImageWriter("2.1")
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .write();
        w.poke_be32(IMAGE_CELL_ROM2, 0);
        w.stamp();
        cases.push_back(
            {"one candidate, every check holding, named by no cell",
             w.file,
             0,
             {natural(w), core,
              std::string("handle table: 0x000078B4, found by search, named by no cell, ") +
                  "the only candidate: ok",
              heap_lines(w, 3)[0], heap_lines(w, 3)[1], "folder: main 1 variable",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0])}});
    }
    const std::string by_cell =
        "handle table: 0x000078B4, named by the cell at 0x00005D42 for ROM 1.11";
    {
        // The list entry of b names a's block; c's names the folder list.
        WrittenImage w = MemoryImageWriter()
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .variable("b", variable_bytes(EXPRESSION_DATA))
                             .variable("c", variable_bytes(EXPRESSION_DATA))
                             .write();
        uint32_t list = w.be32_at(IMAGE_TABLE + 4 * w.folder_handles[0]);
        w.poke_be16(list + 4 + 12 * 1 + 10, w.handles[0][0]);
        w.poke_be16(list + 4 + 12 * 2 + 10, 0x000B);
        w.stamp();
        uint32_t a = w.addresses[0][0];
        uint32_t folders = w.be32_at(IMAGE_TABLE + 4 * 0x0B);
        cases.push_back({"two variables of one block, a variable that is the folder list",
                         w.file,
                         2,
                         {natural(w), core, by_cell, heap_lines(w, 5)[0], heap_lines(w, 5)[1],
                          "folder: main 3 variables",
                          "variable: main\\a handle " + hex(w.handles[0][0], 4) +
                              ", its block at " + hex(a, 8) + " is also that of main\\b: wrong",
                          "variable: main\\b handle " + hex(w.handles[0][0], 4) +
                              ", its block at " + hex(a, 8) + " is also that of main\\a: wrong",
                          "variable: main\\c handle 0x000B, its block at " + hex(folders, 8) +
                              " is the folder list: wrong"}});
    }
    {
        // S 8 bytes short of the heap's end: the last block, c's, runs past
        // it and would be cut off.
        WrittenImage w = MemoryImageWriter()
                             .folder("main")
                             .variable("a", variable_bytes(EXPRESSION_DATA))
                             .variable("c", variable_bytes(string_value("ab")))
                             .write();
        uint32_t s = w.be32_at(0x866 + IMAGE_BIAS);
        w.poke_be32(0x866 + IMAGE_BIAS, s - 8);
        w.stamp();
        uint32_t c = w.addresses[0][1];
        std::string size = std::to_string(w.file.size());
        cases.push_back(
            {"the free-space start inside the last block",
             w.file,
             2,
             {"natural length: " + std::to_string(w.file.size() - 8) + ", file size " + size +
                  ", below " + size + ", the end of the block of handle " +
                  hex(w.handles[0][1], 4) + " at " + hex(c, 8) + ": wrong",
              core, by_cell,
              "heap walk: from 0x0000846C, the block at " + hex(c - 2, 8) + " runs past S " +
                  hex(s - 8, 8) + ": wrong",
              "handles: 4 in use, 1 naming no block of the walk, the first " +
                  hex(w.handles[0][1], 4) + " (" + hex(c, 8) + "): wrong",
              "folder: main 2 variables",
              image_variable("main\\a", "0x00 EXPR", EXPRESSION_DATA, w.addresses[0][0]),
              image_variable("main\\c", "0x0C STR", string_value("ab"), c)}});
    }
    {
        // A natural length of 1000 would cut off the backup's own fields.
        WrittenImage w = MemoryImageWriter().folder("main").write();
        w.poke_be32(0x866 + IMAGE_BIAS, IMAGE_BIAS + 998);
        w.stamp();
        std::string size = std::to_string(w.file.size());
        cases.push_back({"a natural length below the fields' end",
                         w.file,
                         2,
                         {"natural length: 1000, file size " + size +
                              ", below 2156, the end of the backup fields: wrong",
                          core, by_cell,
                          "heap walk: from 0x0000846C, the block at 0x0000846C runs past S " +
                              hex(IMAGE_BIAS + 998, 8) + ": wrong",
                          "handles: 2 in use, 2 naming no block of the walk, the first 0x000B (" +
                              hex(w.be32_at(IMAGE_TABLE + 4 * 0x0B), 8) + "): wrong",
                          "folder: main 0 variables"}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.file);
        ToolResult r = run_tool("varget", {path});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(lines_from(r.out, "natural length:"), c.want) << r.out;
        size_t problems = wrong_lines(c.want);
        std::string result = problems == 0 ? "result: 0 problems: ok"
                             : problems == 1
                                 ? "result: 1 problem: wrong"
                                 : "result: " + std::to_string(problems) + " problems: wrong";
        EXPECT_EQ(lines_of(r.out).back(), result);
    }
}

// A backup cut short: its one entry names the ROM version, no variable, and
// its memory image is not read; asked for a variable, VARGET says why.
TEST(Varget, ABackupCutShort) {
    WrittenImage w =
        MemoryImageWriter().folder("main").variable("a", variable_bytes(EXPRESSION_DATA)).write();
    Bytes cut(w.file.begin(), w.file.begin() + 10000);
    TempDir dir;
    std::string path = dir.file("cut.92b");
    write_file(path, cut);
    std::string total = std::to_string(w.file.size());
    std::string why =
        "the backup is cut short (10000 of " + total + " bytes): its memory image cannot be read";
    ToolResult r = run_tool("varget", {path});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(lines_from(r.out, "length field:"),
              (std::vector<std::string>{
                  "length field: " + total + " at 0x4C, file size 10000: wrong",
                  "rom version: 1.11", "type: 0x1D BKUP", "memory image: " + why + ": wrong"}))
        << r.out;
    EXPECT_EQ(lines_of(r.out).back(), "result: 2 problems: wrong");
    ToolResult x = run_tool("varget", {path, "main\\a", dir.file("a.92e")});
    EXPECT_EQ(x.status, 2);
    EXPECT_EQ(x.err, "Error: File \"" + path + "\" holds no variable \"main\\a\": " + why + "\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"cut.92b"});
}
