#include "file-io.h"

#include <cerrno>
#include <cstring>

// The seeks, the size, the file identity, the holes and the console set-up
// are the platform's: file-io-posix.cpp and file-io-win.cpp.

FILE *open_file(const char *name, const char *mode) { return std::fopen(name, mode); }

bool read_exact(FILE *f, void *buf, size_t n) {
    errno = 0;
    return std::fread(buf, 1, n, f) == n;
}

bool write_all(FILE *f, const void *buf, size_t n) {
    return n == 0 || std::fwrite(buf, 1, n, f) == n;
}

bool close_checked(FILE *f) {
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok && errno == 0)
        errno = saved;
    return ok;
}

std::string last_error() {
    if (errno == 0)
        return "unexpected end of file";
    return std::strerror(errno);
}
