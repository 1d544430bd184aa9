// DUMPDEC end to end: the decoding of ROM dumps, the I/O error stops, the
// exit statuses, and the console: on a pseudo-terminal, on a real terminal
// emulator's screen (tmux), and with no terminal at all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "decode-steps.h"
#include "dump-builder.h"
#include "files.h"
#include "held-lock.h"
#include "pty-run.h"
#include "required-tools.h"
#include "run-tool.h"
#include "tmux-screen.h"
#include "tool-build.h"
#include "tool-texts.h"

namespace {

constexpr int TIMEOUT_MS = 120000;  // generous: sanitizer builds under parallel load

// What DUMPDEC writes around a finished decode of IN to OUT, with no progress
// in between.
const std::string ANNOUNCEMENT = "Decoding IN to OUT...";
const std::string COMPLETION = "\r\nFinished!\n";

const uint64_t ROM_SIZE = 1048576;

// Why an image of `size` bytes, short of 1 MiB, is no whole ROM.
std::string ends_short(uint64_t size) {
    return "the dump ends " + std::to_string(ROM_SIZE - size) +
           " bytes before the end of the ROM: the transfer was cut short?";
}
// The line after the report on an image whose dump ended one byte into a group.
const std::string LEFT_OVER_1 =
    "Left over: 1 byte after the last whole group; the image holds every whole group\n";
const std::string NO_VERSION =
    "no ROM version text at 0x12000 or after, where a TI-92 ROM keeps it: not a ROM dump?";

// The report line on `image`, whose ROM version text is `version`, worked
// out from its bytes: the top four bits of byte 5 give the base, and the
// CRC-32 is computed bit by bit.
std::string report_of(const Bytes &image, const std::string &version) {
    char base[16] = "unknown";
    if (image.size() > 5)
        std::snprintf(base, sizeof base, "0x%02X0000", image[5] & 0xF0);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", crc32_by_bits(image));
    return "Image: " + std::to_string(image.size()) + " bytes, ROM version " + version + ", base " +
           base + ", CRC-32 " + crc + "\n";
}

// Everything DUMPDEC writes after the last group of `image`: the completion
// text, the report line and, when `why` is not empty, the warning.
std::string finish_texts(const Bytes &image, const std::string &version, const std::string &why) {
    std::string texts = COMPLETION + report_of(image, version);
    if (!why.empty())
        texts += "Warning: not a whole TI-92 ROM: " + why + "\n";
    return texts;
}

// The texts with each line end as a terminal shows it, "\r\n".
std::string on_terminal(const std::string &texts) {
    std::string shown;
    for (char c : texts) {
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}

const std::string USAGE = "Usage: DUMPDEC <infile> <outfile>\n"
                          "Converts a ROM dump downloaded using memgrab.92p into a\n"
                          "raw binary dump.\n"
                          "The TI-92 emulator TiEmu imports an outfile named *.rom.\n";

// The seven bytes "ABCDEFG" and their group: 41 42 43 44 45 46 47 is the bit
// string 0100000 1010000 1001000 0110100 0100010 0010101 0000110 1000111.
const Bytes ABCDEFG = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
const Bytes ABCDEFG_GROUP = {0x20, 0x50, 0x48, 0x34, 0x22, 0x15, 0x0C, 0x47};

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes lead(const Bytes &groups) { return concat({{0x5A}, groups}); }

// A dump of `groups` groups of pattern ROM, and the ROM it carries.
struct PatternDump {
    Bytes rom;
    Bytes dump;
};
PatternDump pattern_dump(size_t groups, uint32_t seed) {
    PatternDump d;
    d.rom = rom_pattern(groups * 7, seed);
    d.dump = DumpBuilder().rom(d.rom).bytes();
    return d;
}

bool is_prefix(const Bytes &part, const Bytes &whole) {
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Whether an image of n bytes holds whole groups: 7 bytes each, but 4 for the
// group at 0xFFFFC.
bool whole_groups(size_t n) { return n < 1048576 ? n % 7 == 0 : (n + 3) % 7 == 0; }

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The terminal tests are about the POSIX console (/dev/tty, signals); a
// Windows build run under a launcher has the Windows console instead.
#define SKIP_FOR_WINDOWS_TOOLS()                                                                   \
    do {                                                                                           \
        if (testing_windows_tools())                                                               \
            GTEST_SKIP() << "the POSIX terminal is not the Windows tools' console";                \
    } while (0)

RunOptions in_dir(const TempDir &dir) {
    RunOptions o;
    o.cwd = dir.path();
    return o;
}

// The name, in `dir`, of a full device of the test's own (c 1 7, as
// /dev/full), so that no tool run as root is given the system's device as
// its outfile. Where the test may not make device nodes it is not root, and
// /dev/full itself is safe to give.
std::string full_device(const TempDir &dir) {
    if (mknod(dir.file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        return "full";
    EXPECT_NE(geteuid(), 0u) << "root cannot make a device node";
    return "/dev/full";
}

// The progress texts on a terminal: what follows each carriage return that
// starts the announcement's line again, up to the next carriage return.
std::vector<std::string> progress_texts(const std::string &terminal,
                                        const std::string &announcement = ANNOUNCEMENT) {
    std::vector<std::string> texts;
    const std::string again = "\r" + announcement;
    for (size_t at = terminal.find(again); at != std::string::npos;
         at = terminal.find(again, at + 1)) {
        size_t from = at + again.size();
        texts.push_back(terminal.substr(from, terminal.find('\r', from) - from));
    }
    return texts;
}

}  // namespace

// Hand-worked groups, each checked without a terminal: the image, the texts
// on standard error and nothing on standard output.
// The stretches decode_dump decodes in one go. The short group's output
// position 0xFFFFC is 7 * 149796; a progress text is due once 1024 output
// bytes (146 groups and 2 bytes) have passed since the last one.
TEST(DecodeSteps, AStretchEndsAfterTheProgressStepOrTheShortGroup) {
    struct Case {
        const char *name;
        size_t left;
        bool show;
        uint64_t pos, shown;
        size_t want;
    };
    const Case cases[] = {
        {"no terminal: every group read", 32768, false, 0, 0, 32768},
        {"on a terminal: up to the first group past 1024 bytes", 32768, true, 0, 0, 147},
        {"on a terminal, 700 bytes after the last text", 32768, true, 700, 0, 47},
        {"fewer groups left than either limit", 5, true, 0, 0, 5},
        {"the short group two groups on ends the stretch", 100, false, 0xFFFFC - 14, 0, 3},
        {"the short group first: a stretch of one", 10, false, 0xFFFFC, 0, 1},
        {"past the short group: every group read", 10, false, 0xFFFFC + 7, 0, 10},
        {"the short group before the progress step", 32768, true, 0xFFFFC - 7, 0xFFFFC - 7, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(groups_in_one_go(c.left, c.show, c.pos, c.shown), c.want);
    }
}

// A block of 32768 groups is read whole, but the block that holds the short
// group ends with it.
TEST(DecodeSteps, TheBlockWithTheShortGroupEndsWithIt) {
    struct Case {
        const char *name;
        uint64_t remaining, pos;
        size_t want;
    };
    constexpr size_t block = 32768 * 8;
    const Case cases[] = {
        {"a whole block, the short group far ahead", 10 << 20, 0, block},
        {"what is left, when less than a block", 100, 0, 100},
        {"up to the end of the short group, 11 groups on", 10 << 20, 0xFFFFC - 70, 88},
        {"a whole block again after the short group", 10 << 20, 0xFFFFC + 7, block},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_block_size(c.remaining, c.pos, block), c.want);
    }
}

TEST(Dumpdec, DecodingTable) {
    struct Case {
        const char *name;
        Bytes dump;
        Bytes image;
    };
    std::vector<Case> cases = {
        {"empty input: total 0, nothing decoded", {}, {}},
        {"leading byte only", {0x5A}, {}},
        {"the ABCDEFG group", lead(ABCDEFG_GROUP), ABCDEFG},
        {"ABCDEFG with every top bit set", lead({0xA0, 0xD0, 0xC8, 0xB4, 0xA2, 0x95, 0x8C, 0xC7}),
         ABCDEFG},
        {"eight bytes of 7F give seven of FF", lead(Bytes(8, 0x7F)), Bytes(7, 0xFF)},
        {"eight bytes of FF: top bits ignored", lead(Bytes(8, 0xFF)), Bytes(7, 0xFF)},
        {"eight bytes of 80: only top bits", lead(Bytes(8, 0x80)), Bytes(7, 0x00)},
        // The last septet is the low 7 bits of the last image byte.
        {"lowest bit", lead({0, 0, 0, 0, 0, 0, 0, 0x01}), {0, 0, 0, 0, 0, 0, 0x01}},
        // The first septet's 0x40 is bit 55, the top of the first image byte.
        {"highest bit", lead({0x40, 0, 0, 0, 0, 0, 0, 0}), {0x80, 0, 0, 0, 0, 0, 0}},
        // Septet 1 is bits 48..42: the lowest bit of byte 0, the top six of byte 1.
        {"second septet straddles bytes 0 and 1",
         lead({0, 0x7F, 0, 0, 0, 0, 0, 0}),
         {0x01, 0xFC, 0, 0, 0, 0, 0}},
        // Septet 4 is bits 27..21: the low four bits of byte 3, the top three of byte 4.
        {"fifth septet straddles bytes 3 and 4",
         lead({0, 0, 0, 0, 0x7F, 0, 0, 0}),
         {0, 0, 0, 0x0F, 0xE0, 0, 0}},
        {"three groups in order", lead(concat({ABCDEFG_GROUP, Bytes(8, 0x7F), Bytes(8, 0x00)})),
         concat({ABCDEFG, Bytes(7, 0xFF), Bytes(7, 0x00)})},
        {"five groups: more than one at a time",
         lead(
             concat({ABCDEFG_GROUP, Bytes(8, 0x7F), ABCDEFG_GROUP, Bytes(8, 0x00), ABCDEFG_GROUP})),
         concat({ABCDEFG, Bytes(7, 0xFF), ABCDEFG, Bytes(7, 0x00), ABCDEFG})},
    };
    // The top bit of any one byte of a group changes nothing.
    for (int k = 0; k < 8; k++) {
        Bytes group = ABCDEFG_GROUP;
        group[k] |= 0x80;
        cases.push_back({"ABCDEFG with one top bit set", lead(group), ABCDEFG});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), c.dump);
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir));
        // A few bytes are no whole ROM: the image is written all the same.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  ANNOUNCEMENT + finish_texts(c.image, "unknown", ends_short(c.image.size())));
        ASSERT_TRUE(file_exists(dir.file("OUT")));
        EXPECT_EQ(read_file(dir.file("OUT")), c.image);
        EXPECT_EQ(read_file(dir.file("IN")), c.dump);
    }
}

