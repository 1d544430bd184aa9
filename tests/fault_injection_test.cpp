// Fault injection for every tool that writes: a full disk at every write
// position, a full tmpfs, an unwritable folder, an input that is missing or a
// folder, a standard output that cannot be written, and (COREPUT, BAKCUT)
// SIGKILL at random moments. Afterwards the user's file is byte for byte what
// it was, or exactly the new contents when the run succeeded, no temporary
// file is left after a run that could clean up, and the exit status says what
// happened. DUMPDEC streams by design: a failed run keeps a prefix of the
// image and exits 101.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "backup-builder.h"
#include "files.h"
#include "held-lock.h"
#include "hunk-writer.h"
#include "instruments.h"
#include "required-tools.h"
#include "run-tool.h"
#include "tool-build.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run of a tool that writes `target` in a folder of its own.
struct Case {
    const char *name;
    const char *tool;
    std::map<std::string, Bytes> files;  // the folder's contents before the run
    std::vector<std::string> args;       // "@x" stands for the folder's file x
    std::string target;                  // the file that the run writes
    bool streams = false;                // DUMPDEC: a failure keeps what was written
    // The status of a run that writes the whole target: DUMPDEC's image of
    // a dump that is no whole ROM comes with status 2.
    int done = 0;
};

// gtest names a failing case by this instead of dumping its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

Bytes pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    return b;
}

// A core of n bytes, boot-style (46 FC 27 00 first) or not, with one
// relocated longword at offset 4.
Bytes core_object(uint32_t n, bool boot) {
    Bytes code = pattern(n, 7);
    const uint8_t mark[4] = {0x46, 0xFC, 0x27, 0x00};
    const uint8_t nops[4] = {0x4E, 0x71, 0x4E, 0x71};
    std::copy(boot ? mark : nops, (boot ? mark : nops) + 4, code.begin());
    std::vector<uint32_t> relocs = {4};
    return fixed_object(code, &relocs);
}

// A backup of `size` bytes with A = 0x00400000, S = A + free_offset,
// E = A + end_offset and V = A + 0x900.
Bytes small_backup(uint32_t size, uint32_t free_offset, uint32_t end_offset) {
    return BackupBuilder(size)
        .be32(B_ANCHOR_FIELD, 0x004007DE)
        .be32(B_FREE_SPACE_FIELD, 0x00400000 + free_offset)
        .be32(B_END_FIELD, 0x00400000 + end_offset - 12)
        .be32(B_CORE_SLOT_FIELD, 0x00400900)
        .stamp()
        .bytes();
}

Bytes dump_of(size_t groups) {
    Bytes d = pattern(1 + 8 * groups, 3);
    return d;
}

Bytes broken_checksum(Bytes b) {
    uint32_t len = b[0x4C] | b[0x4D] << 8 | b[0x4E] << 16 | static_cast<uint32_t>(b[0x4F]) << 24;
    b[len - 2] ^= 0xA5;
    return b;
}

