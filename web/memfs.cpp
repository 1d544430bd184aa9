// What the web build's system, emscripten's libc and in-memory file system
// (MEMFS), lacks or starts otherwise than the tools expect of a POSIX system;
// part of the shared library in the web build only.
#include <sys/stat.h>

namespace {

// A process of the page starts with the umask a shell gives, 022, as the
// console tools' do; emscripten's own starts with 0777, with which a file
// that gets the permission bits of a new file (ReplaceFile) would get none,
// and could not even be read back.
const mode_t START_UMASK = umask(022);

}  // namespace
