# Which of a system's own calls the POSIX build of the tools uses, found out
# here and only here; docs/platforms.md says what each choice means to a
# user. Every choice is a seam: a source file picked by the build, with a
# plain POSIX one where the system has nothing better.
#
#   KORVO_XATTR        copying a replaced file's extended attributes:
#                      linux, darwin, freebsd, none
#   KORVO_PREALLOCATE  reserving DUMPDEC's image space without growing the
#                      file: linux, darwin, none
#   KORVO_HOLES        finding a file's holes: seek-data (SEEK_DATA and
#                      SEEK_HOLE, Linux, macOS, the BSDs), none (Windows too)
#   KORVO_FOLDER_OPEN  the flag a folder is opened with to find names in it:
#                      O_PATH (Linux), else POSIX O_SEARCH, else O_RDONLY
#   KORVO_BIG_PAGES    asking for 2 MiB pages for a whole-file buffer:
#                      linux (madvise MADV_HUGEPAGE), none
#   KORVO_CONTROL_ECHO turning off a terminal's own echo of Ctrl-C as "^C"
#                      (DUMPDEC): echoctl (the ECHOCTL flag of Linux, macOS
#                      and the BSDs), none
#   KORVO_THREADS      threads that share out a checksum pass over a large
#                      file: std (the C++ library's; Windows too), none (the
#                      web build)
#   KORVO_AVX2_CHECK   whether the processor and the system let the checksum
#                      sum use AVX2: glibc (what the GNU C library found at
#                      start-up, GCC builds), cpuid (the processor asked
#                      directly; Windows too), none (not an x86 build)
#
# The checks for each system's own calls are in platform-<system>.cmake; a
# system that passes none of them gets the plain POSIX seams.
#
# KORVO_POSIX_ONLY builds the tools with POSIX.1-2017 calls alone (and flock,
# which every POSIX system the tools know has), as on a system the build knows
# nothing of: it shows on Linux that such a build works. The web build
# (emscripten) gets the plain POSIX seams of the system's own calls too.
option(KORVO_POSIX_ONLY "Build the tools with POSIX.1-2017 calls (and flock) alone" OFF)

include(CheckCXXSourceCompiles)
include(CheckSymbolExists)

set(KORVO_XATTR none)
set(KORVO_PREALLOCATE none)
set(KORVO_HOLES none)
set(KORVO_FOLDER_OPEN O_RDONLY)
set(KORVO_BIG_PAGES none)
set(KORVO_CONTROL_ECHO none)
set(KORVO_AVX2_CHECK none)
set(KORVO_THREADS std)

if(CMAKE_SYSTEM_NAME STREQUAL "Emscripten")
  # Its libc declares calls of Linux's that it does not have; its threads
  # would need the page to be served with cross-origin isolation.
  set(system_calls_known OFF)
  set(KORVO_THREADS none)
else()
  set(system_calls_known ON)
endif()

if(NOT WIN32 AND NOT KORVO_POSIX_ONLY AND system_calls_known)
  include(${CMAKE_CURRENT_LIST_DIR}/platform-linux.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/platform-darwin.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/platform-freebsd.cmake)
  if(KORVO_HAVE_MADV_HUGEPAGE)
    set(KORVO_BIG_PAGES linux)
  endif()
  check_symbol_exists(ECHOCTL termios.h KORVO_HAVE_ECHOCTL)
  if(KORVO_HAVE_ECHOCTL)
    set(KORVO_CONTROL_ECHO echoctl)
  endif()
  if(KORVO_HAVE_LINUX_XATTR)
    set(KORVO_XATTR linux)
  elseif(KORVO_HAVE_DARWIN_XATTR)
    set(KORVO_XATTR darwin)
  elseif(KORVO_HAVE_FREEBSD_EXTATTR)
    set(KORVO_XATTR freebsd)
  endif()
  if(KORVO_HAVE_FALLOCATE_KEEP_SIZE)
    set(KORVO_PREALLOCATE linux)
  elseif(KORVO_HAVE_F_PREALLOCATE)
    set(KORVO_PREALLOCATE darwin)
  endif()
endif()
# Flags the web build's libc has as well, its file system answering for them.
if(NOT WIN32 AND NOT KORVO_POSIX_ONLY)
  check_symbol_exists(SEEK_DATA unistd.h KORVO_HAVE_SEEK_DATA)
  check_symbol_exists(SEEK_HOLE unistd.h KORVO_HAVE_SEEK_HOLE)
  if(KORVO_HAVE_SEEK_DATA AND KORVO_HAVE_SEEK_HOLE)
    set(KORVO_HOLES seek-data)
  endif()

  check_symbol_exists(O_PATH fcntl.h KORVO_HAVE_O_PATH)
  if(KORVO_HAVE_O_PATH)
    set(KORVO_FOLDER_OPEN O_PATH)
  endif()
endif()
if(NOT WIN32 AND KORVO_FOLDER_OPEN STREQUAL "O_RDONLY")
  check_symbol_exists(O_SEARCH fcntl.h KORVO_HAVE_O_SEARCH)
  if(KORVO_HAVE_O_SEARCH)
    set(KORVO_FOLDER_OPEN O_SEARCH)
  endif()
endif()

# The processor's AVX2, on every system of an x86 build: the GNU C library's
# answer where the compiler takes its header in C++ (GCC, not Clang) and the
# build may use the system's own ways, else CPUID and XGETBV.
if(NOT KORVO_POSIX_ONLY AND system_calls_known)
  check_cxx_source_compiles([[
#include <sys/platform/x86.h>
int main() { return CPU_FEATURE_ACTIVE(AVX2) ? 0 : 1; }
]] KORVO_HAVE_GLIBC_CPU_FEATURES)
endif()
check_cxx_source_compiles([[
#include <cpuid.h>
int main() {
  unsigned a = 0, b = 0, c = 0, d = 0, low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return static_cast<int>(__get_cpuid(1, &a, &b, &c, &d) + __get_cpuid_count(7, 0, &a, &b, &c, &d) +
                          (c & bit_OSXSAVE) + (c & bit_AVX) + (b & bit_AVX2) + low + high);
}]] KORVO_HAVE_CPUID)
if(KORVO_HAVE_GLIBC_CPU_FEATURES AND NOT KORVO_POSIX_ONLY AND system_calls_known)
  set(KORVO_AVX2_CHECK glibc)
elseif(KORVO_HAVE_CPUID)
  set(KORVO_AVX2_CHECK cpuid)
endif()

if(NOT WIN32)
  message(STATUS "POSIX seams: extended attributes ${KORVO_XATTR}, space reservation "
    "${KORVO_PREALLOCATE}, holes ${KORVO_HOLES}, folders opened with ${KORVO_FOLDER_OPEN}, "
    "big pages ${KORVO_BIG_PAGES}, Ctrl-C echo ${KORVO_CONTROL_ECHO}")
endif()
message(STATUS "AVX2 checked by ${KORVO_AVX2_CHECK}, threads ${KORVO_THREADS}")
if(KORVO_THREADS STREQUAL "std")
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads REQUIRED)
endif()
