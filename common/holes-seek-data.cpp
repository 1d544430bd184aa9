// The holes of a file where the system reports them with lseek's SEEK_DATA
// and SEEK_HOLE (Linux, macOS, the BSDs: cmake/platform.cmake finds them).
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "file-io.h"

bool next_data(FILE *f, uint64_t from, uint64_t size, uint64_t *start, uint64_t *end) {
    *start = from;
    *end = size;
    if (from >= size)
        return true;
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
    return true;
}
