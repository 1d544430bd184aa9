#include "hunk-reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "byte-order.h"
#include "file-bytes.h"
#include "file-io.h"
#include "refusal.h"

// A hunk file is a sequence of blocks, every word a big-endian longword. Each
// block starts with its type word; the two top bits of a hunk's type word and
// of its size word may carry memory-type flags (chip, fast), which say where
// the hunk should be loaded and nothing about its contents. When both bits of
// a size word are set, one longword of memory attributes follows it.
//
// An object unit:  HUNK_UNIT, name; then the hunks.
// A load file:     HUNK_HEADER, resident library names ended by 0, table size,
//                  first hunk F, last hunk L, L - F + 1 hunk sizes; then the
//                  hunks F to L.
// A hunk:          [HUNK_NAME, name], HUNK_CODE/HUNK_DATA with size and data
//                  or HUNK_BSS with size, then relocation, HUNK_EXT, HUNK_SYMBOL
//                  and HUNK_DEBUG blocks in any order, then HUNK_END.
// A name is its length in longwords followed by that many longwords of text,
// padded with zeros.
//
// HUNK_RELOC32SHORT (AmigaOS 2.0 and later) is HUNK_RELOC32 in 16-bit words:
// groups of count, hunk number and offsets, a zero count, and one word of
// padding when that leaves the block short of a longword boundary. Objects
// give it the number 0x3FC; load files also 0x3F7, which in an object is
// HUNK_DREL32, a reference relative to a data base register.

namespace {

constexpr uint32_t HUNK_UNIT = 0x3E7;
constexpr uint32_t HUNK_NAME = 0x3E8;
constexpr uint32_t HUNK_CODE = 0x3E9;
constexpr uint32_t HUNK_DATA = 0x3EA;
constexpr uint32_t HUNK_BSS = 0x3EB;
constexpr uint32_t HUNK_RELOC32 = 0x3EC;
constexpr uint32_t HUNK_RELOC16 = 0x3ED;
constexpr uint32_t HUNK_RELOC8 = 0x3EE;
constexpr uint32_t HUNK_EXT = 0x3EF;
constexpr uint32_t HUNK_SYMBOL = 0x3F0;
constexpr uint32_t HUNK_DEBUG = 0x3F1;
constexpr uint32_t HUNK_END = 0x3F2;
constexpr uint32_t HUNK_HEADER = 0x3F3;
constexpr uint32_t HUNK_DREL32 = 0x3F7;  // in a load file: HUNK_RELOC32SHORT
constexpr uint32_t HUNK_RELOC32SHORT = 0x3FC;

constexpr uint32_t MEMORY_FLAGS = 0xC0000000;  // bits 31 and 30 of a type or size word
constexpr uint32_t EXT_SYMB = 0;               // HUNK_EXT entry types below 128 are
constexpr uint32_t EXT_DEF = 1;                // definitions: a local symbol, a
constexpr uint32_t EXT_ABS = 2;                // global one, an absolute one, ...
constexpr uint32_t EXT_COMMON = 130;           // ... and those from 128 up are
constexpr uint32_t EXT_RELCOMMON = 137;        // references to other units
constexpr uint32_t EXT_FIRST_REFERENCE = 128;

const char *block_name(uint32_t type) {
    static const char *const names[] = {
        "HUNK_UNIT",    "HUNK_NAME",         "HUNK_CODE",       "HUNK_DATA",      "HUNK_BSS",
        "HUNK_RELOC32", "HUNK_RELOC16",      "HUNK_RELOC8",     "HUNK_EXT",       "HUNK_SYMBOL",
        "HUNK_DEBUG",   "HUNK_END",          "HUNK_HEADER",     nullptr,          "HUNK_OVERLAY",
        "HUNK_BREAK",   "HUNK_DREL32",       "HUNK_DREL16",     "HUNK_DREL8",     "HUNK_LIB",
        "HUNK_INDEX",   "HUNK_RELOC32SHORT", "HUNK_RELRELOC32", "HUNK_ABSRELOC16"};
    if (type < HUNK_UNIT || type - HUNK_UNIT >= sizeof names / sizeof names[0])
        return nullptr;
    return names[type - HUNK_UNIT];
}

// The blocks of one file, read front to back. Every read is checked against
// the file's size first, so that a count the file is too short to hold is
// reported as truncation before anything is allocated for it.
class BlockReader {
  public:
    BlockReader(FILE *file, uint64_t size, std::string *why)
        : bytes_(file, size), size_(size), why_(why) {}