std::vector<Case> writing_cases() {
    Bytes hello = fixed_object(pattern(3000, 1), nullptr);
    std::vector<uint32_t> relocs = {0, 4, 8};
    Bytes with_relocs = fixed_object(pattern(3000, 1), &relocs);
    return {
        {"objpack over an existing file",
         "objpack",
         {{"p.o", with_relocs}, {"p.92p", pattern(200, 9)}},
         {"@p.o", "@p.92p", "prog"},
         "p.92p"},
        {"objpack to a new file", "objpack", {{"p.o", hello}}, {"@p.o", "@p.92p", "prog"}, "p.92p"},
        {"coreput boot-style",
         "coreput",
         {{"c.o", core_object(0x100, true)}, {"b.92b", small_backup(0x1200, 0x1000, 0x1800)}},
         {"@c.o", "@b.92b"},
         "b.92b"},
        {"coreput slot",
         "coreput",
         {{"c.o", core_object(0x100, false)}, {"b.92b", small_backup(0x1200, 0x1000, 0x1800)}},
         {"@c.o", "@b.92b"},
         "b.92b"},
        {"bakcut",
         "bakcut",
         {{"b.92b", small_backup(0x1800, 0x1000, 0x1800)}},
         {"@b.92b"},
         "b.92b"},
        {"chkfix",
         "chkfix",
         {{"b.92b", broken_checksum(small_backup(0x1800, 0x1000, 0x1800))}},
         {"@b.92b"},
         "b.92b"},
        {"dumpdec",
         "dumpdec",
         {{"rom.dmp", dump_of(700)}},
         {"@rom.dmp", "@rom.bin"},
         "rom.bin",
         true,
         2},
    };
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    std::string n = info.param.name;
    for (char &c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

void set_up(const TempDir &dir, const Case &c) {
    for (const auto &f : c.files)
        write_file(dir.file(f.first), f.second);
}

std::vector<std::string> args_in(const TempDir &dir, const Case &c) {
    std::vector<std::string> args;
    for (const auto &a : c.args)
        args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    return args;
}

std::optional<Bytes> read_if_there(const std::string &path) {
    if (!file_exists(path))
        return std::nullopt;
    return read_file(path);
}

// The names the folder holds after a run: those it held before, plus the
// target.
std::vector<std::string> expected_entries(const Case &c, bool target_written) {
    std::vector<std::string> names;
    for (const auto &f : c.files)
        names.push_back(f.first);
    if (target_written && !c.files.count(c.target))
        names.push_back(c.target);
    std::sort(names.begin(), names.end());
    return names;
}

// The run's outcome against the file's old and new contents; "" when sound.
std::string judge(const Case &c, const std::string &folder, int status, const Bytes &fresh) {
    std::optional<Bytes> now = read_if_there(folder + "/" + c.target);
    std::optional<Bytes> old;
    if (c.files.count(c.target))
        old = c.files.at(c.target);
    if (status == c.done) {
        if (now != fresh)
            return "succeeded but the file is not the new contents";
        if (entries_of(folder) != expected_entries(c, true))
            return "succeeded but left other files behind";
        return "";
    }
    if (c.streams) {
        if (status != 101 && status != 1)
            return "failed with status " + std::to_string(status);
        if (now &&
            (now->size() > fresh.size() || !std::equal(now->begin(), now->end(), fresh.begin())))
            return "failed and kept something other than a prefix of the image";
        return "";
    }
    if (status != 1)
        return "failed with status " + std::to_string(status);
    if (now != old)
        return "failed and changed the file";
    if (entries_of(folder) != expected_entries(c, false))
        return "failed and left a temporary file";
    return "";
}

// The contents a successful run writes.
Bytes fresh_output(const Case &c) {
    TempDir dir;
    set_up(dir, c);
    ToolResult r = run_tool(c.tool, args_in(dir, c));
    EXPECT_EQ(r.status, c.done) << r.out << r.err;
    return read_file(dir.file(c.target));
}

// The limits at which the file size limit cuts a write: every byte of a small
// output, and around every 4 KiB boundary of a larger one.
std::vector<rlim_t> limits_for(size_t size) {
    std::vector<rlim_t> limits;
    for (size_t n = 0; n <= size + 1; n++)
        if (size <= 8192 || n % 97 == 0 || n % 4096 <= 1 || n % 4096 == 4095 || n + 2 >= size)
            limits.push_back(n);
    return limits;
}

class FaultInjection : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (testing_windows_tools())
            GTEST_SKIP() << "file size limits and signals are POSIX matters";
    }
};

// The tools that put a new file in place of the target (CHKFIX changes two
// bytes in place, DUMPDEC streams into its output).
bool replaces(const Case &c) { return !c.streams && std::string(c.tool) != "chkfix"; }

