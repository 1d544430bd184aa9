/*
 * Builds a tool's command line from the environment, runs it in a forked child and gathers its two
 * output streams through pipes. tool_argv() puts the launcher's words before the tool's path, and
 * both run_tool() and tool_command() start from it. run_tool() reads until both pipes are at their
 * end and only then collects the exit status and memory use. For Windows tools the texts pass
 * through from_windows_lines() last, so callers compare the same line ends for either build.
 */
#include "run-tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "files.h"

#include <gtest/gtest.h>

bool testing_windows_tools() {
    const char *suffix = std::getenv("TOOL_SUFFIX");
    return suffix && std::strcmp(suffix, ".exe") == 0;
}

std::string tool_path(const std::string &name) {
    const char *dir = std::getenv("TOOLS_DIR");
    const char *suffix = std::getenv("TOOL_SUFFIX");
    if (!dir || !*dir)
        throw std::runtime_error("TOOLS_DIR is not set");
    return std::string(dir) + "/" + name + (suffix ? suffix : "");
}

// The text with each "\r\n" as "\n"; a "\n" without its "\r" fails the test.
static std::string from_windows_lines(const std::string &text, const char *stream) {
    std::string lines;
    bool reported = false;
    for (size_t i = 0; i < text.size(); i++) {
        // Drops a '\r' only right before a '\n': "a\r\nb" becomes "a\nb", while a '\r' elsewhere
        // stays and can show up in a comparison.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        // Reported once per stream, so that a text with many such line ends gives one failure.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r') && !reported) {
            reported = true;
            ADD_FAILURE() << "a line end without \\r at " << i << " in " << stream << ": "
                          << testing::PrintToString(text);
        }
        lines += text[i];
    }
    return lines;
}

// The words of TOOL_LAUNCHER, split at blanks.
static std::vector<std::string> launcher_words() {
    std::vector<std::string> words;
    const char *launcher = std::getenv("TOOL_LAUNCHER");
    if (!launcher)
        return words;
    std::istringstream in(launcher);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

std::vector<std::string> tool_argv(const std::string &name, const std::vector<std::string> &args) {
    std::vector<std::string> argv = launcher_words();
    argv.push_back(tool_path(name));
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string tool_command(const std::string &name) {
    std::vector<std::string> words = tool_argv(name, {});
    std::string command;
    for (const std::string &w : words) {
        if (!command.empty())
            command += ' ';
        command += shell_quote(w);
    }
    return command;
}

std::string file_too_large_text() {
    return testing_windows_tools() ? "Invalid argument" : "File too large";
}

std::vector<char *> c_argv(const std::vector<std::string> &words) {
    std::vector<char *> argv;
    // exec takes pointers to non-const characters but does not change them, so the cast is sound.
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    return argv;
}

ToolResult run_tool(const std::string &name, const std::vector<std::string> &args,
                    const RunOptions &options) {
    std::vector<std::string> argv = tool_argv(name, args);
    // Goes in front of the launcher too, so the launcher and the tool both run without the
    // capabilities. It has to come before c_argv(), because inserting words would leave its
    // pointers dangling.
    if (options.without_file_capabilities && geteuid() == 0)
        argv.insert(argv.begin(),
                    {"setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner"});
    std::vector<char *> cargv = c_argv(argv);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out_pipe[1], 1);
        // Opened before the chdir below, so a relative stdout_path counts from the test's folder
        // and not from options.cwd. The file must exist already, as there is no O_CREAT.
        if (!options.stdout_path.empty()) {
            int out = open(options.stdout_path.c_str(), O_WRONLY);
            if (out < 0)
                _exit(126);
            dup2(out, 1);
            close(out);
        }
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        if (options.fsize_limit != RLIM_INFINITY) {
            // Both an ignored signal and a default one stay so across exec. SIG_DFL is set
            // explicitly because the test process may itself have been started with the signal
            // ignored.
            signal(SIGXFSZ, options.default_sigxfsz ? SIG_DFL : SIG_IGN);
            struct rlimit rl = {options.fsize_limit, options.fsize_limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        }
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    // The parent's copies of the write ends must go, or the pipes would never reach their end and
    // the loop below would never finish.
    close(out_pipe[1]);
    close(err_pipe[1]);

    ToolResult result;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = 2;
    // Both pipes are served together: if one were read to its end first, a tool that filled the
    // other would block, and neither side would go on.
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            // POLLHUP counts as well, because a pipe whose writers are gone may report only that,
            // and the read is what finds its end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                // poll() passes over a negative descriptor, so the other pipe can go on alone.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }

    int wstatus = 0;
    struct rusage usage = {};
    // wait4() gives the usage of this one child, where getrusage() would mix in the children of
    // earlier runs.
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
    result.max_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    if (testing_windows_tools()) {
        result.out = from_windows_lines(result.out, "standard output");
        result.err = from_windows_lines(result.err, "standard error");
    }
    return result;
}
