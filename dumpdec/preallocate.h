// Reserving disk space for a file's coming bytes without changing its length,
// as this system can (preallocate-linux.cpp, preallocate-darwin.cpp, or
// preallocate-none.cpp where the build knows no way: cmake/platform.cmake
// picks one).
#ifndef DUMPDEC_PREALLOCATE_H
#define DUMPDEC_PREALLOCATE_H

#include <cstdint>

// Reserves the first `size` bytes of the open regular file `fd`; its length
// stays as it was. False when nothing was reserved.
bool reserve_space(int fd, uint64_t size);

#endif
