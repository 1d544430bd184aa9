// CRC-32 as zip, gzip and PNG compute it (polynomial 0x04C11DB7, bits taken
// least significant first, register started and finished with 0xFFFFFFFF),
// so that two images can be compared with any common tool.
#ifndef DUMPDEC_CRC32_H
#define DUMPDEC_CRC32_H

#include <cstddef>
#include <cstdint>

// The CRC-32 of the bytes before and `data` after them, from the CRC-32 of
// the bytes before (0 for none): crc32_update(0, "123456789", 9) is 0xCBF43926.
uint32_t crc32_update(uint32_t crc, const uint8_t *data, size_t size);

#endif
