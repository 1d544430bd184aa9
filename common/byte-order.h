// Byte order of the calculator files: big-endian for everything that belongs
// to the 68000 or to the object file, little-endian for the file length field
// and the checksum. Every multi-byte field is built from bytes with shifts.
#ifndef COMMON_BYTE_ORDER_H
#define COMMON_BYTE_ORDER_H

#include <cstdint>

inline uint32_t read_be32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

inline uint16_t read_be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t read_le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]);
}

inline uint16_t read_le16(const uint8_t *p) { return static_cast<uint16_t>(p[1] << 8 | p[0]); }

inline void write_be32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void write_be16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void write_le32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void write_le16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Reverses the four bytes of a 32-bit value (b0 b1 b2 b3 become b3 b2 b1 b0):
// a big-endian longword read into a native integer on a little-endian host
// becomes its value, and back. Only the low 32 bits of the argument count.
inline unsigned long BEtoLE(unsigned long v) {
    v &= 0xFFFFFFFFUL;
    return (v & 0xFFUL) << 24 | (v & 0xFF00UL) << 8 | (v >> 8 & 0xFF00UL) | v >> 24;
}

// Swaps the two bytes of a 16-bit value.
inline unsigned short BEtoLE(unsigned short v) {
    return static_cast<unsigned short>((v & 0xFFu) << 8 | (v >> 8 & 0xFFu));
}

#endif
