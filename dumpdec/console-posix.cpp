// The console on POSIX systems: the process's terminal, /dev/tty, whatever
// standard output and standard error are redirected to.
#include "console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// ESC 7 saves the cursor position and ESC 8 moves the cursor back to it
// (DECSC and DECRC, understood by every VT100-style terminal).
const char SAVE_CURSOR[] = "\0337";
const char RESTORE_CURSOR[] = "\0338";
const char BREAK_TEXT[] = "^C\n";

volatile sig_atomic_t break_pressed = 0;

int tty_fd = -1;  // the terminal; -1 when the texts go to standard error
bool termios_changed = false;
struct termios saved_termios;

void on_break(int) { break_pressed = 1; }

// Writes all of text, or as much as the terminal takes: the screen is only a
// view of the run, so a terminal that fails does not stop the decoding.
void put(const char *text, size_t length) {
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

void put(const char *text) { put(text, std::strlen(text)); }

}  // namespace

Console::Console() {
    tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    screen_ = tty_fd >= 0;

    // Ctrl-C sets a flag that the next console write answers. A process
    // started with SIGINT ignored (a background job of a script) keeps
    // ignoring it.
    struct sigaction old_action;
    if (sigaction(SIGINT, nullptr, &old_action) == 0 && old_action.sa_handler != SIG_IGN) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = on_break;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
    }

#ifdef ECHOCTL
    // The terminal itself echoes Ctrl-C as "^C" (ECHOCTL), and the next
    // console write says "^C" again; the echo is turned off for the run. Only
    // the foreground job may change the terminal's settings.
    if (screen_ && tcgetpgrp(tty_fd) == getpgrp() && tcgetattr(tty_fd, &saved_termios) == 0 &&
        (saved_termios.c_lflag & ECHOCTL)) {
        struct termios quiet = saved_termios;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        termios_changed = tcsetattr(tty_fd, TCSANOW, &quiet) == 0;
    }
#endif
}

Console::~Console() {
    if (termios_changed) {
        // A job that was moved to the background meanwhile would be stopped
        // by SIGTTOU here; it puts the setting back all the same.
        struct sigaction ignore, old_action;
        std::memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGTTOU, &ignore, &old_action);
        tcsetattr(tty_fd, TCSANOW, &saved_termios);
        sigaction(SIGTTOU, &old_action, nullptr);
        termios_changed = false;
    }
    if (tty_fd >= 0)
        close(tty_fd);
    tty_fd = -1;
}

bool Console::write(const char *text) {
    if (break_pending()) {
        report_break();
        return false;
    }
    put(text);
    return true;
}

void Console::save_cursor() {
    if (screen_)
        put(SAVE_CURSOR);
}

bool Console::write_at_saved(const char *text) {
    if (break_pending()) {
        report_break();
        return false;
    }
    if (!screen_)
        return true;
    // One write, so that the terminal never shows the cursor moved back
    // without the text.
    std::string line = RESTORE_CURSOR;
    line += text;
    put(line.data(), line.size());
    return true;
}

bool Console::break_pending() const { return break_pressed != 0; }

void Console::report_break() { put(BREAK_TEXT); }
