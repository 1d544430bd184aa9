// A build that is not for x86, or whose compiler has no way to ask the
// processor: the sum takes no AVX2 way.
#include "avx2-check.h"

bool avx2_usable() { return false; }
