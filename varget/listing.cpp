#include "listing.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "backup-fields.h"
#include "byte-order.h"
#include "fix-sum.h"
#include "korvo-program.h"
#include "memory-image.h"
#include "type-codes.h"

namespace {

constexpr size_t SIGNATURE_SIZE = 8;
constexpr uint32_t DEFAULT_FOLDER = 0x0A;
constexpr uint32_t COMMENT = 0x12;
constexpr size_t COMMENT_SIZE = 40;
constexpr uint32_t ENTRY_COUNT = 0x3A;
constexpr uint32_t TABLE = 0x3C;
constexpr uint32_t ENTRY_SIZE = 16;
constexpr uint32_t ROM_VERSION = 0x40;  // a backup's ROM version text, in its one entry's name
constexpr uint32_t BOOT_MARK_WORD = 0x46FC2700;
constexpr uint32_t VECTOR_TABLE_BYTES = 256;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string format(const char *fmt, ...);

std::string format(const char *fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// The bytes of a text field up to its first NUL, printable ASCII as it is
// and every other byte as \xHH.
std::string shown(const uint8_t *p, size_t n, bool escape_backslash = false) {
    std::string s;
    for (size_t i = 0; i < n && p[i] != 0; i++) {
        uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F && !(escape_backslash && c == '\\'))
            s += static_cast<char>(c);
        else
            s += format("\\x%02X", c);
    }
    return s;
}

std::string shown(const std::string &text) {
    return shown(reinterpret_cast<const uint8_t *>(text.data()), text.size(), true);
}

std::string field_text(const uint8_t *p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0)
        len++;
    return std::string(reinterpret_cast<const char *>(p), len);
}

