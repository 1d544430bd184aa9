// The bytes of a file open on a stream, read at any offset the caller has
// checked against the file's size. A file of up to WHOLE_READ_MAX bytes is
// read whole, with one read, at the first access, and every later access
// comes from memory; a larger one is read a piece of at least
// FILE_BYTES_PIECE bytes at a time from the offset asked for, and what an
// access asks for beyond the piece in memory is read again.
#ifndef COMMON_FILE_BYTES_H
#define COMMON_FILE_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Files up to this size (the objects and backups the tools are given are
// far smaller) are kept whole in memory.
constexpr uint64_t WHOLE_READ_MAX = uint64_t{1} << 20;
// What a larger file is read by: the size of a stream's own buffer.
constexpr size_t FILE_BYTES_PIECE = 4096;

class FileBytes {
  public:
    // `size` is the file's size, as file_size gave it.
    FileBytes(FILE *file, uint64_t size) : file_(file), size_(size) {}

    // Copies the n bytes at `offset` to p; offset + n must not pass the
    // size. False on a read that fails or comes short (the file shrank),
    // with errno as the failing call set it.
    bool read(uint64_t offset, uint8_t *p, size_t n);

  private:
    FILE *file_;
    uint64_t size_;
    std::vector<uint8_t> piece_;  // the bytes from piece_start_ on
    uint64_t piece_start_ = 0;
};

#endif
