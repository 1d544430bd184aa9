// OBJPACK's map (--map FILE): the symbols and relocation entries of the
// code, one a line, checked against what the binutils and VARGET say of the
// same object and program, and the program file the same with and without
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "files.h"
#include "hunk-writer.h"
#include "m68k-run.h"
#include "m68k-toolchain.h"
#include "placeholders.h"
#include "required-tools.h"
#include "run-tool.h"

namespace {

std::string text_of(const std::string &path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

// The lines of `text` that start with `key`, the key cut off.
std::vector<std::string> lines_of(const std::string &text, const std::string &key) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            lines.push_back(line.substr(key.size()));
    return lines;
}

std::string hex8(unsigned long v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", v);
    return text;
}

// What m68k-linux-gnu-nm -n says of the object's symbols, in the map's form
// "0x00000010 local msg": T and t are global and local symbols of the code,
// A and a absolute ones.
std::vector<std::string> nm_symbols(const std::string &object) {
    std::string out;
    EXPECT_TRUE(run_command("LC_ALL=C m68k-linux-gnu-nm -n " + shell_quote(object), &out)) << out;
    std::vector<std::string> symbols;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string value, type, name;
        if (!(words >> value >> type >> name))
            continue;
        const char *kind = type == "T" ? "global" : type == "t" ? "local" : "absolute";
        symbols.push_back(hex8(std::stoul(value, nullptr, 16)) + " " + kind + " " + name);
    }
    return symbols;
}

// VARGET -v's relocation lines of the program, in the map's form "offset
// 0x0002 longword 0x00000010".
std::vector<std::string> varget_relocations(const std::string &program) {
    ToolResult r = run_tool("varget", {"-v", program});
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::string> relocations;
    for (const std::string &line : lines_of(r.out, "relocation: ")) {
        size_t at = line.find(" offset ");
        relocations.push_back(line.substr(at + 1));
    }
    return relocations;
}

const char CC[] = "m68k-linux-gnu-gcc -m68000 -Os -fno-pic -ffreestanding -c ";
const char MERGE[] = "m68k-linux-gnu-ld -r -d -T SRC/toolchain/korvo.ld ";

}  // namespace

TEST(ObjpackMap, SymbolsAreNmsAndRelocationsAreVargets) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    struct Case {
        const char *name;
        bool needs_gcc;
        std::vector<std::string> commands;  // SRC: the source tree, DIR: the folder
        std::vector<std::string> options;   // how the map is asked for
    };
    const Case cases[] = {
        {"GNU as",
         false,
         {"m68k-linux-gnu-as -m68000 -o DIR/p.o SRC/examples/gnu-as/hello.s"},
         {"--map", "DIR/p.map"}},
        {"GNU as in Motorola syntax",
         false,
         {"m68k-linux-gnu-as -m68000 -M -o DIR/p.o SRC/examples/mri/hello.s"},
         {"-m", "DIR/p.map"}},
        {"C with the helpers",
         true,
         {std::string(CC) + "-g -o DIR/sums.o SRC/examples/c/sums.c",
          "m68k-linux-gnu-as -m68000 -o DIR/muldiv.o SRC/toolchain/muldiv.s",
          std::string(MERGE) + "-o DIR/p.o DIR/sums.o DIR/muldiv.o"},
         {"--map=DIR/p.map"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_gcc) {
            SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
        }
        TempDir dir;
        auto expand = [&](const std::string &s, bool quoted) {
            return expand_placeholders(
                s, {{"SRC/", (quoted ? shell_quote(source_file("")) : source_file("")) + "/"},
                    {"DIR/", (quoted ? shell_quote(dir.path()) : dir.path()) + "/"}});
        };
        std::string out;
        for (const std::string &command : c.commands)
            ASSERT_TRUE(run_command(expand(command, true), &out)) << out;
        ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("plain.92p"), "p"}).status, 0);
        std::vector<std::string> args;
        for (const std::string &o : c.options)
            args.push_back(expand(o, false));
        args.insert(args.end(), {dir.file("p.o"), dir.file("p.92p"), "p"});
        ToolResult r = run_tool("objpack", args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(dir.file("p.92p")), read_file(dir.file("plain.92p")));

        const std::string map = text_of(dir.file("p.map"));
        EXPECT_EQ(lines_of(map, "symbol: "), nm_symbols(dir.file("p.o"))) << map;
        std::vector<std::string> relocations;
        for (const std::string &line : lines_of(map, "relocation: "))
            relocations.push_back(line.substr(0, line.find(" in ")));
        EXPECT_EQ(relocations, varget_relocations(dir.file("p.92p"))) << map;
        EXPECT_FALSE(relocations.empty());
        const Bytes program = read_file(dir.file("p.92p"));
        const size_t n = std::stoul(lines_of(map, "code: at 0x58 in the file, ").at(0));
        EXPECT_EQ(lines_of(map, "map: "),
                  std::vector<std::string>{dir.file("p.92p") + ", program p"});
        EXPECT_EQ(lines_of(map, "symbols: "),
                  std::vector<std::string>{std::to_string(lines_of(map, "symbol: ").size())});

        // The disassembly command shows the code at the map's offsets: its
        // first instruction at 0, the bytes of the program file at 0x58.
        std::vector<std::string> command = lines_of(map, "disassemble: ");
        ASSERT_EQ(command.size(), 1u);
        ASSERT_TRUE(run_command(command[0], &out)) << out;
        char first[64];
        std::snprintf(first, sizeof first, "\n   0:\t%02x%02x ", program.at(0x58),
                      program.at(0x59));
        EXPECT_NE(out.find(first), std::string::npos) << out;
        std::snprintf(first, sizeof first, "\n%4zx:\t", n);
        EXPECT_EQ(out.find(first), std::string::npos) << out;
    }
}

