/*
 * Turns the header of a calculator file into a table of entries, checks that table against the
 * file's size, and sums the variables it describes. Parsing only makes sure that the header bytes
 * are there; the offsets in it stay unproven until check_var_table accepts them, and the summing
 * functions do unsigned arithmetic on those offsets, so they must come after it. The backup check
 * stands apart and looks at the first bytes only. Failures are told through `why`, as a phrase to
 * follow the file's name.
 */
#include "var-table.h"

#include <cstring>

#include "byte-order.h"
#include "console-output.h"
#include "file-io.h"
#include "fix-sum.h"
#include "refusal.h"

namespace {

// `text` must be in upper case, since signature_of raises only the file's bytes before comparing.
struct Signature {
    const char *text;
    Calculator calculator;
    const char *name;
};

// The signatures of the calculators whose files share the TI-92's layout.
const Signature SIGNATURES[] = {
    {"**TI92**", Calculator::ti92, "TI-92"},
    {"**TI92P*", Calculator::ti92_plus, "TI-92 Plus"},
    {"**TI89**", Calculator::ti89, "TI-89"},
};

char upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// The bytes up to the first NUL, as text.
std::string text_of(const uint8_t *bytes, size_t n) {
    size_t len = 0;
    while (len < n && bytes[len] != 0)
        len++;
    return std::string(reinterpret_cast<const char *>(bytes), len);
}

// "entry 2 (\"prog\")": entries are counted from 1, in table order.
std::string entry_text(const VarTable &t, const VarEntry &e) {
    // The number comes from the distance between pointers, so `e` must be an element of t.entries
    // itself, not a copy.
    return "entry " + std::to_string(&e - t.entries.data() + 1) + " (\"" +
           printable_name(e.name_text()) + "\")";
}

bool too_short(uint64_t size, std::string *why) {
    return refuse(why, too_short_to_hold(size, "a length field"));
}

}  // namespace

// Needs 8 readable bytes at `bytes`. "**ti89**" matches the same row as "**TI89**".
Calculator signature_of(const uint8_t *bytes) {
    for (const Signature &s : SIGNATURES) {
        bool same = true;
        for (uint32_t i = 0; i < SIGNATURE_SIZE && same; i++)
            same = upper(bytes[i]) == s.text[i];
        if (same)
            return s.calculator;
    }
    // The full signatures must be tried first, as they begin with these four characters too and
    // would otherwise come out as `other`.
    if (std::memcmp(bytes, "**TI", 4) == 0)
        return Calculator::other;
    return Calculator::none;
}

const char *calculator_name(Calculator c) {
    for (const Signature &s : SIGNATURES)
        if (s.calculator == c)
            return s.name;
    return "";
}

namespace {

const TypeCode TYPE_CODES[] = {
    {TYPE_EXPRESSION, "EXPR", "an expression"},
    {TYPE_LIST, "LIST", "a list"},
    {TYPE_MATRIX, "MAT", "a matrix"},
    {TYPE_DATA, "DATA", "a data variable"},
    {TYPE_TEXT, "TEXT", "a text"},
    {TYPE_STRING, "STR", "a string"},
    {TYPE_GDB, "GDB", "a graph database"},
    {TYPE_FIGURE, "FIG", "a figure"},
    {TYPE_PICTURE, "PIC", "a picture"},
    {TYPE_PROGRAM, "PRGM", "a program"},
    {TYPE_FUNCTION, "FUNC", "a function"},
    {TYPE_MACRO, "MAC", "a macro"},
    {TYPE_RDIR, "RDIR", ""},
    {TYPE_BACKUP, "BKUP", "a backup"},
    {TYPE_FOLDER, "DIR", "a folder"},
    {TYPE_ASM, "ASM", "an assembly program"},
};

}  // namespace

// The pointer leads into a constant table and stays valid for the whole run.
const TypeCode *type_code(uint8_t type) {
    for (const TypeCode &t : TYPE_CODES)
        if (t.code == type)
            return &t;
    return nullptr;
}

const char *type_description(uint8_t type) {
    const TypeCode *t = type_code(type);
    // "" has two sources: a code that is not in the table, and TYPE_RDIR, which is in it without a
    // description. Use type_code to tell them apart.
    return t ? t->description : "";
}

const char *type_name(uint8_t type) {
    const TypeCode *t = type_code(type);
    return t ? t->name : nullptr;
}

std::string VarEntry::name_text() const { return text_of(name, NAME_SIZE); }

std::string VarTable::folder_text() const { return text_of(folder, FOLDER_SIZE); }

std::string VarTable::comment_text() const { return text_of(comment, COMMENT_SIZE); }

size_t VarTable::variable_count() const {
    size_t n = 0;
    for (const VarEntry &e : entries)
        n += e.is_folder() ? 0 : 1;
    return n;
}

