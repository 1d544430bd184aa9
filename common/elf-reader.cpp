#include "elf-reader.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "byte-order.h"
#include "file-bytes.h"
#include "file-io.h"
#include "refusal.h"

// The parts of a 32-bit big-endian ELF relocatable object read here.
//
// ELF header (52 bytes): e_ident (0x7F 'E' 'L' 'F', class at 4: 1 = 32-bit,
// data at 5: 2 = big-endian), e_type at 16 (1 = ET_REL), e_machine at 18
// (4 = EM_68K), e_shoff at 32, e_shentsize at 46, e_shnum at 48, e_shstrndx
// at 50.
// Section header (40 bytes): sh_name 0, sh_type 4, sh_flags 8, sh_offset 16,
// sh_size 20, sh_link 24, sh_info 28, sh_entsize 36.
// Symbol (16 bytes): st_name 0, st_value 4, st_info 12 (binding in the high
// four bits, type in the low four), st_shndx 14 (16 bits).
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
constexpr uint8_t STB_LOCAL = 0;
constexpr uint8_t STT_FUNC = 2;
constexpr uint8_t STT_SECTION = 3;
constexpr uint8_t STT_FILE = 4;

constexpr uint32_t R_68K_32 = 1;
constexpr uint32_t R_68K_16 = 2;
constexpr uint32_t R_68K_8 = 3;
constexpr uint32_t R_68K_PC32 = 4;
constexpr uint32_t R_68K_PC16 = 5;
constexpr uint32_t R_68K_PC8 = 6;

// How to put everything that is loaded into .text, for the messages that
// refuse other sections and common symbols.
const char MERGE_HINT[] =
    "merge the sections into .text first, with the linker script korvo.ld that comes with "
    "these tools (share/korvo-tools/ where they are installed):\n"
    "  m68k-linux-gnu-ld -r -d -T korvo.ld -o merged.o your.o\n"
    "where korvo.ld holds\n"
    "  SECTIONS { .text : { *(.text.startup .text.startup.*) *(.text .text.*) "
    "*(.rodata .rodata.*) *(.data .data.*) *(.bss .bss.*) *(COMMON) } "
    "/DISCARD/ : { *(.eh_frame) *(.gcc_except_table .gcc_except_table.*) } }";

// gcc's helpers for the 32-bit multiply, divide and modulo that the 68000
// does not have in one instruction.
bool is_muldiv_helper(const std::string &name) {
    return name == "__mulsi3" || name == "__divsi3" || name == "__modsi3" || name == "__udivsi3" ||
           name == "__umodsi3";
}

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

// The bytes of the field that a relocation of this type fills.
uint32_t field_width(uint32_t type) {
    if (type == R_68K_16 || type == R_68K_PC16)
        return 2;
    if (type == R_68K_8 || type == R_68K_PC8)
        return 1;
    return 4;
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
    ElfInput(FILE *file, uint64_t size, std::string *why)
        : bytes_(file, size), size_(size), why_(why) {}

    // `what` and `whose` name what is read, for the message alone: it is
    // put together only when the read is refused.
    bool read(uint64_t offset, uint8_t *p, uint64_t n, const char *what,
              const std::string *whose = nullptr) {
        if (n == 0)
            return true;
        if (offset > size_ || size_ - offset < n)
            return refuse(why_, past_end(what + (whose ? *whose : std::string())));
        if (!bytes_.read(offset, p, static_cast<size_t>(n)))
            return refuse(why_, read_failure());
        return true;
    }

    // Checks that a section's contents lie inside the file.
    bool contains(const Section &s, const char *what, const std::string *whose = nullptr) {
        if (s.offset > size_ || size_ - s.offset < s.size)
            return refuse(why_, past_end(what + (whose ? *whose : std::string())));
        return true;
    }

    // The zero-ended string at `index` of the string table `table`, as a
    // message shows it: bytes that are not printable ASCII become '?'.
    bool string(const Section &table, uint32_t index, std::string *s) {
        s->clear();
        if (index >= table.size)
            return refuse(why_, "has a name outside its string table");
        uint8_t text[NAME_SHOWN_MAX];
        uint64_t n = std::min<uint64_t>(table.size - index, sizeof text);
        if (!read(static_cast<uint64_t>(table.offset) + index, text, n, "a string table"))
            return false;
        *s = shown_text(text, static_cast<size_t>(n));
        return true;
    }

  private:
    FileBytes bytes_;
    uint64_t size_;
    std::string *why_;
};

