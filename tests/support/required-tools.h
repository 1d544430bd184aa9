// Tests that need an outside tool or library (the 68000 binutils and cross
// compiler, Unicorn, the TI file library, tmux) skip without it on a
// developer's machine. With the environment variable CI set to anything but
// "" or "false" (.ci/run sets it, as CI services do), a missing one fails the
// test instead: a CI run never passes by leaving a test out.
#ifndef TESTS_SUPPORT_REQUIRED_TOOLS_H
#define TESTS_SUPPORT_REQUIRED_TOOLS_H

#include <gtest/gtest.h>

// Whether the tests run in CI.
bool running_in_ci();

// In a test body: unless `available`, skips the test, or fails it in CI,
// naming `what` (the Debian package that brings the tool).
#define SKIP_OR_FAIL_WITHOUT(available, what)                                                      \
    do {                                                                                           \
        if (!(available)) {                                                                        \
            if (running_in_ci())                                                                   \
                FAIL() << (what) << " is not installed, and CI runs every test";                   \
            GTEST_SKIP() << (what) << " is not installed";                                         \
        }                                                                                          \
    } while (0)

#endif