TEST_P(FaultInjection, FullDiskAtEveryWritePosition) {
    const Case &c = GetParam();
    Bytes fresh = fresh_output(c);
    int failures = 0, successes = 0;
    for (rlim_t limit : limits_for(fresh.size())) {
        TempDir dir;
        set_up(dir, c);
        RunOptions opt;
        opt.fsize_limit = limit;
        ToolResult r = run_tool(c.tool, args_in(dir, c), opt);
        std::string problem = judge(c, dir.path(), r.status, fresh);
        ASSERT_EQ(problem, "") << "limit " << limit << ": " << r.out << r.err;
        (r.status == c.done ? successes : failures)++;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
}

// Every tool but CHKFIX writes a new file in the folder, and is refused;
// CHKFIX changes two bytes in place, needs no folder access and succeeds.
TEST_P(FaultInjection, UnwritableFolder) {
    const Case &c = GetParam();
    const bool in_place = std::string(c.tool) == "chkfix";
    const std::optional<Bytes> fixed =
        in_place ? std::optional<Bytes>(fresh_output(c)) : std::nullopt;
    TempDir dir, outside;
    set_up(dir, c);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // As root, the run drops the capabilities that override file permissions.
    std::string cmd;
    if (geteuid() == 0) {
        if (std::system("setpriv --bounding-set=-dac_override,-dac_read_search,-fowner true") != 0)
            GTEST_SKIP() << "setpriv cannot drop capabilities here";
        cmd = "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner ";
    }
    cmd += tool_command(c.tool);
    for (const auto &a : args_in(dir, c))
        cmd += " '" + a + "'";
    cmd += " >'" + outside.file("said") + "' 2>&1";
    int status = std::system(cmd.c_str());
    chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    if (in_place) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(read_if_there(dir.file(c.target)), fixed);
        EXPECT_EQ(dir.entries(), expected_entries(c, true));
        return;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(read_if_there(dir.file(c.target)),
              c.files.count(c.target) ? std::optional<Bytes>(c.files.at(c.target)) : std::nullopt);
    EXPECT_EQ(dir.entries(), expected_entries(c, false));
    // A backup tool names the folder that takes no temporary file, not the
    // backup, as what cannot be written.
    if (replaces(c) && std::string(c.tool) != "objpack") {
        Bytes said = read_file(outside.file("said"));
        std::string text(said.begin(), said.end());
        EXPECT_NE(
            text.find("Error: Backup file \"" + dir.file(c.target) +
                      "\" cannot be replaced: no temporary file can be made in the folder \"" +
                      dir.path() + "\": Permission denied\n"),
            std::string::npos)
            << text;
    }
}

TEST_P(FaultInjection, InputMissingOrAFolder) {
    const Case &c = GetParam();
    // The first file argument is each tool's input.
    std::string input = c.args[0].substr(1);
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "missing");
        TempDir dir;
        set_up(dir, c);
        ASSERT_EQ(std::remove(dir.file(input).c_str()), 0);
        if (folder) {
            ASSERT_EQ(mkdir(dir.file(input).c_str(), 0700), 0);
        }
        ToolResult r = run_tool(c.tool, args_in(dir, c));
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        Case without = c;
        without.files.erase(input);
        std::vector<std::string> names = expected_entries(without, false);
        if (folder) {
            names.push_back(input);
            std::sort(names.begin(), names.end());
        }
        EXPECT_EQ(dir.entries(), names);
        if (c.files.count(c.target) && input != c.target) {
            EXPECT_EQ(read_file(dir.file(c.target)), c.files.at(c.target));
        }
    }
}

// The cases of the tools that replace their target, and those of them whose
// target exists before the run.
class FaultInjectionReplace : public FaultInjection {};
class FaultInjectionReplaceExisting : public FaultInjection {};

std::vector<Case> replacing_cases(bool existing_target) {
    std::vector<Case> cases;
    for (const Case &c : writing_cases())
        if (replaces(c) && (!existing_target || c.files.count(c.target)))
            cases.push_back(c);
    return cases;
}