// One relocation entry of .text, as read.
struct Relocation {
    uint32_t offset;  // of the field in .text, which is loaded at 0
    uint32_t type;
    uint32_t symbol;  // index into the symbol table
    int32_t addend;
};

// A relocation as messages name it, "R_68K_16 relocation at .text+0x2".
std::string what(const Relocation &rel) {
    const char *name = relocation_name(rel.type);
    return (name ? std::string(name) : "type " + std::to_string(rel.type)) +
           " relocation at .text+" + hex(rel.offset);
}

// ... with its article.
std::string a_what(const Relocation &rel) {
    return (relocation_name(rel.type) ? "an " : "a ") + what(rel);
}

// One read of an ELF object: the section table, then .text, then every
// relocation section that applies to .text. Each step returns false when the
// object is refused, with `why` set, or when the code is longer than the
// caller's limit.
class ElfObjectReader {
  public:
    ElfObjectReader(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                    std::string *why)
        : in_(file, size, why), max_code_(max_code), object_(object), why_(why) {}

    ObjectResult read();

  private:
    bool read_header(uint32_t *shoff, uint16_t *shnum, uint16_t *shstrndx);
    bool read_sections(uint32_t shoff, uint16_t shnum, uint16_t shstrndx);
    bool read_symbol_table();
    bool only_text_is_loaded();
    bool read_text();
    bool relocations_apart();
    bool read_relocations(size_t r);
    bool read_relocation(const Section &rs, size_t r, uint32_t i, Relocation *rel);
    bool read_symbol(const Section &symtab, const Relocation &rel, Symbol *sym);
    bool apply(const Relocation &rel, const Symbol &sym);
    bool refuse_symbol(const Relocation &rel, const Symbol &sym);
    bool field_in_text(const Relocation &rel);
    bool put_absolute(const Relocation &rel, const Symbol &sym);
    bool put_field(const Relocation &rel, const Symbol &sym, int64_t target);
    bool refuse_undefined();

    ElfInput in_;
    uint32_t max_code_;
    ObjectCode *object_;
    std::string *why_;
    bool too_big_ = false;
    std::vector<Section> sections_;
    std::vector<std::string> section_names_;
    size_t text_ = 0;  // the index of .text
    // The undefined symbols referred to, each once, with the relocation
    // nearest the start of .text that refers to it.
    struct Undefined {
        std::string name;
        uint32_t offset;
        std::string what;
    };
    std::vector<Undefined> undefined_;
    std::unordered_map<std::string, size_t> undefined_index_;
};

ObjectResult ElfObjectReader::read() {
    uint32_t shoff = 0;
    uint16_t shnum = 0, shstrndx = 0;
    bool read = read_header(&shoff, &shnum, &shstrndx) && read_sections(shoff, shnum, shstrndx) &&
                only_text_is_loaded() && read_text() && read_symbol_table() && relocations_apart();
    for (size_t r = 1; read && r < sections_.size(); r++)
        read = read_relocations(r);
    read = read && refuse_undefined();
    if (read)
        return ObjectResult::ok;
    return too_big_ ? ObjectResult::too_big : ObjectResult::invalid;
}

// The ELF header: a relocatable 68000 object, and where its section table is.
bool ElfObjectReader::read_header(uint32_t *shoff, uint16_t *shnum, uint16_t *shstrndx) {
    uint8_t eh[EHDR_SIZE];
    if (!in_.read(0, eh, sizeof eh, "its ELF header"))
        return false;
    if (eh[4] != ELFCLASS32 || eh[5] != ELFDATA2MSB)
        return refuse(why_, "is an ELF file, but not a 32-bit big-endian one as the 68000 needs");
    uint16_t type = read_be16(eh + 16);
    if (type != ET_REL)
        return refuse(why_, "is an ELF file of type " + std::to_string(type) +
                                ", not a relocatable object (ET_REL): give the assembler's "
                                "object file, not a linked one");
    uint16_t machine = read_be16(eh + 18);
    if (machine != EM_68K)
        return refuse(why_, "is an ELF object for machine " + std::to_string(machine) +
                                ", not for the 68000 (EM_68K, 4)");
    object_->elf = true;
    object_->elf_flags = read_be32(eh + 36);
    *shoff = read_be32(eh + 32);
    uint16_t shentsize = read_be16(eh + 46);
    *shnum = read_be16(eh + 48);
    *shstrndx = read_be16(eh + 50);
    if (*shnum == 0 || shentsize != SHDR_SIZE || *shstrndx >= *shnum)
        return refuse(why_, "has no section table this reader understands (" +
                                std::to_string(*shnum) + " entries of " +
                                std::to_string(shentsize) + " bytes)");
    return true;
}

