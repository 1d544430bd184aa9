// What the tools say, end to end, when the saying itself is the problem: a
// standard output that cannot be written is reported on standard error; the
// announcements that end in "..." reach standard output before the work they
// announce; and file names with control characters are shown escaped, so
// that they can neither colour the terminal nor forge a line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <set>

#include "backup-builder.h"
#include "files.h"
#include "hunk-writer.h"
#include "instruments.h"
#include "run-tool.h"

namespace {

// A core of 0x100 bytes that starts with two NOPs (4E 71 4E 71), so that
// COREPUT writes it into the example backup's slot.
Bytes slot_core() {
    Bytes code(0x100, 0x4E);
    for (size_t i = 1; i < code.size(); i += 2)
        code[i] = 0x71;
    return fixed_object(code, nullptr);
}

// A backup with the example fields (natural length 0x10002) and 0x100 bytes
// beyond its free-space start.
Bytes example_backup() { return BackupBuilder(0x10100).example_fields().stamp().bytes(); }

// One run of a tool in a folder of its own: the files it finds there and its
// arguments, "@x" standing for the folder's file x.
struct ToolRun {
    const char *name;
    const char *tool;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
};

std::vector<std::string> args_in(const TempDir &dir, const ToolRun &run) {
    std::vector<std::string> args;
    for (const std::string &a : run.args)
        args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    return args;
}

void set_up(const TempDir &dir, const ToolRun &run) {
    for (const auto &f : run.files)
        write_file(dir.file(f.first), f.second);
}

// The reason the C library gives for a write to /dev/full.
std::string no_space_text() { return "No space left on device"; }

}  // namespace

