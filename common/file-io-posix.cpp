// The POSIX half of file-io.h: 64-bit offsets through fseeko and ftello
// (off_t is 64 bits wide, _FILE_OFFSET_BITS being 64 in every build).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "console-output.h"
#include "file-io.h"

bool seek_to(FILE *f, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool is_same_file(FILE *f, const char *name) {
    struct stat open_file, named;
    return fstat(fileno(f), &open_file) == 0 && stat(name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool file_size(FILE *f, uint64_t *size) {
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
    if (end < 0)
        return false;
    *size = static_cast<uint64_t>(end);
    return true;
}

void set_up_console() { report_lost_output_at_exit(); }

void fail_writes_past_size_limit() { signal(SIGXFSZ, SIG_IGN); }

bool held_by_another_program() { return false; }
