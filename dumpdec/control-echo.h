// A terminal's own echo of control characters, Ctrl-C shown as "^C": the
// ECHOCTL flag of Linux, macOS and the BSDs (control-echo-echoctl.cpp), or
// control-echo-none.cpp where the build knows no such flag
// (cmake/platform.cmake picks one).
#ifndef DUMPDEC_CONTROL_ECHO_H
#define DUMPDEC_CONTROL_ECHO_H

#include <termios.h>

// Whether the settings echo control characters; false where the system
// gives no way to tell, so that the echo is left as it is.
bool echoes_controls(const struct termios &settings);
// Turns that echo on or off in the settings.
void set_control_echo(struct termios *settings, bool on);

#endif
