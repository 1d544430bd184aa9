// The file operations DUMPDEC needs beyond standard C and beyond those every
// tool shares (common/file-io.h: a file's length, 64-bit positions, whether
// two open files are one, the file size limit): a file's kind, opening the
// outfile without emptying it, its lock, and reserving an image's disk
// space. dump-files-posix.cpp and dump-files-win.cpp hold each platform's.
#ifndef DUMPDEC_DUMP_FILES_H
#define DUMPDEC_DUMP_FILES_H

#include <cstdint>
#include <cstdio>

#include "file-io.h"

// What the open file is. Only a regular file has a length to decode by: a
// folder is what some systems let fopen open, and a pipe or a device (a
// terminal, /dev/zero, `<(cat rom.dmp)`) cannot be sized before it is read.
enum class FileKind { regular, folder, other };
FileKind file_kind(FILE *f);

// The length of the open file when it is a regular file, else 0.
uint64_t stored_length(FILE *f);

// Opens the outfile for binary writing at its start, creating it when it is
// missing, but without emptying an existing file: what it holds stays until
// empty_file(). On failure errno (on Windows as well) says why.
FILE *open_outfile(const char *name);

// One try at the outfile's lock (flock on POSIX, LockFileEx on Windows),
// which lasts until the process ends, so that two runs on one outfile take
// turns instead of mixing their images. A file that cannot be locked at all
// (a device, a file system without locks) counts as locked: the run goes on
// unlocked.
enum class LockTry { taken, held_by_another_run };
LockTry try_lock(FILE *f);
// How long a run waits for another run's lock, and the pause between tries.
constexpr int LOCK_WAIT_SECONDS = 10;
void pause_before_next_try();

// Empties a regular file, the outfile before its first bytes are written;
// a pipe or a device is left alone. On failure errno says why.
bool empty_file(FILE *f);

// The image's length is known before the first write. Reserving its space at
// once spares the file system a reservation for every page as the writes come
// (keeping the file's length, where the system can: preallocate.h; elsewhere
// nothing is done). The file still grows only with the bytes written; a run
// that stops early gives back the space beyond them when the reservation
// ends. Should the file system refuse, the writes reserve as usual.
class SpaceReservation {
  public:
    SpaceReservation() = default;
    // Gives back the reserved space beyond the bytes written.
    ~SpaceReservation();
    SpaceReservation(const SpaceReservation &) = delete;
    SpaceReservation &operator=(const SpaceReservation &) = delete;
    // Reserves `size` bytes for the empty file `f`.
    void reserve(FILE *f, uint64_t size);
    // The image is complete: the reserved space is all used.
    void used_up() { file_ = nullptr; }

  private:
    FILE *file_ = nullptr;
};

#endif