    uint64_t pos() const { return pos_; }
    uint64_t longs_left() const { return (size_ - pos_) / 4; }

    // Names the block that the following reads belong to, for messages.
    void begin_block(const std::string &name, uint64_t start) {
        block_ = name;
        block_start_ = start;
    }

    bool word(uint32_t *w) {
        uint8_t b[4];
        if (!read(b, sizeof b))
            return false;
        *w = read_be32(b);
        return true;
    }

    // A 16-bit word, in HUNK_RELOC32SHORT.
    uint64_t halves_left() const { return (size_ - pos_) / 2; }
    bool half(uint16_t *h) {
        uint8_t b[2];
        if (!read(b, sizeof b))
            return false;
        *h = read_be16(b);
        return true;
    }

    bool read(uint8_t *p, uint64_t n) {
        if (n == 0)
            return true;
        if (size_ - pos_ < n)
            return truncated();
        if (!bytes_.read(pos_, p, static_cast<size_t>(n)))
            return refuse(why_, read_failure());
        pos_ += n;
        return true;
    }

    bool skip_longs(uint64_t n) {
        if (longs_left() < n)
            return truncated();
        pos_ += 4 * n;
        return true;
    }

    // Checks that n more longwords are in the file, without reading them.
    bool has_longs(uint64_t n) { return longs_left() >= n || truncated(); }

    // Reads a name of n longwords; keeps what a message shows of it.
    bool name(uint32_t n, std::string *shown) {
        if (!has_longs(n))
            return false;
        uint8_t text[NAME_SHOWN_MAX];
        uint64_t keep = std::min<uint64_t>(4 * static_cast<uint64_t>(n), sizeof text);
        if (!read(text, keep) || !skip_longs(n - keep / 4))
            return false;
        *shown = shown_text(text, static_cast<size_t>(keep));
        return true;
    }

    bool truncated() {
        return refuse(why_, past_end("the " + block_ + " block at offset " + hex(block_start_)));
    }

  private:
    FileBytes bytes_;
    uint64_t size_;
    std::string *why_;
    uint64_t pos_ = 0;
    std::string block_ = "first";
    uint64_t block_start_ = 0;
};

// One read of a hunk file: where it stands among the hunks, and one function
// for each kind of block. Each block function starts after the block's type
// word and returns false when the object is refused, with `why` set, or when
// the code is longer than the caller's limit.
class HunkObjectReader {
  public:
    HunkObjectReader(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                     std::string *why)
        : in_(file, size, why), max_code_(max_code), object_(object), why_(why) {}

    ObjectResult read();

  private:
    bool read_start();
    bool read_header();
    bool read_next_block();
    bool ended_early(uint64_t start);
    bool read_block(uint32_t type, const char *name, uint64_t start);
    bool read_name();
    bool read_hunk(uint32_t type, uint64_t start);
    bool read_code(uint64_t longs);
    bool read_relocs(uint32_t type, const char *name, uint64_t start);
    bool read_short_relocs(uint64_t start);
    bool foreign_group(const char *name, uint64_t start, uint32_t target);
    bool read_ext();
    bool read_symbols();
    bool read_debug();
    bool misplaced(const char *name, uint64_t start);
    bool unsupported(uint32_t type, const char *name, uint64_t start);
    bool refuse_undefined();

