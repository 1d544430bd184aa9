// The console's members that are the same on every platform: the answer to
// Ctrl-C before each write.
#include "console.h"

namespace {

const char BREAK_TEXT[] = "^C\n";

}  // namespace

bool Console::write(const char *text) {
    if (break_pending()) {
        report_break();
        return false;
    }
    after_continue();
    put(text);
    return true;
}

bool Console::break_pending() const { return break_pressed(); }

void Console::report_break() { put(BREAK_TEXT); }