// The section table, at most 65535 entries and all of them in the file, the
// sections' names, and which one is .text.
bool ElfObjectReader::read_sections(uint32_t shoff, uint16_t shnum, uint16_t shstrndx) {
    std::vector<uint8_t> table(static_cast<size_t>(shnum) * SHDR_SIZE);
    if (!in_.read(shoff, table.data(), table.size(), "its section table"))
        return false;
    sections_.resize(shnum);
    for (size_t i = 0; i < shnum; i++) {
        const uint8_t *p = &table[i * SHDR_SIZE];
        sections_[i] = {read_be32(p),      read_be32(p + 4),  read_be32(p + 8),  read_be32(p + 16),
                        read_be32(p + 20), read_be32(p + 24), read_be32(p + 28), read_be32(p + 36)};
    }
    const Section &names = sections_[shstrndx];
    section_names_.resize(shnum);
    for (size_t i = 1; i < shnum; i++) {
        if (!in_.string(names, sections_[i].name, &section_names_[i]))
            return false;
        if (text_ == 0 && section_names_[i] == ".text" && sections_[i].type == SHT_PROGBITS)
            text_ = i;
    }
    if (text_ == 0)
        return refuse(why_, "has no .text section");
    return true;
}

// The symbols of the (first) symbol table that are defined in .text or are
// absolute; section and file symbols, and those without a name, are left
// out. A symbol table that does not lie in the file, or a name outside its
// string table, makes the object invalid.
bool ElfObjectReader::read_symbol_table() {
    size_t t = 1;
    while (t < sections_.size() && sections_[t].type != SHT_SYMTAB)
        t++;
    if (t == sections_.size())
        return true;
    const Section &symtab = sections_[t];
    if (symtab.entsize != SYM_SIZE || symtab.link >= sections_.size())
        return refuse(why_, "has a symbol table " + section_names_[t] +
                                " this reader does not understand");
    if (!in_.contains(symtab, "its symbol table"))
        return false;
    const Section &names = sections_[symtab.link];
    std::vector<ObjectSymbol> &symbols = object_->symbols;
    for (uint32_t i = 1; i < symtab.size / SYM_SIZE; i++) {
        uint8_t e[SYM_SIZE];
        if (!in_.read(static_cast<uint64_t>(symtab.offset) + uint64_t{i} * SYM_SIZE, e, sizeof e,
                      "its symbol table"))
            return false;
        uint32_t name = read_be32(e);
        uint8_t type = e[12] & 0xF, bind = e[12] >> 4;
        uint16_t shndx = read_be16(e + 14);
        if (name == 0 || type == STT_SECTION || type == STT_FILE ||
            (shndx != text_ && shndx != SHN_ABS))
            continue;
        ObjectSymbol sym{"", read_be32(e + 4),
                         shndx == SHN_ABS    ? SymbolKind::absolute
                         : bind == STB_LOCAL ? SymbolKind::local
                                             : SymbolKind::global,
                         type == STT_FUNC};
        if (!in_.string(names, name, &sym.name))
            return false;
        symbols.push_back(std::move(sym));
    }
    sort_symbols(&symbols);
    return true;
}

// Everything loaded must be in .text: another non-empty allocatable section
// (.data, .rodata, .bss, ...) would be lost.
bool ElfObjectReader::only_text_is_loaded() {
    for (size_t i = 1; i < sections_.size(); i++)
        if (i != text_ && (sections_[i].flags & SHF_ALLOC) && sections_[i].size > 0)
            return refuse(why_, "has a non-empty section " + section_names_[i] + " (" +
                                    std::to_string(sections_[i].size) +
                                    " bytes) beside .text, which would be lost: only .text "
                                    "goes into the program; " +
                                    MERGE_HINT);
    return true;
}

