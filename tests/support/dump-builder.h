// Builds ROM dumps as the calculator-side dump program memgrab.92p sends
// them: one leading byte, then one 8-byte group for every 7 bytes of ROM.
// The 56 bits of the 7 ROM bytes, most significant first, are cut into eight
// septets, one in the low seven bits of each group byte, first byte first.
#ifndef TESTS_SUPPORT_DUMP_BUILDER_H
#define TESTS_SUPPORT_DUMP_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "files.h"

class DumpBuilder {
  public:
    // The leading byte carries no ROM; the decoder skips it.
    explicit DumpBuilder(uint8_t leading = 0x5A) { bytes_.push_back(leading); }

    // Appends the group that carries rom[0..6]. Bit 7 - k of `top_bits`
    // sets the top bit of group byte k, which carries no ROM (0xFF sets all
    // eight, 0x80 only the first).
    DumpBuilder &group(const uint8_t *rom, uint8_t top_bits = 0);
    // Appends groups for all of rom, whose size must be a multiple of 7.
    DumpBuilder &rom(const Bytes &rom);
    // Appends bytes as they are: a group cut short, say.
    DumpBuilder &raw(const Bytes &bytes);

    const Bytes &bytes() const { return bytes_; }

  private:
    Bytes bytes_;
};

// `size` bytes of ROM, a fixed pseudo-random pattern chosen by `seed`.
Bytes rom_pattern(size_t size, uint32_t seed);

// What a synthetic TI-92 ROM holds where the TI-92 emulator TiEmu looks.
struct RomFields {
    uint8_t reset_high = 0x21;  // byte 5, the reset address's second byte: base 0x200000
    uint8_t kind = 0x01;        // byte 0x65: low bits not 0 on an EPROM
    std::string version = "1.11";
    std::string after = "01/23/96";  // what follows the version text's NUL
    size_t version_at = 0x12346;     // "" as version: no version text at all
};

// A synthetic ROM of 1,048,579 bytes (the 149,797 groups of a full dump,
// whose image keeps the first 1 MiB): pattern bytes, the reset address
// 0x00XX2346 at 4 with XX = reset_high, the kind byte at 0x65, and at
// version_at the version text, a NUL, `after` and a NUL.
Bytes ti92_rom(const RomFields &fields = {});

// The raw image that a dump of `rom` decodes to, worked out from the dump's
// layout: the groups' 7 bytes in order, except that the group at image
// position 0xFFFFC (1,048,572) gives only its first 4 bytes, so that ROM
// bytes 1,048,576 to 1,048,578 are left out.
Bytes image_of(const Bytes &rom);

// CRC-32 worked out one bit at a time from its definition, apart from the
// code under test: register 0xFFFFFFFF, each byte's bits lowest first against
// the reversed polynomial 0xEDB88320, the register inverted at the end.
uint32_t crc32_by_bits(const uint8_t *p, size_t n);
uint32_t crc32_by_bits(const Bytes &b);

#endif
