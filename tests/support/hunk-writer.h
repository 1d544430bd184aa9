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

using RelocGroup = std::pair<uint32_t, std::vector<uint32_t>>;  // hunk number, offsets

class HunkWriter {
  public:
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
        b.resize(4 * longs, 0);
        return raw(b);
    }
    // HUNK_CODE, its size in longwords (with `size_flags` or-ed into the top
    // bits), and the code padded with zeros to whole longwords.
    HunkWriter &code(const Bytes &code, uint32_t size_flags = 0) {
        Bytes padded = code;
        padded.resize((code.size() + 3) / 4 * 4, 0);
        word(HUNK_CODE_ID).word(static_cast<uint32_t>(padded.size() / 4) | size_flags);
        return raw(padded);
    }
    // HUNK_RELOC32: each group's count, hunk number and offsets, then a zero.
    HunkWriter &reloc32(const std::vector<RelocGroup> &groups) {
        word(HUNK_RELOC32_ID);
        for (const auto &g : groups) {
            word(static_cast<uint32_t>(g.second.size())).word(g.first);
            for (uint32_t o : g.second)
                word(o);
        }
        return word(0);
    }
    HunkWriter &end() { return word(HUNK_END_ID); }

    const Bytes &bytes() const { return bytes_; }

  private:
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
