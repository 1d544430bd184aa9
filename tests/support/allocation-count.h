// Counts the bytes the test program asks of operator new, so that a test can
// check the work a reader does for an input of a given size (not its time).
#ifndef TESTS_SUPPORT_ALLOCATION_COUNT_H
#define TESTS_SUPPORT_ALLOCATION_COUNT_H

#include <cstdint>

// The bytes allocated by operator new and new[] since the program started,
// blocks freed since included.
uint64_t allocated_bytes();

#endif
