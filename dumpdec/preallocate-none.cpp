// Space reservation where the build knows no call that reserves space
// without changing a file's length (POSIX's own reservation extends the
// file, so that a run that stopped early would leave its full length
// behind): the writes reserve the space as they come.
#include "preallocate.h"

bool reserve_space(int, uint64_t) { return false; }
