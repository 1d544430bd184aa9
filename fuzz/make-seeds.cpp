// Writes the fuzz targets' seed corpora, made with the tests' own fixture
// writers: make-seeds FOLDER writes FOLDER/<target>/<seed>.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "backup-builder.h"
#include "elf-writer.h"
#include "files.h"
#include "group-builder.h"
#include "hunk-writer.h"
#include "memory-image-writer.h"

namespace {

Bytes code_of(size_t n, bool boot) {
    Bytes code(n);
    for (size_t i = 0; i < n; i++)
        code[i] = static_cast<uint8_t>(i * 29 + 3);
    if (boot && n >= 4) {
        code[0] = 0x46;
        code[1] = 0xFC;
        code[2] = 0x27;
        code[3] = 0x00;
    }
    return code;
}

// A backup whose fields fit a small file: A = 0x00400000, S = A + 0x1000,
// E = A + 0x1800, V = A + 0x900.
Bytes small_backup(uint32_t size) {
    return BackupBuilder(size)
        .be32(B_ANCHOR_FIELD, 0x004007DE)
        .be32(B_FREE_SPACE_FIELD, 0x00401000)
        .be32(B_END_FIELD, 0x004017F4)
        .be32(B_CORE_SLOT_FIELD, 0x00400900)
        .stamp()
        .bytes();
}

// A text variable's bytes in memory: the size word, the cursor word 00 01,
// `lines` lines of about 20 characters, each opened by the space that marks
// a plain line and closed by a carriage return, then 00 and the tag 0xE0.
Bytes text_variable(int lines, int salt) {
    Bytes data = {0x00, 0x01};
    for (int i = 0; i < lines; i++) {
        std::string line = " line " + std::to_string(i) + " of text " + std::to_string(salt) + "\r";
        data.insert(data.end(), line.begin(), line.end());
    }
    data.push_back(0x00);
    data.push_back(0xE0);
    return variable_bytes(data);
}

// A backup of the size real ones have: six folders of eight texts of about
// 1 KB each, with the two empty system variables `main` holds, about 57 KB
// in all (with `big`, two programs of `big` bytes more, up to a full 128
// KiB of RAM).
WrittenImage real_size_backup(uint32_t big = 0) {
    MemoryImageWriter image;
    const char *folders[] = {"main", "physiq1", "physiq2", "chimie", "maths", "notes"};
    for (int f = 0; f < 6; f++) {
        image.folder(folders[f]);
        if (f == 0)
            image.variable("regcoef", {}, 0x0020).variable("regeq", {}, 0x0020);
        for (int v = 0; v < 8; v++)
            image.variable("text" + std::to_string(v), text_variable(44, f * 8 + v));
    }
    if (big > 0) {
        // Untokenized programs: the text, then 19 E4 E5 00 00 08 DC.
        const Bytes tail = {0x19, 0xE4, 0xE5, 0x00, 0x00, 0x08, 0xDC};
        for (const char *name : {"prog1", "prog2"}) {
            Bytes code(big, 0x20);
            code.insert(code.end(), tail.begin(), tail.end());
            image.variable(name, variable_bytes(code));
        }
    }
    return image.write();
}

void seed(const std::string &folder, const std::string &target, const std::string &name,
          const Bytes &bytes) {
    std::string dir = folder + "/" + target;
    mkdir(folder.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    write_file(dir + "/" + name, bytes);
}

Bytes with_length_prefix(const Bytes &core, const Bytes &backup) {
    Bytes b;
    put_be16(b, static_cast<uint32_t>(core.size()));
    b.insert(b.end(), core.begin(), core.end());
    b.insert(b.end(), backup.begin(), backup.end());
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-seeds FOLDER\n");
        return 1;
    }
    std::string out = argv[1];
    std::vector<uint32_t> relocs = {0, 4, 8};
    std::vector<uint32_t> none;

    const Bytes fixed = fixed_object(code_of(16, false), &relocs);
    const Bytes plain = fixed_object(code_of(8, false), nullptr);
    const Bytes named = HunkWriter()
                            .named(HUNK_UNIT_ID, "t.s", 1)
                            .named(HUNK_NAME_ID, "code", 1)
                            .code(code_of(12, false))
                            .reloc32({{0, {0, 4}}})
                            .word(HUNK_SYMBOL_ID)
                            .word(1)
                            .raw({'m', 'a', 'i', 'n'})
                            .word(0)
                            .word(0)
                            .end()
                            .bytes();
    // vasm's layouts: HUNK_RELOC32SHORT in an object, 0x3F7 in a load file.
    const Bytes short_relocs = HunkWriter()
                                   .named(HUNK_UNIT_ID, "t.s", 1)
                                   .code(code_of(12, false))
                                   .reloc32short({{0, {0, 4}}})
                                   .end()
                                   .bytes();
    const Bytes load_file = HunkWriter()
                                .header(0, 0, {3})
                                .code(code_of(12, false))
                                .reloc32short({{0, {0, 4, 8}}}, HUNK_DREL32_ID)
                                .end()
                                .bytes();
    // GNU as objects: code and R_68K_32 relocations, and a .text of odd
    // length, which the reader pads.
    const Bytes elf = elf_object(code_of(16, false), {{0, 8}, {4, 12}});
    const Bytes elf_odd = elf_object(code_of(3, false));
    for (const char *target : {"object_fuzz", "objpack_fuzz"}) {
        seed(out, target, "fixed", fixed);
        seed(out, target, "plain", plain);
        seed(out, target, "named", named);
        seed(out, target, "reloc32short", short_relocs);
        seed(out, target, "load-file", load_file);
        seed(out, target, "elf", elf);
        seed(out, target, "elf-odd", elf_odd);
    }

    const Bytes backup = small_backup(0x1200);
    // Backups of the sizes a calculator sends: every backup target gets them.
    const Bytes real_size = real_size_backup().file;
    const Bytes full_ram = real_size_backup(26000).file;
    for (const char *target : {"bakcut_fuzz", "fix_sum_fuzz", "chkfix_fuzz", "varget_fuzz"}) {
        seed(out, target, "backup-real-size", real_size);
        seed(out, target, "backup-full-ram", full_ram);
    }
    seed(out, "bakcut_fuzz", "backup", small_backup(0x1800));
    seed(out, "fix_sum_fuzz", "backup", backup);
    Bytes shortest(84, 0);
    shortest[0x4C] = 84;
    seed(out, "fix_sum_fuzz", "length-84", shortest);
    seed(out, "chkfix_fuzz", "backup", backup);
    seed(out, "chkfix_fuzz", "string",
         GroupBuilder().variable("s", G_TYPE_STRING, string_data("hello")).bytes());
    // Groups: folders and variables, a folder with none, a long entry list.
    seed(out, "chkfix_fuzz", "group",
         GroupBuilder()
             .folder("main")
             .variable("a", G_TYPE_STRING, string_data("one"))
             .variable("prog", G_TYPE_PROGRAM, {0x00, 0x06, 0x4E, 0x75, 0x00, 0x00, 0x40, 0xDC})
             .folder("empty")
             .folder("other")
             .variable("b", G_TYPE_STRING, string_data("two"))
             .bytes());
    GroupBuilder many;
    for (int i = 0; i < 40; i++)
        many.variable("v" + std::to_string(i), G_TYPE_STRING, string_data(std::string(i, 'x')));
    seed(out, "chkfix_fuzz", "many", many.bytes());

    std::vector<uint32_t> core_relocs = {4};
    seed(out, "coreput_fuzz", "boot",
         with_length_prefix(fixed_object(code_of(0x100, true), &core_relocs), backup));
    seed(out, "coreput_fuzz", "slot",
         with_length_prefix(fixed_object(code_of(0x100, false), &core_relocs), backup));
    seed(out, "coreput_fuzz", "elf-boot",
         with_length_prefix(elf_object(code_of(0x100, true), {{4, 0x10}}), backup));
    seed(out, "coreput_fuzz", "elf-slot",
         with_length_prefix(elf_object(code_of(0x100, false), {{4, 0x10}}), backup));
    seed(out, "coreput_fuzz", "elf-plain",
         with_length_prefix(elf_object(code_of(8, true)), backup));
    // The real-size backup with a core slot 0x1000 bytes into its image.
    WrittenImage slotted = real_size_backup();
    slotted.poke_be32(IMAGE_BIAS + B_CORE_SLOT_FIELD, IMAGE_BIAS + 0x1000);
    slotted.stamp();
    seed(out, "coreput_fuzz", "slot-real-size",
         with_length_prefix(fixed_object(code_of(0x100, false), &core_relocs), slotted.file));

    Bytes dump(1 + 8 * 200);
    for (size_t i = 0; i < dump.size(); i++)
        dump[i] = static_cast<uint8_t>(i * 7);
    seed(out, "dumpdec_fuzz", "dump", dump);
    // Piece sizes from the first byte, then the bytes from 0x11FE8 on: a
    // version text at 0x12000 with its date.
    Bytes version_text = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (char c : std::string("1.11") + '\0' + "01/23/96" + '\0' + "0123456789")
        version_text.push_back(static_cast<uint8_t>(c));
    seed(out, "rom_image_fuzz", "version", version_text);

    // A backup whose memory image holds two folders, one of them empty, and
    // a variable with no data block.
    const Bytes expression = {0x1F, 0x05};
    const Bytes text = {0x00, 0x01, 'h', 'i', 0x00, 0xE0};
    seed(out, "varget_fuzz", "image",
         MemoryImageWriter()
             .folder("main")
             .variable("a", variable_bytes(expression))
             .variable("sysdata", {}, 0x0020)
             .variable("t", variable_bytes(text))
             .folder("empty")
             .write()
             .file);
    seed(out, "varget_fuzz", "backup", backup);
    seed(out, "varget_fuzz", "group",
         GroupBuilder()
             .folder("group")
             .variable("a", G_TYPE_STRING, string_data("one"))
             .variable("b", G_TYPE_STRING, string_data("two"))
             .folder("other")
             .variable("p", G_TYPE_PROGRAM, {0x00, 0x09, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x08, 0xDC})
             .bytes());
    // A Korvo program of 8 code bytes with two relocations, as OBJPACK
    // writes it.
    {
        GroupBuilder program;
        Bytes data = {0x00, 0x1F, 0, 0, 0, 4, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
        const uint8_t tail[17] = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0xE5, 0x51, 0xE4, 0x00,
                                  0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x40, 0xDC};
        data.insert(data.end(), tail, tail + sizeof tail);
        seed(out, "varget_fuzz", "program", program.variable("prog", G_TYPE_PROGRAM, data).bytes());
    }
    return 0;
}
