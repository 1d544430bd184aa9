// Checked byte-stream operations on C streams. Each returns false on any
// failure, a short read included, and leaves errno as the failing call set it
// (0 for a read that met the end of the file).
#ifndef COMMON_FILE_IO_H
#define COMMON_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Opens a file by its name as given on the command line. On Windows the name
// is in the process's code page, which the tools' manifest makes UTF-8.
FILE *open_file(const char *name, const char *mode);

// Closes a stream opened with open_file() when it goes out of scope.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using OpenedFile = std::unique_ptr<FILE, FileCloser>;

bool seek_to(FILE *f, uint64_t offset);
// Whether `name` names the file open on `f`, through a hard or a symbolic
// link as well (the same device and inode, or on Windows the same volume and
// file index). False when `name` names nothing.
bool is_same_file(FILE *f, const char *name);
// Whether the two open streams are one file, known in the same way.
bool is_same_file(FILE *a, FILE *b);
bool file_size(FILE *f, uint64_t *size);
// The next stretch of data at or after `from` in the first `size` bytes of
// the file: [*start, *end), *start == *end == size when only a hole is left.
// Where the system reports holes (SEEK_DATA and SEEK_HOLE) they are left
// out; elsewhere everything from `from` on is data. The stream's position is
// left where it was.
bool next_data(FILE *f, uint64_t from, uint64_t size, uint64_t *start, uint64_t *end);
bool read_exact(FILE *f, void *buf, size_t n);
// Reads the n bytes at `offset` of the file open on `f`, without moving the
// stream or using its buffer (flush what it holds first): pread, or on
// Windows ReadFile at the offset. Several threads may read one file at once.
// False on any failure, a short read included (errno 0 when the file ended).
bool read_at(FILE *f, uint64_t offset, void *buf, size_t n);
bool write_all(FILE *f, const void *buf, size_t n);
// Writes the n bytes at `offset` of the file open on `f` (for writing), after
// flushing what the stream holds, with one write: pwrite, which leaves the
// stream's position where it was; on Windows a seek and one write.
// A write the system cuts short writes the first bytes only: *written tells
// how many went (less than n when false; as many as may have gone when the
// system cannot tell).
bool write_at(FILE *f, uint64_t offset, const void *buf, size_t n, size_t *written);
// Flushes, checks the stream's error flag and closes it; the stream is closed
// whatever the result.
bool close_checked(FILE *f);

// Memory for a whole file read in one go: from 2 MiB up aligned to, and
// backed where the system allows by, 2 MiB pages, so that the read meets a
// few page faults instead of one per 4 KiB. Throws std::bad_alloc.
void *allocate_file_buffer(size_t n);
void free_file_buffer(void *p, size_t n);

// A vector's allocator that takes its memory from allocate_file_buffer()
// and leaves new elements uninitialised (a read fills them), instead of
// writing zeros over the buffer first.
template <typename T>
struct FileBufferAllocator {
    using value_type = T;
    FileBufferAllocator() = default;
    template <typename U>
    FileBufferAllocator(const FileBufferAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(allocate_file_buffer(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { free_file_buffer(p, n * sizeof(T)); }
    template <typename U>
    void construct(U *p) {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const FileBufferAllocator<U> &) const {
        return true;
    }
    template <typename U>
    bool operator!=(const FileBufferAllocator<U> &) const {
        return false;
    }
};

// The bytes of a file read whole.
using FileBuffer = std::vector<uint8_t, FileBufferAllocator<uint8_t>>;

// The text of the last system error, for messages ("No space left on device").
std::string last_error();

// After open_file() failed: whether another program holds the file open with
// a share mode that shuts this open out (Windows' sharing or lock violation).
// The message then says IN_USE_BY_ANOTHER_PROGRAM. Always false on POSIX,
// which has no share modes.
bool held_by_another_program();
constexpr const char IN_USE_BY_ANOTHER_PROGRAM[] = "is in use by another program";

#endif