bool parse_var_table(const uint8_t *bytes, size_t size, uint64_t file_size, VarTable *table,
                     std::string *why) {
    // `size` bounds the reads from `bytes`, while messages give `file_size`, the size the user
    // sees.
    if (size > file_size)
        size = static_cast<size_t>(file_size);
    // A file that cannot hold the entry count cannot hold a length field
    // either.
    if (size < TABLE_START)
        return too_short(file_size, why);
    Calculator calculator = signature_of(bytes);
    if (calculator == Calculator::none || calculator == Calculator::other) {
        *why = "does not start with the signature of a TI-92 file (\"**TI92**\")";
        return false;
    }
    uint32_t count = read_le16(bytes + ENTRY_COUNT_FIELD);
    // The count has 16 bits, so this is at most 60 + 16 * 65535 = 1,048,620 and cannot overflow.
    uint32_t length_at = length_field_offset(count);
    // This test covers the reads of the entries and the length field below. With a count of 3 the
    // length field lies at 108, so 112 bytes are needed.
    if (size < length_at + 4) {
        // The table is blamed only when the file could have held a single entry and its length
        // field, 60 + 16 + 4 = 80 bytes, but not the number it claims.
        if (count == 1 || file_size < TABLE_START + ENTRY_SIZE + 4)
            return too_short(file_size, why);
        return refuse(why, too_short_to_hold(file_size, "its table of " + std::to_string(count) +
                                                            " entries and the length field "
                                                            "after it, at " +
                                                            hex(length_at)));
    }

    // Filled apart from `*table`, which stays as it was when the file is refused.
    VarTable t;
    t.calculator = calculator;
    std::memcpy(t.signature, bytes, SIGNATURE_SIZE);
    std::memcpy(t.folder, bytes + FOLDER_FIELD, FOLDER_SIZE);
    std::memcpy(t.comment, bytes + COMMENT_FIELD, COMMENT_SIZE);
    t.length_offset = length_at;
    t.length = read_le32(bytes + length_at);
    t.file_size = file_size;
    t.entries.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *p = bytes + TABLE_START + size_t{ENTRY_SIZE} * i;
        VarEntry &e = t.entries[i];
        e.offset = read_le32(p);
        std::memcpy(e.name, p + ENTRY_NAME, NAME_SIZE);
        e.type = p[ENTRY_TYPE];
        e.attribute = p[ENTRY_ATTRIBUTE];
        e.extra = read_le16(p + ENTRY_EXTRA);
    }
    // Each variable ends where the next one starts; the last at the length.
    uint32_t end = t.length;
    // Walking backwards, `end` holds the start of the variable that follows. With offsets 82 and
    // 100 and a length of 130, the second variable ends at 130 and the first at 100. A folder
    // leaves `end` alone, so the variable before it still ends at the next variable. Offsets that
    // do not rise give an `end` at or before `offset` here, which check_var_table refuses.
    for (uint32_t i = count; i-- > 0;) {
        VarEntry &e = t.entries[i];
        if (e.is_folder()) {
            e.end = e.offset;
            continue;
        }
        e.end = end;
        end = e.offset;
    }
    *table = std::move(t);
    return true;
}

bool read_var_table(FILE *file, VarTable *table, std::string *why) {
    uint64_t size = 0;
    if (!file_size(file, &size) || !seek_to(file, 0)) {
        *why = read_failure();
        return false;
    }
    // The signature and the count first, then the whole table (at most 65535
    // entries, 1 MiB) and the length field, as far as the file holds them.
    std::vector<uint8_t> head(size < TABLE_START ? static_cast<size_t>(size) : TABLE_START);
    if (!read_exact(file, head.data(), head.size())) {
        *why = read_failure();
        return false;
    }
    // signature_of reads 8 bytes, so it is asked only when the full first part was read.
    Calculator calculator =
        head.size() == TABLE_START ? signature_of(head.data()) : Calculator::none;
    // The count is trusted as a table size only under a known signature. For other files the bytes
    // read so far are enough for parse_var_table to refuse them.
    if (calculator != Calculator::none && calculator != Calculator::other) {
        // One entry makes this 76 + 4 = 80. resize() keeps the 60 bytes already read, and the next
        // read goes on from where the stream stands.
        uint64_t want = length_field_offset(read_le16(head.data() + ENTRY_COUNT_FIELD)) + 4;
        head.resize(static_cast<size_t>(want < size ? want : size));
        if (!read_exact(file, head.data() + TABLE_START, head.size() - TABLE_START)) {
            *why = read_failure();
            return false;
        }
    }
    return parse_var_table(head.data(), head.size(), size, table, why);
}