    BlockReader in_;
    uint32_t max_code_;
    ObjectCode *object_;
    std::string *why_;
    uint32_t hunk_ = 0;            // number of the hunk whose blocks are being read
    bool load_file_ = false;       // HUNK_HEADER first
    uint32_t first_hunk_ = 0;      // a load file's first hunk number
    std::vector<uint32_t> sizes_;  // a load file's hunk sizes in longwords, from first_hunk_ on
    bool in_hunk_ = false;         // a code, data or bss block has been read, HUNK_END not yet
    bool in_code_ = false;         // ... and it was the code hunk's
    bool done_ = false;            // the code hunk's HUNK_END has been read
    bool too_big_ = false;         // the code is longer than max_code_; nothing more was read
    uint64_t code_end_ = 0;        // the offset just past the code hunk's code
    std::vector<std::string> undefined_;  // the symbols referred to (made unique at the end)
};

// Reading ends at the code hunk's HUNK_END.
ObjectResult HunkObjectReader::read() {
    bool read = read_start();
    while (read && !done_)
        read = read_next_block();
    read = read && refuse_undefined();
    if (read) {
        sort_symbols(&object_->symbols);
        return ObjectResult::ok;
    }
    return too_big_ ? ObjectResult::too_big : ObjectResult::invalid;
}

// Every undefined symbol the HUNK_EXT blocks referred to, once reading is
// done: one alone as before, several in one list.
bool HunkObjectReader::refuse_undefined() {
    std::sort(undefined_.begin(), undefined_.end());
    undefined_.erase(std::unique(undefined_.begin(), undefined_.end()), undefined_.end());
    if (undefined_.empty())
        return true;
    if (undefined_.size() == 1)
        return refuse(why_, "refers to the undefined symbol \"" + undefined_[0] +
                                "\" (HUNK_EXT): the program must be one object that defines "
                                "everything it uses");
    std::string list;
    for (size_t i = 0; i < undefined_.size(); i++)
        list += (i == 0                       ? ""
                 : i + 1 == undefined_.size() ? " and "
                                              : ", ") +
                ("\"" + undefined_[i] + "\"");
    return refuse(why_, "refers to the undefined symbols " + list +
                            " (HUNK_EXT): the program must be one object that defines "
                            "everything it uses");
}

// The first block: HUNK_UNIT of an object unit, HUNK_HEADER of a load file.
bool HunkObjectReader::read_start() {
    uint32_t type = 0;
    if (!in_.word(&type))
        return false;
    if ((type & ~MEMORY_FLAGS) == HUNK_UNIT) {
        std::string unit;
        in_.begin_block("HUNK_UNIT", 0);
        uint32_t n = 0;
        return in_.word(&n) && in_.name(n, &unit);
    }
    if ((type & ~MEMORY_FLAGS) == HUNK_HEADER) {
        in_.begin_block("HUNK_HEADER", 0);
        load_file_ = true;
        return read_header();
    }
    return refuse(why_, "is not an object file: it starts with neither HUNK_UNIT, HUNK_HEADER "
                        "nor an ELF header");
}

// HUNK_HEADER of a load file, after its type word: the number of the first
// hunk and each hunk's size in longwords (the memory it is loaded into).
bool HunkObjectReader::read_header() {
    uint32_t n = 0;
    for (;;) {  // resident library names, ended by a zero length
        if (!in_.word(&n))
            return false;
        if (n == 0)
            break;
        if (!in_.skip_longs(n))
            return false;
    }
    uint32_t table_size = 0, first = 0, last = 0;
    if (!in_.word(&table_size) || !in_.word(&first) || !in_.word(&last))
        return false;
    if (last < first)
        return refuse(why_, "has a HUNK_HEADER whose last hunk " + std::to_string(last) +
                                " comes before its first hunk " + std::to_string(first));
    uint64_t count = static_cast<uint64_t>(last) - first + 1;
    if (!in_.has_longs(count))
        return false;
    sizes_.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; i++) {
        uint32_t size = 0, attributes = 0;
        if (!in_.word(&size))
            return false;
        if ((size & MEMORY_FLAGS) == MEMORY_FLAGS && !in_.word(&attributes))
            return false;
        sizes_.push_back(size & ~MEMORY_FLAGS);
    }
    first_hunk_ = first;
    hunk_ = first;
    return true;
}