// Large dumps with no terminal: the group at image position 0xFFFFC gives 4
// bytes, the groups after it 7 again, and no progress text appears.
TEST(Dumpdec, LargeDumpsWithoutTerminal) {
    struct Case {
        const char *name;
        size_t groups;
        size_t image_size;
        std::string why;  // the pattern holds no ROM version text
    };
    const Case cases[] = {
        // 1 + 8 x 149,797 = 1,198,377 bytes; the last group, at 0xFFFFC, gives
        // 4 bytes: 149,796 x 7 + 4 = 1,048,576.
        {"full dump ends at 1 MiB", 149797, 1048576, NO_VERSION},
        {"one group short of the 1 MiB point", 149796, 149796 * 7, ends_short(149796 * 7)},
        {"groups beyond the 1 MiB point", 149797 + 1000, 1048576 + 1000 * 7,
         "the dump goes on 7000 bytes past the end of the ROM: stray bytes after the transfer?"},
        {"many blocks, no 1 MiB point", 20000, 20000 * 7, ends_short(20000 * 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PatternDump d = pattern_dump(c.groups, static_cast<uint32_t>(c.groups));
        write_file(dir.file("IN"), d.dump);
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        Bytes image = read_file(dir.file("OUT"));
        EXPECT_EQ(r.err, ANNOUNCEMENT + finish_texts(image, "unknown", c.why));
        EXPECT_EQ(image.size(), c.image_size);
        EXPECT_TRUE(image == image_of(d.rom)) << "image differs from the ROM";
    }
    EXPECT_EQ(pattern_dump(149797, 1).dump.size(), 1198377u);
}

// An input that ends inside a group: every whole group is decoded and kept,
// then the run stops with I/O error 100 and no completion text.
TEST(Dumpdec, ShortGroupStopsWithError100) {
    struct Case {
        const char *name;
        size_t groups;  // whole groups before the short one
        size_t extra;   // bytes of the short group
    };
    const Case cases[] = {
        {"10 bytes: one group and one byte", 1, 1},
        {"2 bytes: the leading byte and one", 0, 1},
        {"one group and seven bytes", 1, 7},
        {"short group inside the second 64 KiB block", 9000, 5},
        {"short group alone in the next block", 8192, 3},
        {"short group inside the second 256 KiB block", 33000, 5},
        {"short group alone after the first 256 KiB block", 32768, 3},
        {"short group after the 1 MiB point", 149797 + 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PatternDump d = pattern_dump(c.groups, 7);
        Bytes dump = concat({d.dump, Bytes(c.extra, 0x55)});
        write_file(dir.file("IN"), dump);
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir));
        EXPECT_EQ(r.status, 100);
        EXPECT_NE(r.out.find("100"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Finished!"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind(ANNOUNCEMENT, 0), 0u) << r.err;
        EXPECT_TRUE(read_file(dir.file("OUT")) == image_of(d.rom));
    }
}

TEST(Dumpdec, TenByteInputKeepsFirstGroup) {
    TempDir dir;
    write_file(dir.file("IN"), concat({lead(ABCDEFG_GROUP), {0x01}}));
    ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir));
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(read_file(dir.file("OUT")), ABCDEFG);
}

// Output bytes not stored: I/O error 101, and the output keeps every byte
// that was stored, whole groups and part of the failing one.
TEST(Dumpdec, OutputNotStoredStopsWithError101) {
    TempDir dir;
    PatternDump d = pattern_dump(40000, 3);  // 280,000 image bytes
    write_file(dir.file("IN"), d.dump);

    {
        SCOPED_TRACE("output on a full device");
        ToolResult r = run_tool("dumpdec", {"IN", full_device(dir)}, in_dir(dir));
        EXPECT_EQ(r.status, 101);
        EXPECT_NE(r.out.find("101"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Finished!"), std::string::npos) << r.err;
    }

    struct Case {
        const char *name;
        rlim_t limit;  // largest file the tool may write
    };
    const Case cases[] = {
        {"limit inside the first group", 3},
        {"limit after the first group", 7},
        {"limit inside the first 64 KiB block", 40001},
        {"limit at the end of the first block", 57344},
        {"limit inside the second block", 100003},
        {"limit at the end of the first 256 KiB block", 229376},
        {"limit inside the second 256 KiB block", 250003},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o = in_dir(dir);
        o.fsize_limit = c.limit;
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, o);
        EXPECT_EQ(r.status, 101);
        EXPECT_NE(r.out.find("101"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("Finished!"), std::string::npos) << r.err;
        Bytes image = read_file(dir.file("OUT"));
        EXPECT_EQ(image.size(), c.limit);
        EXPECT_TRUE(is_prefix(image, d.rom));
    }

    // A shell's `ulimit -f` leaves SIGXFSZ at its default action, which would
    // end the run with no word; the write fails instead and is reported.
    if (!testing_windows_tools()) {
        SCOPED_TRACE("ulimit -f 1 in a shell");
        std::string cmd = "cd '" + dir.path() + "' && ulimit -f 1 && exec " +
                          tool_command("dumpdec") + " IN OUT >said </dev/null 2>&1";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 101);
        Bytes said = read_file(dir.file("said"));
        EXPECT_NE(std::string(said.begin(), said.end()).find("101"), std::string::npos);
        Bytes image = read_file(dir.file("OUT"));
        EXPECT_EQ(image.size(), 512u);
        EXPECT_TRUE(is_prefix(image, d.rom));
    }
}

// Usage and open failures end with status 1, say so on the console (standard
// error here), write nothing to standard output and create no output file.
TEST(Dumpdec, UsageAndOpenFailuresEndWithStatus1) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"no parameters", {}, USAGE},
        {"one parameter", {"IN"}, USAGE},
        {"three parameters", {"IN", "OUT", "MORE"}, USAGE},
        {"input missing", {"MISSING", "OUT"}, "Error opening infile \"MISSING\"\n"},
        {"input is missing, output not created",
         {"MISSING", "IN"},
         "Error opening infile \"MISSING\"\n"},
        {"input is a folder", {"FOLDER", "OUT"}, "Error opening infile \"FOLDER\"\n"},
        {"output folder missing",
         {"IN", "NOWHERE/OUT"},
         "Error creating outfile \"NOWHERE/OUT\": No such file or directory\n"},
        // Windows opens no folder for writing: "Permission denied".
        {"output is a folder",
         {"IN", "FOLDER"},
         std::string("Error creating outfile \"FOLDER\": ") +
             (testing_windows_tools() ? "Permission denied" : "Is a directory") + "\n"},
        // Writing the output would destroy the dump before it is read.
        {"output is the input", {"IN", "IN"}, "Error creating outfile \"IN\": is the infile\n"},
        {"output is the input by another name",
         {"IN", "./IN"},
         "Error creating outfile \"./IN\": is the infile\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes dump = lead(ABCDEFG_GROUP);
        write_file(dir.file("IN"), dump);
        ASSERT_EQ(mkdir(dir.file("FOLDER").c_str(), 0700), 0);
        ToolResult r = run_tool("dumpdec", c.args, in_dir(dir));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"FOLDER", "IN"}));
        EXPECT_EQ(read_file(dir.file("IN")), dump);
    }
}

