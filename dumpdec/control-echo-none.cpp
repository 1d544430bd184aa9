// A system whose terminals the build knows no flag for the echo of control
// characters of (and the POSIX-only build): the terminal's settings are left
// alone, and where it echoes Ctrl-C itself the break shows "^C" twice.
#include "control-echo.h"

bool echoes_controls(const struct termios &) { return false; }

void set_control_echo(struct termios *, bool) {}
