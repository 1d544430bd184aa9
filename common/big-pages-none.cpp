// Big pages where the build knows no way to ask for them (and in the
// POSIX-only build): the buffer is on the system's ordinary pages.
#include "big-pages.h"

void advise_big_pages(void *, size_t) {}