// On a terminal every text goes to the terminal, none to standard output or
// standard error, and each progress text is written after a carriage return
// and the announcement again, so that the line is rewritten from its start.
TEST(Dumpdec, TextsGoToTheTerminal) {
    SKIP_FOR_WINDOWS_TOOLS();
    TempDir dir;
    // 300 groups: 2,401 bytes, total 2401 x 7 / 8 = 2100. Progress is shown
    // before group 147 (pos 1029) and group 294 (pos 2058), not after the last.
    PatternDump d = pattern_dump(300, 11);
    write_file(dir.file("IN"), d.dump);
    PtyOptions o;
    o.cwd = dir.path();
    PtyRun run("dumpdec", {"IN", "OUT"}, o);
    ASSERT_EQ(run.finish(TIMEOUT_MS), 2) << run.terminal();
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
    EXPECT_TRUE(read_file(dir.file("OUT")) == d.rom);

    // The terminal turns each "\n" into "\r\n".
    EXPECT_EQ(run.terminal(), ANNOUNCEMENT + "\r" + ANNOUNCEMENT + "1029/2100" + "\r" +
                                  ANNOUNCEMENT + "2058/2100" +
                                  on_terminal(finish_texts(d.rom, "unknown", ends_short(2100))))
        << run.terminal();
}

// The other texts on a terminal: usage and open failures go to the terminal,
// and standard output carries nothing but the I/O error report.
TEST(Dumpdec, MessagesOnTheTerminal) {
    SKIP_FOR_WINDOWS_TOOLS();
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string terminal;  // with the terminal's "\r\n" line ends
        const char *out;       // what standard output must contain, or "" for nothing
    };
    const Case cases[] = {
        {"usage",
         {"IN"},
         1,
         "Usage: DUMPDEC <infile> <outfile>\r\n"
         "Converts a ROM dump downloaded using memgrab.92p into a\r\n"
         "raw binary dump.\r\n"
         "The TI-92 emulator TiEmu imports an outfile named *.rom.\r\n",
         ""},
        {"input missing", {"MISSING", "OUT"}, 1, "Error opening infile \"MISSING\"\r\n", ""},
        {"output not created",
         {"IN", "NOWHERE/OUT"},
         1,
         "Error creating outfile \"NOWHERE/OUT\": No such file or directory\r\n",
         ""},
        // Every whole group is in the image, which the lines after the error
        // describe.
        {"short group",
         {"IN", "OUT"},
         100,
         "Decoding IN to OUT...\r\n" +
             on_terminal(report_of(ABCDEFG, "unknown") + LEFT_OVER_1 +
                         "Warning: not a whole TI-92 ROM: " + ends_short(7) + "\n"),
         "I/O error 100"},
        {"output on a full device",
         {"IN", "FULL"},
         101,
         "Decoding IN to FULL...\r\n",
         "I/O error 101"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), concat({lead(ABCDEFG_GROUP), {0x01}}));  // 10 bytes
        // FULL stands for a full device.
        std::vector<std::string> args = c.args;
        std::string terminal = c.terminal;
        if (args.size() == 2 && args[1] == "FULL") {
            args[1] = full_device(dir);
            terminal.replace(terminal.find("FULL"), 4, args[1]);
        }
        PtyOptions o;
        o.cwd = dir.path();
        PtyRun run("dumpdec", args, o);
        EXPECT_EQ(run.finish(TIMEOUT_MS), c.status);
        EXPECT_EQ(without_escapes(run.terminal()), terminal);
        EXPECT_EQ(run.err(), "");
        if (*c.out) {
            EXPECT_EQ(run.out().rfind(c.out, 0), 0u) << run.out();
        } else {
            EXPECT_EQ(run.out(), "");
        }
    }
}

