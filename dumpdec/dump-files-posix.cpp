// DUMPDEC's file operations on POSIX systems. The outfile is locked with
// flock, and the space of an image is reserved as the system can
// (preallocate.h).
#include "dump-files.h"

#include "console-output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "preallocate.h"

FileKind file_kind(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return FileKind::other;
    if (S_ISDIR(st.st_mode))
        return FileKind::folder;
    return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

uint64_t stored_length(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Like fopen(name, "wb"), without O_TRUNC.
FILE *open_outfile(const char *name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        int why = errno;
        close(fd);
        errno = why;
    }
    return f;
}

LockTry try_lock(FILE *f) {
    while (flock(fileno(f), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return LockTry::held_by_another_run;
        if (errno != EINTR)
            break;  // no lock to be had here: the run goes on unlocked
    }
    return LockTry::taken;
}

void pause_before_next_try() {
    struct timespec pause = {0, 20000000L};  // 20 ms
    nanosleep(&pause, nullptr);
}

bool empty_file(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) || ftruncate(fileno(f), 0) == 0;
}

void SpaceReservation::reserve(FILE *f, uint64_t size) {
    struct stat st;
    if (size > 0 && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
        reserve_space(fileno(f), size))
        file_ = f;
}

// Truncating a file to its own length drops the blocks reserved past its end.
SpaceReservation::~SpaceReservation() {
    struct stat st;
    if (file_ && fstat(fileno(file_), &st) == 0) {
        int truncated = ftruncate(fileno(file_), st.st_size);
        (void)truncated;  // when it fails the blocks stay reserved; the file's bytes are whole
    }
}
