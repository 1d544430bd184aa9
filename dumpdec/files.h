// The file operations DUMPDEC needs beyond standard C: a file's length and
// kind, whether two names are one file, 64-bit positions, and reserving an
// image's disk space. files-posix.cpp and files-win.cpp hold each platform's.
#ifndef DUMPDEC_FILES_H
#define DUMPDEC_FILES_H

#include <cstdint>
#include <cstdio>

// The length of the open file in bytes.
bool file_length(FILE *f, uint64_t *length);

// What the open file is. Only a regular file has a length to decode by: a
// folder is what some systems let fopen open, and a pipe or a device (a
// terminal, /dev/zero, `<(cat rom.dmp)`) cannot be sized before it is read.
enum class FileKind { regular, folder, other };
FileKind file_kind(FILE *f);

// Whether `name` is the file open on `f`: creating it would empty the dump
// before it is read.
bool is_same_file(FILE *f, const char *name);

// Makes a write past the file size limit (a shell's `ulimit -f`) fail, so
// that it is reported as error 101, instead of ending the run with SIGXFSZ.
// Windows has no such limit.
void fail_writes_past_size_limit();

// Moves to an absolute position, beyond 2 GiB as well.
bool seek_to(FILE *f, uint64_t offset);

// The image's length is known before the first write. Reserving its space at
// once spares the file system a reservation for every page as the writes come
// (keeping the file's length, where the system can: preallocate.h; elsewhere
// nothing is done). The file still grows only with the bytes written; a run
// that stops early gives back the space beyond them when the reservation
// ends. Should the file system refuse, the writes reserve as usual.
class SpaceReservation {
  public:
    SpaceReservation(FILE *f, uint64_t size);
    // Gives back the reserved space beyond the bytes written.
    ~SpaceReservation();
    SpaceReservation(const SpaceReservation &) = delete;
    SpaceReservation &operator=(const SpaceReservation &) = delete;
    // The image is complete: the reserved space is all used.
    void used_up() { file_ = nullptr; }

  private:
    FILE *file_ = nullptr;
};

#endif
