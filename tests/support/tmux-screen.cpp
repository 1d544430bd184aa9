/*
 * Drives tmux by running its command-line program once for each request, through run(), which
 * waits for it to end and returns its output. The constructor starts a detached session on a
 * private socket, and every later request names that socket to reach the same server. Reading the
 * screen keeps no state here: each call captures it afresh, and waiting for text is a loop of such
 * captures.
 */
#include "tmux-screen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "run-tool.h"

namespace {

// The status stays -1 for a program that did not exit by itself, such as one ended by a signal.
struct Command {
    int status = -1;
    std::string out;
};

// Runs argv with standard input /dev/null and standard error discarded,
// capturing standard output.
Command run(const std::vector<std::string> &argv) {
    std::vector<char *> cargv = c_argv(argv);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(pipe_fds[1], 1);
        dup2(devnull, 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        unsetenv("TMUX");  // not a client of a tmux the tests may run in
        execvp(cargv[0], cargv.data());
        // Reached only when execvp fails. _exit skips the parent's exit handlers and buffered
        // output, of which the child has copies; the 127 makes available() false when tmux is not
        // installed.
        _exit(127);
    }
    // While the parent held this end open, the read below would never see the end of the output.
    close(pipe_fds[1]);
    Command result;
    char buf[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], buf, sizeof buf)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        result.out.append(buf, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int wstatus = 0;
    // Waits only after the pipe is drained, as a child blocked on a full pipe would never exit.
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return result;
}

}  // namespace

bool TmuxScreen::available() { return run({"tmux", "-V"}).status == 0; }

TmuxScreen::TmuxScreen(const std::string &command, const std::string &cwd, int cols, int rows)
    : socket_(dir_.file("tmux.sock")) {
    // The empty configuration file keeps a user's tmux settings from changing the screen.
    Command c = run({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x",
                     std::to_string(cols), "-y", std::to_string(rows), "-c", cwd, "/bin/sh", "-c",
                     command});
    if (c.status != 0)
        throw std::runtime_error("tmux new-session failed");
    started_ = true;
}

// Runs before the members are destroyed, so the socket's folder still exists when the server is
// told to end.
TmuxScreen::~TmuxScreen() {
    if (!started_)
        return;
    try {
        run({"tmux", "-S", socket_, "kill-server"});
    } catch (const std::exception &) {
        // A destructor can do no more than try.
    }
}

// Blank lines stay as empty strings, so an index is still a screen row. A failed capture is not
// reported as such.
std::vector<std::string> TmuxScreen::lines() const {
    Command c = run({"tmux", "-S", socket_, "capture-pane", "-p"});
    std::vector<std::string> result;
    std::istringstream in(c.out);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// The screen is read before the clock is checked, so even a timeout of 0 gives one look. A timeout
// returns a screen too, so the caller must check for the text.
std::vector<std::string> TmuxScreen::wait_for_line(const std::string &text, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::vector<std::string> screen = lines();
        for (auto &l : screen)
            if (l.find(text) != std::string::npos)
                return screen;
        if (std::chrono::steady_clock::now() >= deadline)
            return screen;
        poll(nullptr, 0, 20);  // read the screen again in 20 ms
    }
}

// Strips the line end that tmux prints, so the result can be opened as a path.
std::string TmuxScreen::tty() const {
    Command c = run({"tmux", "-S", socket_, "display-message", "-p", "#{pane_tty}"});
    std::string path = c.out;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' '))
        path.pop_back();
    return path;
}