// The cases that are not DUMPDEC's. Their target never holds a partial
// result (the tools replace it, or CHKFIX changes only checksum bytes in
// place), and their texts go to standard output.
class FaultInjectionWholeTarget : public FaultInjection {};
class FaultInjectionStandardOutput : public FaultInjection {};

std::vector<Case> non_streaming_cases() {
    std::vector<Case> cases;
    for (const Case &c : writing_cases())
        if (!c.streams)
            cases.push_back(c);
    return cases;
}

// The case with its target, in the files and in the arguments, renamed.
Case renamed(const Case &c, const std::string &target) {
    Case r = c;
    if (r.files.count(c.target)) {
        r.files[target] = r.files.at(c.target);
        r.files.erase(c.target);
    }
    for (std::string &a : r.args)
        if (a == "@" + c.target)
            a = "@" + target;
    r.target = target;
    return r;
}

// A file size limit with SIGXFSZ left at its default action, as a shell's
// `ulimit -f` gives: the write past the limit fails with EFBIG and is
// reported as a full disk is, instead of ending the run with the signal.
TEST_P(FaultInjectionWholeTarget, FileSizeLimitOfTheShell) {
    const Case &c = GetParam();
    TempDir dir;
    set_up(dir, c);
    std::string cmd = "ulimit -f 1; exec " + tool_command(c.tool);  // 512 bytes
    for (const auto &a : args_in(dir, c))
        cmd += " '" + a + "'";
    cmd += " >'" + dir.file("said") + "' 2>&1";
    int status = std::system(cmd.c_str());
    std::string said(reinterpret_cast<const char *>(read_file(dir.file("said")).data()),
                     read_file(dir.file("said")).size());
    std::remove(dir.file("said").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(said.find(": File too large\n"), std::string::npos) << said;
    EXPECT_EQ(read_if_there(dir.file(c.target)),
              c.files.count(c.target) ? std::optional<Bytes>(c.files.at(c.target)) : std::nullopt);
    EXPECT_EQ(dir.entries(), expected_entries(c, false));
}

// The longest names a file system takes (255 bytes on Linux), in ASCII and
// in two-byte UTF-8 characters: the temporary name is shortened to fit, and
// the run leaves nothing but its target behind.
TEST_P(FaultInjectionReplace, LongestNames) {
    const Case &c = GetParam();
    std::string two_byte;
    while (two_byte.size() < 244)
        two_byte += "\xC3\xA9";  // é
    const std::string names[] = {std::string(245, 'b'), std::string(250, 'b'),
                                 std::string(255, 'b'), two_byte + ".92b"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        Case long_case = renamed(c, name);
        Bytes fresh = fresh_output(long_case);
        TempDir dir;
        set_up(dir, long_case);
        ToolResult r = run_tool(c.tool, args_in(dir, long_case));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(judge(long_case, dir.path(), r.status, fresh), "");
    }
}

// A target with a second hard link is refused, so that neither name keeps the
// old contents unseen: both stay as they were.
TEST_P(FaultInjectionReplaceExisting, HardLinkedTargetIsRefused) {
    const Case &c = GetParam();
    TempDir dir;
    set_up(dir, c);
    ASSERT_EQ(link(dir.file(c.target).c_str(), dir.file("second").c_str()), 0);
    ToolResult r = run_tool(c.tool, args_in(dir, c));
    EXPECT_EQ(r.status, 1);
    if (std::string(c.tool) != "objpack") {
        EXPECT_NE((r.out + r.err)
                      .find("\" has 2 hard links; a new file in its place would leave the "
                            "other names with the old contents\n"),
                  std::string::npos)
            << r.out << r.err;
    }
    EXPECT_EQ(read_file(dir.file(c.target)), c.files.at(c.target));
    EXPECT_EQ(read_file(dir.file("second")), c.files.at(c.target));
    Case with_second = c;
    with_second.files["second"] = c.files.at(c.target);
    EXPECT_EQ(dir.entries(), expected_entries(with_second, false));
}

// The replaced file is the user's file as before: owner and group (as root,
// another user's), permission bits, extended attributes and the ACL. A build
// that knows no calls for attributes (the POSIX-only one) keeps owner, group
// and permission bits, and the new file has no attributes and no ACL.
TEST_P(FaultInjectionReplaceExisting, ReplacedFileKeepsItsIdentity) {
    const Case &c = GetParam();
    TempDir dir;
    set_up(dir, c);
    std::string target = dir.file(c.target);
    const uid_t uid = geteuid() == 0 ? 12345 : geteuid();
    const gid_t gid = geteuid() == 0 ? 23456 : getegid();
    ASSERT_EQ(chown(target.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string note = "a note \x01 with any bytes";
    if (!set_attribute(target, "user.korvo.note", note))
        GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
    SKIP_OR_FAIL_WITHOUT(std::system("command -v setfacl >/dev/null") == 0,
                         "setfacl (package acl)");
    std::string acl = "setfacl -m u:4242:rw,g:4343:r '" + target + "'";
    ASSERT_EQ(std::system(acl.c_str()), 0);
    std::optional<std::string> acl_before = attribute(target, "system.posix_acl_access");
    ASSERT_TRUE(acl_before);
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    ToolResult r = run_tool(c.tool, args_in(dir, c));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced";
    EXPECT_EQ(after.st_uid, uid);
    EXPECT_EQ(after.st_gid, gid);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    if (TOOLS_KEEP_ATTRIBUTES) {
        EXPECT_EQ(attribute(target, "user.korvo.note"), note);
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl_before);
    } else {
        EXPECT_EQ(attribute(target, "user.korvo.note"), std::nullopt);
        EXPECT_EQ(attribute(target, "system.posix_acl_access"), std::nullopt);
    }
    EXPECT_EQ(dir.entries(), expected_entries(c, true));
}

// Standard output on /dev/full: the work is done all the same, the status is
// 1, and standard error says why. DUMPDEC writes its texts to the terminal,
// or without one to standard error, and keeps standard output for its I/O
// error report.
TEST_P(FaultInjectionStandardOutput, StandardOutputLost) {
    const Case &c = GetParam();
    Bytes fresh = fresh_output(c);
    TempDir dir;
    set_up(dir, c);
    RunOptions full;
    full.stdout_path = "/dev/full";
    ToolResult r = run_tool(c.tool, args_in(dir, c), full);
    EXPECT_EQ(r.status, 1);
    const std::string report = "Error writing standard output: No space left on device\n";
    EXPECT_EQ(r.err, report);
    EXPECT_EQ(read_if_there(dir.file(c.target)), std::optional<Bytes>(fresh));
    EXPECT_EQ(dir.entries(), expected_entries(c, true));
}

INSTANTIATE_TEST_SUITE_P(Tools, FaultInjection, ::testing::ValuesIn(writing_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Tools, FaultInjectionReplace, ::testing::ValuesIn(replacing_cases(false)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Tools, FaultInjectionReplaceExisting,
                         ::testing::ValuesIn(replacing_cases(true)), case_name);
INSTANTIATE_TEST_SUITE_P(Tools, FaultInjectionWholeTarget,
                         ::testing::ValuesIn(non_streaming_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Tools, FaultInjectionStandardOutput,
                         ::testing::ValuesIn(non_streaming_cases()), case_name);

// A full tmpfs: the runs happen in a private mount namespace on a 64 KiB
// tmpfs that a filler file leaves less and less room on.
TEST(FaultInjectionTmpfs, FullFileSystemLeavesTheFileAlone) {
    if (testing_windows_tools())
        GTEST_SKIP() << "mount namespaces are a Linux matter";
    TempDir outside;
    std::string mnt = outside.file("mnt");
    ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
    std::vector<Case> cases = writing_cases();
    std::vector<Bytes> fresh;
    for (const Case &c : cases)
        fresh.push_back(fresh_output(c));

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipefd[0]);
        auto report = [&](const std::string &s) {
            ssize_t ignored = write(pipefd[1], s.data(), s.size());
            (void)ignored;
        };
        if (!mount_private_tmpfs(mnt, "size=64k,mode=0700")) {
            report("skip");
            _exit(0);
        }
        std::string problems;
        for (size_t i = 0; i < cases.size(); i++) {
            const Case &c = cases[i];
            int failed_runs = 0;
            for (size_t filler = 0; filler <= 64 * 1024; filler += 2048) {
                std::string folder = mnt + "/run";
                // A folder left behind fails the mkdir; the inputs then do not
                // fit, and the case is reported as never meeting a full disk.
                int removed = std::system(("rm -rf '" + folder + "'").c_str());
                (void)removed;
                mkdir(folder.c_str(), 0700);
                // Whether the bytes fit on the file system as a file.
                auto fits = [](const std::string &path, const Bytes &bytes) {
                    FILE *fp = std::fopen(path.c_str(), "wb");
                    bool ok = fp && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(),
                                                                  fp) == bytes.size());
                    return fp && std::fclose(fp) == 0 && ok;
                };
                bool room = true;
                for (const auto &f : c.files)
                    room = fits(folder + "/" + f.first, f.second) && room;
                bool filled = fits(mnt + "/filler", Bytes(filler, 0));
                if (!room || !filled) {
                    std::remove((mnt + "/filler").c_str());
                    break;  // not even the inputs fit any more
                }
                std::vector<std::string> args;
                for (const auto &a : c.args)
                    args.push_back(a[0] == '@' ? folder + "/" + a.substr(1) : a);
                ToolResult r = run_tool(c.tool, args);
                std::string problem = judge(c, folder, r.status, fresh[i]);
                failed_runs += r.status != c.done;
                if (!problem.empty())
                    problems += std::string(c.name) + " with " + std::to_string(filler) +
                                " filler bytes: " + problem + "; ";
                std::remove((mnt + "/filler").c_str());
            }
            if (failed_runs == 0 && std::string(c.tool) != "chkfix")
                problems += std::string(c.name) + " never met a full file system; ";
        }
        report(problems.empty() ? "ok" : problems);
        _exit(0);
    }
    close(pipefd[1]);
    std::string result;
    char buf[4096];
    for (ssize_t got; (got = read(pipefd[0], buf, sizeof buf)) > 0;)
        result.append(buf, static_cast<size_t>(got));
    close(pipefd[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (result == "skip")
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(result, "ok");
}

// SIGKILL at random moments during large runs: the backup is always exactly
// the old or exactly the new contents.
struct KillCase {
    const char *name;
    const char *tool;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    std::string target;
};

pid_t start(const std::string &tool, const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        std::vector<std::string> argv = {tool_path(tool)};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> cargv = c_argv(argv);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    return pid;
}

TEST(FaultInjectionKill, BackupIsOldOrNewAfterSigkill) {
    if (testing_windows_tools())
        GTEST_SKIP() << "signals are a POSIX matter";
    const uint32_t MiB = 1 << 20;
    const KillCase cases[] = {
        {"coreput boot-style into a 12 MiB backup",
         "coreput",
         {{"c.o", core_object(0x4000, true)}, {"b.92b", small_backup(12 * MiB, 4 * MiB, 10 * MiB)}},
         {"c.o", "b.92b"},
         "b.92b"},
        {"bakcut of a 16 MiB backup to 12 MiB",
         "bakcut",
         {{"b.92b", small_backup(16 * MiB, 12 * MiB, 14 * MiB)}},
         {"b.92b"},
         "b.92b"},
    };
    std::mt19937 random(20261222);
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto set_up_files = [&] {
            for (const auto &f : c.files)
                write_file(dir.file(f.first), f.second);
        };
        std::vector<std::string> args;
        for (const auto &a : c.args)
            args.push_back(dir.file(a));

        set_up_files();
        Clock::time_point t0 = Clock::now();
        int wstatus = 0;
        waitpid(start(c.tool, args), &wstatus, 0);
        auto runtime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
        ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
        Bytes fresh = read_file(dir.file(c.target));
        const Bytes &old = c.files.at(c.target);

        std::uniform_int_distribution<long> delay(0, runtime.count() * 6 / 5);
        int killed = 0;
        for (int run = 0; run < 20; run++) {
            set_up_files();
            pid_t pid = start(c.tool, args);
            std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            if (WIFSIGNALED(wstatus))
                killed++;
            Bytes now = read_file(dir.file(c.target));
            ASSERT_TRUE(now == old || now == fresh) << "run " << run;
            if (WIFEXITED(wstatus)) {
                EXPECT_EQ(now, fresh);
            }
            // A killed run cannot clean up: clear what it left for the next.
            for (const std::string &name : dir.entries())
                if (name.rfind(c.target + ".tmp-", 0) == 0)
                    std::remove(dir.file(name).c_str());
        }
        EXPECT_GT(killed, 0);
    }
}

// Signals that end a run (Ctrl-C, kill, a closed terminal, a closed pipe)
// sent while the temporary file is being written: the run ends as the
// signal ends it, the temporary file is gone, and the backup is the old one
// (or the new one, where the signal came after the rename).
TEST(FaultInjectionSignal, TemporaryFileGoesWithTheRun) {
    if (testing_windows_tools())
        GTEST_SKIP() << "signals are a POSIX matter";
    const uint32_t MiB = 1 << 20;
    const KillCase cases[] = {
        {"coreput boot-style into a 15 MiB backup",
         "coreput",
         {{"c.o", core_object(0x4000, true)}, {"b.92b", small_backup(15 * MiB, 4 * MiB, 14 * MiB)}},
         {"c.o", "b.92b"},
         "b.92b"},
        {"bakcut of a 32 MiB backup to 24 MiB",
         "bakcut",
         {{"b.92b", small_backup(32 * MiB, 24 * MiB, 28 * MiB)}},
         {"b.92b"},
         "b.92b"},
    };
    for (const KillCase &c : cases) {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sig));
            TempDir dir;
            for (const auto &f : c.files)
                write_file(dir.file(f.first), f.second);
            std::vector<std::string> args;
            for (const auto &a : c.args)
                args.push_back(dir.file(a));
            auto temporary_there = [&] {
                for (const std::string &name : entries_of(dir.path()))
                    if (name.rfind(c.target + ".tmp-", 0) == 0)
                        return true;
                return false;
            };
            pid_t pid = start(c.tool, args);
            Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
            while (!temporary_there() && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!temporary_there()) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                FAIL() << "the run made no temporary file in time";
            }
            kill(pid, sig);
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            ASSERT_TRUE(WIFSIGNALED(wstatus)) << "exit status " << WEXITSTATUS(wstatus);
            EXPECT_EQ(WTERMSIG(wstatus), sig);
            EXPECT_FALSE(temporary_there()) << "the temporary file was left";
            Bytes now = read_file(dir.file(c.target));
            EXPECT_TRUE(now == c.files.at(c.target)) << "the backup changed";
        }
    }
}

