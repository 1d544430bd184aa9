// COREPUT end to end, and the install planning behind it: backups built by the
// tests' backup builder and cores built by the hunk writer go in; the patched
// backups that come out are compared byte for byte with the layout of a
// boot-style or a slot install.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "backup-builder.h"
#include "core-install.h"
#include "files.h"
#include "hunk-writer.h"
#include "placeholders.h"
#include "run-tool.h"
#include "tifiles-check.h"
#include "tool-build.h"
#include "tool-texts.h"

namespace {

const char *const BANNER = COREPUT_BANNER;
const char *const USAGE = COREPUT_USAGE;

// The example backup's values: anchor 0x004007DE, end field 0x0041FFF4,
// free-space field 0x00410000, core slot field 0x00405000.
constexpr uint32_t EX_A = 0x00400000;
constexpr uint32_t EX_E = 0x00420000;
constexpr uint32_t EX_S = 0x00410000;
constexpr uint32_t EX_V = 0x00405000;

std::string announcement(const std::string &core, const std::string &backup) {
    return "Putting \"" + core + "\" into \"" + backup + "\"...";
}

// "" when equal, else where the two files first differ (a whole backup is
// too long for gtest to print usefully).
std::string first_difference(const Bytes &got, const Bytes &want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "offset 0x%zX holds 0x%02X, expected 0x%02X", i,
                          got[i], want[i]);
            return text;
        }
    return "";
}

// A core of n bytes: the boot mark 46 FC 27 00 (move.w #$2700,sr) or two NOPs
// 4E 71 4E 71, then varied bytes; the longwords at 4 and n - 4 hold the
// code-relative addresses 0x10 and 0xF0.
Bytes core_of(uint32_t n, bool boot) {
    Bytes c(n);
    for (uint32_t i = 0; i < n; i++)
        c[i] = static_cast<uint8_t>(i * 5 + 1);
    set_be32(c, 0, boot ? 0x46FC2700 : 0x4E714E71);
    set_be32(c, 4, 0x10);
    set_be32(c, n - 4, 0xF0);
    return c;
}
const std::vector<uint32_t> CORE_RELOCS = {4, 0xFC};

// The example core relocated for L = 0x0041FF00.
Bytes example_core_relocated(bool boot) {
    Bytes c = core_of(0x100, boot);
    set_be32(c, 4, 0x0041FF10);     // 0x10 + L
    set_be32(c, 0xFC, 0x0041FFF0);  // 0xF0 + L
    return c;
}

// The backup after a boot-style install, from the layout: length field
// E - A + 258; zeros from S - A up to L - A; the relocated core from L - A
// up to E - A; 64 longwords L; the checksum at E - A + 256. The file grows
// when it ends before that; bytes beyond the new length stay.
Bytes expected_boot(Bytes b, uint32_t a, uint32_t e, uint32_t s, const Bytes &core) {
    uint32_t n = static_cast<uint32_t>(core.size());
    uint32_t load = e - n;
    uint32_t length = e - a + 258;
    if (b.size() < length)
        b.resize(length);
    set_le32(b, 0x4C, length);
    for (uint32_t off = s - a; off != load - a; off++)
        b[off] = 0;
    std::copy(core.begin(), core.end(), b.begin() + (load - a));
    for (uint32_t i = 0; i < 64; i++)
        set_be32(b, e - a + 4 * i, load);
    stamp_checksum(b);
    return b;
}

// The backup after a slot install: the core slot field's value at 0x2D8,
// the relocated core at V - A, the checksum recomputed by the old length.
Bytes expected_slot(Bytes b, uint32_t a, uint32_t v, const Bytes &core) {
    set_be32(b, 0x2D8, v);
    std::copy(core.begin(), core.end(), b.begin() + (v - a));
    stamp_checksum(b);
    return b;
}

Bytes example_backup(uint32_t size) { return BackupBuilder(size).example_fields().stamp().bytes(); }

struct Installed {
    ToolResult result;
    Bytes backup;  // the backup after the run
};

// Writes the core and the backup into the folder and runs COREPUT on them.
Installed run_coreput(const TempDir &dir, const Bytes &core, const Bytes &backup,
                      const RunOptions &options = {}) {
    write_file(dir.file("c.o"), core);
    write_file(dir.file("b.92b"), backup);
    Installed r;
    r.result = run_tool("coreput", {dir.file("c.o"), dir.file("b.92b")}, options);
    r.backup = read_file(dir.file("b.92b"));
    return r;
}

void expect_success(const TempDir &dir, const ToolResult &r) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + announcement(dir.file("c.o"), dir.file("b.92b")) + "done\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "c.o"}));
    EXPECT_TIFILES_BACKUP(dir.file("b.92b"));
}

}  // namespace

