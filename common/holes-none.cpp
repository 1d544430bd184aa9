// The holes of a file where the build knows no way to ask the system for
// them (Windows, the POSIX-only build): all of a file is data, and a copy of
// it is dense.
#include <cstdint>

#include "file-io.h"

bool next_data(FILE *, uint64_t from, uint64_t size, uint64_t *start, uint64_t *end) {
    *start = from;
    *end = size;
    return true;
}