// The progress total is 64-bit: a 5 GB dump (a sparse file) shows
// 5,000,000,001 x 7 / 8 = 4,375,000,000.
TEST(Dumpdec, TotalOfDumpBeyond4GiB) {
    SKIP_FOR_WINDOWS_TOOLS();
    TempDir dir;
    int fd = open(dir.file("IN").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    bool sized = ftruncate(fd, 5000000001LL) == 0;
    close(fd);
    if (!sized)
        GTEST_SKIP() << "no 5 GB sparse file on this file system";
    PtyOptions o;
    o.cwd = dir.path();
    PtyRun run("dumpdec", {"IN", "OUT"}, o);
    // The third progress text shows that the first two are complete.
    ASSERT_TRUE(run.wait_for("3087/", TIMEOUT_MS)) << run.terminal();
    std::vector<std::string> texts = progress_texts(run.terminal());
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1029/4375000000");
    EXPECT_EQ(texts[1], "2058/4375000000");
    run.type("\x03");
    EXPECT_EQ(run.finish(TIMEOUT_MS), 255) << run.terminal();
}

// Ctrl-C typed during a long run ends it at the next console write: "^C" and
// a line end in place of the text, status 255, and the output keeps the
// groups decoded so far. The terminal's own echo of Ctrl-C is off during the
// run and on again after it.
TEST(Dumpdec, CtrlCOnTheTerminalStopsAtNextConsoleWrite) {
    SKIP_FOR_WINDOWS_TOOLS();
    TempDir dir;
    // 2 Mi groups: some 14,000 progress texts, far more than the terminal
    // holds while the test does not read it, so the run cannot end before the
    // Ctrl-C arrives.
    PatternDump d = pattern_dump(2 * 1024 * 1024, 5);
    write_file(dir.file("IN"), d.dump);
    PtyOptions o;
    o.cwd = dir.path();
    PtyRun run("dumpdec", {"IN", "OUT"}, o);
    ASSERT_TRUE(run.wait_for("1029/", TIMEOUT_MS)) << run.terminal();
    // A build that knows no echo flag leaves the terminal's echo on: its own
    // "^C", then the run's.
    EXPECT_EQ(!(run.settings().c_lflag & ECHOCTL), TOOLS_QUIET_CONTROL_ECHO)
        << "the terminal's own echo of Ctrl-C";
    run.type("\x03");
    ASSERT_EQ(run.finish(TIMEOUT_MS), 255) << run.terminal().substr(0, 400);

    const std::string &t = run.terminal();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t.substr(t.size() - 4), "^C\r\n");
    EXPECT_EQ(count(t, "^C"), TOOLS_QUIET_CONTROL_ECHO ? 1u : 2u);
    EXPECT_EQ(t.find("Finished!"), std::string::npos);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
    EXPECT_TRUE(run.settings().c_lflag & ECHOCTL) << "terminal setting not restored";

    // Every group counted in a progress text shown was stored.
    const std::string total = "/" + std::to_string(d.dump.size() * 7 / 8);
    size_t last_shown = 0;
    for (const std::string &piece : progress_texts(t)) {
        size_t slash = piece.find(total);
        if (slash != std::string::npos && slash > 0)
            last_shown = std::max(last_shown, static_cast<size_t>(std::stoull(piece)));
    }
    Bytes image = read_file(dir.file("OUT"));
    Bytes whole = image_of(d.rom);
    EXPECT_GE(last_shown, 1029u);
    EXPECT_GE(image.size(), last_shown);
    // Space the tool may have reserved for the whole image is given back.
    struct stat st;
    ASSERT_EQ(stat(dir.file("OUT").c_str(), &st), 0);
    EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size) + 65536);
    EXPECT_LT(image.size(), whole.size());
    EXPECT_TRUE(whole_groups(image.size())) << image.size() << " bytes: not whole groups";
    EXPECT_TRUE(is_prefix(image, whole));
}

// With no terminal, SIGINT ends the run at the next group: "^C" and a line end
// on standard error, status 255, the groups so far in the output. The output
// is a pipe that the test stops reading, so the tool is held mid-run until the
// signal is sent.
TEST(Dumpdec, InterruptWithoutTerminalStopsAtNextGroup) {
    SKIP_FOR_WINDOWS_TOOLS();
    TempDir dir;
    PatternDump d = pattern_dump(512 * 1024, 9);  // 3.5 MiB of image
    write_file(dir.file("IN"), d.dump);
    ASSERT_EQ(mkfifo(dir.file("OUT").c_str(), 0600), 0);
    int fifo = open(dir.file("OUT").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);

    std::string tool = tool_path("dumpdec");
    std::string err_path = dir.file("stderr");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();  // no controlling terminal
        int devnull = open("/dev/null", O_RDWR);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(err, 2);
        signal(SIGINT, SIG_DFL);
        if (chdir(dir.path().c_str()) != 0)
            _exit(126);
        execl(tool.c_str(), tool.c_str(), "IN", "OUT", static_cast<char *>(nullptr));
        _exit(127);
    }

    // Reads what the tool has written to the pipe within timeout_ms; false at
    // the end of the pipe.
    Bytes image;
    auto read_some = [&](int timeout_ms) {
        struct pollfd pfd = {fifo, POLLIN, 0};
        if (poll(&pfd, 1, timeout_ms) <= 0)
            return true;
        uint8_t buf[65536];
        ssize_t got = read(fifo, buf, sizeof buf);
        if (got > 0)
            image.insert(image.end(), buf, buf + got);
        if (got < 0 && errno == EAGAIN)
            return true;
        return got > 0;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    auto before_deadline = [&] { return std::chrono::steady_clock::now() < deadline; };
    // Until the tool has opened the pipe, reading finds its end at once.
    while (image.empty() && before_deadline())
        read_some(100);
    ASSERT_FALSE(image.empty());

    kill(pid, SIGINT);
    while (read_some(1000) && before_deadline()) {
    }
    close(fifo);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 255);

    Bytes err = read_file(err_path);
    EXPECT_EQ(std::string(err.begin(), err.end()), ANNOUNCEMENT + "^C\n");
    Bytes whole = image_of(d.rom);
    EXPECT_LT(image.size(), whole.size());
    EXPECT_TRUE(whole_groups(image.size())) << image.size() << " bytes: not whole groups";
    EXPECT_TRUE(is_prefix(image, whole));
}

// The screen of a real terminal emulator: the progress text is rewritten in
// place after the announcement and the completion text follows on the next
// line.
TEST(Dumpdec, ScreenShowsProgressInPlace) {
    SKIP_FOR_WINDOWS_TOOLS();
    SKIP_OR_FAIL_WITHOUT(TmuxScreen::available(), "tmux");
    struct Case {
        const char *name;
        const char *before;  // shell commands run before the tool
        Bytes rom;
        std::vector<std::string> screen;  // the first lines of the screen
    };
    const Bytes rom = ti92_rom();
    const std::string report = report_of(image_of(rom), "1.11");
    const Bytes short_rom = rom_pattern(300 * 7, 13);
    const std::string short_report = report_of(short_rom, "unknown");
    const Case cases[] = {
        // The last progress text is shown before group 149,793 (1019 x 147):
        // pos 1,048,551; total 1,198,377 x 7 / 8 = 1,048,579.
        {"full dump",
         "",
         rom,
         {"Decoding IN to OUT...1048551/1048579", "Finished!", report.substr(0, report.size() - 1),
          "[status 0]"}},
        {"announcement below earlier text",
         "echo earlier text; ",
         short_rom,
         {"earlier text", "Decoding IN to OUT...2058/2100", "Finished!",
          short_report.substr(0, short_report.size() - 1),
          "Warning: not a whole TI-92 ROM: " + ends_short(2100), "[status 2]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), DumpBuilder().rom(c.rom).bytes());
        std::string command = std::string(c.before) + shell_quote(tool_path("dumpdec")) +
                              " IN OUT; echo \"[status $?]\"; exec sleep 300";
        // Wide enough for the warning on one line.
        TmuxScreen screen(command, dir.path(), 130, 10);
        std::vector<std::string> lines = screen.wait_for_line("[status", TIMEOUT_MS);
        ASSERT_GE(lines.size(), c.screen.size());
        for (size_t i = 0; i < c.screen.size(); i++)
            EXPECT_EQ(lines[i], c.screen[i]) << "line " << i;
        for (size_t i = c.screen.size(); i < lines.size(); i++)
            EXPECT_EQ(lines[i], "") << "line " << i;
    }
}

namespace {

// The dump of a full synthetic TI-92 ROM, and the image it gives.
struct RomDump {
    Bytes dump;
    Bytes image;
};
RomDump rom_dump(const RomFields &fields = {}) {
    Bytes rom = ti92_rom(fields);
    return {DumpBuilder().rom(rom).bytes(), image_of(rom)};
}

// A table of dumps as they come from a transfer, each with the report, the
// warning and the status that DUMPDEC ends with.
struct ImageCase {
    const char *name;
    Bytes dump;
    Bytes image;          // what the outfile holds
    std::string version;  // as the report gives it
    std::string why;      // "" for a whole ROM
    int status;
};

std::vector<ImageCase> image_cases() {
    RomDump whole = rom_dump();
    RomFields old_fields;
    old_fields.version = "2.1";
    old_fields.after = "ROMDATED";
    RomDump two_one = rom_dump(old_fields);
    RomFields no_version;
    no_version.version = "";
    RomDump unnamed = rom_dump(no_version);
    // One group short: 149,796 groups give 1,048,572 bytes.
    Bytes cut = whole.dump;
    cut.resize(cut.size() - 8);
    Bytes cut_image(whole.image.begin(), whole.image.end() - 4);
    // 16 stray bytes: two more groups of 7 bytes each.
    Bytes stray = concat({whole.dump, Bytes(16, 0x7F)});
    Bytes stray_image = concat({whole.image, Bytes(14, 0xFF)});
    return {
        {"whole ROM", whole.dump, whole.image, "1.11", "", 0},
        {"whole ROM with a one-digit version", two_one.dump, two_one.image, "2.1", "", 0},
        {"one group short", cut, cut_image, "1.11", ends_short(1048572), 2},
        {"16 stray bytes", stray, stray_image, "1.11",
         "the dump goes on 14 bytes past the end of the ROM: stray bytes after the transfer?", 2},
        {"empty", {}, {}, "unknown", ends_short(0), 2},
        {"1 MiB without a version text", unnamed.dump, unnamed.image, "unknown", NO_VERSION, 2},
    };
}

}  // namespace

// After "Finished!", one line says what the image is; one that is no whole
// TI-92 ROM gets a warning that says why, and status 2. The image is written
// either way.
TEST(Dumpdec, SaysWhatTheImageIs) {
    for (const ImageCase &c : image_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), c.dump);
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, ANNOUNCEMENT + finish_texts(c.image, c.version, c.why));
        EXPECT_TRUE(read_file(dir.file("OUT")) == c.image);
    }
}

