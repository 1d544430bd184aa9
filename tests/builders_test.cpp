// The tests' own fixture builders, checked against the TI file library so that
// the tool tests start from files calculator software accepts, and their
// placeholder helper.
#include <gtest/gtest.h>

#include "backup-builder.h"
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
