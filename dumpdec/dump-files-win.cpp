// DUMPDEC's file operations on Windows. The outfile is locked with
// LockFileEx; no space is reserved ahead of the writes.
#include "dump-files.h"

#include "console-output.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

FileKind file_kind(FILE *f) {
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0)
        return FileKind::other;
    if (st.st_mode & _S_IFDIR)
        return FileKind::folder;
    return (st.st_mode & _S_IFREG) ? FileKind::regular : FileKind::other;
}

uint64_t stored_length(FILE *f) {
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0 || !(st.st_mode & _S_IFREG))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Like fopen(name, "wb"), without _O_TRUNC. The name is in the process's
// code page, UTF-8 under the tools' manifest.
FILE *open_outfile(const char *name) {
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE *f = _fdopen(fd, "wb");
    if (!f) {
        int why = errno;
        _close(fd);
        errno = why;
    }
    return f;
}

static HANDLE handle_of(FILE *f) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))); }

// The lock covers every byte the file can have. It binds the writes of other
// handles, not those of the handle that holds it.
LockTry try_lock(FILE *f) {
    OVERLAPPED whole = {};
    if (LockFileEx(handle_of(f), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole))
        return LockTry::taken;
    DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return LockTry::held_by_another_run;
    return LockTry::taken;  // no lock to be had here: the run goes on unlocked
}

void pause_before_next_try() { Sleep(20); }

bool empty_file(FILE *f) {
    if (file_kind(f) != FileKind::regular)
        return true;
    errno_t why = _chsize_s(_fileno(f), 0);
    if (why != 0)
        errno = why;
    return why == 0;
}

void SpaceReservation::reserve(FILE *, uint64_t) {}
SpaceReservation::~SpaceReservation() {}