// The code, with one zero byte after an odd length.
bool ElfObjectReader::read_text() {
    const Section &code = sections_[text_];
    uint64_t padded = code.size + (code.size & 1);
    if (padded > max_code_) {
        too_big_ = true;
        return false;
    }
    if (!in_.contains(code, "its .text section"))
        return false;
    object_->code.assign(static_cast<size_t>(padded), 0);
    return in_.read(code.offset, object_->code.data(), code.size, "its .text section");
}

// The relocation sections for .text hold entries of their own: two that
// share bytes of the file would have the same entries applied twice, and a
// section table may name one stretch of entries in every one of its 65535
// headers. Apart, they hold at most one entry per 12 bytes of the file.
bool ElfObjectReader::relocations_apart() {
    std::vector<size_t> rela;
    for (size_t r = 1; r < sections_.size(); r++)
        if (sections_[r].type == SHT_RELA && sections_[r].info == text_ && sections_[r].size > 0)
            rela.push_back(r);
    std::sort(rela.begin(), rela.end(),
              [&](size_t a, size_t b) { return sections_[a].offset < sections_[b].offset; });
    // Sorted by their start, two sections overlap only if some section
    // overlaps the next.
    for (size_t i = 1; i < rela.size(); i++) {
        const Section &before = sections_[rela[i - 1]];
        if (uint64_t{before.offset} + before.size > sections_[rela[i]].offset)
            return refuse(why_, "has relocation sections for .text that share bytes of the file (" +
                                    section_names_[rela[i - 1]] + " and " +
                                    section_names_[rela[i]] + ")");
    }
    return true;
}

// The entries of section r when it is a relocation section for .text.
bool ElfObjectReader::read_relocations(size_t r) {
    const Section &rs = sections_[r];
    if ((rs.type != SHT_RELA && rs.type != SHT_REL) || rs.info != text_)
        return true;
    if (rs.type == SHT_REL)
        return refuse(why_, "has relocations without addends (" + section_names_[r] +
                                "), which 68000 objects do not use");
    size_t shnum = sections_.size();
    if (rs.entsize != RELA_SIZE || rs.link >= shnum || sections_[rs.link].type != SHT_SYMTAB ||
        sections_[rs.link].link >= shnum)
        return refuse(why_, "has a relocation section " + section_names_[r] +
                                " this reader does not understand");
    if (!in_.contains(rs, "its section ", &section_names_[r]))
        return false;
    const Section &symtab = sections_[rs.link];
    for (uint32_t i = 0; i < rs.size / RELA_SIZE; i++) {
        Relocation rel;
        Symbol sym;
        if (!read_relocation(rs, r, i, &rel) || !read_symbol(symtab, rel, &sym) || !apply(rel, sym))
            return false;
    }
    return true;
}

// Entry i of the relocation section rs (section r).
bool ElfObjectReader::read_relocation(const Section &rs, size_t r, uint32_t i, Relocation *rel) {
    uint8_t e[RELA_SIZE];
    if (!in_.read(static_cast<uint64_t>(rs.offset) + uint64_t{i} * RELA_SIZE, e, sizeof e,
                  "its section ", &section_names_[r]))
        return false;
    uint32_t info = read_be32(e + 4);
    rel->offset = read_be32(e);
    rel->type = info & 0xFF;
    rel->symbol = info >> 8;
    rel->addend = static_cast<int32_t>(read_be32(e + 8));
    return true;
}

// The symbol a relocation refers to; a section symbol is named after its
// section.
bool ElfObjectReader::read_symbol(const Section &symtab, const Relocation &rel, Symbol *sym) {
    if (rel.symbol >= symtab.size / SYM_SIZE)
        return refuse(why_, "has " + a_what(rel) + " whose symbol " + std::to_string(rel.symbol) +
                                " is not in its symbol table");
    uint8_t s[SYM_SIZE];
    if (!in_.read(static_cast<uint64_t>(symtab.offset) + uint64_t{rel.symbol} * SYM_SIZE, s,
                  sizeof s, "its symbol table"))
        return false;
    *sym = {"", read_be32(s + 4), read_be16(s + 14)};
    if ((s[12] & 0xF) == STT_SECTION && sym->shndx < sections_.size()) {
        sym->name = section_names_[sym->shndx];
        return true;
    }
    return in_.string(sections_[symtab.link], read_be32(s), &sym->name);
}