TEST(Coreput, BootStyleWorkedExample) {
    struct Case {
        const char *name;
        uint32_t backup_size;
    };
    const Case cases[] = {
        {"a longer backup keeps its bytes beyond the new length", 0x30000},
        {"a backup that ends at S - A grows to the new length", 0x10000},
        {"a backup of exactly the new length", 0x20102},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes before = example_backup(c.backup_size);
        Installed r = run_coreput(dir, fixed_object(core_of(0x100, true), &CORE_RELOCS), before);
        expect_success(dir, r.result);
        const Bytes &out = r.backup;
        ASSERT_EQ(out.size(), std::max<size_t>(c.backup_size, 0x20102));
        // Length field 0x00020102, little-endian.
        EXPECT_EQ(Bytes(out.begin() + 0x4C, out.begin() + 0x50), (Bytes{0x02, 0x01, 0x02, 0x00}));
        // File offsets 0x10000 to 0x1FEFF are cleared.
        EXPECT_EQ(Bytes(out.begin() + 0x10000, out.begin() + 0x1FF00), Bytes(0xFF00, 0));
        // The core, relocated for L = 0x0041FF00, at 0x1FF00 to 0x1FFFF.
        EXPECT_EQ(Bytes(out.begin() + 0x1FF00, out.begin() + 0x20000),
                  example_core_relocated(true));
        // The vector table: 64 times 00 41 FF 00 at 0x20000 to 0x200FF.
        for (size_t i = 0; i < 64; i++)
            EXPECT_EQ(Bytes(out.begin() + 0x20000 + 4 * i, out.begin() + 0x20004 + 4 * i),
                      (Bytes{0x00, 0x41, 0xFF, 0x00}));
        // The checksum at 0x20100, over 0x52 to 0x200FF.
        uint16_t sum = sum16(out, 0x52, 0x20100);
        EXPECT_EQ(out[0x20100], sum & 0xFF);
        EXPECT_EQ(out[0x20101], sum >> 8);
        // Before 0x10000 nothing changed but the length field.
        Bytes head(out.begin(), out.begin() + 0x10000);
        set_le32(head, 0x4C, get_le32(before, 0x4C));
        EXPECT_EQ(head, Bytes(before.begin(), before.begin() + 0x10000));
        EXPECT_EQ(first_difference(
                      out, expected_boot(before, EX_A, EX_E, EX_S, example_core_relocated(true))),
                  "");
    }
}

