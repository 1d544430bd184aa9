// What the web build's system, emscripten's libc and in-memory file system
// (MEMFS), lacks of the calls the tools make on a POSIX system; part of the
// shared library in the web build only.
#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>

extern "C" {

// emscripten's libc has no calls for extended attributes, which MEMFS does
// not keep: they answer as on a file system without them.
ssize_t flistxattr(int, char *, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t llistxattr(const char *, char *, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t fgetxattr(int, const char *, void *, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t lgetxattr(const char *, const char *, void *, size_t) {
    errno = ENOTSUP;
    return -1;
}

int fsetxattr(int, const char *, const void *, size_t, int) {
    errno = ENOTSUP;
    return -1;
}
}
