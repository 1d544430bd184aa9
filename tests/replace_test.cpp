// Replacing a file that has no write permission (read-only on Windows): the
// folder allows it, so OBJPACK replaces its outfile whole, and the new file
// keeps the old one's permission, as every file the tools replace does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "files.h"
#include "hunk-writer.h"
#include "run-tool.h"

TEST(Objpack, ReplacesAReadOnlyOutfileAndKeepsItReadOnly) {
    TempDir dir;
    write_file(dir.file("p.o"), fixed_object({0x4E, 0x75, 0x00, 0x00}, nullptr));  // rts
    ASSERT_EQ(run_tool("objpack", {dir.file("p.o"), dir.file("fresh.92p"), "p"}).status, 0);
    write_file(dir.file("p.92p"), Bytes(100, 0x33));
    ASSERT_EQ(chmod(dir.file("p.92p").c_str(), 0444), 0);

    ToolResult r = run_tool("objpack", {dir.file("p.o"), dir.file("p.92p"), "p"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(read_file(dir.file("p.92p")) == read_file(dir.file("fresh.92p")));
    struct stat st;
    ASSERT_EQ(stat(dir.file("p.92p").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "the new file can be written";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fresh.92p", "p.92p", "p.o"}));
}
