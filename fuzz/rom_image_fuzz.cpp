// What DUMPDEC learns of an image (ImageFacts) on any bytes, handed over in
// pieces of any sizes, against the same bytes handed over at once and the
// CRC-32 worked out bit by bit. The bytes are placed just below 0x12000, where
// the version text is looked for, so that every input reaches the search.
// The first input byte chooses the piece sizes.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "rom-image.h"

namespace {

// The CRC-32 register run over bytes one bit at a time.
uint32_t run_bits(uint32_t reg, const uint8_t *p, size_t n) {
    for (const uint8_t *end = p + n; p < end; p++) {
        const uint8_t byte = *p;
        reg ^= byte;
        for (int bit = 0; bit < 8; bit++)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
    }
    return reg;
}

constexpr size_t PREFIX = 0x12000 - 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const size_t piece = data[0] % 40 + 1;
    std::vector<uint8_t> image(PREFIX, 0);
    image.insert(image.end(), data + 1, data + size);
    // The register after the zero bytes is the same for every input.
    static const uint32_t after_prefix = run_bits(0xFFFFFFFF, image.data(), PREFIX);
    const uint32_t crc = ~run_bits(after_prefix, data + 1, size - 1);

    ImageFacts whole;
    whole.add(image.data(), image.size());
    // Small pieces from a little before 0x12000 on.
    ImageFacts pieces;
    pieces.add(image.data(), PREFIX - 40);
    size_t next = piece;
    for (size_t at = PREFIX - 40; at < image.size(); at += next, next = next % 40 + 7)
        pieces.add(image.data() + at, std::min(next, image.size() - at));

    if (whole.version() != pieces.version() || whole.crc32() != pieces.crc32() ||
        whole.size() != image.size() || whole.crc32() != crc ||
        describe_image(whole) != describe_image(pieces) ||
        why_not_a_rom(whole) != why_not_a_rom(pieces))
        std::abort();
    // A version text found is one the rule allows: a digit, ".", one or two
    // digits.
    const std::string &v = whole.version();
    if (!v.empty() && (v.size() < 3 || v.size() > 4 || v[1] != '.'))
        std::abort();
    return 0;
}