bool HunkObjectReader::read_next_block() {
    uint64_t start = in_.pos();
    if (in_.longs_left() == 0)
        return ended_early(start);
    uint32_t type = 0;
    if (!in_.word(&type))
        return false;
    type &= ~MEMORY_FLAGS;
    const char *name = block_name(type);
    in_.begin_block(name ? name : "unknown", start);
    return read_block(type, name, start);
}

// The file ends between two blocks, before the code hunk's HUNK_END.
bool HunkObjectReader::ended_early(uint64_t start) {
    if (in_code_ && start == code_end_)
        return refuse(why_, truncation("no relocation marker follows the code"));
    if (in_code_)
        return refuse(why_, truncation("it ends before the HUNK_END of its code hunk"));
    if (in_hunk_)
        return refuse(why_,
                      truncation("it ends before the HUNK_END of hunk " + std::to_string(hunk_)));
    return refuse(why_, "has no code hunk (HUNK_CODE)");
}

bool HunkObjectReader::read_block(uint32_t type, const char *name, uint64_t start) {
    switch (type) {
    case 0:
        // A zero longword between blocks is padding: it is what a relocation
        // group with no entries (count 0, hunk number, the block's closing 0)
        // leaves behind after the count has closed the block.
        return true;
    case HUNK_NAME:
        return read_name();
    case HUNK_CODE:
    case HUNK_DATA:
    case HUNK_BSS:
        return in_hunk_ ? misplaced(name, start) : read_hunk(type, start);
    case HUNK_RELOC32:
    case HUNK_RELOC16:
    case HUNK_RELOC8:
        return in_hunk_ ? read_relocs(type, name, start) : misplaced(name, start);
    case HUNK_DREL32:
        if (!load_file_)
            return unsupported(type, name, start);
        return in_hunk_ ? read_short_relocs(start) : misplaced("HUNK_RELOC32SHORT", start);
    case HUNK_RELOC32SHORT:
        return in_hunk_ ? read_short_relocs(start) : misplaced(name, start);
    case HUNK_EXT:
        return in_hunk_ ? read_ext() : misplaced(name, start);
    case HUNK_SYMBOL:
        return in_hunk_ ? read_symbols() : misplaced(name, start);
    case HUNK_DEBUG:
        return in_hunk_ ? read_debug() : misplaced(name, start);
    case HUNK_END:
        if (!in_hunk_)
            return misplaced(name, start);
        done_ = in_code_;
        in_hunk_ = false;
        hunk_++;
        return true;
    default:
        return unsupported(type, name, start);
    }
}

// HUNK_NAME: the hunk's name, skipped.
bool HunkObjectReader::read_name() {
    uint32_t n = 0;
    std::string hunk_name;
    return in_.word(&n) && in_.name(n, &hunk_name);
}

// HUNK_CODE, HUNK_DATA or HUNK_BSS: the size in longwords, for code and data
// followed by that many longwords.
bool HunkObjectReader::read_hunk(uint32_t type, uint64_t start) {
    uint32_t size_word = 0, attributes = 0;
    if (type == HUNK_CODE && in_.longs_left() == 0)
        return refuse(why_, truncation("it ends before the code size"));
    if (!in_.word(&size_word))
        return false;
    if ((size_word & MEMORY_FLAGS) == MEMORY_FLAGS && !in_.word(&attributes))
        return false;
    uint64_t longs = size_word & ~MEMORY_FLAGS;
    in_hunk_ = true;
    if (load_file_ && hunk_ - first_hunk_ >= sizes_.size())
        return refuse(why_, "has more hunks than its HUNK_HEADER lists (hunk " +
                                std::to_string(hunk_) + " at offset " + hex(start) + ")");
    if (type == HUNK_BSS)
        return true;
    if (type == HUNK_DATA)
        return in_.skip_longs(longs);
    return read_code(longs);
}

