// The console in the web page (the WebAssembly build): DUMPDEC's texts go to
// standard error, which the page shows when the run ends, as they go there
// without a terminal. A text that rewrites the row from its start (a carriage
// return not followed by a line end: the announcement with the progress after
// it) goes instead to the page's progress bar, through korvo_show_progress(),
// a function of the page's script (web/progress-hook.js). The page has no
// Ctrl-C: it stops a run by ending the worker it runs in.
#include "console.h"

#include <climits>
#include <cstdio>

extern "C" void korvo_show_progress(const char *text);

Console::Console() { screen_ = true; }

Console::~Console() = default;

// The progress bar takes a row of any length.
unsigned Console::columns() const { return UINT_MAX; }

void Console::put(const char *text) {
    if (text[0] == '\r' && text[1] != '\n')
        korvo_show_progress(text + 1);
    else
        std::fputs(text, stderr);
}

bool Console::break_pressed() { return false; }

void Console::after_continue() {}