// COREPUT and BAKCUT started together on one backup: they take turns, so the
// backup ends with both changes, as if they had run one after the other.
// They start while the backup is locked, so both open the same old file and
// wait; the second must see that the first renamed a new file over the name.
TEST(FaultInjectionLock, TwoRunsOnOneBackupTakeTurns) {
    if (testing_windows_tools())
        GTEST_SKIP() << "the POSIX advisory lock is what the test holds";
    const std::map<std::string, Bytes> files = {{"c.o", core_object(0x100, false)},
                                                {"b.92b", small_backup(0x1800, 0x1000, 0x1800)}};
    struct Step {
        const char *tool;
        std::vector<std::string> args;
    };
    const Step coreput = {"coreput", {"c.o", "b.92b"}};
    const Step bakcut = {"bakcut", {"b.92b"}};
    auto in = [](const TempDir &dir, const Step &step) {
        std::vector<std::string> args;
        for (const auto &a : step.args)
            args.push_back(dir.file(a));
        return args;
    };
    // The backup after the two runs in either order, and after one alone.
    auto after = [&](const std::vector<Step> &steps) {
        TempDir dir;
        for (const auto &f : files)
            write_file(dir.file(f.first), f.second);
        for (const Step &step : steps)
            EXPECT_EQ(run_tool(step.tool, in(dir, step)).status, 0) << step.tool;
        return read_file(dir.file("b.92b"));
    };
    const Bytes both_ways[] = {after({coreput, bakcut}), after({bakcut, coreput})};
    ASSERT_NE(both_ways[0], after({coreput}));
    ASSERT_NE(both_ways[0], after({bakcut}));
    ASSERT_NE(both_ways[1], after({coreput}));
    ASSERT_NE(both_ways[1], after({bakcut}));

    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        TempDir dir;
        for (const auto &f : files)
            write_file(dir.file(f.first), f.second);
        HeldLock lock(dir.file("b.92b"));
        pid_t first = start(coreput.tool, in(dir, coreput));
        pid_t second = start(bakcut.tool, in(dir, bakcut));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock.release();
        int s1 = 0, s2 = 0;
        waitpid(first, &s1, 0);
        waitpid(second, &s2, 0);
        EXPECT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0);
        EXPECT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0);
        Bytes now = read_file(dir.file("b.92b"));
        EXPECT_TRUE(now == both_ways[0] || now == both_ways[1]) << "a change was lost";
        EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{"b.92b", "c.o"}));
    }
}

