// The screen DUMPDEC writes its own texts on.
//
// On POSIX this is the process's terminal (/dev/tty), on Windows the console
// screen buffer (CONOUT$). A process without one (cron, CI, a detached job)
// gets standard error instead, where no line is rewritten, so no progress is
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

    // True on a terminal, where a carriage return rewrites the cursor's row
    // from its start.
    bool has_screen() const { return screen_; }
    // The screen's width in columns as it is now (a window can be resized
    // during the run); 0 without a screen. A line as long as this wraps
    // onto the next row, and a carriage return then rewrites that row only.
    unsigned columns() const;

    // Writes text at the cursor. Returns false when Ctrl-C has been pressed:
    // then "^C" and a line end are written instead, and the run is to end.
    // On POSIX, the first write after the process was stopped (Ctrl-Z) and
    // continued sets the terminal as the run set it at the start, as the
    // shell may have changed it meanwhile.
    bool write(const char *text);

    // For a loop that writes nothing to the console: whether Ctrl-C has been
    // pressed, and the "^C" and line end that answer it.
    bool break_pending() const;
    void report_break();

  private:
    // Each platform's part (console-posix.cpp, console-win.cpp); console.cpp
    // holds the rest.
    // Writes all of text, or as much as the screen takes: the screen is only
    // a view of the run, so a console that fails does not stop the decoding.
    static void put(const char *text);
    // Whether Ctrl-C (or Ctrl-Break) has been pressed during the run.
    static bool break_pressed();
    // Called before each write: sets the terminal up again after the process
    // was stopped and continued (POSIX); nothing on Windows.
    static void after_continue();

    bool screen_ = false;
};

#endif
