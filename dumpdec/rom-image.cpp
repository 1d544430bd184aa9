/*
 * Gathers facts about an image while its bytes arrive in pieces of any size, then turns them into
 * a one-line description or a reason for refusal. Each piece updates the length and the CRC,
 * yields the base and kind bytes if it covers them, and is searched for the version text until one
 * is found or the search range ends. The last 16 bytes are carried over, so a text split between
 * pieces is still found. Pieces must come in image order, since offsets are counted from the
 * running length.
 */
#include "rom-image.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "crc32.h"

namespace {

constexpr uint32_t TI92_BASES[] = {0x200000, 0x400000};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_alnum(uint8_t c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the version text at w ("1.11" gives 4), or 0 when w starts
// none. w holds at least 13 bytes.
size_t version_length(const uint8_t *w) {
    if (!is_digit(w[0]) || w[1] != '.' || !is_digit(w[2]))
        return 0;
    // For "1.11" w[3] is a digit, so the NUL must be at w[4] and r starts at w[5]; a date then
    // ends at w[12], the 13th byte. For "1.1" everything lies one byte earlier.
    size_t length = is_digit(w[3]) ? 4 : 3;
    if (w[length] != 0)
        return 0;
    const uint8_t *r = w + length + 1;  // what follows the text's NUL
    bool date = is_alnum(r[0]) && is_alnum(r[1]) && r[2] == '/' && is_alnum(r[3]) &&
                is_alnum(r[4]) && r[5] == '/' && is_alnum(r[6]) && is_alnum(r[7]);
    bool word = std::all_of(r, r + 7, is_alnum);
    return date || word ? length : 0;
}

}  // namespace

void ImageFacts::add(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    uint64_t start = size_;
    size_ += size;
    crc_ = crc32_update(crc_, data, size);
    // True only for the piece that holds the byte. A piece of 16 bytes starting at 0x60, for
    // example, has byte 0x65 at data[5].
    if (start <= BASE_OFFSET && BASE_OFFSET < size_)
        base_byte_ = data[BASE_OFFSET - start];
    if (start <= KIND_OFFSET && KIND_OFFSET < size_)
        kind_byte_ = data[KIND_OFFSET - start];
    if (looking_) {
        // The search must come before keep_carry, which replaces the carried bytes it still needs.
        look_for_version(data, size, start);
        keep_carry(data, size);
    }
}

// Judges every even offset whose 17 bytes are all there by now. The offsets
// left over from the bytes before are judged on the carried bytes joined to
// the first new ones.
void ImageFacts::look_for_version(const uint8_t *data, size_t size, uint64_t start) {
    const uint64_t end = start + size;
    // An offset is left over only if its 17 bytes ran past start, so it is at most 16 below it and
    // within the carry. If the last piece ended at 0x12010, offset 0x12000 lacked one byte, and
    // the first new byte completes it.
    if (candidate_ < start) {
        uint8_t joined[CARRY + WINDOW];
        size_t taken = std::min(size, WINDOW);
        std::memcpy(joined, carry_, carry_size_);
        std::memcpy(joined + carry_size_, data, taken);
        const uint64_t joined_start = start - carry_size_;
        for (; candidate_ < start && candidate_ + WINDOW <= start + taken &&
               candidate_ < VERSION_BEFORE;
             candidate_ += 2) {
            const uint8_t *w = joined + (candidate_ - joined_start);
            if (size_t length = version_length(w)) {
                version_.assign(reinterpret_cast<const char *>(w), length);
                looking_ = false;
                return;
            }
        }
    }
    // Left here, candidate_ is at or past start, or beyond what the bytes
    // reach.
    for (; candidate_ + WINDOW <= end && candidate_ < VERSION_BEFORE; candidate_ += 2) {
        const uint8_t *w = data + (candidate_ - start);
        if (w[1] != '.')
            continue;
        if (size_t length = version_length(w)) {
            version_.assign(reinterpret_cast<const char *>(w), length);
            looking_ = false;
            return;
        }
    }
    // Past the search range, later pieces skip both the search and the carry.
    if (candidate_ >= VERSION_BEFORE)
        looking_ = false;
}

// Keeps the last bytes of the image so far, for the offsets whose 17 bytes
// run on into the next ones.
void ImageFacts::keep_carry(const uint8_t *data, size_t size) {
    if (size >= CARRY) {
        std::memcpy(carry_, data + size - CARRY, CARRY);
        carry_size_ = CARRY;
        return;
    }
    // With 16 bytes carried and 6 new ones, kept is 10: the last ten move to the front, and the
    // new six follow. The two ranges can overlap, hence memmove.
    size_t kept = std::min(carry_size_, CARRY - size);
    std::memmove(carry_, carry_ + carry_size_ - kept, kept);
    std::memcpy(carry_ + kept, data, size);
    carry_size_ = kept + size;
}

std::string describe_image(const ImageFacts &facts) {
    char base[16] = "unknown";
    if (facts.has_base())
        std::snprintf(base, sizeof base, "0x%06" PRIX32, facts.base());
    char line[160];
    std::snprintf(line, sizeof line,
                  "Image: %" PRIu64 " bytes, ROM version %s, base %s, CRC-32 %08" PRIx32,
                  facts.size(), facts.version().empty() ? "unknown" : facts.version().c_str(), base,
                  facts.crc32());
    return line;
}

// The order of the tests matters: once both length tests have passed, the image is exactly 1 MiB,
// so bytes 5 and 0x65 have been seen and base() and eprom() rest on real data.
std::string why_not_a_rom(const ImageFacts &facts) {
    char why[160];
    if (facts.size() < TI92_ROM_SIZE) {
        std::snprintf(why, sizeof why,
                      "the dump ends %" PRIu64
                      " bytes before the end of the ROM: the transfer was cut short?",
                      TI92_ROM_SIZE - facts.size());
        return why;
    }
    if (facts.size() > TI92_ROM_SIZE) {
        std::snprintf(why, sizeof why,
                      "the dump goes on %" PRIu64
                      " bytes past the end of the ROM: stray bytes after the transfer?",
                      facts.size() - TI92_ROM_SIZE);
        return why;
    }
    if (facts.version().empty())
        return "no ROM version text at 0x12000 or after, where a TI-92 ROM keeps it: not a ROM "
               "dump?";
    // Only the top four bits count: a byte 5 of 0x2A gives 0x20 << 16, or 0x200000, and passes.
    if (std::find(std::begin(TI92_BASES), std::end(TI92_BASES), facts.base()) ==
        std::end(TI92_BASES)) {
        std::snprintf(why, sizeof why,
                      "byte 5 gives the ROM base 0x%06" PRIX32
                      ", not 0x200000 or 0x400000: not a TI-92 ROM?",
                      facts.base());
        return why;
    }
    if (!facts.eprom())
        return "byte 0x65 marks a Flash ROM, not the TI-92's EPROM: a TI-89 or TI-92 Plus ROM?";
    return "";
}