// "1 variable", "2 variables".
std::string count_of(size_t n, const char *what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string type_text(uint8_t code) {
    const char *name = type_name(code);
    return format("0x%02X %s", code, name ? name : "unknown");
}

class Lines {
  public:
    explicit Lines(Listing *listing) : listing_(listing) {}
    void fact(const std::string &line) { listing_->lines.push_back(line); }
    // A check: the line ends in ": ok" or ": wrong".
    void check(const std::string &line, bool ok) {
        listing_->lines.push_back(line + (ok ? ": ok" : ": wrong"));
        if (!ok)
            listing_->problems++;
    }

  private:
    Listing *listing_;
};

void list_checksum(Lines &out, const std::string &what, uint16_t stored, uint16_t computed) {
    out.check(format("checksum: %sstored 0x%04X computed 0x%04X", what.c_str(), stored, computed),
                 stored == computed);
}

// A Korvo program's code length, relocation table and footer.
void list_program(Lines &out, const std::string &who, const uint8_t *data, size_t size,
                  bool verbose) {
    KorvoProgram p = read_korvo_program(data, size);
    if (!p.footer) {
        out.fact("footer: " + who + " not the fixed 17-byte footer");
        return;
    }
    out.fact("footer: " + who + " the fixed 17-byte footer");
    out.check("relocation table: " + who + " ends in 00 00 before the footer", p.terminated);
    if (!p.terminated)
        return;
    out.fact(format("code length: %s %u", who.c_str(), p.code_length));
    out.fact("relocations: " + who + " " + std::to_string(p.relocations.size()));
    if (verbose)
        for (size_t i = 0; i < p.relocations.size(); i++)
            out.fact(format("relocation: %s offset 0x%04X longword 0x%08X", who.c_str(),
                            p.relocations[i], p.longwords[i]));
}

// The length field against the file's size: a field beyond the file is
// wrong; bytes beyond the field are kept by every tool and are no fault.
bool list_length(Lines &out, uint32_t at, uint32_t length, size_t size) {
    bool ok = length >= MIN_LENGTH && length <= size;
    out.check(format("length field: %u at 0x%X, file size %zu", length, at, size), ok);
    return ok;
}

uint16_t stored_le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A core that COREPUT installed: boot-style, so that the length field ends
// 258 bytes past E - A with a vector table of 64 times the load address L
// there and the core's first longword 0x46FC2700 at L - A; or in the slot,
// with the core slot field's four bytes copied to 0x2D8.
std::string installed_core(const uint8_t *file, uint32_t length, const BackupFields &f) {
    uint32_t table = f.core_end - f.bias;
    if (uint64_t{table} + VECTOR_TABLE_BYTES + 2 == length) {
        uint32_t load = read_be32(file + table);
        bool vectors = true;
        for (uint32_t i = 0; i < VECTOR_TABLE_BYTES; i += 4)
            vectors = vectors && read_be32(file + table + i) == load;
        uint32_t core = load - f.bias;
        if (vectors && core >= SUM_START && uint64_t{core} + 4 <= table &&
            read_be32(file + core) == BOOT_MARK_WORD)
            return format("boot-style, load address 0x%08X, %u bytes up to E", load, f.core_end - load);
    }
    uint32_t slot = f.core_slot - f.bias;
    if (std::memcmp(file + CORE_SLOT_FIELD, file + CORE_SLOT_COPY, 4) == 0 && slot >= SUM_START &&
        slot < length - 2)
        return format("in the slot at 0x%08X (the core slot field is copied to 0x2D8)",
                      f.core_slot);
    return "none";
}

void list_backup(const uint8_t *file, size_t size, Lines &out, Listing *listing) {
    std::string rom = field_text(file + ROM_VERSION, 8);
    out.fact("rom version: " + shown(file + ROM_VERSION, 8));
    out.fact("type: " + type_text(file[0x48]));
    uint32_t length = read_le32(file + LENGTH_FIELD);
    if (!list_length(out, LENGTH_FIELD, length, size))
        return;
    uint16_t computed = add_to_sum(0, file + SUM_START, length - MIN_LENGTH);
    uint16_t stored = stored_le16(file + length - 2);
    list_checksum(out, "", stored, computed);
    if (length < BACKUP_FIELDS_END + 2) {
        out.check(format("backup fields: the length field ends before 0x%X", BACKUP_FIELDS_END),
                  false);
        return;
    }
    BackupFields f = read_backup_fields(file);
    out.fact(format("anchor field: 0x%08X, A 0x%08X", read_be32(file + ANCHOR_FIELD), f.bias));
    out.fact(format("end field: 0x%08X, E 0x%08X", read_be32(file + END_FIELD), f.core_end));
    out.fact(format("free-space field: 0x%08X, S 0x%08X", f.free_start, f.free_start));
    out.fact(format("core slot field: 0x%08X, V 0x%08X", f.core_slot, f.core_slot));
    uint32_t natural = natural_length(f);
    out.check(format("natural length: %u, file size %zu", natural, size),
              natural >= MIN_LENGTH && natural <= size);
    out.fact("core: " + installed_core(file, length, f));

    MemoryImage image;
    image.file = file;
    image.end = length - 2;
    image.bias = f.bias;
    VariableTable table;
    if (!read_variable_table(image, rom, &table)) {
        out.check("handle table: no variable table found for ROM " + shown(file + ROM_VERSION, 8),
                  false);
        return;
    }
    if (table.found == TableFound::by_rom_version)
        out.fact(format("handle table: 0x%08X, named by the cell at 0x%08X for ROM %s", table.table,
                        table.cell, shown(file + ROM_VERSION, 8).c_str()));
    else if (table.cell_known)
        out.fact(format("handle table: 0x%08X, found by search, named by the cell at 0x%08X",
                        table.table, table.found_cell));
    else
        out.fact(format("handle table: 0x%08X, found by search, named by no cell", table.table));
    std::string damage = stored == computed ? "" : "the backup's checksum is wrong";
    for (const ImageFolder &folder : table.folders) {
        out.fact("folder: " + shown(folder.name) + " " +
                 count_of(folder.variables.size(), "variable"));
        for (const ImageVariable &v : folder.variables) {
            FoundVariable found;
            found.folder = folder.name;
            found.name = v.name;
            std::string who = shown_name(found);
            if (v.handle == 0) {
                out.fact("variable: " + who + " no data");
                continue;
            }
            if (!v.problem.empty()) {
                out.check(format("variable: %s handle 0x%04X, ", who.c_str(), v.handle) +
                              v.problem,
                          false);
                continue;
            }
            const uint8_t *data = file + v.offset + 2;
            found.type = type_from_tag(data, v.length - 2);
            found.offset = v.offset;
            found.length = v.length;
            found.problem = damage;
            out.fact(format("variable: %s type %s size %u address 0x%08X", who.c_str(),
                            type_text(found.type).c_str(), v.length, v.address));
            listing->variables.push_back(found);
        }
    }
}

// The variable table of a single-variable or group file.
struct TableEntry {
    uint32_t offset;
    std::string name;  // up to the first NUL
    uint8_t type;
    uint8_t attribute;
    uint16_t count;  // a folder entry's number of variables
};

void list_variables(const uint8_t *file, uint32_t data_start,
                    const std::vector<TableEntry> &entries, uint32_t length, bool verbose,
                    Lines &out, Listing *listing) {
    std::string folder = field_text(file + DEFAULT_FOLDER, 8);
    size_t left_in_folder = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        const TableEntry &e = entries[i];
        if (e.type == TYPE_DIR) {
            folder = e.name;
            left_in_folder = e.count;
            bool fits = e.count <= entries.size() - i - 1;
            out.check("folder: " + shown(e.name) + " " + count_of(e.count, "variable"), fits);
            continue;
        }
        if (left_in_folder > 0)
            left_in_folder--;
        FoundVariable v;
        v.folder = folder;
        v.name = e.name;
        v.type = e.type;
        v.attribute = e.attribute;
        std::string who = shown_name(v);
        // The variable's data run from 4 bytes past its offset to 2 bytes
        // before the next entry's offset (the file length for the last).
        uint32_t next = i + 1 < entries.size() ? entries[i + 1].offset : length;
        if (e.offset < data_start || next < e.offset || next - e.offset < 8 || next > length) {
            out.check(format("variable: %s type %s offset 0x%X, next offset 0x%X", who.c_str(),
                             type_text(e.type).c_str(), e.offset, next),
                      false);
            continue;
        }
        v.offset = e.offset + 4;
        v.length = next - e.offset - 6;
        out.fact(format("variable: %s type %s size %u offset 0x%X attribute %u", who.c_str(),
                        type_text(e.type).c_str(), v.length, e.offset, e.attribute));
        const uint8_t *bytes = file + v.offset;
        uint16_t computed = add_to_sum(0, bytes, v.length);
        uint16_t stored = stored_le16(bytes + v.length);
        list_checksum(out, who + " ", stored, computed);
        if (stored != computed)
            v.problem = format("its checksum is wrong (stored 0x%04X, computed 0x%04X)", stored,
                               computed);
        uint32_t s = read_be16(bytes);
        if (s + 2 != v.length) {
            out.check(format("size word: %s %u, %u bytes follow it", who.c_str(), s, v.length - 2),
                      false);
            if (v.problem.empty())
                v.problem = "its size word does not match its data";
        }
        if (e.type == TYPE_PRGM && v.length >= 2)
            list_program(out, who, bytes + 2, v.length - 2, verbose);
        listing->variables.push_back(v);
    }
}

}  // namespace