// Resolves one relocation against a symbol defined in .text. The field's
// place P is its offset, .text being loaded at 0.
bool ElfObjectReader::apply(const Relocation &rel, const Symbol &sym) {
    if (sym.shndx == SHN_UNDEF) {
        auto known = undefined_index_.emplace(sym.name, undefined_.size());
        if (known.second)
            undefined_.push_back({sym.name, rel.offset, what(rel)});
        else if (rel.offset < undefined_[known.first->second].offset)
            undefined_[known.first->second] = {sym.name, rel.offset, what(rel)};
        return true;
    }
    if (sym.shndx == SHN_ABS)
        return put_absolute(rel, sym);
    if (sym.shndx == SHN_COMMON || sym.shndx != text_)
        return refuse_symbol(rel, sym);
    int64_t target = static_cast<int64_t>(sym.value) + rel.addend;
    if (rel.type != R_68K_32 && rel.type != R_68K_PC32 && rel.type != R_68K_PC16 &&
        rel.type != R_68K_PC8)
        return refuse(why_, "has " + a_what(rel) + " against \"" + sym.name +
                                "\": only R_68K_32 and PC-relative relocations within "
                                ".text can be kept in a program");
    return field_in_text(rel) && put_field(rel, sym, target);
}

// Every undefined symbol referred to, once all relocations are read: one
// alone as before, several in one list.
bool ElfObjectReader::refuse_undefined() {
    if (undefined_.empty())
        return true;
    std::sort(undefined_.begin(), undefined_.end(),
              [](const Undefined &a, const Undefined &b) { return a.offset < b.offset; });
    const char muldiv_hint[] = "assemble muldiv.s, which comes with these tools, and merge it "
                               "in with korvo.ld:\n"
                               "  m68k-linux-gnu-as -m68000 -o muldiv.o muldiv.s\n"
                               "  m68k-linux-gnu-ld -r -d -T korvo.ld -o merged.o your.o "
                               "muldiv.o";
    const std::string &name = undefined_[0].name;
    if (undefined_.size() == 1 && is_muldiv_helper(name))
        return refuse(why_,
                      "refers to the undefined symbol \"" + name + "\" (" + undefined_[0].what +
                          "), gcc's helper for 32-bit multiply, divide or modulo: " + muldiv_hint);
    if (undefined_.size() == 1)
        return refuse(why_, "refers to the undefined symbol \"" + name + "\" (" +
                                undefined_[0].what +
                                "): the program must define everything it uses");
    std::string list;
    bool muldiv = false;
    for (size_t i = 0; i < undefined_.size(); i++) {
        list += i == 0 ? "" : i + 1 == undefined_.size() ? " and " : ", ";
        list += "\"" + undefined_[i].name + "\" (" + undefined_[i].what + ")";
        muldiv = muldiv || is_muldiv_helper(undefined_[i].name);
    }
    std::string why =
        "refers to the undefined symbols " + list + ": the program must define everything it uses";
    if (muldiv)
        why += "; for gcc's helpers for 32-bit multiply, divide and modulo, " +
               std::string(muldiv_hint);
    return refuse(why_, why);
}

// A relocation against a symbol that is common or outside .text.
bool ElfObjectReader::refuse_symbol(const Relocation &rel, const Symbol &sym) {
    if (sym.shndx == SHN_COMMON)
        return refuse(why_, "refers to the common symbol \"" + sym.name + "\" (" + what(rel) +
                                "), which gets its space only in .text; " + MERGE_HINT);
    std::string where =
        sym.shndx < section_names_.size() ? section_names_[sym.shndx] : "section " + hex(sym.shndx);
    return refuse(why_, "has " + a_what(rel) + " against \"" + sym.name + "\" in section " + where +
                            ": only references into .text can be kept");
}

