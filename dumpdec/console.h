// The screen DUMPDEC writes its own texts on.
//
// On POSIX this is the process's terminal (/dev/tty), on Windows the console
// screen buffer (CONOUT$). A process without one (cron, CI, a detached job)
// gets standard error instead, with no cursor control, so no progress is
// shown there. Either way Ctrl-C (and on Windows Ctrl-Break) is caught and
// ends the run at the next console write, which then says "^C" and a line end
// in place of its own text.
#ifndef DUMPDEC_CONSOLE_H
#define DUMPDEC_CONSOLE_H

class Console {
  public:
    // Opens the terminal, or falls back to standard error, and starts
    // catching Ctrl-C.
    Console();
    // Gives the terminal back as it was found.
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // True on a terminal whose cursor can be saved and moved back.
    bool has_screen() const { return screen_; }

    // Writes text at the cursor. Returns false when Ctrl-C has been pressed:
    // then "^C" and a line end are written instead, and the run is to end.
    bool write(const char *text);
    // Remembers the cursor position, for write_at_saved.
    void save_cursor();
    // Moves the cursor back to the remembered position and writes text there;
    // returns false on Ctrl-C, as write does. Without a screen nothing is
    // written.
    bool write_at_saved(const char *text);

    // For a loop that writes nothing to the console: whether Ctrl-C has been
    // pressed, and the "^C" and line end that answer it.
    bool break_pending() const;
    void report_break();

  private:
    bool screen_ = false;
};

#endif
