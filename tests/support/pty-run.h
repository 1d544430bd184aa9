// Runs a tool on a pseudo-terminal, as a user at a terminal would: the
// pseudo-terminal is the tool's controlling terminal (its /dev/tty) and its
// standard input, while standard output and standard error go to files of
// their own, so a test sees apart what the tool wrote to each.
//
// Nothing here sleeps for a set time: every wait polls the terminal with a
// deadline.
#ifndef TESTS_SUPPORT_PTY_RUN_H
#define TESTS_SUPPORT_PTY_RUN_H

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "files.h"

struct PtyOptions {
    std::string cwd;  // working folder of the tool; empty keeps the test's own
    unsigned short cols = 80;
    unsigned short rows = 24;
    // Standard output on the terminal too, as a user's is (out() is then
    // empty: what the tool wrote there is in terminal()).
    bool stdout_on_terminal = false;
};

class PtyRun {
  public:
    // Starts the tool (TOOLS_DIR/name, as run_tool finds it).
    PtyRun(const std::string &name, const std::vector<std::string> &args,
           const PtyOptions &options = {});
    // Kills the tool if it is still running.
    ~PtyRun();
    PtyRun(const PtyRun &) = delete;
    PtyRun &operator=(const PtyRun &) = delete;

    // Reads what the tool writes to the terminal until `text` has appeared
    // in it, the terminal closes or `timeout_ms` has passed; returns whether
    // the text appeared. Between calls the terminal is not read, so a tool
    // that writes a lot blocks once the terminal's buffer is full.
    bool wait_for(const std::string &text, int timeout_ms);
    // Types keys on the terminal's keyboard ("\x03" is Ctrl-C).
    void type(const std::string &keys);
    // Reads the terminal until the tool has ended and closed it, then returns
    // its exit status (128 + signal number when killed); -1 when it has not
    // ended within `timeout_ms` (it is killed then).
    int finish(int timeout_ms);

    // Everything read from the terminal so far, with the terminal's own line
    // ends ("\r\n" for each "\n" written).
    const std::string &terminal() const { return terminal_; }
    // What the tool wrote to standard output and standard error.
    std::string out() const;
    std::string err() const;
    // The terminal's settings as they are now.
    struct termios settings() const;
    // Changes them, as a shell does when a job it runs stops.
    void change_settings(const struct termios &settings);
    // The tool's process, for a signal from the test; -1 once it has ended.
    pid_t pid() const { return pid_; }

  private:
    // Reads what is there within `timeout_ms`; false once the terminal is
    // closed on the tool's side.
    bool read_some(int timeout_ms);

    TempDir captures_;
    int master_ = -1;
    pid_t pid_ = -1;
    bool closed_ = false;
    std::string terminal_;
};

// The pieces of text between escape sequences, empty pieces left out: for
// "A" ESC 7 ESC 8 "B" the pieces "A" and "B".
std::vector<std::string> between_escapes(const std::string &text);

// The text with its escape sequences (ESC and the characters that make up
// the sequence: ESC 7, ESC 8, ESC [ ... letter) taken out.
std::string without_escapes(const std::string &text);

#endif
