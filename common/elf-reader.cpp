#include "elf-reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "byte-order.h"
#include "file-io.h"

// The parts of a 32-bit big-endian ELF relocatable object read here.
//
// ELF header (52 bytes): e_ident (0x7F 'E' 'L' 'F', class at 4: 1 = 32-bit,
// data at 5: 2 = big-endian), e_type at 16 (1 = ET_REL), e_machine at 18
// (4 = EM_68K), e_shoff at 32, e_shentsize at 46, e_shnum at 48, e_shstrndx
// at 50.
// Section header (40 bytes): sh_name 0, sh_type 4, sh_flags 8, sh_offset 16,
// sh_size 20, sh_link 24, sh_info 28, sh_entsize 36.
// Symbol (16 bytes): st_name 0, st_value 4, st_info 12 (type in the low four
// bits), st_shndx 14 (16 bits).
// Relocation with addend (12 bytes): r_offset 0, r_info 4 (symbol index in
// the top 24 bits, type in the low 8), r_addend 8 (signed). GNU as leaves the
// relocated field zero and keeps the whole value in the addend.

namespace {

constexpr size_t EHDR_SIZE = 52;
constexpr uint32_t SHDR_SIZE = 40;
constexpr uint32_t SYM_SIZE = 16;
constexpr uint32_t RELA_SIZE = 12;

constexpr uint8_t ELFCLASS32 = 1;
constexpr uint8_t ELFDATA2MSB = 2;
constexpr uint16_t ET_REL = 1;
constexpr uint16_t EM_68K = 4;

constexpr uint32_t SHT_PROGBITS = 1;
constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHT_RELA = 4;
constexpr uint32_t SHT_REL = 9;
constexpr uint32_t SHF_ALLOC = 2;

constexpr uint16_t SHN_UNDEF = 0;
constexpr uint16_t SHN_ABS = 0xFFF1;
constexpr uint16_t SHN_COMMON = 0xFFF2;
constexpr uint8_t STT_SECTION = 3;

constexpr uint32_t R_68K_32 = 1;
constexpr uint32_t R_68K_PC32 = 4;
constexpr uint32_t R_68K_PC16 = 5;
constexpr uint32_t R_68K_PC8 = 6;

constexpr size_t NAME_SHOWN_MAX = 200;  // bytes of a name read for a message

// How to put everything that is loaded into .text, for the messages that
// refuse other sections and common symbols.
const char MERGE_HINT[] =
    "merge the sections into .text first, with\n"
    "  m68k-linux-gnu-ld -r -d -T text.ld -o merged.o your.o\n"
    "where text.ld holds\n"
    "  SECTIONS { .text : { *(.text .text.*) *(.rodata .rodata.*) *(.data .data.*) "
    "*(.bss .bss.*) *(COMMON) } }";

const char *relocation_name(uint32_t type) {
    static const char *const names[] = {
        "R_68K_NONE",     "R_68K_32",       "R_68K_16",      "R_68K_8",     "R_68K_PC32",
        "R_68K_PC16",     "R_68K_PC8",      "R_68K_GOT32",   "R_68K_GOT16", "R_68K_GOT8",
        "R_68K_GOT32O",   "R_68K_GOT16O",   "R_68K_GOT8O",   "R_68K_PLT32", "R_68K_PLT16",
        "R_68K_PLT8",     "R_68K_PLT32O",   "R_68K_PLT16O",  "R_68K_PLT8O", "R_68K_COPY",
        "R_68K_GLOB_DAT", "R_68K_JMP_SLOT", "R_68K_RELATIVE"};
    if (type < sizeof names / sizeof names[0])
        return names[type];
    return nullptr;
}

std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

struct Section {
    uint32_t name, type, flags, offset, size, link, info, entsize;
};

struct Symbol {
    std::string name;  // as a message shows it
    uint32_t value;
    uint16_t shndx;
};

// Random reads from the object, each checked against the file's size first.
class ElfInput {
  public:
    ElfInput(FILE *file, uint64_t size, std::string *why) : file_(file), size_(size), why_(why) {}

    bool read(uint64_t offset, uint8_t *p, uint64_t n, const std::string &what) {
        if (n == 0)
            return true;
        if (offset > size_ || size_ - offset < n)
            return fail("is truncated: " + what + " runs past the end of the file");
        if (!seek_to(file_, offset) || !read_exact(file_, p, static_cast<size_t>(n)))
            return fail("cannot be read: " + last_error());
        return true;
    }

    // Checks that a section's contents lie inside the file.
    bool contains(const Section &s, const std::string &what) {
        if (s.offset > size_ || size_ - s.offset < s.size)
            return fail("is truncated: " + what + " runs past the end of the file");
        return true;
    }

