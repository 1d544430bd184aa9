// Writes the files the web page's tests give the page, made with the tests'
// own writers: write-fixtures FOLDER. The tests run the console tools on the
// same files and compare.
#include <cstdio>
#include <string>

#include "dump-builder.h"
#include "elf-writer.h"
#include "files.h"
#include "group-builder.h"
#include "memory-image-writer.h"

namespace {

// Variables as in calculator memory, after their size word.
Bytes text_data(const std::string &text) {  // cursor position, the text, 00, tag 0xE0
    Bytes b = {0x00, 0x01};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0x00);
    b.push_back(0xE0);
    return b;
}
const Bytes PROGRAM_DATA = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x08, 0xDC};
const Bytes LIST_DATA = {0xE5, 0x1F, 0x01, 0x1F, 0x02, 0xD9};
const Bytes EXPRESSION_DATA = {0x1F, 0x05};

// A routine that pushes the address of its message and returns.
// clang-format off
const Bytes CODE = {
    0x2F, 0x3C, 0x00, 0x00, 0x00, 0x0C,  // 0000 move.l #msg,-(sp)   (relocated at 0002)
    0x58, 0x8F,                          // 0006 addq.l #4,sp
    0x4E, 0x75,                          // 0008 rts
    0x00, 0x00,                          // 000A padding
    'E', 'L', 'F', '!', 0, 0,            // 000C msg
};
// clang-format on

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write-fixtures FOLDER\n");
        return 1;
    }
    const std::string dir = argv[1];
    auto out = [&](const char *name, const Bytes &bytes) { write_file(dir + "/" + name, bytes); };

    GroupBuilder group;
    group.folder("group")
        .variable("a", G_TYPE_STRING, string_data("Hello"))
        .variable("b", G_TYPE_STRING, string_data("World"), 1);
    out("group.92g", group.bytes());
    // The same group with the second variable's checksum one off.
    Bytes damaged = group.bytes();
    damaged[group.variables()[1].checksum] ^= 0x01;
    out("group-bad.92g", damaged);

    // Two variables of one folder and name, told apart as group\y#1 and
    // group\y#2, and a name of bytes beyond ASCII, listed as \xHH.
    GroupBuilder twins;
    twins.folder("group")
        .variable("y", G_TYPE_STRING, string_data("first"))
        .variable("y", G_TYPE_STRING, string_data("second"))
        .variable("\xE9t\xE9", G_TYPE_STRING, string_data("summer"));
    out("twins.92g", twins.bytes());

    GroupBuilder one;
    one.variable("s", G_TYPE_STRING, string_data("Hello, TI-92"));
    out("string.92s", one.bytes());

    out("backup.92b", MemoryImageWriter("1.11")
                          .folder("main")
                          .variable("a", variable_bytes(EXPRESSION_DATA))
                          .variable("notes", variable_bytes(text_data("Shopping: milk")))
                          .variable("prog1", variable_bytes(PROGRAM_DATA))
                          .folder("games")
                          .variable("l1", variable_bytes(LIST_DATA))
                          .variable("s", variable_bytes(string_data("abc")))
                          .write()
                          .file);

    // A full dump, 1,198,377 bytes, as the calculator sends it; one cut
    // short after 50,000 groups (a warning), one that ends inside a group.
    const Bytes rom = ti92_rom();
    out("ti92.dmp", DumpBuilder().rom(rom).bytes());
    out("short.dmp", DumpBuilder().rom(Bytes(rom.begin(), rom.begin() + 7 * 50000)).bytes());
    out("cut.dmp",
        DumpBuilder().rom(Bytes(rom.begin(), rom.begin() + 7 * 100)).raw({1, 2, 3}).bytes());

    out("elf.o", elf_object(CODE, {{0x0002, 0x000C}}));
    const std::string notes =
        "Shopping list\n- milk\n- bread\n- batteries for the TI-92 (four AA and "
        "one CR1616)\n";
    out("notes.txt", Bytes(notes.begin(), notes.end()));
    return 0;
}