// On a terminal the report and the warning follow "Finished!" there, and
// nothing goes to standard output or standard error.
TEST(Dumpdec, ReportOnTheTerminal) {
    SKIP_FOR_WINDOWS_TOOLS();
    for (const ImageCase &c : image_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), c.dump);
        PtyOptions o;
        o.cwd = dir.path();
        PtyRun run("dumpdec", {"IN", "OUT"}, o);
        EXPECT_EQ(run.finish(TIMEOUT_MS), c.status);
        EXPECT_EQ(run.out(), "");
        EXPECT_EQ(run.err(), "");
        std::vector<std::string> pieces = between_escapes(run.terminal());
        ASSERT_FALSE(pieces.empty());
        const std::string tail = on_terminal(finish_texts(c.image, c.version, c.why));
        const std::string &last = pieces.back();
        ASSERT_GE(last.size(), tail.size()) << last;
        EXPECT_EQ(last.substr(last.size() - tail.size()), tail);
    }
}

// The TI-92 emulator takes the image as DUMPDEC described it: with HOME in a
// fresh folder, `tiemu --import -rom=/absolute/x.rom` converts the image into
// $HOME/.tiemu/images/x.img and exits before any window opens. The header it
// writes names the calculator type (1, a TI-92), the version text (5 bytes
// at 0x19), the dump's size (32 bits at 0x20, in the x86 byte order) and the
// ROM base's top byte (at 0x25).
TEST(Dumpdec, TiEmuImportsTheImageAsReported) {
    SKIP_FOR_WINDOWS_TOOLS();
    SKIP_OR_FAIL_WITHOUT(std::system("command -v tiemu >/dev/null 2>&1") == 0, "tiemu");
    for (const ImageCase &c : image_cases()) {
        // TiEmu crashes on files under 256 bytes.
        if (c.image.size() < 256)
            continue;
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("rom.dmp"), c.dump);
        ToolResult r = run_tool("dumpdec", {"rom.dmp", "x.rom"}, in_dir(dir));
        ASSERT_EQ(r.status, c.status) << r.err;

        // What DUMPDEC reported: "Image: N bytes, ROM version V, base B, ...".
        auto field = [&](const std::string &before, const std::string &after) {
            size_t from = r.err.find(before);
            if (from == std::string::npos)
                return std::string();
            from += before.size();
            return r.err.substr(from, r.err.find(after, from) - from);
        };
        const std::string size = field("Image: ", " bytes");
        const std::string version = field(" bytes, ROM version ", ",");
        const std::string base = field(", base ", ",");
        ASSERT_FALSE(size.empty() || version.empty() || base.empty()) << r.err;

        ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.file("home/.tiemu").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.file("home/.tiemu/images").c_str(), 0700), 0);
        std::string command = "cd " + shell_quote(dir.path()) +
                              " && env -u DISPLAY HOME=" + shell_quote(dir.file("home")) +
                              " tiemu --import -rom=" + shell_quote(dir.file("x.rom")) +
                              " </dev/null >tiemu.txt 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        Bytes img = read_file(dir.file("home/.tiemu/images/x.img"));
        ASSERT_GE(img.size(), 0x48u);
        EXPECT_EQ(std::string(img.begin(), img.begin() + 15), "TiEmu img v2.00");
        uint32_t header_size =
            img[0x14] | img[0x15] << 8 | img[0x16] << 16 | static_cast<uint32_t>(img[0x17]) << 24;
        EXPECT_EQ(img[0x18], 1) << "not taken for a TI-92";
        std::string tiemu_version(reinterpret_cast<const char *>(&img[0x19]));
        EXPECT_EQ(tiemu_version == "?.??" ? "unknown" : tiemu_version, version);
        uint32_t tiemu_size =
            img[0x20] | img[0x21] << 8 | img[0x22] << 16 | static_cast<uint32_t>(img[0x23]) << 24;
        EXPECT_EQ(std::to_string(tiemu_size), size);
        char tiemu_base[16];
        std::snprintf(tiemu_base, sizeof tiemu_base, "0x%02X0000", img[0x25]);
        EXPECT_EQ(std::string(tiemu_base), base);
        // The dump follows the header, byte for byte.
        ASSERT_EQ(img.size(), header_size + c.image.size());
        EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), img.begin() + header_size));
    }
}

namespace {

// Runs a shell command line in `dir` with no terminal (a new session) and
// standard input from /dev/null, as run_tool does for one tool; its standard
// output and standard error are kept in a folder of their own.
ToolResult run_shell(const TempDir &dir, const std::string &command) {
    TempDir streams;
    std::string line = "cd " + shell_quote(dir.path()) + " && setsid -w sh -c " +
                       shell_quote(command) + " </dev/null >" + shell_quote(streams.file("out")) +
                       " 2>" + shell_quote(streams.file("err"));
    int wstatus = std::system(line.c_str());
    ToolResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    Bytes out = read_file(streams.file("out"));
    Bytes err = read_file(streams.file("err"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

}  // namespace

// An infile that cannot be sized before it is read (a pipe, a device) is
// refused before the outfile is created: an existing outfile keeps its bytes.
TEST(Dumpdec, InputThatCannotBeSizedIsRefusedFirst) {
    SKIP_FOR_WINDOWS_TOOLS();
    struct Case {
        const char *name;
        std::string command;  // "TOOL" stands for the tool
        std::string err;
    };
    const std::string not_regular = "\": not a regular file (a pipe or a device)\n";
    const Case cases[] = {
        {"a pipe", "cat IN | TOOL /dev/stdin OUT",
         "Error opening infile \"/dev/stdin" + not_regular},
        {"a process substitution's pipe as the shell hands it over",
         "exec 3<IN; TOOL /dev/fd/3 OUT", ""},
        {"a device", "TOOL /dev/zero OUT", "Error opening infile \"/dev/zero" + not_regular},
    };
    const Bytes old_image = {'o', 'l', 'd'};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes dump = lead(ABCDEFG_GROUP);
        write_file(dir.file("IN"), dump);
        write_file(dir.file("OUT"), old_image);
        std::string command = c.command;
        command.replace(command.find("TOOL"), 4, tool_command("dumpdec"));
        ToolResult r = run_shell(dir, command);
        if (c.err.empty()) {
            // A descriptor open on the file itself is a regular file: decoded.
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(read_file(dir.file("OUT")), ABCDEFG);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("OUT")), old_image);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"IN", "OUT"}));
    }
}

