// A real terminal emulator for screen checks: a detached tmux session of a
// fixed size runs a shell command, and the test reads the screen back with
// tmux's capture-pane. Each TmuxScreen has a tmux server of its own (its
// socket in a private folder), ended with the object.
#ifndef TESTS_SUPPORT_TMUX_SCREEN_H
#define TESTS_SUPPORT_TMUX_SCREEN_H

#include <string>
#include <vector>

#include "files.h"

class TmuxScreen {
  public:
    // Whether the tmux program can be run.
    static bool available();

    // Starts `command` with /bin/sh in a session of cols x rows cells, in the
    // folder cwd.
    TmuxScreen(const std::string &command, const std::string &cwd, int cols, int rows);
    // Ends the session's server.
    ~TmuxScreen();
    TmuxScreen(const TmuxScreen &) = delete;
    TmuxScreen &operator=(const TmuxScreen &) = delete;

    // The visible lines of the screen, trailing blanks removed.
    std::vector<std::string> lines() const;
    // Reads the screen again and again until one of its lines contains
    // `text` or `timeout_ms` has passed; returns the last screen read.
    std::vector<std::string> wait_for_line(const std::string &text, int timeout_ms) const;
    // The path of the session's terminal, for text that the test writes on
    // the screen itself, as another program on the terminal would.
    std::string tty() const;

  private:
    TempDir dir_;
    std::string socket_;
    bool started_ = false;
};

#endif
