// Builds small GNU-style ELF objects for the 68000 for the fuzz seeds and the
// tests: a relocatable 32-bit big-endian file (ET_REL, EM_68K) with .text,
// .rela.text, .symtab, .strtab and .shstrtab, laid out after the ELF header
// in that order, then the section table. Each relocation is an R_68K_32
// against the .text section symbol, its addend the code offset it points to.
#ifndef TESTS_SUPPORT_ELF_WRITER_H
#define TESTS_SUPPORT_ELF_WRITER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files.h"

// The object for `code`, with an R_68K_32 at each (offset, target) pair: the
// longword at offset becomes the code address target once loaded.
inline Bytes elf_object(const Bytes &code,
                        const std::vector<std::pair<uint32_t, uint32_t>> &relocs = {}) {
    auto be16 = [](Bytes &b, uint32_t v) { put_be16(b, v); };
    auto be32 = [](Bytes &b, uint32_t v) { put_be32(b, v); };
    auto align4 = [](Bytes &b) { b.resize((b.size() + 3) & ~size_t{3}, 0); };

    const std::string shstrtab("\0.text\0.rela.text\0.symtab\0.strtab\0.shstrtab\0", 44);
    // Offsets of the names in .shstrtab.
    const uint32_t text_name = 1, rela_name = 7, symtab_name = 18, strtab_name = 26,
                   shstrtab_name = 34;

    // The layout: header, .text (padded to 4), .rela.text, .symtab, .strtab,
    // .shstrtab (padded to 4), section table.
    auto padded = [](size_t n) { return static_cast<uint32_t>((n + 3) & ~size_t{3}); };
    const uint32_t text_at = 52;
    const uint32_t rela_at = text_at + padded(code.size());
    const uint32_t symtab_at = rela_at + 12 * static_cast<uint32_t>(relocs.size());
    const uint32_t strtab_at = symtab_at + 32;
    const uint32_t shstrtab_at = strtab_at + 1;
    const uint32_t shoff = padded(shstrtab_at + shstrtab.size());

    Bytes file = {0x7F, 'E', 'L', 'F', 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    be16(file, 1);  // ET_REL
    be16(file, 4);  // EM_68K
    be32(file, 1);  // EV_CURRENT
    be32(file, 0);  // no entry point
    be32(file, 0);  // no program headers
    be32(file, shoff);
    be32(file, 0);   // flags
    be16(file, 52);  // header size
    be16(file, 0);   // program header entry size and count
    be16(file, 0);
    be16(file, 40);  // section header entry size
    be16(file, 6);   // sections
    be16(file, 5);   // .shstrtab

    file.insert(file.end(), code.begin(), code.end());
    align4(file);
    for (const auto &r : relocs) {
        be32(file, r.first);
        be32(file, 1u << 8 | 1);  // symbol 1 (.text), R_68K_32
        be32(file, r.second);
    }
    file.insert(file.end(), 16, 0);  // symbol 0: none
    be32(file, 0);                   // symbol 1: the .text section
    be32(file, 0);
    be32(file, 0);
    file.push_back(3);  // STB_LOCAL, STT_SECTION
    file.push_back(0);
    be16(file, 1);
    file.push_back(0);  // .strtab: the empty name only
    file.insert(file.end(), shstrtab.begin(), shstrtab.end());
    align4(file);

    auto section = [&](uint32_t name, uint32_t type, uint32_t flags, uint32_t offset, uint32_t size,
                       uint32_t link, uint32_t info, uint32_t align, uint32_t entsize) {
        for (uint32_t v : {name, type, flags, 0u, offset, size, link, info, align, entsize})
            be32(file, v);
    };
    section(0, 0, 0, 0, 0, 0, 0, 0, 0);
    section(text_name, 1, 6, text_at, static_cast<uint32_t>(code.size()), 0, 0, 2, 0);
    section(rela_name, 4, 0x40, rela_at, 12 * static_cast<uint32_t>(relocs.size()), 3, 1, 4, 12);
    section(symtab_name, 2, 0, symtab_at, 32, 4, 2, 4, 16);
    section(strtab_name, 3, 0, strtab_at, 1, 0, 0, 1, 0);
    section(shstrtab_name, 3, 0, shstrtab_at, static_cast<uint32_t>(shstrtab.size()), 0, 0, 1, 0);
    return file;
}

#endif