TEST(Coreput, SlotWorkedExample) {
    struct Case {
        const char *name;
        uint32_t backup_size;
        uint32_t length;  // the length field
    };
    const Case cases[] = {
        {"length field of the file's size", 0x30000, 0x30000},
        {"bytes beyond the length field stay", 0x8000, 0x6000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes before =
            BackupBuilder(c.backup_size).example_fields().length(c.length).stamp().bytes();
        Installed r = run_coreput(dir, fixed_object(core_of(0x100, false), &CORE_RELOCS), before);
        expect_success(dir, r.result);
        const Bytes &out = r.backup;
        ASSERT_EQ(out.size(), c.backup_size);
        // The core slot field's bytes 00 40 50 00 copied to 0x2D8.
        EXPECT_EQ(Bytes(out.begin() + 0x2D8, out.begin() + 0x2DC), (Bytes{0x00, 0x40, 0x50, 0x00}));
        // The core, relocated for L = 0x0041FF00 all the same, at 0x5000.
        EXPECT_EQ(Bytes(out.begin() + 0x5000, out.begin() + 0x5100), example_core_relocated(false));
        // The old length field and a checksum by it.
        EXPECT_EQ(get_le32(out, 0x4C), c.length);
        uint16_t sum = sum16(out, 0x52, c.length - 2);
        EXPECT_EQ(out[c.length - 2], sum & 0xFF);
        EXPECT_EQ(out[c.length - 1], sum >> 8);
        EXPECT_EQ(
            first_difference(out, expected_slot(before, EX_A, EX_V, example_core_relocated(false))),
            "");
    }
}

TEST(Coreput, RelocatedLongwordWraps) {
    // A = 0xFFFFF000 (anchor 0xFFFFF7DE), E = 0x00000120 (end field 0x114),
    // S = 0: the fields wrap too. S - A = 0x1000, n = 0x100, so L = 0x20 and
    // 0xFFFFFFF0 + 0x20 gives 0x00000010.
    TempDir dir;
    Bytes core = core_of(0x100, true);
    set_be32(core, 8, 0xFFFFFFF0);
    std::vector<uint32_t> relocs = {8};
    Bytes before = BackupBuilder(0x1800)
                       .be32(B_ANCHOR_FIELD, 0xFFFFF7DE)
                       .be32(B_END_FIELD, 0x00000114)
                       .be32(B_FREE_SPACE_FIELD, 0x00000000)
                       .stamp()
                       .bytes();
    Installed r = run_coreput(dir, fixed_object(core, &relocs), before);
    expect_success(dir, r.result);
    Bytes relocated = core;
    set_be32(relocated, 8, 0x00000010);
    // Length E - A + 258 = 0x1222; fill 0x1000..0x101F; core at 0x1020;
    // table of 00 00 00 20 at 0x1120; checksum at 0x1220.
    EXPECT_EQ(get_le32(r.backup, 0x4C), 0x1222u);
    EXPECT_EQ(Bytes(r.backup.begin() + 0x1028, r.backup.begin() + 0x102C),
              (Bytes{0x00, 0x00, 0x00, 0x10}));
    EXPECT_EQ(Bytes(r.backup.begin() + 0x1120, r.backup.begin() + 0x1124),
              (Bytes{0x00, 0x00, 0x00, 0x20}));
    EXPECT_EQ(first_difference(r.backup, expected_boot(before, 0xFFFFF000, 0x120, 0, relocated)),
              "");
}

TEST(Coreput, BootTestIsMadeOnTheRelocatedCore) {
    // L = 0x0041FF00. A first longword of 0x46FC2700 - L = 0x46BA2800 with an
    // entry of 0 becomes the boot mark; the boot mark itself with an entry
    // of 0 becomes 0x473E2600 and the core goes into the slot.
    struct Case {
        const char *name;
        uint32_t first;      // the core's first longword as assembled
        uint32_t relocated;  // after relocation
        bool boot;
    };
    const Case cases[] = {
        {"relocation makes the boot mark", 0x46BA2800, 0x46FC2700, true},
        {"relocation unmakes the boot mark", 0x46FC2700, 0x473E2600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes core = core_of(0x100, false);
        set_be32(core, 0, c.first);
        std::vector<uint32_t> relocs = {0};
        Bytes before = example_backup(0x30000);
        Installed r = run_coreput(dir, fixed_object(core, &relocs), before);
        expect_success(dir, r.result);
        set_be32(core, 0, c.relocated);
        Bytes expected = c.boot ? expected_boot(before, EX_A, EX_E, EX_S, core)
                                : expected_slot(before, EX_A, EX_V, core);
        EXPECT_EQ(first_difference(r.backup, expected), "");
    }
}

TEST(Coreput, BootStyleEdgeCases) {
    struct Case {
        const char *name;
        Bytes object;
        uint32_t free_start;  // S
        Bytes relocated;      // the core as installed
    };
    Bytes plain = core_of(0x100, true);
    Bytes big = core_of(0x9000, true);
    std::vector<uint32_t> none;
    std::vector<uint32_t> twice = {4, 4};
    std::vector<uint32_t> big_relocs = {4, 0x9000 - 4};
    Bytes twice_relocated = plain;
    set_be32(twice_relocated, 4, 0x10 + 2 * 0x0041FF00);
    Bytes big_relocated = big;
    set_be32(big_relocated, 4, 0x10 + 0x00417000);  // L = E - 0x9000
    set_be32(big_relocated, 0x9000 - 4, 0xF0 + 0x00417000);
    const Case cases[] = {
        {"no relocation block: the core as assembled, L in the table", fixed_object(plain, nullptr),
         EX_S, plain},
        {"an empty relocation group", fixed_object(plain, &none), EX_S, plain},
        {"two entries at one offset add L twice", fixed_object(plain, &twice), EX_S,
         twice_relocated},
        {"E - S - n of zero: no fill, the core follows S", fixed_object(plain, nullptr),
         EX_E - 0x100, plain},
        {"a fill of one byte short of a whole buffer", fixed_object(plain, nullptr),
         EX_E - 0x100 - 0x7FFF, plain},
        {"a core longer than the work buffer", fixed_object(big, &big_relocs), EX_S, big_relocated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes before = BackupBuilder(0x30000)
                           .example_fields()
                           .be32(B_FREE_SPACE_FIELD, c.free_start)
                           .stamp()
                           .bytes();
        Installed r = run_coreput(dir, c.object, before);
        expect_success(dir, r.result);
        EXPECT_EQ(first_difference(r.backup,
                                   expected_boot(before, EX_A, EX_E, c.free_start, c.relocated)),
                  "");
    }
}

// Every refusal: status 1, the message on standard error (after the banner
// and, once the files are open, the announcement on standard output), the
// backup byte for byte as it was and no temporary file left beside it.
TEST(Coreput, RefusesAndLeavesTheBackupAsItWas) {
    const Bytes boot_core = fixed_object(core_of(0x100, true), &CORE_RELOCS);
    const Bytes slot_core = fixed_object(core_of(0x100, false), &CORE_RELOCS);
    const Bytes backup = example_backup(0x30000);
    auto with = [](uint32_t size, uint32_t offset, uint32_t value) {
        return BackupBuilder(size).example_fields().be32(offset, value).stamp().bytes();
    };
    auto with_length = [](uint32_t length) {
        return BackupBuilder(0x30000).example_fields().length(length).bytes();
    };
    auto relocated_at = [](const std::vector<uint32_t> &relocs) {
        return fixed_object(core_of(0x100, true), &relocs);
    };
    Bytes short_backup = example_backup(0x1000);
    short_backup.resize(0x869);
    Bytes truncated_core = boot_core;
    truncated_core.resize(28 + 0x80);
    // A code size of 0x400001 longwords: 16 MiB and 4 bytes.
    Bytes huge_core = HunkWriter()
                          .word(HUNK_UNIT_ID)
                          .word(0)
                          .named(HUNK_NAME_ID, "CODE", 1)
                          .word(HUNK_CODE_ID)
                          .word(0x400001)
                          .end()
                          .bytes();
    // A = 0xFFFFF000, S = 0 (file offset 0x1000), E = 0xFFFFF100: E - A is
    // 0x100 in 32 bits, but the core end lies 4 GiB past S.
    Bytes wrapped_end = BackupBuilder(0x1800)
                            .be32(B_ANCHOR_FIELD, 0xFFFFF7DE)
                            .be32(B_END_FIELD, 0xFFFFF0F4)
                            .be32(B_FREE_SPACE_FIELD, 0)
                            .stamp()
                            .bytes();

    struct Case {
        const char *name;
        Bytes core;                     // empty: no core file
        Bytes backup;                   // empty: no backup file
        std::vector<std::string> args;  // CORE, BACKUP, DIR stand for the files
        bool announced;                 // whether the announcement comes before the error
        std::string err;                // standard error; "..." at its end stands for any text
    };
    const std::vector<std::string> both = {"CORE", "BACKUP"};
    const std::string reloc_error = "\nError: Relocation entry too big.\n";
    const std::string backup_error = "\nError: Backup file \"BACKUP\" ";
    const Case cases[] = {
        {"no arguments", boot_core, backup, {}, false, ""},
        {"one argument", boot_core, backup, {"BACKUP"}, false, ""},
        {"three arguments", boot_core, backup, {"CORE", "BACKUP", "BACKUP"}, false, ""},
        {"a missing backup", boot_core, {}, both, false, "Error opening backup file \"BACKUP\"\n"},
        {"both missing: only the backup is named",
         {},
         {},
         both,
         false,
         "Error opening backup file \"BACKUP\"\n"},
        {"a backup that is a folder",
         boot_core,
         {},
         {"CORE", "DIR"},
         false,
         "Error opening backup file \"DIR\"\n"},
        {"a missing core", {}, backup, both, false, "Error opening core file \"CORE\"\n"},
        {"a backup too short for its fields", boot_core, short_backup, both, true,
         backup_error + "is too short (2153 bytes) to hold the backup fields, which end at "
                        "0x86A\n"},
        // How the object reader words what it misses is its own affair.
        {"a truncated core", truncated_core, backup, both, true,
         "\nError: Core file \"CORE\" is truncated: ..."},
        {"a core of more than 16 MiB", huge_core, backup, both, true,
         "\nError: Core file \"CORE\" is too big\n"},
        {"a core with no code", fixed_object({}, nullptr), backup, both, true,
         "\nError: Core file \"CORE\" holds no code\n"},
        {"a relocation entry at n", relocated_at({0x100}), backup, both, true, reloc_error},
        {"a relocation entry at n - 3, reaching past the code", relocated_at({0xFD}), backup, both,
         true, reloc_error},
        {"a relocation entry of 0xFFFFFFFF", relocated_at({0xFFFFFFFF}), backup, both, true,
         reloc_error},
        {"a bad entry after a good one", relocated_at({4, 0x100}), backup, both, true, reloc_error},
        {"boot-style: S above E", boot_core, with(0x30000, B_FREE_SPACE_FIELD, 0x00420001), both,
         true, backup_error + "has its free-space start 0x420001 above its core end 0x420000\n"},
        {"boot-style: E - S one byte short of n", boot_core,
         with(0x30000, B_FREE_SPACE_FIELD, 0x0041FF01), both, true,
         backup_error + "has 255 bytes between its free-space start 0x41FF01 and its core end "
                        "0x420000, too few for the core's 256 bytes\n"},
        {"boot-style: a fill starting inside the fields", boot_core,
         with(0x30000, B_FREE_SPACE_FIELD, 0x00400869), both, true,
         backup_error + "has its free-space start 0x400869 at file offset 0x869, inside its "
                        "header and fields (below 0x86A)\n"},
        {"boot-style: S - A past the end of the file", boot_core,
         with(0x10000, B_FREE_SPACE_FIELD, 0x00410001), both, true,
         backup_error + "has its free-space start 0x410001 at file offset 0x10001, beyond its "
                        "size of 65536 bytes\n"},
        {"boot-style: a new length of 16 MiB + 1", boot_core,
         with(0x30000, B_END_FIELD, 0x013FFEF3), both, true,
         backup_error + "would get a length of 16777217 bytes, more than the 16 MiB the 68000 "
                        "can address\n"},
        {"boot-style: E - A wrapping below S - A", boot_core, wrapped_end, both, true,
         backup_error + "would get a length of 4294967810 bytes, more than the 16 MiB the 68000 "
                        "can address\n"},
        {"slot: V - A inside the header", slot_core, with(0x30000, B_CORE_SLOT_FIELD, 0x00400051),
         both, true,
         backup_error + "has its core slot 0x400051 at file offset 0x51, inside its header "
                        "(below 0x52)\n"},
        {"slot: the core one byte past length - 2", slot_core,
         with(0x30000, B_CORE_SLOT_FIELD, 0x0042FEFF), both, true,
         backup_error + "has its core slot 0x42FEFF at file offset 0x2FEFF, where the core's "
                        "256 bytes would pass the end of its checksummed data at 0x2FFFE\n"},
        {"slot: a length field below 84", slot_core, with_length(83), both, true,
         backup_error + "has a length field of 83, below 84\n"},
        {"slot: a length field beyond the file", slot_core, with_length(0x30001), both, true,
         backup_error + "has a length field of 196609, beyond its size of 196608 bytes\n"},
        {"slot: a length field that ends before the slot copy", slot_core, with_length(0x2DD), both,
         true,
         backup_error + "has a length field of 733, which ends before its core slot copy at "
                        "0x2D8\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string core = dir.file("c.o"), bak = dir.file("b.92b");
        auto expand = [&](const std::string &s) {
            return expand_placeholders(s, {{"CORE", core}, {"BACKUP", bak}, {"DIR", dir.path()}});
        };
        std::vector<std::string> names;
        if (!c.core.empty()) {
            write_file(core, c.core);
            names.push_back("c.o");
        }
        if (!c.backup.empty()) {
            write_file(bak, c.backup);
            names.insert(names.begin(), "b.92b");
        }
        std::vector<std::string> args;
        for (const auto &a : c.args)
            args.push_back(expand(a));
        ToolResult r = run_tool("coreput", args);
        EXPECT_EQ(r.status, 1);
        std::string out = BANNER;
        if (c.args.size() != 2)
            out += USAGE;
        if (c.announced)
            out += announcement(core, bak);
        EXPECT_EQ(r.out, out);
        std::string err = expand(c.err);
        if (err.size() > 3 && err.compare(err.size() - 3, 3, "...") == 0) {
            err.resize(err.size() - 3);
            EXPECT_EQ(r.err.substr(0, err.size()), err);
            EXPECT_EQ(r.err.back(), '\n');
        } else {
            EXPECT_EQ(r.err, err);
        }
        if (!c.backup.empty()) {
            EXPECT_EQ(first_difference(read_file(bak), c.backup), "");
        }
        EXPECT_EQ(dir.entries(), names);
    }
}

// A backup that may not be changed, or a folder where the new backup cannot
// be written, is refused before anything is written. Root runs the tool
// without the capabilities that let it change anything.
TEST(Coreput, RefusesABackupItMayNotChange) {
    if (testing_windows_tools())
        GTEST_SKIP() << "Windows tools know no POSIX permission bits";
    struct Case {
        const char *name;
        mode_t file_mode;
        mode_t folder_mode;
        bool announced;
    };
    const Case cases[] = {
        {"a read-only backup", 0444, 0700, false},
        {"a read-only folder", 0644, 0500, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes before = example_backup(0x30000);
        write_file(dir.file("c.o"), fixed_object(core_of(0x100, true), &CORE_RELOCS));
        write_file(dir.file("b.92b"), before);
        ASSERT_EQ(chmod(dir.file("b.92b").c_str(), c.file_mode), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.folder_mode), 0);
        RunOptions as_a_user;
        as_a_user.without_file_capabilities = true;
        ToolResult r = run_tool("coreput", {dir.file("c.o"), dir.file("b.92b")}, as_a_user);
        chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(r.status, 1);
        std::string bak = "\"" + dir.file("b.92b") + "\"";
        if (c.announced) {
            EXPECT_EQ(r.out, BANNER + announcement(dir.file("c.o"), dir.file("b.92b")));
            // The reason is the file replacement's own wording.
            std::string start = "\nError: Backup file " + bak + " ";
            EXPECT_EQ(r.err.substr(0, start.size()), start);
            EXPECT_NE(r.err.find("Permission denied\n"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.out, BANNER);
            EXPECT_EQ(r.err, "Error opening backup file " + bak + "\n");
        }
        EXPECT_EQ(first_difference(read_file(dir.file("b.92b")), before), "");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "c.o"}));
    }
}

TEST(Coreput, FullDiskLeavesTheBackupAsItWas) {
    // The backup of 0x10000 bytes ends at S - A; the boot-style install
    // makes it 0x20102 bytes long.
    TempDir dir;
    Bytes before = example_backup(0x10000);
    Bytes core = fixed_object(core_of(0x100, true), &CORE_RELOCS);
    std::string message = "\nError: Backup file \"" + dir.file("b.92b") +
                          "\" cannot be written: " + file_too_large_text() + "\n";
    for (rlim_t limit : {0x0, 0x8000, 0x10000, 0x1FF80, 0x20101}) {
        SCOPED_TRACE(limit);
        RunOptions opt;
        opt.fsize_limit = limit;
        Installed r = run_coreput(dir, core, before, opt);
        EXPECT_EQ(r.result.status, 1);
        EXPECT_EQ(r.result.out, BANNER + announcement(dir.file("c.o"), dir.file("b.92b")));
        EXPECT_EQ(r.result.err, message);
        EXPECT_EQ(first_difference(r.backup, before), "");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "c.o"}));
    }
    // With room for the whole new backup the same run succeeds.
    RunOptions room;
    room.fsize_limit = 0x20102;
    Installed r = run_coreput(dir, core, before, room);
    expect_success(dir, r.result);
    EXPECT_EQ(r.backup.size(), 0x20102u);
}

