// The file a tool replaces is the file it opened: a name resolved once, when
// the file is opened, whatever someone else does to the names meanwhile
// (a symbolic link pointed elsewhere, a folder on the way swapped). COREPUT
// and BAKCUT rename the new backup over the very file they locked and read,
// or refuse, every file as it was. The new file is made as any program makes
// one in its folder (umask, default ACL), and a target that is not a regular
// file is named so, behind a link too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "backup-builder.h"
#include "files.h"
#include "group-builder.h"
#include "held-lock.h"
#include "hunk-writer.h"
#include "instruments.h"
#include "required-tools.h"
#include "run-tool.h"

namespace {

using Clock = std::chrono::steady_clock;

const char MOVED[] = "was replaced or moved by someone else while in use";

std::string as_text(const Bytes &b) { return std::string(b.begin(), b.end()); }

// A backup of 0x1800 bytes, A = 0x00400000, S = A + 0x1000, E = A + 0x1800,
// V = A + 0x900, its memory image varied by `seed`.
Bytes backup(uint8_t seed) {
    BackupBuilder b(0x1800);
    b.be32(B_ANCHOR_FIELD, 0x004007DE)
        .be32(B_FREE_SPACE_FIELD, 0x00401000)
        .be32(B_END_FIELD, 0x00401800 - 12)
        .be32(B_CORE_SLOT_FIELD, 0x00400900)
        .be32(0x1000, 0x01010101u * seed)
        .stamp();
    return b.bytes();
}

// A slot core of 0x100 bytes (no boot mark) with one relocated longword.
Bytes core() {
    Bytes code(0x100, 0x4E);
    code[1] = 0x71;
    std::vector<uint32_t> relocs = {4};
    return fixed_object(code, &relocs);
}

// Points the symbolic link `link` at `to` in one step, as someone else would.
void repoint(const std::string &link, const std::string &to) {
    std::string fresh = link + ".new";
    ASSERT_EQ(symlink(to.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(std::rename(fresh.c_str(), link.c_str()), 0);
}

// A tool started with its standard output and standard error in files of a
// folder of its own, standard input on /dev/null.
class Started {
  public:
    Started(const std::string &tool, const std::vector<std::string> &args)
        : program_(tool_path(tool)), pid_(fork()) {
        if (pid_ == 0) {
            int devnull = open("/dev/null", O_RDWR);
            int out = open(said_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(said_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(devnull, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<std::string> argv = tool_argv(tool, args);
            std::vector<char *> cargv = c_argv(argv);
            execvp(cargv[0], cargv.data());
            _exit(127);
        }
    }
    ~Started() {
        if (pid_ > 0)
            wait();
    }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    pid_t pid() const { return pid_; }
    // Whether the run has `path` open now. Until the tool's program has
    // started, the forked test holds the files the test holds.
    bool has_open(const std::string &path) const { return process_has_open(pid_, program_, path); }
    // Whether the run opens `path` within 5 seconds.
    bool opens(const std::string &path) const {
        const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
        while (!has_open(path) && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return has_open(path);
    }
    int wait() {
        if (status_ < 0)
            reap(0);
        return status_;
    }
    // Whether the run has ended (its status is then wait()'s), without waiting.
    bool ended() { return status_ >= 0 || reap(WNOHANG); }
    std::string said() const {
        return as_text(read_file(said_.file("out"))) + as_text(read_file(said_.file("err")));
    }

  private:
    bool reap(int options) {
        int wstatus = 0;
        if (waitpid(pid_, &wstatus, options) != pid_)
            return false;
        status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return true;
    }

    TempDir said_;
    std::string program_;
    pid_t pid_ = -1;
    int status_ = -1;
};

struct ToolRun {
    const char *tool;
    std::vector<std::string> args;  // "@x" stands for the folder's file x
};

std::vector<std::string> in(const TempDir &dir, const ToolRun &run) {
    std::vector<std::string> args;
    for (const auto &a : run.args)
        args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    return args;
}

const ToolRun COREPUT = {"coreput", {"@c.o", "@link.92b"}};
const ToolRun BAKCUT = {"bakcut", {"@link.92b"}};

// The link given to the tool is pointed at another backup while the tool
// waits for the lock of the backup it led to: when the lock comes, the name
// given no longer leads to the file the run opened. The run refuses; the
// backup it opened and the other one are as they were.
TEST(MovedTarget, LinkPointedElsewhereWhileTheRunWaitsForTheLock) {
    if (testing_windows_tools())
        GTEST_SKIP() << "the POSIX advisory lock is what the test holds";
    std::string why;
    if (!open_files_shown(&why))
        GTEST_SKIP() << why;
    for (const ToolRun &run : {COREPUT, BAKCUT}) {
        SCOPED_TRACE(run.tool);
        TempDir dir;
        const Bytes mine = backup(1), other = backup(2);
        write_file(dir.file("c.o"), core());
        write_file(dir.file("mine.92b"), mine);
        write_file(dir.file("other.92b"), other);
        ASSERT_EQ(symlink("mine.92b", dir.file("link.92b").c_str()), 0);
        HeldLock lock(dir.file("mine.92b"));
        Started tool(run.tool, in(dir, run));
        ASSERT_TRUE(tool.opens(dir.file("mine.92b"))) << "the run did not open the backup";
        repoint(dir.file("link.92b"), "other.92b");
        lock.release();
        EXPECT_EQ(tool.wait(), 1);
        EXPECT_NE(
            tool.said().find("Error: Backup file \"" + dir.file("link.92b") + "\" " + MOVED + "\n"),
            std::string::npos)
            << tool.said();
        EXPECT_EQ(read_file(dir.file("mine.92b")), mine);
        EXPECT_EQ(read_file(dir.file("other.92b")), other);
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"c.o", "link.92b", "mine.92b", "other.92b"}));
    }
}

// The backup itself is replaced by a link to another backup while the run
// waits for its lock: the run does not follow the new link.
TEST(MovedTarget, BackupReplacedByALinkWhileTheRunWaitsForTheLock) {
    if (testing_windows_tools())
        GTEST_SKIP() << "the POSIX advisory lock is what the test holds";
    std::string why;
    if (!open_files_shown(&why))
        GTEST_SKIP() << why;
    for (ToolRun run : {COREPUT, BAKCUT}) {
        run.args.back() = "@mine.92b";
        SCOPED_TRACE(run.tool);
        TempDir dir;
        const Bytes mine = backup(1), other = backup(2);
        write_file(dir.file("c.o"), core());
        write_file(dir.file("mine.92b"), mine);
        write_file(dir.file("other.92b"), other);
        HeldLock lock(dir.file("mine.92b"));
        Started tool(run.tool, in(dir, run));
        ASSERT_TRUE(tool.opens(dir.file("mine.92b"))) << "the run did not open the backup";
        ASSERT_EQ(std::rename(dir.file("mine.92b").c_str(), dir.file("kept.92b").c_str()), 0);
        repoint(dir.file("mine.92b"), "other.92b");
        lock.release();
        EXPECT_EQ(tool.wait(), 1) << tool.said();
        EXPECT_EQ(read_file(dir.file("kept.92b")), mine);
        EXPECT_EQ(read_file(dir.file("other.92b")), other);
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"c.o", "kept.92b", "mine.92b", "other.92b"}));
    }
}

// Runs `tool` and, at its first read of a file in `folder` whose name
// starts with `prefix`, does `swap` before the read goes on (a ReadWatch:
// the run waits in its read meanwhile). Returns the exit status; *said gets
// standard output and standard error. Sets *skip when no read can be held.
int run_swapping_at_read(const std::string &tool, const std::vector<std::string> &args,
                         const std::string &folder, const std::string &prefix,
                         const std::function<void()> &swap, std::string *said, std::string *skip) {
    ReadWatch watch(folder, skip);
    if (!skip->empty())
        return -1;
    Started run(tool, args);
    bool swapped = false;
    while (!run.ended()) {
        watch.serve([&](pid_t pid, const std::string &name) {
            if (!swapped && pid == run.pid() && name.compare(0, prefix.size(), prefix) == 0) {
                swapped = true;
                swap();
            }
        });
    }
    EXPECT_TRUE(swapped) << "the run read no file " << prefix << "...";
    *said = run.said();
    return run.wait();
}

// A name pointed elsewhere while the run holds its lock and reads: COREPUT
// and BAKCUT at their first read of the backup, OBJPACK at its read of the
// program it wrote (for the checksum), after the outfile was opened. The
// file that the name now leads to is another user's, any file at all.
TEST(MovedTarget, NamePointedElsewhereWhileTheRunWorks) {
    if (testing_windows_tools())
        GTEST_SKIP() << "fanotify watches Linux processes";
    if (geteuid() != 0)
        GTEST_SKIP() << "fanotify permission events need root";
    struct Case {
        const char *what;
        ToolRun run;
        std::string watched;  // the folder whose reads are watched
        std::string read;     // the start of the name whose first read is the moment
        std::string link, to;
        std::string mine;  // the file that the name led to
        std::string shown;
    };
    const Case cases[] = {
        {"coreput, a link to the backup", COREPUT, "", "mine.92b", "link.92b", "victim", "mine.92b",
         "Error: Backup file \"@link.92b\" "},
        {"bakcut, a link to the backup", BAKCUT, "", "mine.92b", "link.92b", "victim", "mine.92b",
         "Error: Backup file \"@link.92b\" "},
        {"bakcut, a link to the backup's folder",
         {"bakcut", {"@d/mine.92b"}},
         "e1",
         "mine.92b",
         "d",
         "e2",
         "e1/mine.92b",
         "Error: Backup file \"@d/mine.92b\" "},
        {"objpack, a link to the outfile's folder",
         {"objpack", {"@c.o", "@d/mine.92b", "prog"}},
         "e1",
         "mine.92b.tmp-",
         "d",
         "e2",
         "e1/mine.92b",
         "Error: Output file \"@d/mine.92b\" "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes mine = backup(1), victim = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'};
        write_file(dir.file("c.o"), core());
        ASSERT_EQ(mkdir(dir.file("e1").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(dir.file("e2").c_str(), 0700), 0);
        write_file(dir.file(c.mine), mine);
        write_file(dir.file("victim"), victim);
        write_file(dir.file("e2/mine.92b"), victim);
        for (const char *v : {"victim", "e2/mine.92b"}) {
            ASSERT_EQ(chown(dir.file(v).c_str(), 65534, 65534), 0);
            ASSERT_EQ(chmod(dir.file(v).c_str(), 0600), 0);
        }
        std::string led_to = c.link == "d" ? "e1" : "mine.92b";
        ASSERT_EQ(symlink(led_to.c_str(), dir.file(c.link).c_str()), 0);
        std::string said, skip;
        int status = run_swapping_at_read(
            c.run.tool, in(dir, c.run), c.watched.empty() ? dir.path() : dir.file(c.watched),
            c.read, [&] { repoint(dir.file(c.link), c.to); }, &said, &skip);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        EXPECT_EQ(status, 1) << said;
        std::string shown;
        for (char ch : c.shown)
            shown += ch == '@' ? dir.path() + "/" : std::string(1, ch);
        EXPECT_NE(said.find(shown + MOVED + "\n"), std::string::npos) << said;
        EXPECT_EQ(read_file(dir.file(c.mine)), mine);
        EXPECT_EQ(read_file(dir.file("victim")), victim);
        EXPECT_EQ(read_file(dir.file("e2/mine.92b")), victim);
        for (const char *v : {"victim", "e2/mine.92b"}) {
            struct stat st;
            ASSERT_EQ(stat(dir.file(v).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u) << v;
        }
        std::vector<std::string> top = {"c.o", "e1", "e2", c.link, "victim"};
        if (c.link != "d")
            top.push_back("mine.92b");
        std::sort(top.begin(), top.end());
        EXPECT_EQ(dir.entries(), top);
        for (const char *sub : {"e1", "e2"}) {
            std::string list = "ls -A '" + dir.file(sub) + "' | grep -q tmp-";
            EXPECT_NE(std::system(list.c_str()), 0) << "a temporary file is left in " << sub;
        }
    }
}

// The permissions a new file of any program gets in its folder: the umask,
// or a default ACL, which the umask does not narrow.
TEST(MovedTarget, NewFileGetsThePermissionsOfAnyNewFileInItsFolder) {
    if (testing_windows_tools())
        GTEST_SKIP() << "Windows tools know no POSIX permission bits";
    SKIP_OR_FAIL_WITHOUT(std::system("command -v setfacl >/dev/null") == 0,
                         "setfacl (package acl)");
    GroupBuilder g;
    g.folder("main").variable("str", G_TYPE_STRING, string_data("text"));
    for (bool default_acl : {false, true}) {
        SCOPED_TRACE(default_acl ? "a default ACL" : "the umask alone");
        TempDir dir;
        write_file(dir.file("c.o"), core());
        write_file(dir.file("g.92g"), g.bytes());
        ASSERT_EQ(mkdir(dir.file("out").c_str(), 0777), 0);
        if (default_acl) {
            std::string acl = "setfacl -d -m u:4242:rw,g::rw,o::r '" + dir.file("out") + "'";
            ASSERT_EQ(std::system(acl.c_str()), 0);
        }
        mode_t old_mask = umask(027);
        int fd = open(dir.file("out/byany").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        close(fd);
        ToolResult objpack = run_tool("objpack", {dir.file("c.o"), dir.file("out/p.92p"), "p"});
        ToolResult varget =
            run_tool("varget", {dir.file("g.92g"), "main\\str", dir.file("out/s.92s")});
        umask(old_mask);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(objpack.status, 0) << objpack.out;
        EXPECT_EQ(varget.status, 0) << varget.err;
        auto acl_of = [](const std::string &path) {
            return attribute(path, "system.posix_acl_access");
        };
        struct stat any;
        ASSERT_EQ(stat(dir.file("out/byany").c_str(), &any), 0);
        EXPECT_EQ(any.st_mode & 07777, default_acl ? 0664u : 0640u);
        EXPECT_EQ(acl_of(dir.file("out/byany")).has_value(), default_acl);
        for (const char *made : {"out/p.92p", "out/s.92s"}) {
            SCOPED_TRACE(made);
            struct stat st;
            ASSERT_EQ(stat(dir.file(made).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, any.st_mode & 07777);
            EXPECT_EQ(acl_of(dir.file(made)), acl_of(dir.file("out/byany")));
        }
    }
}

// VARGET's outfile that is a pipe or a fifo, by its name or behind a link
// (/dev/stdout leads to /proc/self/fd/1, a link to "pipe:[N]" that names no
// file): "is not a regular file", and the pipe gets nothing.
TEST(MovedTarget, OutfileThatIsAPipeIsNotARegularFile) {
    if (testing_windows_tools())
        GTEST_SKIP() << "fifos and /proc are POSIX matters";
    TempDir dir;
    GroupBuilder g;
    g.folder("main").variable("str", G_TYPE_STRING, string_data("text"));
    write_file(dir.file("g.92g"), g.bytes());
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", dir.file("to-fifo").c_str()), 0);
    // The tool's standard output is the pipe run_tool reads.
    ASSERT_EQ(symlink(descriptor_link(1).c_str(), dir.file("to-stdout").c_str()), 0);
    for (const char *out : {"fifo", "to-fifo", "to-stdout"}) {
        SCOPED_TRACE(out);
        ToolResult r = run_tool("varget", {dir.file("g.92g"), "main\\str", dir.file(out)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: Output file \"" + dir.file(out) + "\" is not a regular file\n");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "g.92g", "to-fifo", "to-stdout"}));
}

}  // namespace
