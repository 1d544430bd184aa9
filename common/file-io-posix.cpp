// The POSIX half of file-io.h: 64-bit offsets through fseeko and ftello
// (off_t is 64 bits wide, _FILE_OFFSET_BITS being 64 in every build).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "big-pages.h"
#include "console-output.h"
#include "file-io.h"

bool seek_to(FILE *f, uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast below.
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool read_at(FILE *f, uint64_t offset, void *buf, size_t n) {
    // Subtracting n from the limit avoids the wrap that offset + n could have.
    if (offset > static_cast<uint64_t>(INT64_MAX) - n)
        return false;
    auto *bytes = static_cast<uint8_t *>(buf);
    for (size_t done = 0; done < n;) {
        ssize_t got = pread(fileno(f), bytes + done, n - done, static_cast<off_t>(offset + done));
        // A signal came before any byte was read, so the same range is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        // pread leaves errno alone at the end of the file; 0 makes last_error() report an
        // unexpected end.
        if (got == 0)
            errno = 0;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool write_at(FILE *f, uint64_t offset, const void *buf, size_t n, size_t *written) {
    *written = 0;
    if (offset > static_cast<uint64_t>(INT64_MAX) - n || std::fflush(f) != 0)
        return false;
    const auto *bytes = static_cast<const uint8_t *>(buf);
    // A short write is followed by one for the rest, which reports why the
    // system stopped (EFBIG at a file size limit, ENOSPC).
    while (*written < n) {
        ssize_t done = pwrite(fileno(f), bytes + *written, n - *written,
                              static_cast<off_t>(offset + *written));
        if (done < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (done <= 0)
            return false;
        *written += static_cast<size_t>(done);
    }
    return true;
}

bool is_same_file(FILE *f, const char *name) {
    struct stat open_file, named;
    // Inode numbers are unique only within one device, so both must match.
    return fstat(fileno(f), &open_file) == 0 && stat(name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool is_same_file(FILE *a, FILE *b) {
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool file_size(FILE *f, uint64_t *size) {
    // The stream stays at the end afterwards, so a caller must seek before reading through it.
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

void set_up_console() { report_lost_output_at_exit(); }

// The signal's default action ends the process; ignored, it lets the write fail with EFBIG
// instead.
void fail_writes_past_size_limit() { signal(SIGXFSZ, SIG_IGN); }

bool held_by_another_program() { return false; }

void *allocate_file_buffer(size_t n) {
    constexpr size_t big_page = size_t{2} << 20;
    if (n < big_page) {
        // malloc(0) may return null, which would pass for running out of memory.
        void *p = std::malloc(n == 0 ? 1 : n);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Rounds up to whole big pages, as the alignment requires: 3 MiB becomes 4 MiB, and 2 MiB
    // stays as it is.
    size_t rounded = (n + big_page - 1) / big_page * big_page;
    void *p = std::aligned_alloc(big_page, rounded);
    if (!p)
        throw std::bad_alloc();
    advise_big_pages(p, rounded);
    return p;
}

// free() takes blocks from both malloc and aligned_alloc, so the size is not needed.
void free_file_buffer(void *p, size_t) { std::free(p); }