// Whether the relocation's field lies inside .text.
bool ElfObjectReader::field_in_text(const Relocation &rel) {
    uint32_t text_size = sections_[text_].size;
    if (rel.offset > text_size || text_size - rel.offset < field_width(rel.type))
        return refuse(why_, "has " + a_what(rel) + " that reaches past the end of .text");
    return true;
}

// A reference to an absolute symbol (an address given at assembly or link
// time): an absolute field gets S + A and needs no relocation entry, as the
// address does not move with the program; a PC-relative one cannot hold.
bool ElfObjectReader::put_absolute(const Relocation &rel, const Symbol &sym) {
    // Addresses are 32 bits wide: the sum wraps as it does on the 68000.
    uint32_t value = sym.value + static_cast<uint32_t>(rel.addend);
    if (rel.type == R_68K_PC32 || rel.type == R_68K_PC16 || rel.type == R_68K_PC8)
        return refuse(why_, "has " + a_what(rel) + " against the absolute symbol \"" + sym.name +
                                "\" (" + hex(sym.value) +
                                "): the program moves with the address it is loaded at, and "
                                "the symbol's address does not, so no distance between them "
                                "holds; refer to it by its absolute address (jsr " +
                                sym.name + ", move.l #" + sym.name + ",...)");
    if (rel.type != R_68K_32 && rel.type != R_68K_16 && rel.type != R_68K_8)
        return refuse(why_, "has " + a_what(rel) + " against the absolute symbol \"" + sym.name +
                                "\": only R_68K_32, R_68K_16 and R_68K_8 can refer to an "
                                "absolute symbol in a program");
    if (!field_in_text(rel))
        return false;
    const uint32_t width = field_width(rel.type);
    // The linker's own overflow check for these fields: the value fits as a
    // signed or as an unsigned number of the field's width.
    int64_t low = -(int64_t{1} << (8 * width - 1)), high = (int64_t{1} << (8 * width)) - 1;
    int64_t as_signed = static_cast<int32_t>(value);
    if (width < 4 && value > high && (as_signed >= 0 || as_signed < low))
        return refuse(why_, "has " + a_what(rel) + " against the absolute symbol \"" + sym.name +
                                "\" whose value " + hex(value) + " does not fit in " +
                                std::to_string(8 * width) + " bits");
    uint8_t *field = &object_->code[rel.offset];
    if (width == 4)
        write_be32(field, static_cast<uint32_t>(value));
    else if (width == 2)
        write_be16(field, static_cast<uint16_t>(value));
    else
        *field = static_cast<uint8_t>(value);
    return true;
}

// Stores the resolved value in the code: an R_68K_32 field gets the target
// address and becomes a relocation entry, a PC-relative one the distance.
bool ElfObjectReader::put_field(const Relocation &rel, const Symbol &sym, int64_t target) {
    int64_t distance = target - rel.offset;
    uint8_t *field = &object_->code[rel.offset];
    switch (rel.type) {
    case R_68K_32:
        if (rel.offset & 1)
            return refuse(why_, "has " + a_what(rel) + " against \"" + sym.name +
                                    "\" at an odd offset: the 68000 cannot read a longword "
                                    "there (align it with .even)");
        write_be32(field, static_cast<uint32_t>(target));
        object_->relocs.push_back(rel.offset);
        return true;
    case R_68K_PC32:
        write_be32(field, static_cast<uint32_t>(distance));
        return true;
    case R_68K_PC16:
        if (distance < -32768 || distance > 32767)
            return refuse(why_, "has " + a_what(rel) + " to \"" + sym.name + "\" whose distance " +
                                    std::to_string(distance) + " does not fit in 16 bits");
        write_be16(field, static_cast<uint16_t>(distance));
        return true;
    default:  // R_68K_PC8
        if (distance < -128 || distance > 127)
            return refuse(why_, "has " + a_what(rel) + " to \"" + sym.name + "\" whose distance " +
                                    std::to_string(distance) + " does not fit in 8 bits");
        *field = static_cast<uint8_t>(distance);
        return true;
    }
}

}  // namespace

ObjectResult read_elf_object(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                             std::string *why) {
    *object = ObjectCode();
    return ElfObjectReader(file, size, max_code, object, why).read();
}
