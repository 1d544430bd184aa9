// The console on POSIX systems: the process's terminal, /dev/tty, whatever
// standard output and standard error are redirected to.
#include "console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "control-echo.h"

namespace {

// What a terminal that does not give its size is taken to have: a VT100's.
constexpr unsigned DEFAULT_COLUMNS = 80;

volatile sig_atomic_t break_seen = 0;
volatile sig_atomic_t continued = 0;  // SIGCONT since the last console write

int tty_fd = -1;  // the terminal; -1 when the texts go to standard error
bool echo_turned_off = false;

void on_break(int) { break_seen = 1; }
void on_continue(int) { continued = 1; }

// Sets `handler` for `signal`, unless the process was started with the
// signal ignored.
void catch_signal(int signal, void (*handler)(int)) {
    struct sigaction old_action;
    if (sigaction(signal, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// The terminal itself echoes Ctrl-C as "^C" (control-echo.h), and the next console
// write says "^C" again; the echo is turned off for the run. Only the
// foreground job may change the terminal's settings. A shell that stops the
// run (Ctrl-Z) puts its own settings back, so this is done again when the
// run is continued.
void quiet_the_echo() {
    struct termios settings;
    if (tty_fd < 0 || tcgetpgrp(tty_fd) != getpgrp() || tcgetattr(tty_fd, &settings) != 0 ||
        !echoes_controls(settings))
        return;
    set_control_echo(&settings, false);
    if (tcsetattr(tty_fd, TCSANOW, &settings) == 0)
        echo_turned_off = true;
}

void put_bytes(const char *text, size_t length) {
    int fd = tty_fd >= 0 ? tty_fd : STDERR_FILENO;
    while (length > 0) {
        ssize_t done = ::write(fd, text, length);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        text += done;
        length -= static_cast<size_t>(done);
    }
}

}  // namespace

Console::Console() {
    tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    screen_ = tty_fd >= 0;
    // Ctrl-C sets a flag that the next console write answers. A process
    // started with SIGINT ignored (a background job of a script) keeps
    // ignoring it.
    catch_signal(SIGINT, on_break);
    if (screen_)
        catch_signal(SIGCONT, on_continue);
    quiet_the_echo();
}

Console::~Console() {
    if (echo_turned_off) {
        // A job that was moved to the background meanwhile would be stopped
        // by SIGTTOU here; it puts the echo back all the same. Only the echo
        // is put back: the shell may have changed other settings since.
        struct sigaction ignore, old_action;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTTOU, &ignore, &old_action);
        struct termios settings;
        if (tcgetattr(tty_fd, &settings) == 0) {
            set_control_echo(&settings, true);
            tcsetattr(tty_fd, TCSANOW, &settings);
        }
        sigaction(SIGTTOU, &old_action, nullptr);
        echo_turned_off = false;
    }
    if (tty_fd >= 0)
        close(tty_fd);
    tty_fd = -1;
}

unsigned Console::columns() const {
    if (!screen_)
        return 0;
    struct winsize size;
    if (ioctl(tty_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return DEFAULT_COLUMNS;
    return size.ws_col;
}

void Console::put(const char *text) { put_bytes(text, std::strlen(text)); }

bool Console::break_pressed() { return break_seen != 0; }

void Console::after_continue() {
    if (continued) {
        continued = 0;
        quiet_the_echo();
    }
}
