// The echo of control characters through termios's ECHOCTL flag.
#include "control-echo.h"

bool echoes_controls(const struct termios &settings) { return settings.c_lflag & ECHOCTL; }

void set_control_echo(struct termios *settings, bool on) {
    if (on)
        settings->c_lflag |= ECHOCTL;
    else
        settings->c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
}
