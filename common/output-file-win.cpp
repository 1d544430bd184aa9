// The Windows half of output-file.h: standard output is a text stream until
// it is made binary, and a console is a character device that takes console
// calls (the device NUL is a character device too, but no console).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "output-file.h"

bool standard_output_is_terminal() {
    HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    DWORD mode = 0;
    return out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_CHAR &&
           GetConsoleMode(out, &mode) != 0;
}

bool set_standard_output_binary() {
    std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY) != -1;
}
