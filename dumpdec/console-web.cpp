// The console in the web page (the WebAssembly build): DUMPDEC's texts go to
// standard error, which the page shows when the run ends, as they go there
// without a terminal; the progress text, which a terminal shows in place,
// goes to the page's progress bar through korvo_show_progress(), a function
// of the page's script (web/progress-hook.js). The page has no Ctrl-C: it
// stops a run by ending the worker it runs in.
#include "console.h"

#include <cstdio>

extern "C" void korvo_show_progress(const char *text);

Console::Console() { screen_ = true; }

Console::~Console() = default;

bool Console::write(const char *text) {
    std::fputs(text, stderr);
    return true;
}

// The page's progress bar needs no cursor.
void Console::save_cursor() {}

bool Console::write_at_saved(const char *text) {
    korvo_show_progress(text);
    return true;
}

bool Console::break_pending() const { return false; }

void Console::report_break() {}
