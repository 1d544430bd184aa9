// The console on Windows: the console screen buffer, CONOUT$, whatever
// standard output and standard error are redirected to. Its width is read
// through the console API.
#ifdef _WIN32

#include "console.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile LONG break_seen = 0;

HANDLE screen = INVALID_HANDLE_VALUE;  // INVALID_HANDLE_VALUE: texts go to standard error

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_break(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    InterlockedExchange(&break_seen, 1);
    return TRUE;
}

// The texts (file names among them) are in the process's code page, UTF-8
// under the tools' manifest; the console is given them in UTF-16.
void put_bytes(const char *text, size_t length) {
    if (screen == INVALID_HANDLE_VALUE) {
        if (std::fwrite(text, 1, length, stderr) == length)
            std::fflush(stderr);
        return;
    }
    int narrow = static_cast<int>(length);
    int wide_length = MultiByteToWideChar(CP_ACP, 0, text, narrow, nullptr, 0);
    if (wide_length <= 0)
        return;
    std::wstring wide(static_cast<size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, narrow, &wide[0], wide_length);
    const wchar_t *left = wide.data();
    DWORD left_length = static_cast<DWORD>(wide_length);
    while (left_length > 0) {
        DWORD done = 0;
        if (!WriteConsoleW(screen, left, left_length, &done, nullptr) || done == 0)
            return;
        left += done;
        left_length -= done;
    }
}

}  // namespace

Console::Console() {
    screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen != INVALID_HANDLE_VALUE && !GetConsoleScreenBufferInfo(screen, &info)) {
        CloseHandle(screen);
        screen = INVALID_HANDLE_VALUE;
    }
    screen_ = screen != INVALID_HANDLE_VALUE;
    SetConsoleCtrlHandler(on_break, TRUE);
}

Console::~Console() {
    SetConsoleCtrlHandler(on_break, FALSE);
    if (screen != INVALID_HANDLE_VALUE)
        CloseHandle(screen);
    screen = INVALID_HANDLE_VALUE;
}

// The buffer's width, where its lines wrap.
unsigned Console::columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_ || !GetConsoleScreenBufferInfo(screen, &info) || info.dwSize.X <= 0)
        return 0;
    return static_cast<unsigned>(info.dwSize.X);
}

void Console::put(const char *text) { put_bytes(text, std::strlen(text)); }

bool Console::break_pressed() { return break_seen != 0; }

void Console::after_continue() {}

#endif
