// Whether the processor has AVX2 and the system saves the AVX registers, as
// the checksum sum needs for its widest way: avx2-check-glibc.cpp (what the
// GNU C library found at start-up), avx2-check-cpuid.cpp (the processor
// asked directly), or avx2-check-none.cpp for a build that is not for x86
// (cmake/platform.cmake picks one).
#ifndef COMMON_AVX2_CHECK_H
#define COMMON_AVX2_CHECK_H

// Asks each time: the caller keeps the answer.
bool avx2_usable();

#endif