bool check_var_table(const VarTable &t, std::string *why) {
    uint32_t header = header_size(static_cast<uint32_t>(t.entries.size()));
    // The lower bound leaves room for two checksum bytes after the header: 82 + 2 = 84 for one
    // entry.
    if (!check_length_range(t.length, header + 2, t.file_size, why))
        return false;
    // First where each variable starts, then what room that leaves it.
    const VarEntry *previous = nullptr;
    // Folders are passed over because a folder's entry may hold the same offset as its first
    // variable, which would fail the test for rising offsets.
    for (const VarEntry &e : t.entries) {
        if (e.is_folder())
            continue;
        if (e.offset < header) {
            *why = "has " + entry_text(t, e) + " at offset " + hex(e.offset) +
                   ", inside its header of " + hex(header) + " bytes";
            return false;
        }
        if (previous && e.offset <= previous->offset) {
            *why = "has " + entry_text(t, e) + " at offset " + hex(e.offset) + ", not after " +
                   entry_text(t, *previous) + " at offset " + hex(previous->offset);
            return false;
        }
        previous = &e;
    }
    for (const VarEntry &e : t.entries) {
        if (e.is_folder())
            continue;
        // Together with the rising offsets this makes `end` greater than `offset`, so the
        // subtraction below cannot wrap round.
        if (e.offset >= t.length) {
            *why = "has " + entry_text(t, e) + " at offset " + hex(e.offset) +
                   ", beyond its length field of " + std::to_string(t.length);
            return false;
        }
        // This comes to 4 + 2 = 6 bytes for a variable and 2 for a backup.
        uint32_t least = e.data_offset() - e.offset + 2;
        if (e.end - e.offset < least) {
            *why = "has " + entry_text(t, e) + " of " + std::to_string(e.end - e.offset) +
                   " bytes, too short to hold " +
                   (e.type == TYPE_BACKUP ? "its checksum" : "its 4 zero bytes and its checksum");
            return false;
        }
    }
    return true;
}

namespace {

// The two bytes at `end` - 2 and the sum of the bytes from `start` up to them.
VarSum sum_before(const uint8_t *file, uint32_t start, uint32_t end) {
    // `end` must be at least `start` + 2, or the unsigned count of bytes to sum would wrap round
    // to a huge number.
    VarSum s;
    s.stored[0] = file[end - 2];
    s.stored[1] = file[end - 1];
    s.computed = add_to_sum(0, file + start, end - 2 - start);
    return s;
}

}  // namespace

VarSum variable_sum(const uint8_t *file, const VarEntry &e) {
    return sum_before(file, e.data_offset(), e.end);
}

VarSum file_sum(const uint8_t *file, uint32_t length) {
    return sum_before(file, SUM_START, length);
}

bool sum_variables(FILE *file, const VarTable &t, std::vector<VarSum> *sums, std::string *why) {
    // The variables lie one after the other: one pass sums them all, each
    // from its data to its checksum.
    std::vector<SumSpan> spans;
    // Folders get no span, so spans and sums are counted by variable, not by entry.
    spans.reserve(t.entries.size());
    for (const VarEntry &e : t.entries)
        if (!e.is_folder())
            spans.push_back(SumSpan{e.data_offset(), e.checksum_offset()});
    if (!sum_spans(file, spans, sums, why))
        return false;
    // Each variable's sum moves from its place among the variables to its
    // entry's place, at or after it: from the end, none is overwritten first.
    sums->resize(t.entries.size());
    size_t k = spans.size();
    // For a folder followed by variables a and b, the sums (a, b) grow to three places; b moves to
    // the third, a to the second, and the folder's place is zeroed last.
    for (size_t i = t.entries.size(); i-- > 0;)
        (*sums)[i] = t.entries[i].is_folder() ? VarSum{} : (*sums)[--k];
    return true;
}

bool check_ti92_backup(FILE *file, std::string *why) {
    uint64_t size = 0;
    // 0x49 bytes, just enough to reach the type code of the first entry.
    uint8_t head[TYPE_FIELD + 1];
    if (!file_size(file, &size) || !seek_to(file, 0)) {
        *why = read_failure();
        return false;
    }
    if (size < sizeof head)
        return true;
    if (!read_exact(file, head, sizeof head)) {
        *why = read_failure();
        return false;
    }
    Calculator calculator = signature_of(head);
    if (calculator == Calculator::none || calculator == Calculator::other) {
        *why = "is not a TI-92 file: it does not start with \"**TI92**\"";
        return false;
    }
    // The Plus and the TI-89 share the layout and would pass the tests below, so they are turned
    // away by name here.
    if (calculator != Calculator::ti92) {
        *why = "is a " + std::string(calculator_name(calculator)) + " file, not a TI-92 backup";
        return false;
    }
    uint16_t count = read_le16(head + ENTRY_COUNT_FIELD);
    // The count is settled before the type is read: with no entries the type field lies beyond the
    // table, and in a group it describes the first entry alone.
    if (count == 0) {
        *why = "has an empty variable table, not a backup";
        return false;
    }
    if (count != 1) {
        *why = "is a group of " + std::to_string(count) + " entries, not a backup";
        return false;
    }
    uint8_t type = head[TYPE_FIELD];
    if (type != TYPE_BACKUP) {
        // `what` is empty for TYPE_RDIR and for codes outside the table; the message then says "a
        // variable" and the type number identifies it.
        const char *what = type_description(type);
        *why = std::string("holds ") + (*what ? what : "a variable") + " (type " + hex(type, 2) +
               "), not a backup";
        return false;
    }
    return true;
}
