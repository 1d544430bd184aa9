// What the web build's system, emscripten's libc and in-memory file system
// (MEMFS), lacks or starts otherwise than the tools expect of a POSIX system;
// part of the shared library in the web build only.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>

namespace {

// A process of the page starts with the umask a shell gives, 022, as the
// console tools' do; emscripten's own starts with 0777, with which a file
// that gets the permission bits of a new file (ReplaceFile) would get none,
// and could not even be read back.
const mode_t START_UMASK = umask(022);

}  // namespace

extern "C" {

// emscripten's libc has no calls for extended attributes, which MEMFS does
// not keep: they answer as on a file system without them.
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
