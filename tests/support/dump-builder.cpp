/*
 * Encodes ROM bytes into the dump's 7-to-8 layout and supplies what tests compare against:
 * repeatable ROM contents, the image a dump should decode to, and a slow, plain CRC-32. A test can
 * make a ROM, append it through the builder, and check the decoder's result against image_of() of
 * the same ROM.
 */
#include "dump-builder.h"

#include <algorithm>
#include <stdexcept>

DumpBuilder &DumpBuilder::group(const uint8_t *rom, uint8_t top_bits) {
    uint64_t bits = 0;  // the 7 bytes as one 56-bit number, rom[0] on top
    for (int k = 0; k < 7; k++)
        bits = bits << 8 | rom[k];
    for (int k = 0; k < 8; k++) {
        // The shift runs from 49 down to 0. With rom[0] = 0x80 and the rest zero, group byte 0 is
        // 0x40 and the others are 0.
        uint8_t septet = static_cast<uint8_t>(bits >> (7 * (7 - k)) & 0x7F);
        bytes_.push_back(static_cast<uint8_t>(septet | (top_bits & 0x80)));
        top_bits = static_cast<uint8_t>(top_bits << 1);
    }
    return *this;
}

DumpBuilder &DumpBuilder::rom(const Bytes &rom) {
    // Checked before anything is appended, so a refused ROM leaves the dump as it was.
    if (rom.size() % 7 != 0)
        throw std::invalid_argument("DumpBuilder::rom: size not a multiple of 7");
    bytes_.reserve(bytes_.size() + rom.size() / 7 * 8);
    for (size_t i = 0; i < rom.size(); i += 7)
        group(&rom[i]);
    return *this;
}

DumpBuilder &DumpBuilder::raw(const Bytes &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes rom_pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;  // a linear congruential generator
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b[i] = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

Bytes image_of(const Bytes &rom) {
    const size_t cut_from = 1048576, cut_to = 1048579;
    // A ROM that ends before the cut does comes back whole; a full one of 1,048,579 bytes shrinks
    // to 1,048,576.
    if (rom.size() < cut_to)
        return rom;
    Bytes image(rom.begin(), rom.begin() + cut_from);
    image.insert(image.end(), rom.begin() + cut_to, rom.end());
    return image;
}

Bytes ti92_rom(const RomFields &fields) {
    Bytes rom = rom_pattern(149797 * 7, 92);
    const uint8_t reset[8] = {0x00, 0x00, 0x40, 0x00, 0x00, fields.reset_high, 0x23, 0x46};
    std::copy(reset, reset + 8, rom.begin());
    rom[0x65] = fields.kind;
    // The pattern is kept from forming a version text anywhere else: no byte
    // of it is ".".
    for (size_t i = 8; i < rom.size(); i++)
        if (rom[i] == '.')
            rom[i] = ',';
    if (!fields.version.empty()) {
        std::string text = fields.version + '\0' + fields.after + '\0';
        std::copy(text.begin(), text.end(), rom.begin() + static_cast<long>(fields.version_at));
    }
    return rom;
}

// No bytes give 0, and the nine ASCII digits "123456789" give 0xCBF43926.
uint32_t crc32_by_bits(const uint8_t *p, size_t n) {
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < n; i++) {
        reg ^= p[i];
        for (int bit = 0; bit < 8; bit++)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
    }
    return ~reg;
}

uint32_t crc32_by_bits(const Bytes &b) { return crc32_by_bits(b.data(), b.size()); }
