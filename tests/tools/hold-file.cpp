// For the tests of the Windows tools: holds a file open as another program
// would, with a share mode that lets others read it ("read"), read and
// write it but not delete or rename it ("read-write"), or nothing ("none"),
// until its standard input ends. It writes "held" on standard output once
// the file is open.
//
//   hold-file none|read|read-write FILE
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: hold-file none|read|read-write FILE\n", stderr);
        return 2;
    }
    DWORD share;
    if (std::strcmp(argv[1], "none") == 0)
        share = 0;
    else if (std::strcmp(argv[1], "read") == 0)
        share = FILE_SHARE_READ;
    else if (std::strcmp(argv[1], "read-write") == 0)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    else {
        std::fprintf(stderr, "unknown share mode \"%s\"\n", argv[1]);
        return 2;
    }
    HANDLE h = CreateFileA(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open \"%s\": system error %lu\n", argv[2], GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    CloseHandle(h);
    return 0;
}
