// Windows: a file that another program holds open with a share mode that
// shuts the tool out (no sharing, reading only, or no deleting, which a
// rename over the file needs) is refused as "in use by another program",
// status 1, the file as it was and no temporary file left. The other
// program is tests/tools/hold-file.cpp, built with the Windows tools.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "backup-builder.h"
#include "files.h"
#include "group-builder.h"
#include "hunk-writer.h"
#include "run-tool.h"

namespace {

// A backup of 0x1800 bytes, A = 0x00400000, S = A + 0x1000, E = A + 0x1800,
// V = A + 0x900: COREPUT puts a slot core into it, BAKCUT trims it.
Bytes backup() {
    return BackupBuilder(0x1800)
        .be32(B_ANCHOR_FIELD, 0x004007DE)
        .be32(B_FREE_SPACE_FIELD, 0x00401000)
        .be32(B_END_FIELD, 0x00401800 - 12)
        .be32(B_CORE_SLOT_FIELD, 0x00400900)
        .stamp()
        .bytes();
}

// A slot core of 0x100 bytes with one relocated longword.
Bytes core() {
    Bytes code(0x100, 0x4E);
    for (size_t i = 1; i < code.size(); i += 2)
        code[i] = 0x71;
    std::vector<uint32_t> relocs = {4};
    return fixed_object(code, &relocs);
}

// hold-file, holding `path` with the share mode `mode` until it is released.
class Holder {
  public:
    Holder(const std::string &mode, const std::string &path) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        for (int fd : {in[0], in[1], out[0], out[1]})
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        std::vector<std::string> argv = tool_argv("hold-file", {mode, path});
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::vector<char *> cargv = c_argv(argv);
            execvp(cargv[0], cargv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        release_ = in[1];
        // "held" once the file is open.
        std::string said;
        char c;
        while (said.find("held") == std::string::npos && read(out[0], &c, 1) == 1)
            said += c;
        close(out[0]);
        held_ = said.find("held") != std::string::npos;
    }
    ~Holder() { release(); }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

    bool held() const { return held_; }
    void release() {
        if (release_ >= 0) {
            close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int wstatus = 0;
            waitpid(pid_, &wstatus, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

struct Case {
    const char *what;
    const char *share;  // hold-file's share mode
    const char *held;   // the file held
    const char *tool;
    std::vector<std::string> args;  // "@x" stands for the folder's file x
    std::string said;               // "@x" as in the arguments
};

TEST(HeldFile, FileThatAnotherProgramHoldsIsInUse) {
    if (!testing_windows_tools())
        GTEST_SKIP() << "share modes are a Windows matter";
    const Case cases[] = {
        {"coreput, the backup shared with nobody",
         "none",
         "b.92b",
         "coreput",
         {"@c.o", "@b.92b"},
         "Error: Backup file \"@b.92b\" is in use by another program\n"},
        {"coreput, the backup shared for reading",
         "read",
         "b.92b",
         "coreput",
         {"@c.o", "@b.92b"},
         "Error: Backup file \"@b.92b\" is in use by another program\n"},
        {"coreput, the backup that cannot be renamed over",
         "read-write",
         "b.92b",
         "coreput",
         {"@c.o", "@b.92b"},
         "Error: Backup file \"@b.92b\" is in use by another program\n"},
        {"coreput, the core shared with nobody",
         "none",
         "c.o",
         "coreput",
         {"@c.o", "@b.92b"},
         "Error: Core file \"@c.o\" is in use by another program\n"},
        {"bakcut, the backup shared for reading",
         "read",
         "b.92b",
         "bakcut",
         {"@b.92b"},
         "Error: Backup file \"@b.92b\" is in use by another program\n"},
        {"bakcut, the backup that cannot be renamed over",
         "read-write",
         "b.92b",
         "bakcut",
         {"@b.92b"},
         "Error: Backup file \"@b.92b\" is in use by another program\n"},
        {"chkfix, the file shared for reading",
         "read",
         "b.92b",
         "chkfix",
         {"@b.92b"},
         "Error: File \"@b.92b\" is in use by another program\n"},
        {"varget, the file shared with nobody",
         "none",
         "g.92g",
         "varget",
         {"@g.92g"},
         "Error: File \"@g.92g\" is in use by another program\n"},
        {"varget, the outfile that cannot be renamed over",
         "read-write",
         "s.92s",
         "varget",
         {"@g.92g", "main\\str", "@s.92s"},
         "Error: Output file \"@s.92s\" is in use by another program\n"},
        {"objpack, the object shared with nobody",
         "none",
         "c.o",
         "objpack",
         {"@c.o", "@p.92p", "prog"},
         "Error: Input file \"@c.o\" is in use by another program\n"},
        {"objpack, the outfile that cannot be renamed over",
         "read-write",
         "p.92p",
         "objpack",
         {"@c.o", "@p.92p", "prog"},
         "Error: Output file \"@p.92p\" is in use by another program\n"},
    };
    GroupBuilder g;
    g.folder("main").variable("str", G_TYPE_STRING, string_data("text"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<std::pair<std::string, Bytes>> files = {{"b.92b", backup()},
                                                                  {"c.o", core()},
                                                                  {"g.92g", g.bytes()},
                                                                  {"p.92p", Bytes(100, 0x33)},
                                                                  {"s.92s", Bytes(50, 0x44)}};
        for (const auto &f : files)
            write_file(dir.file(f.first), f.second);
        auto at = [&](const std::string &text) {
            std::string out;
            for (char ch : text)
                out += ch == '@' ? dir.path() + "/" : std::string(1, ch);
            return out;
        };
        std::vector<std::string> args;
        for (const std::string &a : c.args)
            args.push_back(at(a));
        Holder holder(c.share, dir.file(c.held));
        ASSERT_TRUE(holder.held());
        ToolResult r = run_tool(c.tool, args);
        holder.release();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE((r.out + r.err).find(at(c.said)), std::string::npos) << r.out << r.err;
        for (const auto &f : files)
            EXPECT_EQ(read_file(dir.file(f.first)), f.second) << f.first;
        EXPECT_EQ(dir.entries(),
                  (std::vector<std::string>{"b.92b", "c.o", "g.92g", "p.92p", "s.92s"}));
    }
}

}  // namespace