// A name with control characters is shown escaped in every message that
// names it, so that it can neither colour the terminal nor forge a line.
TEST(Dumpdec, NamesWithControlCharactersAreEscaped) {
    SKIP_FOR_WINDOWS_TOOLS();
    const std::string colour = "a\x1b[31mb\nfake.dmp";  // ESC [ 3 1 m, then a line end
    const std::string colour_shown = "a\\033[31mb\\nfake.dmp";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string err_start;
        std::string out;
    };
    const Case cases[] = {
        {"the announcement", {colour, "OUT"}, 2, "Decoding " + colour_shown + " to OUT...", ""},
        {"an outfile's name", {"IN", "x\ty\x7f.rom"}, 2, "Decoding IN to x\\ty\\177.rom...", ""},
        {"an infile not opened",
         {"MISSING\r", "OUT"},
         1,
         "Error opening infile \"MISSING\\r\"\n",
         ""},
        {"an outfile not created",
         {"IN", "NO\x01WHERE/OUT"},
         1,
         "Error creating outfile \"NO\\001WHERE/OUT\": No such file or directory\n",
         ""},
        {"an I/O error report",
         {"SHORT\x1b", "OUT"},
         100,
         "Decoding SHORT\\033 to OUT...\n",
         "I/O error 100 reading infile \"SHORT\\033\": the dump ends inside a group\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), lead(ABCDEFG_GROUP));
        write_file(dir.file(colour), lead(ABCDEFG_GROUP));
        write_file(dir.file("SHORT\x1b"), concat({lead(ABCDEFG_GROUP), {0x01}}));
        ToolResult r = run_tool("dumpdec", c.args, in_dir(dir));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
        EXPECT_EQ(r.out, c.out);
        // No control byte of a name reaches a stream as it is.
        EXPECT_EQ((r.err + r.out).find_first_of("\x1b\x01\x7f\t"), std::string::npos);
    }
}

// DUMPDEC writes standard output only for an I/O error report. When standard
// output cannot take it (here /dev/full), the report goes to standard error,
// with the reason standard output failed (Wine gives the Windows tools
// "Input/output error" for it).
TEST(Dumpdec, UnwritableStandardOutputIsReportedOnStandardError) {
    const std::string no_space =
        testing_windows_tools() ? "Input/output error" : "No space left on device";
    struct Case {
        const char *name;
        Bytes dump;
        int status;
        std::string err;
    };
    RomDump whole = rom_dump();
    const Case cases[] = {
        {"an I/O error report", concat({lead(ABCDEFG_GROUP), {0x01}}), 100,
         ANNOUNCEMENT + "\n" +
             "I/O error 100 reading infile \"IN\": the dump ends inside a group\n" +
             report_of(ABCDEFG, "unknown") + LEFT_OVER_1 + "Warning: not a whole TI-92 ROM: " +
             ends_short(7) + "\n" + "Error writing standard output: " + no_space + "\n"},
        {"nothing to report", whole.dump, 0, ANNOUNCEMENT + finish_texts(whole.image, "1.11", "")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), c.dump);
        RunOptions o = in_dir(dir);
        o.stdout_path = "/dev/full";
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, o);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

// The options every tool takes: -h and --help show the usage on standard
// output, --version the version, -q leaves out the announcement, the progress,
// the completion and the report but keeps warnings and errors, -- ends the
// options, and an unknown option gets the usage on the console and status 1.
TEST(Dumpdec, Options) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        Bytes image;  // the outfile OUT, or empty for none
    };
    RomDump whole = rom_dump();
    const Bytes small = lead(ABCDEFG_GROUP);
    const Bytes short_group = concat({small, {0x01}});
    const std::string version = std::string("DUMPDEC (korvo-tools) ") + KORVO_TOOLS_VERSION + "\n";
    const std::string short_warning = "Warning: not a whole TI-92 ROM: " + ends_short(7) + "\n";
    // -h shows the options after the usage.
    const std::string help = USAGE + help_options(" = ");
    const Case cases[] = {
        {"-h", {"-h"}, 0, help, "", {}},
        {"--help before a good run's names", {"--help", "WHOLE", "OUT"}, 0, help, "", {}},
        {"--version", {"--version"}, 0, version, "", {}},
        {"-q on a whole ROM", {"-q", "WHOLE", "OUT"}, 0, "", "", whole.image},
        {"--quiet keeps the warning", {"SMALL", "OUT", "--quiet"}, 2, "", short_warning, ABCDEFG},
        {"-q keeps the I/O error and the warning",
         {"-q", "SHORT", "OUT"},
         100,
         "I/O error 100 reading infile \"SHORT\": the dump ends inside a group\n",
         short_warning,
         ABCDEFG},
        {"-q with one name", {"-q", "WHOLE"}, 1, "", USAGE, {}},
        {"an unknown option",
         {"-x", "WHOLE", "OUT"},
         1,
         "",
         "Error: Unknown option \"-x\"\n" + USAGE,
         {}},
        {"-- before a dump named -q",
         {"--", "-q", "OUT"},
         2,
         "",
         "Decoding -q to OUT..." + finish_texts(ABCDEFG, "unknown", ends_short(7)),
         ABCDEFG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("WHOLE"), whole.dump);
        write_file(dir.file("SMALL"), small);
        write_file(dir.file("SHORT"), short_group);
        write_file(dir.file("-q"), small);
        ToolResult r = run_tool("dumpdec", c.args, in_dir(dir));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file_exists(dir.file("OUT")), !c.image.empty());
        if (!c.image.empty()) {
            EXPECT_TRUE(read_file(dir.file("OUT")) == c.image);
        }
    }
}

// With -q on a terminal, a long decode shows nothing but the warning.
TEST(Dumpdec, QuietOnTheTerminal) {
    SKIP_FOR_WINDOWS_TOOLS();
    TempDir dir;
    PatternDump d = pattern_dump(300, 11);
    write_file(dir.file("IN"), d.dump);
    PtyOptions o;
    o.cwd = dir.path();
    PtyRun run("dumpdec", {"-q", "IN", "OUT"}, o);
    ASSERT_EQ(run.finish(TIMEOUT_MS), 2) << run.terminal();
    EXPECT_EQ(run.terminal(),
              on_terminal("Warning: not a whole TI-92 ROM: " + ends_short(2100) + "\n"));
    EXPECT_TRUE(read_file(dir.file("OUT")) == d.rom);
}