// A backup whose lock another run holds for longer than a run waits: the
// run says that the backup is in use, status 1, and changes nothing.
TEST(FaultInjectionLock, BackupInUseIsRefusedAfterTheWait) {
    if (testing_windows_tools())
        GTEST_SKIP() << "the POSIX advisory lock is what the test holds";
    struct InUse {
        const char *tool;
        std::vector<std::string> args;
        std::string out, err;  // "P" stands for the backup's path
    };
    const std::string message = "Error: Backup file \"P\" is in use by another run\n";
    const InUse cases[] = {
        {"coreput",
         {"c.o", "b.92b"},
         "COREPUT 1.1.0  Free software under the MIT License\n",
         message},
        {"bakcut", {"b.92b"}, "BAKCUT 1.0.0  Free software under the MIT License\n" + message, ""},
    };
    std::vector<std::thread> runs;
    for (const InUse &c : cases) {
        runs.emplace_back([&c] {
            TempDir dir;
            Bytes old = small_backup(0x1800, 0x1000, 0x1800);
            write_file(dir.file("c.o"), core_object(0x100, false));
            write_file(dir.file("b.92b"), old);
            std::vector<std::string> args;
            for (const auto &a : c.args)
                args.push_back(dir.file(a));
            auto with_path = [&](std::string text) {
                size_t at = text.find("\"P\"");
                if (at != std::string::npos)
                    text.replace(at + 1, 1, dir.file("b.92b"));
                return text;
            };
            HeldLock lock(dir.file("b.92b"));
            Clock::time_point t0 = Clock::now();
            ToolResult r = run_tool(c.tool, args);
            EXPECT_GE(Clock::now() - t0, std::chrono::seconds(5)) << c.tool << " did not wait";
            EXPECT_EQ(r.status, 1) << c.tool;
            EXPECT_EQ(r.out, with_path(c.out));
            EXPECT_EQ(r.err, with_path(c.err));
            EXPECT_EQ(read_file(dir.file("b.92b")), old);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.92b", "c.o"}));
        });
    }
    for (std::thread &t : runs)
        t.join();
}

}  // namespace
