// Runs one of the tools as a separate process and captures what it says.
//
// The tools' folder comes from the environment variable TOOLS_DIR, an optional
// launcher (for example "wine") from TOOL_LAUNCHER and the executables' suffix
// (for example ".exe") from TOOL_SUFFIX, so the same test table can run
// against any build of the tools.
#ifndef TESTS_SUPPORT_RUN_TOOL_H
#define TESTS_SUPPORT_RUN_TOOL_H

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

struct RunOptions {
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored so that a write past the
    // limit fails with EFBIG instead of killing the process.
    rlim_t fsize_limit = RLIM_INFINITY;
    // With fsize_limit: leave SIGXFSZ at its default action instead, as a
    // shell's `ulimit -f` does, so that a write past the limit ends a tool
    // that does not ignore the signal itself.
    bool default_sigxfsz = false;
    // Working folder of the child; empty keeps the test's own.
    std::string cwd;
    // A file that takes the child's standard output in place of the pipe
    // (for example /dev/full); ToolResult.out stays empty.
    std::string stdout_path;
    // As root, start the tool through setpriv without the capabilities that
    // override file permissions (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
    // CAP_FOWNER), so that permission bits bind it as they bind a user.
    bool without_file_capabilities = false;
};

struct ToolResult {
    int status = -1;  // exit status, or 128 + signal number when killed
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
    // The child's peak resident memory (ru_maxrss) in KiB. It counts from the
    // fork, so it includes what the test process held then.
    long max_rss_kib = 0;
};

// True when the tools under test are Windows executables, TOOL_SUFFIX ".exe"
// (started through TOOL_LAUNCHER, Wine): POSIX permission bits, symbolic
// links, signals and RLIMIT_FSIZE mean nothing to them. Every test asks this
// one question; a launcher alone (valgrind, say) does not make the tools
// Windows tools.
bool testing_windows_tools();

// The full path of a tool's executable: TOOLS_DIR/name + TOOL_SUFFIX.
std::string tool_path(const std::string &name);

// The words that start the tool with the given arguments: the launcher's
// words, the tool's path, the arguments.
std::vector<std::string> tool_argv(const std::string &name, const std::vector<std::string> &args);

// The words as the argument array that exec and main take, ended by a null
// pointer; it points into `words`, which must outlive it.
std::vector<char *> c_argv(const std::vector<std::string> &words);

// The tool's command for a shell: the launcher's words and the tool's path,
// each in single quotes.
std::string tool_command(const std::string &name);

// The reason the tools give for a write beyond RunOptions.fsize_limit: the
// text of EFBIG, "File too large". Wine turns EFBIG into an invalid-parameter
// error, which the Windows C library reports as EINVAL, "Invalid argument".
std::string file_too_large_text();

// Runs the tool with the given arguments, detached from any terminal
// (a new session, so /dev/tty cannot be opened) and with standard input
// connected to /dev/null. Windows tools end their lines with "\r\n" (their
// standard output and standard error are text streams); the result has them
// as "\n", after a check that every line end was "\r\n", so that one table
// of expected texts serves both builds.
ToolResult run_tool(const std::string &name, const std::vector<std::string> &args,
                    const RunOptions &options = {});

#endif
