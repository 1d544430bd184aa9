// What the page's file system, emscripten's in-memory MEMFS, lacks or does
// otherwise than the tools expect of a POSIX system; linked into the web
// build only.
#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>

extern "C" {

// MEMFS's fallocate ignores FALLOC_FL_KEEP_SIZE and makes the file as long as
// the space asked for: a run that stops early would leave an image padded
// with zeros to its full length. Refused, as by a file system that reserves
// nothing; the writes then make the file as long as they are.
int fallocate(int, int, off_t, off_t) {
    errno = EOPNOTSUPP;
    return -1;
}

// MEMFS keeps no extended attributes: it answers as a file system without
// them does.
ssize_t listxattr(const char *, char *, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t getxattr(const char *, const char *, void *, size_t) {
    errno = ENOTSUP;
    return -1;
}

ssize_t fgetxattr(int, const char *, void *, size_t) {
    errno = ENOTSUP;
    return -1;
}

int fsetxattr(int, const char *, const void *, size_t, int) {
    errno = ENOTSUP;
    return -1;
}
}
