// DUMPDEC's file operations on POSIX systems. A file is known by its device
// and inode; the space of an image is reserved as the system can
// (preallocate.h).
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "preallocate.h"

bool file_length(FILE *f, uint64_t *length) {
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
    if (end < 0)
        return false;
    *length = static_cast<uint64_t>(end);
    return true;
}

FileKind file_kind(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return FileKind::other;
    if (S_ISDIR(st.st_mode))
        return FileKind::folder;
    return S_ISREG(st.st_mode) ? FileKind::regular : FileKind::other;
}

bool is_same_file(FILE *f, const char *name) {
    struct stat open_file, named;
    return fstat(fileno(f), &open_file) == 0 && stat(name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool seek_to(FILE *f, uint64_t offset) {
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

SpaceReservation::SpaceReservation(FILE *f, uint64_t size) {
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

void fail_writes_past_size_limit() { signal(SIGXFSZ, SIG_IGN); }
