/*
 * Builds a backup image in two stages: BackupBuilder sets the fields, then raw writes add the list
 * blocks at the end and the longwords that point to them. The blocks are laid out backwards from
 * the file's end, and the longwords fill the space from 0x1000 up to the first block. The checksum
 * covers both, so it comes last.
 */
#include "search-bomb.h"

#include <stdexcept>
#include <string>

#include "backup-builder.h"
#include "memory-image-writer.h"

Bytes search_bomb(uint32_t size, uint32_t folders, bool with_main) {
    const uint32_t blocks = folders + 12;
    const uint32_t contents = 4 + 12 * folders;  // capacity, count, the entries
    const uint32_t block_size = 2 + contents;
    const uint32_t region = 0x1000;  // file offset of the first longword
    // Keeps the subtraction below from wrapping: at the smallest size accepted, lists is 0x1FFC,
    // which leaves room for 1023 longwords.
    if (folders < 1 || folders > 5000 || uint64_t{blocks} * block_size + region + 4096 > size)
        throw std::invalid_argument("no room for the lists");
    uint32_t lists = (size - 2 - blocks * block_size) & ~3u;  // file offset of the first
    BackupBuilder b(size);
    b.rom_version("1.11")
        .be32(B_ANCHOR_FIELD, IMAGE_BIAS + 0x7DE)
        .be32(B_FREE_SPACE_FIELD, lists + blocks * block_size + IMAGE_BIAS)
        .be32(IMAGE_CELL_ROM1 - IMAGE_BIAS, 0);
    Bytes file = b.bytes();
    auto be16 = [&](uint32_t at, uint32_t v) {
        file.at(at) = static_cast<uint8_t>(v >> 8);
        file.at(at + 1) = static_cast<uint8_t>(v);
    };
    for (uint32_t k = 0; k < blocks; k++) {
        uint32_t at = lists + k * block_size;
        // With 2 folders, contents is 28 and the header holds 15 words, 30 bytes with itself.
        be16(at, 1 + contents / 2);  // the header: the block's words
        be16(at + 2, folders);       // capacity
        be16(at + 4, folders);       // count
        for (uint32_t i = 0; i < folders; i++) {
            uint32_t e = at + 6 + 12 * i;
            std::string name = i == 0 && with_main ? "main" : "f" + std::to_string(i);
            for (uint32_t c = 0; c < 8; c++)
                file.at(e + c) = c < name.size() ? static_cast<uint8_t>(name[c]) : 0;
            be16(e + 8, 0x0080);
            // Runs from 12 to blocks - 1, so no two entries of a list share a number.
            be16(e + 10, 12 + i);
        }
    }
    for (uint32_t k = 0, at = region; at + 4 <= lists; k++, at += 4) {
        // The 2 skips the header, so the address is that of the capacity word.
        uint32_t address = lists + (k % blocks) * block_size + 2 + IMAGE_BIAS;
        be16(at, address >> 16);
        be16(at + 2, address & 0xFFFF);
    }
    uint16_t sum = sum16(file, 0x52, size - 2);
    file.at(size - 2) = static_cast<uint8_t>(sum);
    file.at(size - 1) = static_cast<uint8_t>(sum >> 8);
    return file;
}
