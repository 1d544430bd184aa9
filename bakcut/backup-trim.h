// Trimming a TI-92 backup file (.92B) to its natural length T = S - A + 2: the
// used memory image, file offsets 0 to S - A - 1 with the header, followed by
// a fresh checksum. Whatever lies at or beyond file offset S - A is dropped,
// and is never read: only the fields and the first T - 2 bytes are needed.
#ifndef BAKCUT_BACKUP_TRIM_H
#define BAKCUT_BACKUP_TRIM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Works out the natural length T of a backup of `file_size` bytes whose
// first `head_size` bytes are at `head`: the backup fields, or the whole file
// when it is shorter. Returns false, with `why` a phrase that follows the
// file's name, for a file too short to hold the backup fields, a natural
// length below 84 (no room for the header and the checksum), or a file
// shorter than T - 2 bytes (its used memory image is incomplete).
bool natural_size(const uint8_t *head, size_t head_size, uint64_t file_size, uint32_t *length,
                  std::string *why);

// Turns the `length` (T) bytes at `image`, the backup's first T - 2 bytes and
// room for two more, into the trimmed backup: T in the length field at 0x4C,
// then the checksum of bytes 0x52 to T - 3, little-endian, at T - 2.
void stamp_trimmed(uint8_t *image, uint32_t length);

// Builds the trimmed contents of the backup whose whole contents are the
// `size` bytes at `file`, as natural_size and stamp_trimmed do. Changes
// nothing and returns false, with `why`, where natural_size refuses.
bool trim_backup(const uint8_t *file, size_t size, std::vector<uint8_t> *trimmed, std::string *why);

#endif
