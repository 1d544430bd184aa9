// Builds AmigaDOS hunk object files for the tests, block by block. Every word
// is a big-endian longword.
#ifndef TESTS_SUPPORT_HUNK_WRITER_H
#define TESTS_SUPPORT_HUNK_WRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

constexpr uint32_t HUNK_UNIT_ID = 0x3E7;
constexpr uint32_t HUNK_NAME_ID = 0x3E8;
constexpr uint32_t HUNK_CODE_ID = 0x3E9;
constexpr uint32_t HUNK_DATA_ID = 0x3EA;
constexpr uint32_t HUNK_BSS_ID = 0x3EB;
constexpr uint32_t HUNK_RELOC32_ID = 0x3EC;
constexpr uint32_t HUNK_RELOC16_ID = 0x3ED;
constexpr uint32_t HUNK_RELOC8_ID = 0x3EE;
constexpr uint32_t HUNK_EXT_ID = 0x3EF;
constexpr uint32_t HUNK_SYMBOL_ID = 0x3F0;
constexpr uint32_t HUNK_DEBUG_ID = 0x3F1;
constexpr uint32_t HUNK_END_ID = 0x3F2;
constexpr uint32_t HUNK_HEADER_ID = 0x3F3;
constexpr uint32_t HUNK_DREL32_ID = 0x3F7;  // HUNK_RELOC32SHORT in a load file
constexpr uint32_t HUNK_RELOC32SHORT_ID = 0x3FC;

using RelocGroup = std::pair<uint32_t, std::vector<uint32_t>>;  // hunk number, offsets

