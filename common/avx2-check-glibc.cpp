// AVX2 as the GNU C library found it at start-up (glibc 2.33 and later; its
// header is C that GCC alone takes in C++): no CPUID instruction of the
// tool's own, each being costly in a virtual machine. (__builtin_cpu_supports
// would have every tool ask for all the processor's features at start-up.)
#include <sys/platform/x86.h>

#include "avx2-check.h"

bool avx2_usable() { return CPU_FEATURE_ACTIVE(AVX2); }