TEST(StandardOutput, LostOutputIsReportedOnStandardError) {
    Bytes broken = example_backup();
    broken.at(broken.size() - 2) ^= 0xFF;  // the checksum's low byte
    struct Case {
        ToolRun run;
        std::string err_before;  // what COREPUT itself reports on standard error first
    };
    const Case cases[] = {
        {{"objpack", "objpack", {{"p.o", slot_core()}}, {"@p.o", "@p.92p", "prog"}}, ""},
        {{"objpack without its input", "objpack", {}, {"@p.o", "@p.92p", "prog"}}, ""},
        {{"objpack with its usage text", "objpack", {}, {}}, ""},
        {{"coreput",
          "coreput",
          {{"c.o", slot_core()}, {"b.92b", example_backup()}},
          {"@c.o", "@b.92b"}},
         ""},
        {{"coreput without its core", "coreput", {{"b.92b", example_backup()}}, {"@c.o", "@b.92b"}},
         "Error opening core file \"@c.o\"\n"},
        {{"bakcut", "bakcut", {{"b.92b", example_backup()}}, {"@b.92b"}}, ""},
        {{"chkfix", "chkfix", {{"b.92b", broken}}, {"@b.92b"}}, ""},
        {{"chkfix without its file", "chkfix", {}, {"@b.92b"}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run.name);
        TempDir dir;
        set_up(dir, c.run);
        RunOptions full;
        full.stdout_path = "/dev/full";
        ToolResult r = run_tool(c.run.tool, args_in(dir, c.run), full);
        EXPECT_EQ(r.status, 1);
        std::string before = c.err_before;
        size_t at = before.find('@');
        if (at != std::string::npos)
            before.replace(at, 1, dir.path() + "/");
        if (testing_windows_tools()) {
            // The Windows C library words the reason its own way.
            EXPECT_EQ(r.err.rfind(before + "Error writing standard output: ", 0), 0u) << r.err;
        } else {
            EXPECT_EQ(r.err, before + "Error writing standard output: " + no_space_text() + "\n");
        }
    }
}

// The work is done all the same; only the report of it is lost.
TEST(StandardOutput, LostOutputLeavesTheWorkDone) {
    TempDir dir, lost;
    ToolRun run{"bakcut", "bakcut", {{"b.92b", example_backup()}}, {"@b.92b"}};
    set_up(dir, run);
    set_up(lost, run);
    ASSERT_EQ(run_tool("bakcut", args_in(dir, run)).status, 0);
    RunOptions full;
    full.stdout_path = "/dev/full";
    EXPECT_EQ(run_tool("bakcut", args_in(lost, run), full).status, 1);
    EXPECT_EQ(read_file(lost.file("b.92b")), read_file(dir.file("b.92b")));
    EXPECT_EQ(lost.entries(), std::vector<std::string>{"b.92b"});
}

// A name with an escape sequence and a line feed in it: it is opened and
// written under its own bytes, and shown in C style.
TEST(StandardOutput, NamesWithControlCharactersAreShownEscaped) {
    if (testing_windows_tools())
        GTEST_SKIP() << "Windows file names cannot hold control characters";
    const std::string raw = "a\x1B[31mb\nfake", shown = "a\\033[31mb\\nfake";
    struct Case {
        ToolRun run;
        std::string say;  // "@" stands for the folder, "#" for the shown name
        bool on_err;      // COREPUT's errors go to standard error
    };
    Bytes broken = example_backup();
    broken.at(broken.size() - 2) ^= 0xFF;
    const Case cases[] = {
        {{"objpack", "objpack", {{raw + ".o", slot_core()}}, {"@" + raw + ".o", "@" + raw, "p"}},
         "Converting @#.o -> @# with name \"p\"...done\n",
         false},
        {{"objpack with a program name",
          "objpack",
          {{"p.o", slot_core()}},
          {"@p.o", "@p.92p", "\x1B[2J"}},
         "Converting @p.o -> @p.92p with name \"\\033[2J\"...done\n",
         false},
        {{"objpack without its input", "objpack", {}, {"@" + raw, "@p.92p", "p"}},
         "Error opening input file \"@#\"\n",
         false},
        {{"coreput",
          "coreput",
          {{raw + ".o", slot_core()}, {raw, example_backup()}},
          {"@" + raw + ".o", "@" + raw}},
         "Putting \"@#.o\" into \"@#\"...done\n",
         false},
        {{"coreput without its backup", "coreput", {}, {"@c.o", "@" + raw}},
         "Error opening backup file \"@#\"\n",
         true},
        {{"bakcut", "bakcut", {{raw, example_backup()}}, {"@" + raw}},
         "Trimming \"@#\" to its natural size...done\n",
         false},
        {{"chkfix", "chkfix", {{raw, broken}}, {"@" + raw}}, "Fixed checksum of \"@#\"\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run.name);
        TempDir dir;
        set_up(dir, c.run);
        ToolResult r = run_tool(c.run.tool, args_in(dir, c.run));
        std::string want;
        for (char ch : c.say)
            want += ch == '@' ? dir.path() + "/" : ch == '#' ? shown : std::string(1, ch);
        const std::string &said = c.on_err ? r.err : r.out;
        EXPECT_NE(said.find(want), std::string::npos) << testing::PrintToString(said);
        EXPECT_EQ(said.find('\x1B'), std::string::npos) << testing::PrintToString(said);
    }
}

namespace {

// Runs the tool with its standard output on a pipe while every read of a
// file in `folder` waits for this test's leave (a ReadWatch),
// and returns what standard output held at the first read of a file that is
// not in `read_before`: the files a tool reads before it announces its work.
// Sets *skip when no read can be held.
std::string output_at_first_read(const std::string &tool, const std::vector<std::string> &args,
                                 const std::string &folder,
                                 const std::set<std::string> &read_before, std::string *skip) {
    ReadWatch watch(folder, skip);
    if (!skip->empty())
        return "";
    std::vector<std::string> argv = {tool_path(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv = c_argv(argv);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(out[1], 1);
        dup2(devnull, 2);
        close(out[0]);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string said, at_first_read = "(no read after the announcement)";
    bool seen = false;
    auto drain = [&] {
        char buf[4096];
        for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<size_t>(got));
    };
    for (;;) {
        int wstatus = 0;
        if (waitpid(pid, &wstatus, WNOHANG) == pid)
            break;
        watch.serve([&](pid_t, const std::string &name) {
            if (!seen && !read_before.count(name)) {
                drain();
                at_first_read = said;
                seen = true;
            }
        });
    }
    close(out[0]);
    return at_first_read;
}

}  // namespace

TEST(StandardOutput, AnnouncementsShowBeforeTheWork) {
    if (testing_windows_tools())
        GTEST_SKIP() << "fanotify watches Linux processes";
    struct Case {
        ToolRun run;
        std::set<std::string> read_before;
        std::string announcement;  // "@" stands for the folder
    };
    const Case cases[] = {
        // OBJPACK reads its object before it announces; then it writes the
        // program and reads it back for the checksum.
        {{"objpack", "objpack", {{"p.o", slot_core()}}, {"@p.o", "@p.92p", "prog"}},
         {"p.o"},
         "Converting @p.o -> @p.92p with name \"prog\"..."},
        {{"coreput",
          "coreput",
          {{"c.o", slot_core()}, {"b.92b", example_backup()}},
          {"@c.o", "@b.92b"}},
         {},
         "Putting \"@c.o\" into \"@b.92b\"..."},
        {{"bakcut", "bakcut", {{"b.92b", example_backup()}}, {"@b.92b"}},
         {},
         "Trimming \"@b.92b\" to its natural size..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run.name);
        TempDir dir;
        set_up(dir, c.run);
        std::string skip;
        std::string said =
            output_at_first_read(c.run.tool, args_in(dir, c.run), dir.path(), c.read_before, &skip);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        std::string want;
        for (char ch : c.announcement)
            want += ch == '@' ? dir.path() + "/" : std::string(1, ch);
        EXPECT_GE(said.size(), want.size()) << said;
        if (said.size() >= want.size()) {
            EXPECT_EQ(said.substr(said.size() - want.size()), want);
        }
    }
}

// The folder that a message names is shown as a file name is: a backup in an
// unwritable folder whose name has control characters.
TEST(StandardOutput, FolderNamesWithControlCharactersAreShownEscaped) {
    if (testing_windows_tools())
        GTEST_SKIP() << "Windows file names cannot hold control characters";
    TempDir dir;
    const std::string folder = dir.file("d\x1B[31m\nx");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_file(folder + "/b.92b", example_backup());
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // As root, the run drops the capabilities that override file permissions.
    std::string cmd;
    if (geteuid() == 0)
        cmd = "setpriv --bounding-set=-dac_override,-dac_read_search,-fowner ";
    cmd += tool_command("bakcut") + " '" + folder + "/b.92b' 2>&1";
    std::string said;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;)
            said.append(buf, got);
        EXPECT_NE(pclose(p), 0);
    }
    chmod(folder.c_str(), 0700);
    const std::string shown = dir.path() + "/d\\033[31m\\nx";
    EXPECT_NE(said.find("no temporary file can be made in the folder \"" + shown + "\""),
              std::string::npos)
        << testing::PrintToString(said);
    EXPECT_EQ(said.find('\x1B'), std::string::npos) << testing::PrintToString(said);
}
