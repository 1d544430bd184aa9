// What a decoded image is: the facts DUMPDEC gathers as the image's bytes are
// stored, and whether they make a whole TI-92 ROM, judged as the TI-92
// emulator TiEmu tells a TI-92 ROM from other files:
// - a TI-92 ROM is 1 MiB (TiEmu also knows 2 MiB ROMs, for the TI-92 II, but
//   no dump gives that size: past 1 MiB the groups add 7 bytes each);
// - its version text ("1.11") sits at an even offset from 0x12000 on: a digit,
//   ".", one or two digits, a NUL, then a date "xx/xx/xx" or at least seven
//   letters and digits; the first such text counts, and only where 16 more
//   bytes follow it;
// - the top four bits of byte 5, the second byte of the reset address,
//   give the ROM base: 0x200000 or 0x400000;
// - the low four bits of byte 0x65 are not zero on an EPROM, which a TI-92
//   has (the Flash ROMs are the TI-89's, 92 Plus's and later ones').
#ifndef DUMPDEC_ROM_IMAGE_H
#define DUMPDEC_ROM_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint64_t TI92_ROM_SIZE = 0x100000;  // 1 MiB

class ImageFacts {
  public:
    // Takes the next bytes of the image, in order.
    void add(const uint8_t *data, size_t size);

    uint64_t size() const { return size_; }
    uint32_t crc32() const { return crc_; }
    // The version text, or "" when the image has none.
    const std::string &version() const { return version_; }
    // Whether the image reaches byte 5, and the ROM base that byte gives.
    bool has_base() const { return size_ > BASE_OFFSET; }
    uint32_t base() const { return static_cast<uint32_t>(base_byte_ & 0xF0) << 16; }
    // Whether byte 0x65 marks an EPROM (false while the image ends before it).
    bool eprom() const { return size_ > KIND_OFFSET && (kind_byte_ & 0x0F) != 0; }

  private:
    static constexpr uint64_t BASE_OFFSET = 5;
    static constexpr uint64_t KIND_OFFSET = 0x65;
    // Where the version text is looked for: from 0x12000 on, up to 4 MiB (the
    // largest ROM of the family).
    static constexpr uint64_t VERSION_FROM = 0x12000;
    static constexpr uint64_t VERSION_BEFORE = 0x400000;
    // The bytes a version text at offset p is judged on: p to p + 16.
    static constexpr size_t WINDOW = 17;
    static constexpr size_t CARRY = WINDOW - 1;

    void look_for_version(const uint8_t *data, size_t size, uint64_t start);
    void keep_carry(const uint8_t *data, size_t size);

    uint64_t size_ = 0;
    uint32_t crc_ = 0;
    uint8_t base_byte_ = 0;
    uint8_t kind_byte_ = 0;
    std::string version_;
    bool looking_ = true;                // no version text found yet
    uint64_t candidate_ = VERSION_FROM;  // the next offset a version text may start at
    uint8_t carry_[CARRY] = {};          // the image's last bytes so far
    size_t carry_size_ = 0;
};

// The one line that says what the image is, without a line end:
// "Image: 1048576 bytes, ROM version 1.11, base 0x200000, CRC-32 1a2b3c4d".
std::string describe_image(const ImageFacts &facts);

// Why the image is not a whole TI-92 ROM, or "" when it is one.
std::string why_not_a_rom(const ImageFacts &facts);

#endif
