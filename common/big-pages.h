// Asking the system to back a large buffer with big (2 MiB) pages, which
// spare the processor a page walk for every 4 KiB of a whole file read in:
// big-pages-linux.cpp, or big-pages-none.cpp where the build knows no way
// (cmake/platform.cmake picks one).
#ifndef COMMON_BIG_PAGES_H
#define COMMON_BIG_PAGES_H

#include <cstddef>

// Only a hint about the `n` bytes at `p`, aligned to 2 MiB: the buffer is
// as any other where the system has no such pages or declines.
void advise_big_pages(void *p, size_t n);

#endif