// The code hunk's code. A load file's table may give a hunk more memory than
// its data fills, for the loader to clear; a program holds only the bytes in
// the file, so the two sizes must agree.
bool HunkObjectReader::read_code(uint64_t longs) {
    uint64_t n = 4 * longs;
    if (n > max_code_) {
        too_big_ = true;
        return false;
    }
    if (load_file_ && sizes_[hunk_ - first_hunk_] != longs)
        return refuse(why_, "has a code hunk of " + std::to_string(n) +
                                " bytes, but its HUNK_HEADER gives that hunk " +
                                std::to_string(4 * uint64_t{sizes_[hunk_ - first_hunk_]}) +
                                " bytes of memory");
    if (in_.longs_left() < longs)
        return refuse(why_,
                      truncation("the code block of " + std::to_string(n) + " bytes ends early"));
    object_->code.resize(static_cast<size_t>(n));
    if (!in_.read(object_->code.data(), n))
        return false;
    in_code_ = true;
    code_end_ = in_.pos();
    return true;
}

// HUNK_RELOC32, HUNK_RELOC16, HUNK_RELOC8: groups of count N (0 closes the
// block), the number of the hunk the entries point into, N byte offsets into
// this hunk. The 16- and 8-bit blocks hold PC-relative references: within
// the hunk itself the assembler has already resolved them.
bool HunkObjectReader::read_relocs(uint32_t type, const char *name, uint64_t start) {
    const std::string missing = truncation("the relocation count or hunk number is missing");
    for (;;) {
        uint32_t count = 0, target = 0;
        if (in_.longs_left() == 0)
            return refuse(why_, missing);
        if (!in_.word(&count))
            return false;
        if (count == 0)
            return true;
        if (in_.longs_left() == 0)
            return refuse(why_, missing);
        if (!in_.word(&target))
            return false;
        if (in_.longs_left() < count)
            return refuse(why_,
                          truncation(std::to_string(count) + " relocation entries are announced, " +
                                     std::to_string(in_.longs_left()) + " are present"));
        if (in_code_ && target != hunk_)
            return foreign_group(name, start, target);
        if (!in_code_ || type != HUNK_RELOC32) {
            if (!in_.skip_longs(count))
                return false;
            continue;
        }
        // No reserve per group: the vector's own growth keeps the copying
        // linear in the entries however many groups hold them.
        for (uint32_t i = 0; i < count; i++) {
            uint32_t entry = 0;
            if (!in_.word(&entry))
                return false;
            object_->relocs.push_back(entry);
        }
    }
}

// HUNK_RELOC32SHORT (0x3FC, or 0x3F7 in a load file): the groups of
// HUNK_RELOC32 in 16-bit words, then the padding word when the words so far
// are odd in number.
bool HunkObjectReader::read_short_relocs(uint64_t start) {
    const char *name = "HUNK_RELOC32SHORT";
    in_.begin_block(name, start);
    const std::string missing = truncation("the relocation count or hunk number is missing");
    uint64_t halves = 0;
    for (;;) {
        uint16_t count = 0, target = 0;
        if (in_.halves_left() == 0)
            return refuse(why_, missing);
        if (!in_.half(&count))
            return false;
        halves++;
        if (count == 0)
            break;
        if (in_.halves_left() == 0)
            return refuse(why_, missing);
        if (!in_.half(&target))
            return false;
        halves++;
        if (in_.halves_left() < count)
            return refuse(why_,
                          truncation(std::to_string(count) + " relocation entries are announced, " +
                                     std::to_string(in_.halves_left()) + " are present"));
        if (in_code_ && target != hunk_)
            return foreign_group(name, start, target);
        for (uint32_t i = 0; i < count; i++) {
            uint16_t entry = 0;
            if (!in_.half(&entry))
                return false;
            if (in_code_)
                object_->relocs.push_back(entry);
        }
        halves += count;
    }
    uint16_t padding = 0;
    return halves % 2 == 0 || in_.half(&padding);
}