// An existing outfile keeps its bytes until the run has a decoded group to
// store in it; an infile that ends inside a group with an outfile that has a
// dump's length (the names swapped) is refused before the outfile is touched.
TEST(Dumpdec, ExistingOutfileIsEmptiedOnlyForADecodedGroup) {
    struct Case {
        const char *name;
        Bytes in;
        Bytes out;  // the outfile before the run
        int status;
        std::string err;  // "" for the announcement and whatever follows
        Bytes after;      // the outfile after the run
    };
    RomDump whole = rom_dump();
    RomFields other_fields;
    other_fields.version = "2.1";
    RomDump other = rom_dump(other_fields);
    const Bytes small = lead(ABCDEFG_GROUP);
    const Bytes old_image = rom_pattern(21, 4);  // 21 bytes: no dump's length
    const std::string swapped =
        "Error creating outfile \"ti92.dmp\": it has a dump's length (1 + 8 x 149797 bytes) and "
        "the infile \"ti92.rom\" has not (it ends inside a group): are the names swapped?\n";
    const Case cases[] = {
        // 1 MiB is the leading byte, 131071 groups and 7 bytes.
        {"the names swapped: the image given as the dump", whole.image, whole.dump, 1, swapped,
         whole.dump},
        {"an infile shorter than a group, a dump as the outfile", Bytes(5, 0x41), whole.dump, 1,
         swapped, whole.dump},
        {"an infile that stops before its first group",
         {0x5A, 0x01},
         old_image,
         100,
         "",
         old_image},
        {"a dump over an older, longer image", small, old_image, 2, "", ABCDEFG},
        {"a whole dump and a stray byte over an image", concat({other.dump, {0x00}}), whole.image,
         100, "", other.image},
        // Only an infile that ends inside a group shows the names swapped.
        {"a dump over another dump", other.dump, whole.dump, 0, "", other.image},
        {"an empty dump over an image", {}, old_image, 2, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("ti92.rom"), c.in);
        write_file(dir.file("ti92.dmp"), c.out);
        ToolResult r = run_tool("dumpdec", {"ti92.rom", "ti92.dmp"}, in_dir(dir));
        EXPECT_EQ(r.status, c.status);
        if (c.err.empty()) {
            EXPECT_EQ(r.err.rfind("Decoding ti92.rom to ti92.dmp...", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.out, "");
        }
        EXPECT_TRUE(read_file(dir.file("ti92.dmp")) == c.after) << "outfile not as expected";
        EXPECT_TRUE(read_file(dir.file("ti92.rom")) == c.in) << "infile changed";
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ti92.dmp", "ti92.rom"}));
    }
}

// A dump that ends inside a group stops with I/O error 100, and as every
// whole group is in the image the report says what it is, and that the bytes
// after the last whole group were left over: a whole dump with a stray byte
// gives a whole ROM. -q leaves out the report but not the warning.
TEST(Dumpdec, DumpEndingInsideAGroupSaysWhatTheImageIs) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        Bytes dump;
        Bytes image;
        std::string err;  // after the announcement and its line end
    };
    RomDump whole = rom_dump();
    Bytes cut = whole.dump;
    cut.resize(cut.size() - 8 + 3);  // the last group cut after 3 bytes
    const Bytes cut_image(whole.image.begin(), whole.image.end() - 4);
    const std::string cut_warning = "Warning: not a whole TI-92 ROM: " + ends_short(1048572) + "\n";
    const Case cases[] = {
        {"a whole dump and one stray byte",
         {},
         concat({whole.dump, {0x00}}),
         whole.image,
         report_of(whole.image, "1.11") + LEFT_OVER_1},
        {"a whole dump and seven stray bytes",
         {},
         concat({whole.dump, Bytes(7, 0x7F)}),
         whole.image,
         report_of(whole.image, "1.11") +
             "Left over: 7 bytes after the last whole group; the image holds every whole group\n"},
        {"a transfer cut inside the last group",
         {},
         cut,
         cut_image,
         report_of(cut_image, "1.11") +
             "Left over: 3 bytes after the last whole group; the image holds every whole group\n" +
             cut_warning},
        {"-q, a whole dump and one stray byte",
         {"-q"},
         concat({whole.dump, {0x00}}),
         whole.image,
         ""},
        {"-q, a transfer cut inside the last group", {"-q"}, cut, cut_image, cut_warning},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file("IN"), c.dump);
        std::vector<std::string> args = c.options;
        args.push_back("IN");
        args.push_back("OUT");
        ToolResult r = run_tool("dumpdec", args, in_dir(dir));
        EXPECT_EQ(r.status, 100);
        EXPECT_EQ(r.out, "I/O error 100 reading infile \"IN\": the dump ends inside a group\n");
        EXPECT_EQ(r.err, (c.options.empty() ? ANNOUNCEMENT + "\n" : "") + c.err);
        EXPECT_TRUE(read_file(dir.file("OUT")) == c.image);
    }
}

// A run takes the outfile's lock before it changes the outfile, so that two
// runs on one outfile take turns: while another run holds the lock the
// outfile is left alone; once it is released the run goes on; a lock held
// for longer than a run waits is a refusal that leaves the outfile as it was.
TEST(Dumpdec, RunsOnOneOutfileTakeTurns) {
    if (testing_windows_tools())
        GTEST_SKIP() << "the POSIX advisory lock is what the test holds";
    const Bytes old_image = rom_pattern(7 * 100, 8);
    const PatternDump d = pattern_dump(300, 11);
    std::vector<std::thread> runs;

    runs.emplace_back([&] {
        SCOPED_TRACE("the lock released during the wait");
        TempDir dir;
        write_file(dir.file("IN"), d.dump);
        write_file(dir.file("OUT"), old_image);
        HeldLock lock(dir.file("OUT"));
        ToolResult r;
        std::thread run([&] { r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(read_file(dir.file("OUT")) == old_image) << "changed while locked";
        lock.release();
        run.join();
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, ANNOUNCEMENT + finish_texts(d.rom, "unknown", ends_short(2100)));
        EXPECT_TRUE(read_file(dir.file("OUT")) == d.rom);
    });
    runs.emplace_back([&] {
        SCOPED_TRACE("the lock held for longer than the wait");
        TempDir dir;
        write_file(dir.file("IN"), d.dump);
        write_file(dir.file("OUT"), old_image);
        HeldLock lock(dir.file("OUT"));
        auto t0 = std::chrono::steady_clock::now();
        ToolResult r = run_tool("dumpdec", {"IN", "OUT"}, in_dir(dir));
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "no wait";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error creating outfile \"OUT\": in use by another run\n");
        EXPECT_TRUE(read_file(dir.file("OUT")) == old_image);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"IN", "OUT"}));
    });
    for (std::thread &t : runs)
        t.join();
}

// The progress line on the bottom row of a narrow screen: rewritten in place
// while it fits on the row; a line that would wrap (the screen would scroll
// with each rewrite) is not written, and the announcement stands alone.
TEST(Dumpdec, ProgressStaysOnItsRowAtTheBottomOfTheScreen) {
    SKIP_FOR_WINDOWS_TOOLS();
    SKIP_OR_FAIL_WITHOUT(TmuxScreen::available(), "tmux");
    struct Case {
        const char *name;
        std::string in, out;
        size_t announcement_size;
        bool progress;
    };
    const Case cases[] = {
        // 64 columns and the 15 of "1048551/1048579": one short of the 80.
        {"the line ends one column before the margin", "ti92-2026-12-24-try1.dmp",
         "ti92-2026-12-24-try1.rom", 64, true},
        {"the line would reach the margin", "ti92-2026-12-24-try2.dmp", "ti92-2026-12-24-try20.rom",
         65, false},
        {"the line would wrap", "ti92-2026-12-24-try10.dmp", "ti92-2026-12-24-try10.rom", 66,
         false},
        {"the announcement alone wraps", "ti92-2026-12-24-at-home-first-try.dmp",
         "ti92-2026-12-24-at-home-first-try.rom", 90, false},
    };
    const RomDump whole = rom_dump();
    const std::string report = report_of(whole.image, "1.11");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir.file(c.in), whole.dump);
        const std::string announcement = "Decoding " + c.in + " to " + c.out + "...";
        ASSERT_EQ(announcement.size(), c.announcement_size);
        // seq leaves the cursor on the bottom row of the 10.
        std::string command = "seq 1 30; " + shell_quote(tool_path("dumpdec")) + " " +
                              shell_quote(c.in) + " " + shell_quote(c.out) +
                              "; echo \"[status $?]\"; exec sleep 300";
        TmuxScreen screen(command, dir.path(), 80, 10);
        std::vector<std::string> lines = screen.wait_for_line("[status", TIMEOUT_MS);
        std::vector<std::string> rows;
        if (c.progress)
            rows = {announcement + "1048551/1048579"};
        else
            for (size_t at = 0; at < announcement.size(); at += 80)
                rows.push_back(announcement.substr(at, 80));
        rows.insert(rows.end(),
                    {"Finished!", report.substr(0, report.size() - 1), "[status 0]", ""});
        // The last lines of seq fill the rows above.
        for (int n = 30; rows.size() < 10; n--)
            rows.insert(rows.begin(), std::to_string(n));
        EXPECT_EQ(lines, rows);
    }
}

