// The POSIX half of file-io.h: 64-bit offsets through fseeko and ftello
// (off_t is 64 bits wide, _FILE_OFFSET_BITS being 64 in every build).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "console-output.h"
#include "file-io.h"

bool seek_to(FILE *f, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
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
        if (done <= 0)
            return false;
        *written += static_cast<size_t>(done);
    }
    return true;
}

bool is_same_file(FILE *f, const char *name) {
    struct stat open_file, named;
    return fstat(fileno(f), &open_file) == 0 && stat(name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool file_size(FILE *f, uint64_t *size) {
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

bool next_data(FILE *f, uint64_t from, uint64_t size, uint64_t *start, uint64_t *end) {
    *start = from;
    *end = size;
    if (from >= size)
        return true;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    // The probes move the descriptor's offset behind the stream's back: it is
    // put back, so that the stream's idea of it stays true.
    int fd = fileno(f);
    off_t saved = lseek(fd, 0, SEEK_CUR);
    if (saved < 0)
        return true;  // not a file that can seek: all of it is data
    off_t data = lseek(fd, static_cast<off_t>(from), SEEK_DATA);
    int data_error = errno;
    off_t hole = data >= 0 ? lseek(fd, data, SEEK_HOLE) : -1;
    if (lseek(fd, saved, SEEK_SET) != saved)
        return false;
    if (data < 0) {
        // ENXIO: nothing but a hole from `from` to the end of the file.
        // Any other error: a file system that cannot tell, all of it data.
        if (data_error == ENXIO)
            *start = size;
        return true;
    }
    *start = static_cast<uint64_t>(data) < size ? static_cast<uint64_t>(data) : size;
    if (hole > data && static_cast<uint64_t>(hole) < size)
        *end = static_cast<uint64_t>(hole);
    if (*end < *start)
        *end = *start;
#else
    (void)f;
#endif
    return true;
}

void set_up_console() { report_lost_output_at_exit(); }

void fail_writes_past_size_limit() { signal(SIGXFSZ, SIG_IGN); }

bool held_by_another_program() { return false; }

void *allocate_file_buffer(size_t n) {
    constexpr size_t big_page = size_t{2} << 20;
    if (n < big_page) {
        void *p = std::malloc(n == 0 ? 1 : n);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    size_t rounded = (n + big_page - 1) / big_page * big_page;
    void *p = std::aligned_alloc(big_page, rounded);
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint: where the system has no such pages the buffer is as any.
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void free_file_buffer(void *p, size_t) { std::free(p); }
