// The tests' own fixture builders, checked against the TI file library so that
// the tool tests start from files calculator software accepts, and their
// placeholder helper.
#include <gtest/gtest.h>

#include "backup-builder.h"
#include "elf-writer.h"
#include "m68k-toolchain.h"
#include "placeholders.h"
#include "required-tools.h"
#include "tifiles-check.h"

TEST(BackupBuilder, LibraryReadsIt) {
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    TempDir dir;
    BackupBuilder b(0x3000);
    b.example_fields().stamp();
    write_file(dir.file("t.92b"), b.bytes());
    EXPECT_TIFILES_BACKUP(dir.file("t.92b"));
}

TEST(BackupBuilder, LibraryNoticesABadChecksum) {
    SKIP_OR_FAIL_WITHOUT(tifiles_available(), "libtifiles-dev");
    TempDir dir;
    Bytes b = BackupBuilder(0x3000).example_fields().stamp().bytes();
    b[0x1000] ^= 0x01;
    write_file(dir.file("t.92b"), b);
    EXPECT_NE(tifiles_check_backup(dir.file("t.92b")), "");
}

TEST(Placeholders, InsertedValuesAreNotSearchedAgain) {
    const Placeholders values = {{"IN", "/tmp/xIN/p.o"}, {"OUT", "/tmp/xOUT/INOUT"}, {"DIR", "/D"}};
    EXPECT_EQ(expand_placeholders("IN OUT DIR", values), "/tmp/xIN/p.o /tmp/xOUT/INOUT /D");
    EXPECT_EQ(expand_placeholders("\"IN\" to \"OUT\" in DIR/IN", values),
              "\"/tmp/xIN/p.o\" to \"/tmp/xOUT/INOUT\" in /D//tmp/xIN/p.o");
    EXPECT_EQ(expand_placeholders("no names here, I, N", values), "no names here, I, N");
}

// The 68000 binutils read the ELF writer's object as GNU as would have
// written it: a relocatable 68000 object whose .text holds the code and
// whose relocations are R_68K_32 against .text.
TEST(ElfWriter, BinutilsReadIt) {
    SKIP_OR_FAIL_WITHOUT(m68k_binutils_installed(), "binutils-m68k-linux-gnu");
    TempDir dir;
    const Bytes code = {0x4E, 0x71, 0x4E, 0x75, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34};
    write_file(dir.file("e.o"), elf_object(code, {{4, 2}}));
    std::string text;
    ASSERT_TRUE(
        run_command("m68k-linux-gnu-readelf -h -r -x .text " + shell_quote(dir.file("e.o")), &text))
        << text;
    for (const char *want :
         {"REL (Relocatable file)", "Machine:                           MC68000",
          "Relocation section '.rela.text' at offset", "00000004  00000101 R_68K_32", ".text + 2",
          "0x00000000 4e714e75 00000000 1234"})
        EXPECT_NE(text.find(want), std::string::npos) << want << " in\n" << text;
    EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
}