std::string shown_name(const FoundVariable &v) { return shown(v.folder) + "\\" + shown(v.name); }

bool list_file(const uint8_t *file, size_t size, bool verbose, Listing *listing,
               std::string *why) {
    Listing result;
    Lines out(&result);
    // The signature compares without regard to case.
    static const char signature[] = "**TI92**";
    bool signed_ok = size >= SIGNATURE_SIZE;
    for (size_t i = 0; signed_ok && i < SIGNATURE_SIZE; i++)
        signed_ok = std::tolower(file[i]) == std::tolower(signature[i]);
    if (!signed_ok) {
        *why = "is not a TI-92 file (it does not start with **TI92**)";
        return false;
    }
    if (size < TABLE) {
        *why = format("is too short (%zu bytes) to hold a TI-92 file header", size);
        return false;
    }
    uint32_t n = file[ENTRY_COUNT] | file[ENTRY_COUNT + 1] << 8;
    uint64_t table_end = TABLE + uint64_t{ENTRY_SIZE} * n;
    if (n == 0) {
        *why = "has an empty variable table";
        return false;
    }
    if (table_end + 6 > size) {
        *why = format("is too short (%zu bytes) to hold its variable table of %u entries", size, n);
        return false;
    }
    out.fact("signature: " + shown(file, SIGNATURE_SIZE));
    out.fact("default folder: " + shown(file + DEFAULT_FOLDER, 8));
    std::string comment = shown(file + COMMENT, COMMENT_SIZE);
    comment.erase(comment.find_last_not_of(' ') + 1);
    out.fact("comment: " + comment);
    out.fact(format("entries: %u", n));
    std::vector<TableEntry> entries;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = file + TABLE + ENTRY_SIZE * i;
        entries.push_back({read_le32(e), field_text(e + 4, 8), e[12], e[13],
                           static_cast<uint16_t>(e[14] | e[15] << 8)});
    }
    if (n == 1 && entries[0].type == TYPE_BKUP) {
        list_backup(file, size, out, &result);
    } else {
        uint32_t at = static_cast<uint32_t>(table_end);
        uint32_t length = read_le32(file + at);
        bool marker = file[at + 4] == 0xA5 && file[at + 5] == 0x5A;
        out.check(format("data marker: %02X %02X at 0x%X", file[at + 4], file[at + 5], at + 4),
                  marker);
        if (list_length(out, at, length, size))
            list_variables(file, at + 6, entries, length, verbose, out, &result);
    }
    result.lines.push_back("result: " + count_of(result.problems, "problem") +
                           (result.problems == 0 ? ": ok" : ": wrong"));
    *listing = result;
    return true;
}

const FoundVariable *find_variable(const Listing &listing, const std::string &wanted) {
    auto same = [](const std::string &a, const std::string &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); i++)
            if (std::tolower(static_cast<unsigned char>(a[i])) !=
                std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    size_t cut = wanted.find_first_of("\\/");
    std::string folder = cut == std::string::npos ? "" : wanted.substr(0, cut);
    std::string name = cut == std::string::npos ? wanted : wanted.substr(cut + 1);
    const FoundVariable *match = nullptr;
    for (const FoundVariable &v : listing.variables) {
        if (!same(v.name, name) || (cut != std::string::npos && !same(v.folder, folder)))
            continue;
        if (match)
            return nullptr;  // a bare name that several folders hold
        match = &v;
    }
    return match;
}
