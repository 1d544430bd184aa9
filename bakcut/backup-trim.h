// Trimming a TI-92 backup file (.92B) to its natural length T = S - A + 2: the
// used memory image, file offsets 0 to S - A - 1 with the header, followed by
// a fresh checksum. Whatever lies at or beyond file offset S - A is dropped.
// Only the fields, the first T - 2 bytes and the rest of the memory image up
// to its length field (at most MAX_IMAGE_READ bytes) are read: a tail beyond
// the length field, however long, costs neither memory nor time.
//
// The free-space field is believed only where the memory image agrees: a
// natural length that would cut off the backup's own fields, or a block that
// the handle table or the variable lists show in use, is refused. Where no
// handle table can be found at all, nothing tells which blocks are in use,
// and the free-space field alone decides.
#ifndef BAKCUT_BACKUP_TRIM_H
#define BAKCUT_BACKUP_TRIM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "backup-fields.h"

// The most of a memory image read to find its blocks in use: more than any
// TI-92 backup holds.
constexpr uint64_t MAX_IMAGE_READ = uint64_t{64} << 20;

// Works out the natural length T of the backup whose head is given.
// Returns false, with `why` a phrase that follows the file's name, for a file
// too short to hold the backup fields, a natural length that would cut off
// the fields (below 0x86A + 2), or a file shorter than T - 2 bytes (its used
// memory image is incomplete).
bool natural_length_of(const BackupHead &head, uint32_t *length, std::string *why);

// How many of the file's first bytes to read for a natural length of
// `length` (natural_length_of's): the T - 2 that stay, or the memory image up to
// the length field when that is longer (at most MAX_IMAGE_READ, at most the
// file).
uint64_t bytes_to_read(const BackupHead &head, uint32_t length);

// Whether the natural length `length` keeps every block in use of the
// memory image in the first `size` bytes of the backup at `file` (as
// bytes_to_read gives them), whose fields are `f`. Returns false, with
// `why`, where it would cut one off, or where the search for the handle
// table stopped at its limit.
bool keeps_blocks_in_use(const BackupFields &f, const uint8_t *file, size_t size, uint32_t length,
                         std::string *why);

// Turns the `length` (T) bytes at `image`, the backup's first T - 2 bytes and
// room for two more, into the trimmed backup: T in the length field at 0x4C,
// then the checksum of bytes 0x52 to T - 3, little-endian, at T - 2.
void stamp_trimmed(uint8_t *image, uint32_t length);

enum class TrimResult {
    ok,
    unreadable,  // `why` is the reason of the read that failed
    refused,     // `why` is a phrase that follows the file's name
};

// Builds the trimmed contents of the TI-92 backup open on `in` (binary), as
// BAKCUT writes them: read_backup_head, natural_length_of, the bytes_to_read
// that keeps_blocks_in_use looks at, stamp_trimmed. Only the fields, the
// T - 2 bytes that stay and the memory image up to its length field are
// read. Leaves the stream at an unspecified position.
TrimResult read_trimmed(FILE *in, std::vector<uint8_t> *trimmed, std::string *why);

#endif
