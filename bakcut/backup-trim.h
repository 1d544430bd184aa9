// Trimming a TI-92 backup file (.92B) to its natural length T = S - A + 2: the
// used memory image, file offsets 0 to S - A - 1 with the header, followed by
// a fresh checksum. Whatever lies at or beyond file offset S - A is dropped.
#ifndef BAKCUT_BACKUP_TRIM_H
#define BAKCUT_BACKUP_TRIM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Builds the trimmed contents of the backup whose whole contents are the
// `size` bytes at `file`: its first T - 2 bytes with T in the length field at
// 0x4C, then the checksum of bytes 0x52 to T - 3, little-endian. Changes
// nothing and returns false, with `why` a phrase that follows the file's name,
// for a file too short to hold the backup fields, a natural length below 84
// (no room for the header and the checksum), or a file shorter than T - 2
// bytes (its used memory image is incomplete).
bool trim_backup(const uint8_t *file, size_t size, std::vector<uint8_t> *trimmed, std::string *why);

#endif
