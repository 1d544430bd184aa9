// Big pages on Linux: madvise MADV_HUGEPAGE, for transparent huge pages.
#include <sys/mman.h>

#include "big-pages.h"

void advise_big_pages(void *p, size_t n) {
    int advised = madvise(p, n, MADV_HUGEPAGE);
    (void)advised;  // refused: the buffer stays on ordinary pages
}