// A relocation group of the code hunk that points into another hunk.
bool HunkObjectReader::foreign_group(const char *name, uint64_t start, uint32_t target) {
    return refuse(why_, std::string("has a ") + name + " group at offset " + hex(start) +
                            " that points into hunk " + std::to_string(target) +
                            ", not into the code hunk " + std::to_string(hunk_) +
                            ": the program's data must live in its code hunk");
}

// HUNK_EXT: entries of type (top byte) and name length in longwords, the
// name, then for a definition (type below 128) its value; a type from 128 up
// is a reference to a symbol of another unit: a count and that many offsets
// (a common symbol has its size before them). The code hunk's definitions
// are its symbols.
bool HunkObjectReader::read_ext() {
    for (;;) {
        uint32_t head = 0, value = 0;
        std::string symbol;
        if (!in_.word(&head))
            return false;
        if (head == 0)
            return true;
        uint32_t ext_type = head >> 24;
        if (!in_.name(head & 0xFFFFFF, &symbol))
            return false;
        if (ext_type == EXT_COMMON || ext_type == EXT_RELCOMMON)
            return refuse(why_, "refers to the common symbol \"" + symbol +
                                    "\" (HUNK_EXT): give it its space in the code section "
                                    "instead");
        if (ext_type >= EXT_FIRST_REFERENCE) {
            uint32_t count = 0;
            undefined_.push_back(symbol);
            if (!in_.word(&count) || !in_.skip_longs(count))
                return false;
            continue;
        }
        if (!in_.word(&value))
            return false;
        if (in_code_ && (ext_type == EXT_SYMB || ext_type == EXT_DEF || ext_type == EXT_ABS))
            object_->symbols.push_back({symbol, value,
                                        ext_type == EXT_ABS   ? SymbolKind::absolute
                                        : ext_type == EXT_DEF ? SymbolKind::global
                                                              : SymbolKind::local,
                                        false});
    }
}

// HUNK_SYMBOL: entries of name length in longwords, the name, the value; a
// zero length closes the block. The code hunk's entries are its symbols,
// local ones (a global one is also a HUNK_EXT definition).
bool HunkObjectReader::read_symbols() {
    for (;;) {
        uint32_t head = 0, value = 0;
        std::string symbol;
        if (!in_.word(&head))
            return false;
        if (head == 0)
            return true;
        if (!in_.name(head & 0xFFFFFF, &symbol) || !in_.word(&value))
            return false;
        if (in_code_)
            object_->symbols.push_back({symbol, value, SymbolKind::local, false});
    }
}

// HUNK_DEBUG: its length in longwords, then that many longwords.
bool HunkObjectReader::read_debug() {
    uint32_t longs = 0;
    return in_.word(&longs) && in_.skip_longs(longs);
}

// A block where it cannot stand: a hunk inside a hunk, or a hunk's own block
// outside any hunk.
bool HunkObjectReader::misplaced(const char *name, uint64_t start) {
    return refuse(why_,
                  std::string("has a ") + name + " block at offset " + hex(start) +
                      (in_hunk_ ? " inside hunk " + std::to_string(hunk_) + ", before its HUNK_END"
                                : " outside any hunk"));
}

bool HunkObjectReader::unsupported(uint32_t type, const char *name, uint64_t start) {
    if (name)
        return refuse(why_, std::string("has a ") + name + " block (" + hex(type) + ") at offset " +
                                hex(start) + ", which cannot be turned into a program");
    return refuse(why_, "has an unknown block type " + hex(type) + " at offset " + hex(start));
}

}  // namespace

ObjectResult read_hunk_object(FILE *file, uint64_t size, uint32_t max_code, ObjectCode *object,
                              std::string *why) {
    *object = ObjectCode();
    if (!seek_to(file, 0)) {
        *why = read_failure();
        return ObjectResult::invalid;
    }
    return HunkObjectReader(file, size, max_code, object, why).read();
}