// A hunk object's names: HUNK_SYMBOL's are local, HUNK_EXT's definitions
// global (listed once though both blocks name them) or absolute; the
// symbols of another hunk are not the code's.
TEST(ObjpackMap, HunkObjectListsItsSymbols) {
    const Bytes code = {0x2F, 0x3C, 0, 0, 0, 0x0C, 0x4E, 0x75, 0x4E, 0x71, 0x4E, 0x71, 0, 0, 0, 0};
    const Bytes object = HunkWriter()
                             .word(HUNK_UNIT_ID)
                             .word(0)
                             .data({1, 2, 3, 4})
                             .symbols({{"other", 0}})
                             .end()
                             .code(code)
                             .reloc32({{1, {2}}})
                             .symbols({{"start", 0}, {"table", 0xC}, {"loop", 8}})
                             .ext({{1, "start", {0}}, {2, "screen", {0x4440}}})
                             .end()
                             .bytes();
    TempDir dir;
    write_file(dir.file("p.o"), object);
    ToolResult r =
        run_tool("objpack", {"-qm", dir.file("p.map"), dir.file("p.o"), dir.file("p.92p"), "p"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const std::string map = text_of(dir.file("p.map"));
    EXPECT_EQ(lines_of(map, "symbol: "),
              (std::vector<std::string>{"0x00000000 global start", "0x00000008 local loop",
                                        "0x0000000C local table", "0x00004440 absolute screen"}));
    EXPECT_EQ(lines_of(map, "relocation: "),
              std::vector<std::string>{"offset 0x0002 longword 0x0000000C in table+0x0"});
    EXPECT_EQ(
        lines_of(map, "code: "),
        std::vector<std::string>{
            "at 0x58 in the file, 16 bytes; on the calculator at the variable's address + 2"});
}

// The map never takes the place of the object or of the program, and a map
// that cannot be written leaves no program behind.
TEST(ObjpackMap, RefusesAMapThatIsTheInputOrOutputFile) {
    TempDir dir;
    write_file(dir.file("p.o"), read_file(source_file("examples/hello.o")));
    const Bytes before = read_file(dir.file("p.o"));
    struct Case {
        const char *name;
        std::string map;
        std::string out;
    };
    const Case cases[] = {
        {"the input", dir.file("p.o"),
         "Error: Map file \"" + dir.file("p.o") + "\" is the input file\n"},
        {"the output", dir.file("p.92p"),
         "Error: Map file \"" + dir.file("p.92p") + "\" is the output file\n"},
        {"a missing folder", dir.file("none/p.map"), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r =
            run_tool("objpack", {"-q", "--map", c.map, dir.file("p.o"), dir.file("p.92p"), "p"});
        EXPECT_EQ(r.status, 1);
        if (!c.out.empty())
            EXPECT_EQ(r.out, c.out);
        else
            EXPECT_EQ(r.out.rfind("Error: Map file \"" + c.map + "\" ", 0), 0u) << r.out;
        EXPECT_FALSE(file_exists(dir.file("p.92p")));
        EXPECT_EQ(read_file(dir.file("p.o")), before);
    }
    ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "p", "--map"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Error: Option \"--map\" needs a value\n"), std::string::npos) << r.out;
}

// The road from a crash to a source line: a C program with a bad pointer
// planted in it is packed with a map and run as the shell runs it, at the
// variable's address + 2. The fault's program counter minus that address is
// the offset into the code; the map's last symbol at or below the offset,
// and addr2line on the merged object, both name the function that faulted,
// and addr2line gives the line of the store.
TEST(ObjpackMap, CrashOffsetLeadsToTheFunctionAndLine) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_gcc_installed(), "gcc-m68k-linux-gnu");
    SKIP_OR_FAIL_WITHOUT(m68k_emulator_available(), "libunicorn-dev");
    const std::string source =
        "int *volatile target = (int *)0x00F00000;\n"
        "__attribute__((noinline, noclone)) static void fill(int *p, int n) {\n"
        "    for (int i = 0; i < n; i++)\n"
        "        p[i] = i;  /* the store that faults */\n"
        "}\n"
        "int main(void) {\n"
        "    int ok[4];\n"
        "    fill(ok, 4);\n"
        "    fill(target, 4);\n"
        "    return ok[3];\n"
        "}\n";
    TempDir dir;
    write_file(dir.file("crash.c"), Bytes(source.begin(), source.end()));
    std::string out;
    ASSERT_TRUE(run_command(std::string(CC) + "-g -o " + shell_quote(dir.file("crash.o")) + " " +
                                shell_quote(dir.file("crash.c")),
                            &out))
        << out;
    ASSERT_TRUE(run_command(
        expand_placeholders(std::string(MERGE), {{"SRC/", shell_quote(source_file("")) + "/"}}) +
            "-o " + shell_quote(dir.file("merged.o")) + " " + shell_quote(dir.file("crash.o")),
        &out))
        << out;
    ToolResult r = run_tool("objpack", {"--map", dir.file("crash.map"), dir.file("merged.o"),
                                        dir.file("crash.92p"), "crash"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string map = text_of(dir.file("crash.map"));
    const size_t n = std::stoul(lines_of(map, "code: at 0x58 in the file, ").at(0));

    // The variable's address + 2, where the shell puts the code.
    const uint32_t address = 0x12346;
    Bytes image;
    std::string why;
    ASSERT_TRUE(load_program_file(read_file(dir.file("crash.92p")), n, address, &image, &why))
        << why;
    M68kEndState end = run_68000(image, address, address);
    ASSERT_EQ(end.fault, "bus error: access to unmapped address 0xF00000");
    ASSERT_GE(end.pc, address);
    const uint32_t offset = end.pc - address;
    ASSERT_LT(offset, n);

    // The map: the last code symbol at or below the offset.
    std::string nearest;
    for (const std::string &line : lines_of(map, "symbol: ")) {
        std::istringstream words(line);
        std::string value, kind, name;
        words >> value >> kind >> name;
        if (kind != "absolute" && std::stoul(value, nullptr, 16) <= offset)
            nearest = name;
    }
    EXPECT_EQ(nearest, "fill") << map;

    char at[16];
    std::snprintf(at, sizeof at, "0x%X", offset);
    ASSERT_TRUE(run_command(
        "m68k-linux-gnu-addr2line -f -e " + shell_quote(dir.file("merged.o")) + " " + at, &out))
        << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "fill") << out;
    EXPECT_NE(out.find("crash.c:4"), std::string::npos) << out;
}