TEST(Coreput, KeepsThePermissionBitsOfTheBackup) {
    if (testing_windows_tools())
        GTEST_SKIP() << "Windows tools know no POSIX permission bits";
    for (mode_t mode : {0600, 0660, 0604}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        write_file(dir.file("b.92b"), example_backup(0x30000));
        ASSERT_EQ(chmod(dir.file("b.92b").c_str(), mode), 0);
        write_file(dir.file("c.o"), fixed_object(core_of(0x100, true), &CORE_RELOCS));
        ToolResult r = run_tool("coreput", {dir.file("c.o"), dir.file("b.92b")});
        expect_success(dir, r);
        struct stat st;
        ASSERT_EQ(stat(dir.file("b.92b").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(Coreput, ChangesTheFileALinkNames) {
    TempDir dir;
    Bytes before = example_backup(0x30000);
    write_file(dir.file("b.92b"), before);
    ASSERT_EQ(symlink("b.92b", dir.file("l.92b").c_str()), 0);
    write_file(dir.file("c.o"), fixed_object(core_of(0x100, false), &CORE_RELOCS));
    ToolResult r = run_tool("coreput", {dir.file("c.o"), dir.file("l.92b")});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.file("l.92b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(first_difference(read_file(dir.file("b.92b")),
                               expected_slot(before, EX_A, EX_V, example_core_relocated(false))),
              "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "c.o", "l.92b"}));
}

TEST(RelocateCore, AddsTheLoadAddressOrRefusesAndChangesNothing) {
    struct Case {
        const char *name;
        Bytes code;
        std::vector<uint32_t> relocs;
        uint32_t load;
        bool ok;
        Bytes want;  // the code afterwards
    };
    const Bytes eight = {0x00, 0x00, 0x00, 0x10, 0x12, 0x34, 0x56, 0x78};
    const Case cases[] = {
        {"a big-endian longword gets L",
         eight,
         {0},
         0x0041FF00,
         true,
         {0x00, 0x41, 0xFF, 0x10, 0x12, 0x34, 0x56, 0x78}},
        {"the last longword, at n - 4",
         eight,
         {4},
         0x01000000,
         true,
         {0x00, 0x00, 0x00, 0x10, 0x13, 0x34, 0x56, 0x78}},
        {"a sum wraps modulo 2^32",
         {0xFF, 0xFF, 0xFF, 0xF0},
         {0},
         0x20,
         true,
         {0x00, 0x00, 0x00, 0x10}},
        {"two entries at one offset add L twice",
         eight,
         {0, 0},
         0x100,
         true,
         {0x00, 0x00, 0x02, 0x10, 0x12, 0x34, 0x56, 0x78}},
        {"an unaligned entry",
         eight,
         {2},
         0x1,
         true,
         {0x00, 0x00, 0x00, 0x10, 0x12, 0x35, 0x56, 0x78}},
        {"no entries", eight, {}, 0x1234, true, eight},
        {"an entry at n - 3 changes nothing, not even the good one before it",
         eight,
         {0, 5},
         0x1,
         false,
         eight},
        {"an entry at n", eight, {8}, 0x1, false, eight},
        {"an entry of 0xFFFFFFFF", eight, {0xFFFFFFFF}, 0x1, false, eight},
        {"any entry in empty code", {}, {0}, 0x1, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> code = c.code;
        EXPECT_EQ(relocate_core(&code, c.relocs, c.load), c.ok);
        EXPECT_EQ(code, c.want);
    }
}

// The installs that just fit, worked out from the example fields
// (A = 0x00400000, E = 0x00420000, S = 0x00410000, V = 0x00405000) and a
// core of 0x100 bytes, so L = 0x0041FF00 unless E moves.
TEST(PlanInstall, AcceptsTheInstallsThatJustFit) {
    struct Case {
        const char *name;
        bool boot;
        uint32_t offset, value;  // the field that differs from the example
        uint32_t length;         // the length field
        uint64_t file_size;
        InstallPlan want;
    };
    auto boot = [](uint32_t load, uint32_t core, uint32_t length, uint32_t fill, uint32_t fill_size,
                   uint32_t table) {
        InstallPlan p;
        p.kind = InstallKind::boot_style;
        p.load = load;
        p.core_offset = core;
        p.new_length = length;
        p.fill_offset = fill;
        p.fill_size = fill_size;
        p.table_offset = table;
        return p;
    };
    auto slot = [](uint32_t core) {
        InstallPlan p;
        p.kind = InstallKind::slot;
        p.load = 0x0041FF00;
        p.core_offset = core;
        return p;
    };
    const Case cases[] = {
        {"the worked example", true, B_FREE_SPACE_FIELD, EX_S, 0x30000, 0x30000,
         boot(0x0041FF00, 0x1FF00, 0x20102, 0x10000, 0xFF00, 0x20000)},
        {"E - S equal to n", true, B_FREE_SPACE_FIELD, 0x0041FF00, 0x30000, 0x30000,
         boot(0x0041FF00, 0x1FF00, 0x20102, 0x1FF00, 0, 0x20000)},
        {"S - A at the end of the fields", true, B_FREE_SPACE_FIELD, 0x0040086A, 0x30000, 0x30000,
         boot(0x0041FF00, 0x1FF00, 0x20102, 0x86A, 0x1F696, 0x20000)},
        {"S - A at the end of the file", true, B_FREE_SPACE_FIELD, EX_S, 0x10000, 0x10000,
         boot(0x0041FF00, 0x1FF00, 0x20102, 0x10000, 0xFF00, 0x20000)},
        {"a new length of exactly 16 MiB (E = 0x013FFEFE)", true, B_END_FIELD, 0x013FFEF2, 0x30000,
         0x30000, boot(0x013FFDFE, 0xFFFDFE, 0x1000000, 0x10000, 0xFEFDFE, 0xFFFEFE)},
        {"the slot of the worked example", false, B_CORE_SLOT_FIELD, EX_V, 0x30000, 0x30000,
         slot(0x5000)},
        {"a slot at 0x52", false, B_CORE_SLOT_FIELD, 0x00400052, 0x30000, 0x30000, slot(0x52)},
        {"a core ending at length - 2", false, B_CORE_SLOT_FIELD, 0x0042FEFE, 0x30000, 0x30000,
         slot(0x2FEFE)},
        {"a length field that just holds the slot copy", false, B_CORE_SLOT_FIELD, 0x00400052,
         0x2DE, 0x30000, slot(0x52)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b =
            BackupBuilder(0x1000).example_fields().be32(c.offset, c.value).length(c.length).bytes();
        BackupHead head = backup_head(b.data(), c.file_size);
        ObjectCode core;
        core.code = core_of(0x100, c.boot);
        InstallPlan plan;
        std::string why;
        ASSERT_EQ(plan_install(head, &core, &plan, &why), PlanResult::ok) << why;
        EXPECT_EQ(plan.kind, c.want.kind);
        EXPECT_EQ(plan.load, c.want.load);
        EXPECT_EQ(plan.core_offset, c.want.core_offset);
        EXPECT_EQ(plan.new_length, c.want.new_length);
        EXPECT_EQ(plan.fill_offset, c.want.fill_offset);
        EXPECT_EQ(plan.fill_size, c.want.fill_size);
        EXPECT_EQ(plan.table_offset, c.want.table_offset);
    }
}

// The writer puts each piece where the plan names it, whatever the pieces
// before it wrote: here the plan leaves four bytes of the old backup between
// the zero fill and the core, and four more between the core and the table.
TEST(WriteInstalledBackup, WritesEachPieceAtThePlannedOffset) {
    Bytes old(0x1000);
    for (size_t i = 0; i < old.size(); i++)
        old[i] = static_cast<uint8_t>(0xA0 + i % 7);
    BackupHead head = backup_head(old.data(), old.size());
    InstallPlan plan;
    plan.kind = InstallKind::boot_style;
    plan.load = 0x00412345;
    plan.new_length = 0xD0C;
    plan.fill_offset = 0x900;
    plan.fill_size = 0x10;
    plan.core_offset = 0x914;
    plan.table_offset = 0xA08;
    const Bytes code(0xF0, 0x5A);

    Bytes want = old;
    want[0x4C] = 0x0C, want[0x4D] = 0x0D, want[0x4E] = 0, want[0x4F] = 0;
    std::fill(want.begin() + 0x900, want.begin() + 0x910, 0);
    std::copy(code.begin(), code.end(), want.begin() + 0x914);
    for (int i = 0; i < 64; i++) {
        const Bytes l = {0x00, 0x41, 0x23, 0x45};
        std::copy(l.begin(), l.end(), want.begin() + 0xA08 + 4 * i);
    }
    want[0xB08] = 0, want[0xB09] = 0;

    TempDir dir;
    write_file(dir.file("old.92b"), old);
    FILE *in = std::fopen(dir.file("old.92b").c_str(), "rb");
    FILE *out = std::fopen(dir.file("new.92b").c_str(), "w+b");
    ASSERT_TRUE(in && out);
    std::string why;
    EXPECT_TRUE(write_installed_backup(in, out, head, plan, code, &why)) << why;
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(first_difference(read_file(dir.file("new.92b")), want), "");
}

TEST(BackupFields, DerivesTheAddressesWrapping) {
    struct Case {
        const char *name;
        uint32_t anchor, end, free_start;
        uint32_t a, e, natural;  // A = anchor - 0x7DE, E = end + 12, S - A + 2
    };
    const Case cases[] = {
        {"the example fields", 0x004007DE, 0x0041FFF4, 0x00410000, 0x00400000, 0x00420000, 0x10002},
        {"an anchor of 0x00400000", 0x00400000, 0, 0x00400000, 0x003FF822, 12, 0x7E0},
        {"an anchor below 0x7DE wraps A", 0x000007DD, 0, 0x00001000, 0xFFFFFFFF, 12, 0x1003},
        {"an end field of 0xFFFFFFF8 wraps E", 0x004007DE, 0xFFFFFFF8, 0x00400000, 0x00400000, 4,
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = BackupBuilder(0x1000)
                      .be32(B_ANCHOR_FIELD, c.anchor)
                      .be32(B_END_FIELD, c.end)
                      .be32(B_FREE_SPACE_FIELD, c.free_start)
                      .be32(B_CORE_SLOT_FIELD, 0x00405000)
                      .bytes();
        BackupFields f = read_backup_fields(b.data());
        EXPECT_EQ(f.bias, c.a);
        EXPECT_EQ(f.core_end, c.e);
        EXPECT_EQ(f.free_start, c.free_start);
        EXPECT_EQ(f.core_slot, 0x00405000u);
        EXPECT_EQ(natural_length(f), c.natural);
    }
}

// A core of 1 to 3 bytes (GNU as writes them: ".short 0x46FC") has no first
// longword, so it cannot be boot-style whatever lies in memory after it. The
// bytes after the code are the rest of the boot mark here, so a test that
// reads past the code takes it for boot-style.
TEST(PlanInstall, ACoreShorterThanALongwordGoesIntoTheSlot) {
    const Bytes mark = {0x46, 0xFC, 0x27, 0x00};
    for (size_t n = 1; n < 4; n++) {
        SCOPED_TRACE(n);
        Bytes b = BackupBuilder(0x30000).example_fields().bytes();
        BackupHead head = backup_head(b.data(), b.size());
        ObjectCode core;
        core.code = mark;
        core.code.resize(n);
        InstallPlan plan;
        std::string why;
        ASSERT_EQ(plan_install(head, &core, &plan, &why), PlanResult::ok) << why;
        EXPECT_EQ(plan.kind, InstallKind::slot);
        EXPECT_EQ(plan.load, EX_E - n);
        EXPECT_EQ(plan.core_offset, EX_V - EX_A);
        EXPECT_EQ(core.code, Bytes(mark.begin(), mark.begin() + static_cast<long>(n)));
    }
}

// A backup whose tail beyond its image is a hole (made with ftruncate): the
// new backup keeps the hole, so that an install of a few hundred bytes does
// not cost the disk the whole length of the file. Its bytes are those of the
// install into the file without the hole. A build that cannot find holes
// (the POSIX-only one) writes them out as zeros: a smaller backup shows that
// its bytes are right all the same.
TEST(Coreput, KeepsTheHolesOfASparseBackup) {
    if (testing_windows_tools())
        GTEST_SKIP() << "holes are copied where the system reports them (SEEK_DATA)";
    const uint64_t size =
        TOOLS_KEEP_HOLES ? uint64_t{3} << 29 : uint64_t{1} << 22;  // 1.5 GiB, 4 MiB
    struct Case {
        const char *name;
        bool boot;
    };
    const Case cases[] = {{"slot", false}, {"boot-style", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes before = BackupBuilder(0x30000).example_fields().stamp().bytes();
        write_file(dir.file("c.o"), fixed_object(core_of(0x100, c.boot), &CORE_RELOCS));
        write_file(dir.file("b.92b"), before);
        ASSERT_EQ(run_tool("coreput", {dir.file("c.o"), dir.file("b.92b")}).status, 0);
        const Bytes dense = read_file(dir.file("b.92b"));

        write_file(dir.file("b.92b"), before);
        ASSERT_EQ(truncate(dir.file("b.92b").c_str(), static_cast<off_t>(size)), 0);
        ToolResult r = run_tool("coreput", {dir.file("c.o"), dir.file("b.92b")});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st;
        ASSERT_EQ(stat(dir.file("b.92b").c_str(), &st), 0);
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), size);
        if (TOOLS_KEEP_HOLES) {
            EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{16} << 20);
        }
        // The image part is the dense install's; the rest reads as zeros.
        FILE *f = std::fopen(dir.file("b.92b").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Bytes head(dense.size());
        EXPECT_EQ(std::fread(head.data(), 1, head.size(), f), head.size());
        std::fclose(f);
        EXPECT_EQ(first_difference(head, dense), "");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "c.o"}));
    }
}