namespace {

// The state letter of a process in /proc/PID/stat: 'T' when it is stopped.
char process_state(pid_t pid) {
    Bytes stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::string text(stat.begin(), stat.end());
    size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

// Waits until `ready` or `timeout_ms` has passed; returns `ready()`.
template <typename Ready>
bool wait_until(Ready ready, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ready();
}

}  // namespace

// A run stopped (Ctrl-Z) and continued (fg) while the shell wrote lines of
// its own: the progress goes on from the start of the row the cursor is on,
// below the shell's lines, and none of them is written over. The outfile is
// a pipe that the test reads only once the run is continued, so that the
// run is held where it is while the test stops it.
TEST(Dumpdec, ProgressAfterStopAndContinueLeavesTheShellsLines) {
    SKIP_FOR_WINDOWS_TOOLS();
    SKIP_OR_FAIL_WITHOUT(TmuxScreen::available(), "tmux");
    TempDir dir;
    // 50,000 groups: 350,000 image bytes, far more than the pipe holds;
    // total 400,001 x 7 / 8 = 350,000. The last progress text is shown
    // before group 49,981 (340 x 147): pos 349,860.
    PatternDump d = pattern_dump(50000, 21);
    write_file(dir.file("IN"), d.dump);
    ASSERT_EQ(mkfifo(dir.file("OUT").c_str(), 0600), 0);
    int fifo = open(dir.file("OUT").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);

    std::string inner = "echo $$ >pid; exec " + shell_quote(tool_path("dumpdec")) + " IN OUT";
    std::string command = "sh -c " + shell_quote(inner) + "; echo \"[status $?]\"; exec sleep 300";
    TmuxScreen screen(command, dir.path(), 130, 20);  // the warning on one line
    std::vector<std::string> lines = screen.wait_for_line("/350000", TIMEOUT_MS);
    ASSERT_FALSE(lines.empty());
    Bytes pid_text = read_file(dir.file("pid"));
    pid_t pid = static_cast<pid_t>(std::stol(std::string(pid_text.begin(), pid_text.end())));

    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(wait_until([&] { return process_state(pid) == 'T'; }, TIMEOUT_MS));
    // The progress row as the stopped run left it: the run may have gone on
    // between the first sight of it and the stop, and the screen may still be
    // taking in what it wrote before it stopped.
    std::string first_line;
    int same = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<std::string> now = screen.lines();
            std::string row = now.empty() ? "" : now[0];
            same = row == first_line ? same + 1 : 0;
            first_line = row;
            return same >= 10;
        },
        TIMEOUT_MS));
    EXPECT_EQ(first_line.rfind(ANNOUNCEMENT, 0), 0u) << first_line;
    // What an interactive shell writes meanwhile: its notice on a line of its
    // own, a command and its output, and the command line of the job it
    // continues.
    const std::vector<std::string> shell_lines = {"[1]+  Stopped                 dumpdec IN OUT",
                                                  "$ echo some other output", "some other output",
                                                  "$ fg", "dumpdec IN OUT"};
    std::string shell_text = "\n";
    for (const std::string &l : shell_lines)
        shell_text += l + "\n";
    int tty = open(screen.tty().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(tty, 0);
    ASSERT_EQ(write(tty, shell_text.data(), shell_text.size()),
              static_cast<ssize_t>(shell_text.size()));
    close(tty);
    ASSERT_TRUE(wait_until(
        [&] {
            std::vector<std::string> now = screen.lines();
            return now.size() > shell_lines.size() && now[shell_lines.size()] == shell_lines.back();
        },
        TIMEOUT_MS));
    ASSERT_EQ(kill(pid, SIGCONT), 0);

    // The rest of the image, until the run closes the pipe.
    Bytes image;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        struct pollfd pfd = {fifo, POLLIN, 0};
        poll(&pfd, 1, 100);
        uint8_t buf[65536];
        ssize_t got = read(fifo, buf, sizeof buf);
        if (got == 0)
            break;  // no writer left
        if (got > 0)
            image.insert(image.end(), buf, buf + got);
    }
    close(fifo);
    EXPECT_TRUE(image == d.rom) << image.size() << " bytes read";

    lines = screen.wait_for_line("[status", TIMEOUT_MS);
    std::vector<std::string> expected = {first_line};
    expected.insert(expected.end(), shell_lines.begin(), shell_lines.end());
    const std::string report = report_of(d.rom, "unknown");
    expected.insert(expected.end(),
                    {ANNOUNCEMENT + "349860/350000", "Finished!",
                     report.substr(0, report.size() - 1),
                     "Warning: not a whole TI-92 ROM: " + ends_short(350000), "[status 2]"});
    expected.resize(20);
    EXPECT_EQ(lines, expected);
}

// A shell that stops the run (Ctrl-Z) puts its own terminal settings back,
// the terminal's echo of Ctrl-C among them; once continued (fg) the run
// turns that echo off again, so that Ctrl-C then shows one "^C", not two.
TEST(Dumpdec, EchoOfCtrlCStaysOffAfterStopAndContinue) {
    SKIP_FOR_WINDOWS_TOOLS();
    TempDir dir;
    // 2 Mi groups: far more progress than the terminal holds while the test
    // does not read it, so the run is held until the test reads on.
    PatternDump d = pattern_dump(2 * 1024 * 1024, 5);
    write_file(dir.file("IN"), d.dump);
    const std::string total = "/" + std::to_string(d.dump.size() * 7 / 8);
    PtyOptions o;
    o.cwd = dir.path();
    PtyRun run("dumpdec", {"IN", "OUT"}, o);
    ASSERT_TRUE(run.wait_for("1029" + total, TIMEOUT_MS)) << run.terminal().substr(0, 400);
    // A build that knows no echo flag leaves the echo on throughout.
    ASSERT_EQ(!(run.settings().c_lflag & ECHOCTL), TOOLS_QUIET_CONTROL_ECHO);

    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    ASSERT_TRUE(wait_until([&] { return process_state(run.pid()) == 'T'; }, TIMEOUT_MS));
    // Everything written before the stop (the stopped run writes nothing).
    run.wait_for("\x01 nothing of the kind", 300);
    struct termios shells = run.settings();
    shells.c_lflag |= ECHOCTL;
    run.change_settings(shells);
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);

    // Three progress texts after the last one before the stop: the run has
    // written to the console since it was continued.
    const std::string &before = run.terminal();
    uint64_t last = 0;
    for (size_t at = before.find(total); at != std::string::npos; at = before.find(total, at + 1)) {
        size_t from = at;
        while (from > 0 && before[from - 1] >= '0' && before[from - 1] <= '9')
            from--;
        if (from < at)
            last = std::max<uint64_t>(last, std::stoull(before.substr(from, at - from)));
    }
    ASSERT_TRUE(run.wait_for(std::to_string(last + 3 * 1029) + total, TIMEOUT_MS));
    EXPECT_EQ(!(run.settings().c_lflag & ECHOCTL), TOOLS_QUIET_CONTROL_ECHO)
        << "the terminal's own echo of Ctrl-C";
    run.type("\x03");
    ASSERT_EQ(run.finish(TIMEOUT_MS), 255);
    EXPECT_EQ(count(run.terminal(), "^C"), TOOLS_QUIET_CONTROL_ECHO ? 1u : 2u);
    EXPECT_TRUE(run.settings().c_lflag & ECHOCTL) << "terminal setting not restored";
}
