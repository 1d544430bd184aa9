// BAKCUT end to end: backups built by the tests' backup builder are trimmed
// and compared byte for byte with their natural-length image, worked out here
// from the layout of a .92B.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "backup-builder.h"
#include "files.h"
#include "memory-image-writer.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-texts.h"

namespace {

const char *const BANNER = BAKCUT_BANNER;
const char *const USAGE = BAKCUT_USAGE;

std::string announcement(const std::string &name) {
    return BANNER + ("Trimming \"" + name + "\" to its natural size...");
}

// The trimmed backup of natural length `t`: the first t - 2 bytes of the old
// file with t in the length field, then the checksum of bytes 0x52 to t - 3.
Bytes natural_image(const Bytes &old, uint32_t t) {
    Bytes b(old.begin(), old.begin() + (t - 2));
    for (int i = 0; i < 4; i++)  // 0x4C length field, little-endian
        b[0x4C + i] = static_cast<uint8_t>(t >> (8 * i));
    uint16_t sum = sum16(b, 0x52, t - 2);
    b.push_back(static_cast<uint8_t>(sum));  // t - 2: checksum, low byte first
    b.push_back(static_cast<uint8_t>(sum >> 8));
    return b;
}

// A backup with the example fields, A = 0x00400000 and S = 0x00410000, so
// that its natural length is 0x10002, in a file of `size` bytes.
Bytes example_backup(uint32_t size) { return BackupBuilder(size).example_fields().stamp().bytes(); }

constexpr uint32_t EXAMPLE_T = 0x10002;

std::string hex8(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

}  // namespace

TEST(Bakcut, WorkedExample) {
    TempDir dir;
    std::string path = dir.file("t.92b");
    Bytes old = example_backup(0x10100);
    write_file(path, old);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    ToolResult r = run_tool("bakcut", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, announcement(path) + "done\n");
    EXPECT_EQ(r.err, "");

    Bytes got = read_file(path);
    ASSERT_EQ(got.size(), 65538u);
    // Offsets 0 to 0xFFFF: the old file, but for the length field.
    for (uint32_t i = 0; i < 0x10000; i++) {
        if (i >= 0x4C && i < 0x50)
            continue;
        ASSERT_EQ(got[i], old[i]) << "offset " << i;
    }
    // 0x4C: the length field 0x00010002, little-endian.
    EXPECT_EQ(Bytes(got.begin() + 0x4C, got.begin() + 0x50), (Bytes{0x02, 0x00, 0x01, 0x00}));
    // 0x10000: the sum of the old bytes 0x52 to 0xFFFF, little-endian.
    uint16_t sum = sum16(old, 0x52, 0x10000);
    EXPECT_EQ(got[0x10000], sum & 0xFF);
    EXPECT_EQ(got[0x10001], sum >> 8);

    EXPECT_TIFILES_BACKUP(path);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    // Windows tools know no POSIX permission bits.
    if (!testing_windows_tools()) {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// Whatever the file holds at and beyond offset S - A goes: a tail, an old
// checksum, a wrong length field.
TEST(Bakcut, CutsToTheNaturalLength) {
    struct Case {
        const char *name;
        uint32_t size;    // of the old file
        uint32_t length;  // its length field, restamped
    };
    const Case cases[] = {
        {"exactly the memory image, no checksum yet", EXAMPLE_T - 2, EXAMPLE_T - 2},
        {"natural length with a stale checksum", EXAMPLE_T, EXAMPLE_T},
        {"longer, tail outside its length", 0x20102, 0x10800},
        {"longer, tail inside its length", 0x20102, 0x20102},
        {"length field below the natural length", 0x10400, 0x3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        BackupBuilder b(c.size);
        b.example_fields().length(c.length).stamp();
        Bytes old = b.bytes();
        if (c.size == EXAMPLE_T)
            old[EXAMPLE_T - 2] ^= 0x5A;  // the checksum no longer fits
        write_file(path, old);

        ToolResult r = run_tool("bakcut", {path});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, announcement(path) + "done\n");
        EXPECT_EQ(read_file(path), natural_image(old, EXAMPLE_T));
        EXPECT_TIFILES_BACKUP(path);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

// Once trimmed, the fields still lie inside the file (S - A >= 0x86A), so a
// second trim finds the same natural length and changes nothing.
TEST(Bakcut, TrimmingTwiceGivesTheSameFile) {
    TempDir dir;
    std::string path = dir.file("t.92b");
    write_file(path, example_backup(0x18000));
    ASSERT_EQ(run_tool("bakcut", {path}).status, 0);
    Bytes once = read_file(path);
    ToolResult r = run_tool("bakcut", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, announcement(path) + "done\n");
    EXPECT_EQ(read_file(path), once);
    EXPECT_TIFILES_BACKUP(path);
}

// The checksum starts at 0x52: the header before it, the length field
// included, never enters it.
TEST(Bakcut, HeaderStaysOutsideTheChecksum) {
    struct Case {
        const char *name;
        uint32_t offset;  // of a byte changed in the old file
        bool counts;      // whether it enters the checksum
    };
    const Case cases[] = {
        // (The signature itself must stay "**TI92**": BAKCUT refuses other files.)
        {"the 01 00 after the signature", 0x08, false},
        {"comment", 0x12, false},
        {"length field", 0x4C, false},
        {"data marker, last header byte", 0x51, false},
        {"first checksummed byte", 0x52, true},
        {"last byte of the memory image", EXAMPLE_T - 3, true},
        {"first byte beyond it", EXAMPLE_T - 2, false},
    };
    TempDir dir;
    std::string plain = dir.file("plain.92b");
    Bytes old = example_backup(0x10100);
    write_file(plain, old);
    ASSERT_EQ(run_tool("bakcut", {plain}).status, 0);
    Bytes plain_trimmed = read_file(plain);
    uint16_t plain_sum =
        static_cast<uint16_t>(plain_trimmed[EXAMPLE_T - 2] | plain_trimmed[EXAMPLE_T - 1] << 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("changed.92b");
        Bytes changed = old;
        changed[c.offset] ^= 0x01;
        write_file(path, changed);
        ASSERT_EQ(run_tool("bakcut", {path}).status, 0);
        Bytes got = read_file(path);
        ASSERT_EQ(got.size(), EXAMPLE_T);
        uint16_t sum = static_cast<uint16_t>(got[EXAMPLE_T - 2] | got[EXAMPLE_T - 1] << 8);
        int delta = c.counts ? changed[c.offset] - old[c.offset] : 0;
        EXPECT_EQ(sum, static_cast<uint16_t>(plain_sum + delta));
    }
}

// The smallest natural length, 0x86A + 2, keeps every backup field and a
// checksum after them.
TEST(Bakcut, SmallestNaturalLength) {
    TempDir dir;
    std::string path = dir.file("t.92b");
    BackupBuilder b(0x1000);
    b.be32(B_ANCHOR_FIELD, 0x004007DE)         // A = 0x00400000
        .be32(B_FREE_SPACE_FIELD, 0x0040086A)  // S - A = 0x86A, the fields' end
        .stamp();
    write_file(path, b.bytes());
    ToolResult r = run_tool("bakcut", {path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, announcement(path) + "done\n");
    EXPECT_EQ(read_file(path), natural_image(b.bytes(), 0x86C));
}

// Every refusal leaves the backup byte for byte as it was and no temporary
// file beside it.
TEST(Bakcut, RefusesABackupItCannotTrimAndLeavesItAsItWas) {
    struct Case {
        const char *name;
        Bytes file;
        std::string error;  // after the announcement; "" for none
    };
    auto fields = [](uint32_t size, uint32_t anchor, uint32_t free_space) {
        return BackupBuilder(size)
            .be32(B_ANCHOR_FIELD, anchor)
            .be32(B_FREE_SPACE_FIELD, free_space)
            .stamp()
            .bytes();
    };
    Bytes short_of_fields = example_backup(0x1000);
    short_of_fields.resize(0x869);  // the free-space field ends at 0x86A
    const Case cases[] = {
        {"empty file", {}, "is too short (0 bytes) to hold the backup fields"},
        {"one byte short of the free-space field's end", short_of_fields,
         "is too short (2153 bytes) to hold the backup fields"},
        {"natural length 83", fields(0x1000, 0x004007DE, 0x00400051),
         "has a natural length of 83, below 2156, the end of its backup fields"},
        {"natural length 0 (S - A = 0xFFFFFFFE)", fields(0x1000, 0x004007DE, 0x003FFFFE),
         "has a natural length of 0, below 2156, the end of its backup fields"},
        {"natural length 1 (S - A = 0xFFFFFFFF)", fields(0x1000, 0x004007DE, 0x003FFFFF),
         "has a natural length of 1, below 2156, the end of its backup fields"},
        {"natural length 84: the header and a checksum alone",
         fields(0x1000, 0x004007DE, 0x00400052),
         "has a natural length of 84, below 2156, the end of its backup fields"},
        {"natural length 1000", fields(0xE01C, 0x004007DE, 0x004003E6),
         "has a natural length of 1000, below 2156, the end of its backup fields"},
        {"one byte short of the fields' end", fields(0x1000, 0x004007DE, 0x00400869),
         "has a natural length of 2155, below 2156, the end of its backup fields"},
        {"one byte short of the memory image", example_backup(0xFFFF),
         "is too short (65535 bytes) to hold its memory image of 65536 bytes"},
        {"free-space start far below the bias", fields(0x1000, 0x004007DE, 0x00000010),
         "is too short (4096 bytes) to hold its memory image of 4290773008 bytes"},
    };
    // A memory image whose heap ends at S, and the same with S moved below
    // its last block, or below the first variable block: its blocks in use
    // would be cut off. The writer's image has 5 blocks of 6 to 12 bytes,
    // the last, main\\c's, at 0x00008582 up to S = 0x0000858C.
    WrittenImage w = MemoryImageWriter()
                         .folder("main")
                         .variable("a", variable_bytes({0x1F, 0x05}))
                         .variable("b", variable_bytes({0x00, 0x01, 'h', 'i', 0x00, 0xE0}))
                         .variable("c", variable_bytes({0x00, 0x61, 0x62, 0x00, 0x2D}))
                         .write();
    uint32_t free_start = w.be32_at(0x866 + IMAGE_BIAS);
    uint32_t last = w.addresses[0][2];
    auto with_free_start = [&](uint32_t s) {
        WrittenImage v = w;
        v.poke_be32(0x866 + IMAGE_BIAS, s);
        v.stamp();
        return v.file;
    };
    std::vector<Case> more = {
        {"S below the last variable's block", with_free_start(free_start - 8),
         "has a natural length of " + std::to_string(free_start - 8 - IMAGE_BIAS + 2) + ", below " +
             std::to_string(free_start - IMAGE_BIAS + 2) +
             ", the end of the block of handle 0x000F at " + hex8(last) + ", which is in use"},
        {"S at the heap's start", with_free_start(0x846C),
         "has a natural length of " + std::to_string(0x846C - IMAGE_BIAS + 2) + ", below " +
             std::to_string(free_start - IMAGE_BIAS + 2) +
             ", the end of the block of handle 0x000F at " + hex8(last) + ", which is in use"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), more.begin(), more.end());
    for (const Case &c : all) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("t.92b");
        write_file(path, c.file);
        ToolResult r = run_tool("bakcut", {path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out,
                  announcement(path) + "\nError: Backup file \"" + path + "\" " + c.error + "\n");
        EXPECT_EQ(read_file(path), c.file);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
    }
}

// Wrong command lines and files that cannot be opened for update.
TEST(Bakcut, RefusesWrongCommandLinesAndBackupsItCannotUpdate) {
    TempDir dir;
    std::string path = dir.file("t.92b");
    Bytes backup = example_backup(0x10100);
    write_file(path, backup);
    ASSERT_EQ(mkdir(dir.file("folder.92b").c_str(), 0755), 0);
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string out;  // after the banner
    };
    const Case cases[] = {
        {"no argument", {}, USAGE},
        {"two arguments", {path, path}, USAGE},
        {"a folder",
         {dir.file("folder.92b")},
         "Error opening backup file \"" + dir.file("folder.92b") + "\"\n"},
        {"a missing file",
         {dir.file("missing.92b")},
         "Error opening backup file \"" + dir.file("missing.92b") + "\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolResult r = run_tool("bakcut", c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, BANNER + c.out);
        EXPECT_EQ(read_file(path), backup);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder.92b", "t.92b"}));
    }
}

// A disk that fills up while the new file is written: the backup keeps its
// old contents, length field included, and the temporary file goes.
TEST(Bakcut, FullDiskLeavesTheBackupUnchanged) {
    TempDir dir;
    std::string path = dir.file("t.92b");
    Bytes backup = example_backup(0x10100);
    write_file(path, backup);
    RunOptions full;
    full.fsize_limit = 0x8000;  // half the trimmed file
    ToolResult r = run_tool("bakcut", {path}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(announcement(path) + "\nError", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"" + path + "\""), std::string::npos) << r.out;
    EXPECT_EQ(read_file(path), backup);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"t.92b"});
}

// A backup whose file is far longer than its natural length, its tail a hole
// (made with ftruncate, so it costs no disk): BAKCUT holds only the T bytes it
// keeps, however long the file is, and the trim is the one of the file
// without its tail. The peak memory of a run on the small file is the
// measure, so that what the test process holds at the fork cancels out.
TEST(Bakcut, MemoryDoesNotGrowWithTheBytesThatGo) {
    const uint64_t GiB = uint64_t{1} << 30;
    const uint64_t sizes[] = {8 * GiB, 40 * GiB};
    const Bytes old = example_backup(0x10100);
    TempDir dir;
    write_file(dir.file("small.92b"), old);
    ToolResult small = run_tool("bakcut", {dir.file("small.92b")});
    ASSERT_EQ(small.status, 0) << small.out;
    const Bytes want = natural_image(old, EXAMPLE_T);
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        std::string path = dir.file("sparse.92b");
        write_file(path, old);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
        ToolResult r = run_tool("bakcut", {path});
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, announcement(path) + "done\n");
        EXPECT_TRUE(read_file(path) == want);
        // Windows tools run inside Wine, whose own memory is counted too.
        if (!testing_windows_tools()) {
            EXPECT_LT(r.max_rss_kib - small.max_rss_kib, 16 * 1024)
                << "peak " << r.max_rss_kib << " KiB against " << small.max_rss_kib << " KiB";
        }
    }
}
