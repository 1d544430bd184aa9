/*
 * Starts a tool on the slave side of a pseudo-terminal and drives it from the master side.
 * wait_for() and finish() both pull output through read_some(), which appends it to terminal_ and
 * sets closed_ when the slave side is gone. wait_for() searches all of terminal_, so text that an
 * earlier call read counts too. Once finish() has reaped the process it sets pid_ to -1, which
 * tells the destructor that there is nothing to kill. The captured files are read anew at each
 * call, so they are complete only after the tool has ended.
 */
#include "pty-run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "run-tool.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as "wait for ever". Part of a
// millisecond is cut off, so 0.4 ms left counts as 0.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyRun::PtyRun(const std::string &name, const std::vector<std::string> &args,
               const PtyOptions &options) {
    std::vector<std::string> argv = tool_argv(name, args);
    std::vector<char *> cargv = c_argv(argv);
    std::string out_path = captures_.file("stdout");
    std::string err_path = captures_.file("stderr");

    // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    const char *slave_name = ptsname(master_);
    if (!slave_name)
        throw std::runtime_error("ptsname failed");
    // ptsname() returns a pointer to a static buffer, so the path is copied.
    std::string slave_path = slave_name;
    struct winsize size = {};
    size.ws_col = options.cols;
    size.ws_row = options.rows;
    // Set before the fork, so the tool finds the right size at its first query.
    ioctl(master_, TIOCSWINSZ, &size);

    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A new session whose controlling terminal is the pseudo-terminal.
        setsid();
        int slave = open(slave_path.c_str(), O_RDWR);
        if (slave < 0)
            _exit(126);
        // Works only for a session leader without a terminal, hence setsid() first.
        ioctl(slave, TIOCSCTTY, 0);
        // Created even when standard output goes to the terminal, so that out() finds an empty
        // file.
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0)
            _exit(126);
        dup2(slave, 0);
        dup2(options.stdout_on_terminal ? slave : out, 1);
        dup2(err, 2);
        close(slave);
        close(out);
        close(err);
        close(master_);
        // Ctrl-C must reach the tool even when the tests run as a background
        // job, which starts with SIGINT ignored.
        signal(SIGINT, SIG_DFL);
        // The signal mask survives exec, so a SIGINT blocked in the test process would stay
        // blocked in the tool.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        execvp(cargv[0], cargv.data());
        // _exit() leaves out the exit handlers and buffered output that the child copied from the
        // test process.
        _exit(127);
    }
}

PtyRun::~PtyRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0)
        close(master_);
}

// True means only that reading may go on: a timeout or an interrupted call returns it too, with
// nothing added. Callers therefore check their own deadline.
bool PtyRun::read_some(int timeout_ms) {
    if (closed_)
        return false;
    struct pollfd pfd = {master_, POLLIN, 0};
    int ready = poll(&pfd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR)
        return true;
    if (ready <= 0)
        return true;
    char buf[4096];
    ssize_t got = read(master_, buf, sizeof buf);
    if (got > 0) {
        terminal_.append(buf, static_cast<size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    closed_ = true;  // EIO: every descriptor of the tool's side is closed
    return false;
}

bool PtyRun::wait_for(const std::string &text, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (terminal_.find(text) == std::string::npos) {
        // With no time left nothing more is read, so a timeout of 0 looks only at what is already
        // in terminal_.
        int left = ms_left(deadline);
        if (left == 0 || !read_some(left))
            return terminal_.find(text) != std::string::npos;
    }
    return true;
}

void PtyRun::type(const std::string &keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot type on the pseudo-terminal");
}

int PtyRun::finish(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_some(ms_left(deadline)) && ms_left(deadline) > 0) {
    }
    // The terminal is closed once the tool has ended; wait for its status.
    int wstatus = 0;
    // WNOHANG keeps the deadline in force for a tool that closes its terminal but goes on running.
    for (;;) {
        pid_t done = waitpid(pid_, &wstatus, WNOHANG);
        if (done == pid_)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (ms_left(deadline) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        // Not ended yet though its side of the terminal is closed: poll the
        // status again shortly.
        poll(nullptr, 0, 10);
    }
    pid_ = -1;
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    // For example, a tool ended by Ctrl-C (SIGINT, 2) gives 130.
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

std::string PtyRun::out() const {
    Bytes b = read_file(captures_.file("stdout"));
    return std::string(b.begin(), b.end());
}

std::string PtyRun::err() const {
    Bytes b = read_file(captures_.file("stderr"));
    return std::string(b.begin(), b.end());
}

struct termios PtyRun::settings() const {
    struct termios t = {};
    // On the master side this reads the terminal's (the slave's) settings.
    if (tcgetattr(master_, &t) != 0)
        throw std::runtime_error("tcgetattr failed");
    return t;
}

void PtyRun::change_settings(const struct termios &settings) {
    if (tcsetattr(master_, TCSANOW, &settings) != 0)
        throw std::runtime_error("tcsetattr failed");
}

std::vector<std::string> between_escapes(const std::string &text) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\x1b') {
            pieces.back() += text[i];
            continue;
        }
        // An ESC [ sequence runs to its first character from '@' to '~'. In "\x1b[31mA", i goes
        // from 0 to 2, stops at 4 on the 'm', and the loop's own step moves it to the 'A'.
        if (i + 1 < text.size() && text[i + 1] == '[') {
            i += 2;
            while (i < text.size() && !(text[i] >= '@' && text[i] <= '~'))
                i++;
        } else {
            i++;  // a two-character sequence such as ESC 7
        }
        // A new piece is begun only after a non-empty one, so only the last can be empty, and that
        // one is dropped at the end.
        if (!pieces.back().empty())
            pieces.emplace_back();
    }
    if (pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

std::string without_escapes(const std::string &text) {
    std::string plain;
    for (const std::string &piece : between_escapes(text))
        plain += piece;
    return plain;
}
