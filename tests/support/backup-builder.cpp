/*
 * Builds a complete backup image whose checksum already matches, then lets chained calls overwrite
 * parts of it in place. Those calls leave the stored checksum as it was, so after changing the
 * length or the bytes it covers, stamp() has to come last for the file to match again.
 */
#include "backup-builder.h"

#include <cstring>
#include <stdexcept>

BackupBuilder::BackupBuilder(uint32_t size) : image_(size) {
    // The last field starts at 0x866 and takes 4 bytes, so it ends at 0x86A; the checksum needs 2
    // more.
    if (size < 0x86A + 2)
        throw std::invalid_argument("a backup holds its fields");
    // The i >> 8 term keeps the pattern from repeating every 256 bytes: 0x52 gets 0xDA, 0x152 gets
    // 0xDB.
    for (uint32_t i = 0x52; i < size; i++)
        image_[i] = static_cast<uint8_t>(i * 37 + (i >> 8));
    // clang-format off
    std::memcpy(image_.data(), "**TI92**", 8);
    image_[0x08] = 0x01;                              // 0x08: 01 00
    std::memcpy(&image_[0x0A], "1.12", 4);            // 0x0A: ROM version, 8 bytes
    std::memcpy(&image_[0x12], "Test backup", 11);    // 0x12: comment, 40 bytes
    image_[0x3A] = 0x01;                              // 0x3A: entry count 1
    image_[0x3C] = 0x52;                              // 0x3C: data offset 0x52
    std::memcpy(&image_[0x40], "main", 4);            // 0x40: variable name
    image_[0x48] = 0x1D;                              // 0x48: type: backup
    image_[0x50] = 0xA5;                              // 0x50: data marker
    image_[0x51] = 0x5A;
    // clang-format on
    length(size);
    stamp();
}

BackupBuilder &BackupBuilder::be32(uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++)
        image_.at(offset + i) = static_cast<uint8_t>(value >> (24 - 8 * i));
    return *this;
}

BackupBuilder &BackupBuilder::length(uint32_t value) {
    for (int i = 0; i < 4; i++)
        image_[0x4C + i] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
}

BackupBuilder &BackupBuilder::rom_version(const char *text) {
    size_t n = std::strlen(text);
    if (n > 8)
        throw std::invalid_argument("a ROM version has at most 8 bytes");
    std::memset(&image_[0x40], 0, 8);
    std::memcpy(&image_[0x40], text, n);
    return *this;
}

BackupBuilder &BackupBuilder::example_fields() {
    be32(B_ANCHOR_FIELD, 0x004007DE);      // A = 0x00400000
    be32(B_END_FIELD, 0x0041FFF4);         // E = 0x00420000
    be32(B_FREE_SPACE_FIELD, 0x00410000);  // S
    be32(B_CORE_SLOT_FIELD, 0x00405000);   // V
    return *this;
}

// The range comes from the stored length, not from the image's size, so a test can stamp a shorter
// file inside a larger image. A length past the end of the image makes at() throw.
BackupBuilder &BackupBuilder::stamp() {
    uint32_t len = image_[0x4C] | image_[0x4D] << 8 | image_[0x4E] << 16 |
                   static_cast<uint32_t>(image_[0x4F]) << 24;
    uint16_t sum = sum16(image_, 0x52, len - 2);
    image_.at(len - 2) = static_cast<uint8_t>(sum);
    image_.at(len - 1) = static_cast<uint8_t>(sum >> 8);
    return *this;
}
