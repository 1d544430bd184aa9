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
#                      SEEK_HOLE, Linux, macOS, the BSDs), none
#   KORVO_FOLDER_OPEN  the flag a folder is opened with to find names in it:
#                      O_PATH (Linux), else POSIX O_SEARCH, else O_RDONLY
#
# The checks for each system's own calls are in platform-<system>.cmake; a
# system that passes none of them gets the plain POSIX seams.
#
# KORVO_POSIX_ONLY builds the tools with POSIX.1-2017 calls alone (and flock,
# which every POSIX system the tools know has), as on a system the build knows
# nothing of: it shows on Linux that such a build works.
option(KORVO_POSIX_ONLY "Build the tools with POSIX.1-2017 calls (and flock) alone" OFF)

include(CheckCXXSourceCompiles)
include(CheckSymbolExists)

set(KORVO_XATTR none)
set(KORVO_PREALLOCATE none)
set(KORVO_HOLES none)
set(KORVO_FOLDER_OPEN O_RDONLY)

if(NOT WIN32 AND NOT KORVO_POSIX_ONLY)
  include(${CMAKE_CURRENT_LIST_DIR}/platform-linux.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/platform-darwin.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/platform-freebsd.cmake)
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

if(NOT WIN32)
  message(STATUS "POSIX seams: extended attributes ${KORVO_XATTR}, space reservation "
    "${KORVO_PREALLOCATE}, holes ${KORVO_HOLES}, folders opened with ${KORVO_FOLDER_OPEN}")
endif()
