#include "file-bytes.h"

#include <cerrno>
#include <cstring>

#include "file-io.h"

bool FileBytes::read(uint64_t offset, uint8_t *p, size_t n) {
    if (n == 0)
        return true;
    if (offset > size_ || size_ - offset < n) {
        errno = 0;  // past the end: read as the end of the file
        return false;
    }
    if (offset >= piece_start_ && offset - piece_start_ <= piece_.size() &&
        piece_.size() - (offset - piece_start_) >= n) {
        std::memcpy(p, piece_.data() + (offset - piece_start_), n);
        return true;
    }
    if (size_ > WHOLE_READ_MAX && n >= FILE_BYTES_PIECE)
        return seek_to(file_, offset) && read_exact(file_, p, n);  // straight to the caller
    // A small file whole, else a piece from `offset` on.
    uint64_t from = size_ <= WHOLE_READ_MAX ? 0 : offset;
    uint64_t left = size_ - from;
    size_t len = static_cast<size_t>(
        left < FILE_BYTES_PIECE || size_ <= WHOLE_READ_MAX ? left : FILE_BYTES_PIECE);
    piece_.resize(len);
    piece_start_ = from;
    if (!seek_to(file_, from) || !read_exact(file_, piece_.data(), len)) {
        piece_.clear();
        return false;
    }
    std::memcpy(p, piece_.data() + (offset - from), n);
    return true;
}