class HunkWriter {
  public:
    // The bytes followed by zeros up to a whole number of longwords.
    static Bytes padded(Bytes bytes) {
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        return bytes;
    }
    HunkWriter &word(uint32_t w) {
        put_be32(bytes_, w);
        return *this;
    }
    HunkWriter &raw(const Bytes &b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // A name of `longs` longwords: the text, zero-padded to that length.
    HunkWriter &named(uint32_t type, const std::string &text, uint32_t longs) {
        word(type).word(longs);
        Bytes b(text.begin(), text.end());
        b.resize(size_t{4} * longs, 0);
        return raw(b);
    }
    // HUNK_CODE, its size in longwords (with `size_flags` or-ed into the top
    // bits), and the code padded with zeros to whole longwords.
    HunkWriter &code(const Bytes &code, uint32_t size_flags = 0) {
        const Bytes whole = padded(code);
        word(HUNK_CODE_ID).word(static_cast<uint32_t>(whole.size() / 4) | size_flags);
        return raw(whole);
    }
    // HUNK_RELOC32: each group's count, hunk number and offsets, then a zero.
    HunkWriter &reloc32(const std::vector<RelocGroup> &groups) {
        return relocs(HUNK_RELOC32_ID, groups);
    }
    HunkWriter &end() { return word(HUNK_END_ID); }

    // HUNK_CODE with memory-type bits or-ed into its type word and its size
    // word; when both size bits are set, the attribute longword follows the
    // size word, as the format asks.
    HunkWriter &flagged_code(const Bytes &code, uint32_t type_flags, uint32_t size_flags,
                             uint32_t attributes = 0) {
        const Bytes whole = padded(code);
        word(HUNK_CODE_ID | type_flags).word(static_cast<uint32_t>(whole.size() / 4) | size_flags);
        if ((size_flags & 0xC0000000) == 0xC0000000)
            word(attributes);
        return raw(whole);
    }
    // HUNK_DATA with its size and the data padded to whole longwords.
    HunkWriter &data(const Bytes &data) {
        const Bytes whole = padded(data);
        word(HUNK_DATA_ID).word(static_cast<uint32_t>(whole.size() / 4));
        return raw(whole);
    }
    HunkWriter &bss(uint32_t longs) { return word(HUNK_BSS_ID).word(longs); }
    // A relocation block of any type (HUNK_RELOC32, HUNK_RELOC16,
    // HUNK_RELOC8): each group's count, hunk number and offsets, then a zero.
    HunkWriter &relocs(uint32_t block, const std::vector<RelocGroup> &groups) {
        word(block);
        for (const auto &g : groups) {
            word(static_cast<uint32_t>(g.second.size())).word(g.first);
            for (uint32_t o : g.second)
                word(o);
        }
        return word(0);
    }
    // HUNK_RELOC32SHORT (or, in a load file, its older number 0x3F7): each
    // group's count, hunk number and offsets and the closing zero as 16-bit
    // words, then a zero word if needed to end on a longword boundary.
    HunkWriter &reloc32short(const std::vector<RelocGroup> &groups,
                             uint32_t block = HUNK_RELOC32SHORT_ID) {
        word(block);
        size_t halves = 0;
        for (const auto &g : groups) {
            put_be16(bytes_, static_cast<uint32_t>(g.second.size()));
            put_be16(bytes_, g.first);
            for (uint32_t o : g.second)
                put_be16(bytes_, o);
            halves += 2 + g.second.size();
        }
        put_be16(bytes_, 0);
        if (++halves % 2 == 1)
            put_be16(bytes_, 0);
        return *this;
    }
    // HUNK_SYMBOL: each symbol's name length in longwords, name and value,
    // then a zero.
    HunkWriter &symbols(const std::vector<std::pair<std::string, uint32_t>> &symbols) {
        word(HUNK_SYMBOL_ID);
        for (const auto &s : symbols)
            name_text(0, s.first).word(s.second);
        return word(0);
    }
    // HUNK_DEBUG: its length in longwords and the data padded to it.
    HunkWriter &debug(const Bytes &data) {
        const Bytes whole = padded(data);
        word(HUNK_DEBUG_ID).word(static_cast<uint32_t>(whole.size() / 4));
        return raw(whole);
    }
    // One HUNK_EXT entry: its type (1 a definition, 0x81 a 32-bit reference,
    // 0x82 a common symbol, ...), its name and the longwords that follow the
    // name (a definition's value; a reference's count and offsets; a common
    // symbol's size, count and offsets).
    struct ExtEntry {
        uint8_t type;
        std::string name;
        std::vector<uint32_t> longs;
    };
    HunkWriter &ext(const std::vector<ExtEntry> &entries) {
        word(HUNK_EXT_ID);
        for (const auto &e : entries) {
            name_text(e.type, e.name);
            for (uint32_t w : e.longs)
                word(w);
        }
        return word(0);
    }
    // HUNK_HEADER of a load file without resident libraries: the table size,
    // the first and last hunk numbers, then `sizes` as given (size words with
    // any memory-type bits, and attribute longwords where they belong).
    HunkWriter &header(uint32_t first, uint32_t last, const std::vector<uint32_t> &sizes) {
        word(HUNK_HEADER_ID).word(0).word(last - first + 1).word(first).word(last);
        for (uint32_t w : sizes)
            word(w);
        return *this;
    }

    const Bytes &bytes() const { return bytes_; }

  private:
    // A symbol name: the type in the top byte and the length in longwords,
    // then the text padded with zeros to whole longwords.
    HunkWriter &name_text(uint8_t type, const std::string &text) {
        const Bytes b = padded(Bytes(text.begin(), text.end()));
        word(static_cast<uint32_t>(type) << 24 | static_cast<uint32_t>(b.size() / 4));
        return raw(b);
    }

    Bytes bytes_;
};

// The layout an assembler writes for a unit with an empty name and a code
// hunk with a one-longword name: HUNK_UNIT, 0, HUNK_NAME, 1, "CODE",
// HUNK_CODE, size, code, then a relocation block (when `relocs` is given)
// and HUNK_END. The code size lands at offset 24 and the code at 28.
inline Bytes fixed_object(const Bytes &code, const std::vector<uint32_t> *relocs) {
    HunkWriter w;
    w.word(HUNK_UNIT_ID).word(0).named(HUNK_NAME_ID, "CODE", 1).code(code);
    if (relocs)
        w.reloc32({{0, *relocs}});
    return w.end().bytes();
}

#endif
