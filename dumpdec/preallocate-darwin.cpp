// Space reservation on macOS: fcntl F_PREALLOCATE from the file's physical
// end, which leaves its length alone; contiguous space if there is, else
// any. Written from the system's manual page; no build of the project runs on
// macOS yet (docs/platforms.md).
#include <fcntl.h>

#include "preallocate.h"

bool reserve_space(int fd, uint64_t size) {
    fstore_t store = {};
    store.fst_flags = F_ALLOCATECONTIG | F_ALLOCATEALL;
    store.fst_posmode = F_PEOFPOSMODE;
    store.fst_offset = 0;
    store.fst_length = static_cast<off_t>(size);
    if (fcntl(fd, F_PREALLOCATE, &store) == 0)
        return true;
    store.fst_flags = F_ALLOCATEALL;
    return fcntl(fd, F_PREALLOCATE, &store) == 0;
}