    // The zero-ended string at `index` of the string table `table`, as a
    // message shows it: bytes that are not printable ASCII become '?'.
    bool string(const Section &table, uint32_t index, std::string *s) {
        s->clear();
        if (index >= table.size)
            return fail("has a name outside its string table");
        uint8_t text[NAME_SHOWN_MAX];
        uint64_t n = std::min<uint64_t>(table.size - index, sizeof text);
        if (!read(static_cast<uint64_t>(table.offset) + index, text, n, "a string table"))
            return false;
        for (uint64_t i = 0; i < n && text[i] != 0; i++)
            *s += text[i] >= 0x20 && text[i] < 0x7F ? static_cast<char>(text[i]) : '?';
        return true;
    }

    bool fail(const std::string &why) {
        *why_ = why;
        return false;
    }

  private:
    FILE *file_;
    uint64_t size_;
    std::string *why_;
};

ObjectResult invalid(std::string *why, const std::string &text) {
    *why = text;
    return ObjectResult::invalid;
}

}  // namespace

ObjectResult read_elf_object(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                             std::string *why) {
    object->code.clear();
    object->relocs.clear();
    ElfInput in(file, size, why);

    uint8_t eh[EHDR_SIZE];
    if (!in.read(0, eh, sizeof eh, "its ELF header"))
        return ObjectResult::invalid;
    if (eh[4] != ELFCLASS32 || eh[5] != ELFDATA2MSB)
        return invalid(why, "is an ELF file, but not a 32-bit big-endian one as the 68000 needs");
    uint16_t type = read_be16(eh + 16);
    if (type != ET_REL)
        return invalid(why, "is an ELF file of type " + std::to_string(type) +
                                ", not a relocatable object (ET_REL): give the assembler's "
                                "object file, not a linked one");
    uint16_t machine = read_be16(eh + 18);
    if (machine != EM_68K)
        return invalid(why, "is an ELF object for machine " + std::to_string(machine) +
                                ", not for the 68000 (EM_68K, 4)");
    uint32_t shoff = read_be32(eh + 32);
    uint16_t shentsize = read_be16(eh + 46);
    uint16_t shnum = read_be16(eh + 48);
    uint16_t shstrndx = read_be16(eh + 50);
    if (shnum == 0 || shentsize != SHDR_SIZE || shstrndx >= shnum)
        return invalid(why, "has no section table this reader understands (" +
                                std::to_string(shnum) + " entries of " + std::to_string(shentsize) +
                                " bytes)");

    // The section table: at most 65535 entries, and all of them in the file.
    std::vector<uint8_t> table(static_cast<size_t>(shnum) * SHDR_SIZE);
    if (!in.read(shoff, table.data(), table.size(), "its section table"))
        return ObjectResult::invalid;
    std::vector<Section> sections(shnum);
    for (size_t i = 0; i < shnum; i++) {
        const uint8_t *p = &table[i * SHDR_SIZE];
        sections[i] = {read_be32(p),      read_be32(p + 4),  read_be32(p + 8),  read_be32(p + 16),
                       read_be32(p + 20), read_be32(p + 24), read_be32(p + 28), read_be32(p + 36)};
    }
    const Section &names = sections[shstrndx];
    std::vector<std::string> section_names(shnum);
    size_t text = 0;
    for (size_t i = 1; i < shnum; i++) {
        if (!in.string(names, sections[i].name, &section_names[i]))
            return ObjectResult::invalid;
        if (text == 0 && section_names[i] == ".text" && sections[i].type == SHT_PROGBITS)
            text = i;
    }
    if (text == 0)
        return invalid(why, "has no .text section");

    // Everything loaded must be in .text: another non-empty allocatable
    // section (.data, .rodata, .bss, ...) would be lost.
    for (size_t i = 1; i < shnum; i++)
        if (i != text && (sections[i].flags & SHF_ALLOC) && sections[i].size > 0)
            return invalid(why, "has a non-empty section " + section_names[i] + " (" +
                                    std::to_string(sections[i].size) +
                                    " bytes) beside .text, which would be lost: only .text "
                                    "goes into the program; " +
                                    MERGE_HINT);

    const Section &code = sections[text];
    uint64_t padded = code.size + (code.size & 1);
    if (padded > max_code)
        return ObjectResult::too_big;
    if (!in.contains(code, "its .text section"))
        return ObjectResult::invalid;
    object->code.assign(static_cast<size_t>(padded), 0);
    if (!in.read(code.offset, object->code.data(), code.size, "its .text section"))
        return ObjectResult::invalid;

    for (size_t r = 1; r < shnum; r++) {
        const Section &rs = sections[r];
        if ((rs.type != SHT_RELA && rs.type != SHT_REL) || rs.info != text)
            continue;
        if (rs.type == SHT_REL)
            return invalid(why, "has relocations without addends (" + section_names[r] +
                                    "), which 68000 objects do not use");
        if (rs.entsize != RELA_SIZE || rs.link >= shnum || sections[rs.link].type != SHT_SYMTAB ||
            sections[rs.link].link >= shnum)
            return invalid(why, "has a relocation section " + section_names[r] +
                                    " this reader does not understand");
        if (!in.contains(rs, "its section " + section_names[r]))
            return ObjectResult::invalid;
        const Section &symtab = sections[rs.link];
        const Section &strtab = sections[symtab.link];
        uint32_t symbols = symtab.size / SYM_SIZE;

        for (uint32_t i = 0; i < rs.size / RELA_SIZE; i++) {
            uint8_t e[RELA_SIZE];
            if (!in.read(static_cast<uint64_t>(rs.offset) + uint64_t{i} * RELA_SIZE, e, sizeof e,
                         "its section " + section_names[r]))
                return ObjectResult::invalid;
            uint32_t offset = read_be32(e);
            uint32_t info = read_be32(e + 4);
            int32_t addend = static_cast<int32_t>(read_be32(e + 8));
            uint32_t rtype = info & 0xFF;
            uint32_t index = info >> 8;
            const char *rname = relocation_name(rtype);
            // "R_68K_16 relocation at .text+0x2", and with its article.
            std::string what = (rname ? std::string(rname) : "type " + std::to_string(rtype)) +
                               " relocation at .text+" + hex(offset);
            std::string a_what = (rname ? "an " : "a ") + what;
            if (index >= symbols)
                return invalid(why, "has " + a_what + " whose symbol " + std::to_string(index) +
                                        " is not in its symbol table");

            uint8_t s[SYM_SIZE];
            if (!in.read(static_cast<uint64_t>(symtab.offset) + uint64_t{index} * SYM_SIZE, s,
                         sizeof s, "its symbol table"))
                return ObjectResult::invalid;
            Symbol sym{"", read_be32(s + 4), read_be16(s + 14)};
            if ((s[12] & 0xF) == STT_SECTION && sym.shndx < shnum)
                sym.name = section_names[sym.shndx];
            else if (!in.string(strtab, read_be32(s), &sym.name))
                return ObjectResult::invalid;

            if (sym.shndx == SHN_UNDEF)
                return invalid(why, "refers to the undefined symbol \"" + sym.name + "\" (" + what +
                                        "): the program must define everything it uses");
            if (sym.shndx == SHN_COMMON)
                return invalid(why, "refers to the common symbol \"" + sym.name + "\" (" + what +
                                        "), which gets its space only in .text; " + MERGE_HINT);
            if (sym.shndx != text) {
                std::string where = sym.shndx == SHN_ABS ? std::string("*ABS*")
                                    : sym.shndx < shnum  ? section_names[sym.shndx]
                                                         : "section " + hex(sym.shndx);
                std::string what = "has " + a_what + " against \"";
                what += sym.name + "\" in section " + where;
                return invalid(why, what + ": only references into .text can be kept");
            }

            // The field's place P is its offset, .text being loaded at 0.
            int64_t target = static_cast<int64_t>(sym.value) + addend;
            int64_t distance = target - offset;
            uint32_t width = rtype == R_68K_PC16 ? 2 : rtype == R_68K_PC8 ? 1 : 4;
            if (rtype != R_68K_32 && rtype != R_68K_PC32 && rtype != R_68K_PC16 &&
                rtype != R_68K_PC8)
                return invalid(why, "has " + a_what + " against \"" + sym.name +
                                        "\": only R_68K_32 and PC-relative relocations within "
                                        ".text can be kept in a program");
            if (offset > code.size || code.size - offset < width)
                return invalid(why, "has " + a_what + " that reaches past the end of .text");
            uint8_t *field = &object->code[offset];
            switch (rtype) {
            case R_68K_32:
                if (offset & 1)
                    return invalid(why, "has " + a_what + " against \"" + sym.name +
                                            "\" at an odd offset: the 68000 cannot read a "
                                            "longword there (align it with .even)");
                write_be32(field, static_cast<uint32_t>(target));
                object->relocs.push_back(offset);
                break;
            case R_68K_PC32:
                write_be32(field, static_cast<uint32_t>(distance));
                break;
            case R_68K_PC16:
                if (distance < -32768 || distance > 32767)
                    return invalid(why, "has " + a_what + " to \"" + sym.name +
                                            "\" whose distance " + std::to_string(distance) +
                                            " does not fit in 16 bits");
                write_be16(field, static_cast<uint16_t>(distance));
                break;
            default:  // R_68K_PC8
                if (distance < -128 || distance > 127)
                    return invalid(why, "has " + a_what + " to \"" + sym.name +
                                            "\" whose distance " + std::to_string(distance) +
                                            " does not fit in 8 bits");
                *field = static_cast<uint8_t>(distance);
                break;
            }
        }
    }
    return ObjectResult::ok;
}
