// The POSIX half of output-file.h: standard output is always binary.
#include <unistd.h>

#include "output-file.h"

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool set_standard_output_binary() { return true; }
