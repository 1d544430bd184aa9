// Space reservation on Linux: fallocate, keeping the file's length.
#include <fcntl.h>

#include "preallocate.h"

bool reserve_space(int fd, uint64_t size) {
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0;
}
