// AVX2 found by asking the processor directly with CPUID and XGETBV, on a
// system whose C library does not tell (GCC's and Clang's <cpuid.h>).
#include <cpuid.h>

#include "avx2-check.h"

bool avx2_usable() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6)  // the SSE and AVX states
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}
