// What the POSIX tools under test keep, as their build found a way on this
// system (cmake/platform.cmake; docs/platforms.md): a test of such a promise
// expects the documented fallback from a build without it, as the
// POSIX-only one (KORVO_POSIX_ONLY).
#ifndef TEST_SUPPORT_TOOL_BUILD_H
#define TEST_SUPPORT_TOOL_BUILD_H

// A replaced file's extended attributes (on Linux its ACL among them).
constexpr bool TOOLS_KEEP_ATTRIBUTES = KORVO_TOOLS_KEEP_ATTRIBUTES != 0;
// A copied file's holes.
constexpr bool TOOLS_KEEP_HOLES = KORVO_TOOLS_KEEP_HOLES != 0;
// DUMPDEC turning off the terminal's own echo of Ctrl-C for its run.
constexpr bool TOOLS_QUIET_CONTROL_ECHO = KORVO_TOOLS_QUIET_CONTROL_ECHO != 0;

#endif
