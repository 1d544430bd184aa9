/*
 * Turns a calculator file held in memory into report lines and, when asked, a set of variables
 * that can be written out on their own. list_file resets the listing, parses the variable table
 * and checks the data marker and the length field. Only when the length and the table hold up does
 * it read variable data, through list_variables or, for a backup's memory image, list_backup;
 * otherwise it lists what the table alone can tell. Lines go through one Lines object, which
 * prints or stores them and counts the failed checks in the shared Listing, so the result line has
 * to come last.
 */
#include "listing.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "backup-fields.h"
#include "byte-order.h"
#include "file-io.h"
#include "fix-sum.h"
#include "korvo-program.h"
#include "memory-image.h"
#include "type-codes.h"
#include "var-table.h"

namespace {

// A backup's variables whose blocks cannot be read or trusted, listed one by
// one: a calculator holds a few thousand variables at most, a file made to
// look like a table many more.
constexpr size_t MAX_WRONG_VARIABLE_LINES = 1000;

// Adds a variable to the listing's `kept`, when the listing keeps them.
void keep(std::vector<FoundVariable> *kept, const Listing &listing, FoundVariable v) {
    // The caller gives its variable up in either case: when the listing keeps none, it is dropped
    // here.
    if (listing.keep_variables)
        kept->push_back(std::move(v));
}

#if defined(__GNUC__)
// Lets the compiler check each call's arguments against its format string; vsnprintf would read a
// mismatched argument as the wrong type.
__attribute__((format(printf, 1, 2)))
#endif
std::string
format(const char *fmt, ...);

std::string format(const char *fmt, ...) {  // NOLINT(cert-dcl50-cpp)
    // Longer text is cut to 511 characters and the NUL, so text of unbounded length is joined with
    // + instead of being passed through here.
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Appends to `s` the bytes of a text field up to its first NUL, printable
// ASCII as it is and every other byte as \xHH.
std::string &append_shown(std::string &s, const uint8_t *p, size_t n,
                          bool escape_backslash = false) {
    // The length is tested before the byte, so a field that fills all n bytes without a NUL is not
    // read past its end. The bytes 61 E9 00 62 give a\xE9: the NUL ends the text and 62 is
    // dropped.
    for (size_t i = 0; i < n && p[i] != 0; i++) {
        uint8_t c = p[i];
        // With escape_backslash a backslash inside a name becomes \x5C, so the only bare one
        // between a folder and a variable is the separator.
        if (c >= 0x20 && c < 0x7F && !(escape_backslash && c == '\\'))
            s += static_cast<char>(c);
        else
            s += format("\\x%02X", c);
    }
    return s;
}

std::string shown(const uint8_t *p, size_t n, bool escape_backslash = false) {
    std::string s;
    return append_shown(s, p, n, escape_backslash);
}

// Text held in a string is a folder's or variable's name here, so its backslashes are escaped; the
// raw-field overload leaves them alone by default.
std::string shown(const std::string &text) {
    return shown(reinterpret_cast<const uint8_t *>(text.data()), text.size(), true);
}

// "folder\name", as shown_name() writes it.
std::string shown_name(const std::string &folder, const std::string &name) {
    return shown(folder) + "\\" + shown(name);
}

// "1 variable", "2 variables".
std::string count_of(size_t n, const char *what) {
    // Only 1 takes the singular: zero gives "0 variables".
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// "0x" and `digits` upper-case hexadecimal digits of `value`, as "0x%0*X"
// writes them, appended to `s`: the lines of every variable are made this
// way, without a format string.
std::string &hex(std::string &s, uint32_t value, int digits) {
    // Room for 0x and eight digits, so `digits` must not exceed 8. Upper digits of a value that
    // needs more than `digits` are dropped, so callers pass the full width of the field: 2 for a
    // type, 4 for a handle, 8 for an address.
    char buf[2 + 8];
    buf[0] = '0';
    buf[1] = 'x';
    // The highest digit comes first: 0x2D8 in 4 digits is shifted by 12, 8, 4 and 0 bits, which
    // gives 0, 2, D, 8.
    for (int i = 0; i < digits; i++)
        buf[2 + i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
    return s.append(buf, 2 + static_cast<size_t>(digits));
}

// A code that type_name has no name for keeps its number and gets the word "unknown".
std::string type_text(uint8_t code) {
    const char *name = type_name(code);
    std::string s;
    hex(s, code, 2) += ' ';
    return s += name ? name : "unknown";
}

// The one way lines enter the listing. It borrows the Listing, which must outlive it, and keeps no
// state of its own, so the problem count stays right whichever function reports.
class Lines {
  public:
    explicit Lines(Listing *listing) : listing_(listing) {}
    void fact(const std::string &line) {
        if (listing_->print)
            listing_->print(line);
        else
            listing_->lines.push_back(line);
    }
    // A check: the line ends in ": ok" or ": wrong".
    void check(const std::string &line, bool ok) {
        // The count goes up with each failed check, so a line that should count as a problem has
        // to come through here; fact() leaves the count alone whatever its text says.
        fact(line + (ok ? ": ok" : ": wrong"));
        if (!ok)
            listing_->problems++;
    }

  private:
    Listing *listing_;
};

// `what` is empty for a backup, or the variable's shown name with a space after it, so that the
// two forms share one format.
void list_checksum(Lines &out, const std::string &what, uint16_t stored, uint16_t computed) {
    out.check(format("checksum: %sstored 0x%04X computed 0x%04X", what.c_str(), stored, computed),
              stored == computed);
}

// A Korvo program's code length, relocation table and footer.
void list_program(Lines &out, const std::string &who, const uint8_t *data, size_t size,
                  bool verbose) {
    // The data starts after the size word and ends with the variable's last byte, because the
    // reader finds the table by counting back from the end.
    KorvoProgram p = read_korvo_program(data, size);
    if (!p.footer) {
        // A missing footer is a plain fact and adds no problem. Nothing more can be listed, since
        // the table's place is known only from the footer.
        out.fact("footer: " + who + " not the fixed 17-byte footer");
        return;
    }
    out.fact("footer: " + who + " the fixed 17-byte footer");
    out.check("relocation table: " + who + " ends in 00 00 before the footer", p.terminated);
    // Without the terminator the reader returns a code length of 0 and no entries, which would
    // read like real values if they were listed.
    if (!p.terminated)
        return;
    // The length is what remains after the walk back over the table. In 101 bytes of data the
    // footer starts at 84 and the terminator at 82; one valid entry in front of it leaves 80 bytes
    // of code.
    out.fact(format("code length: %s %u", who.c_str(), p.code_length));
    out.fact("relocations: " + who + " " + std::to_string(p.relocations.size()));
    // The two vectors are filled in step, so index i gives an offset and the longword stored at
    // that offset in the code.
    if (verbose)
        for (size_t i = 0; i < p.relocations.size(); i++)
            out.fact(format("relocation: %s offset 0x%04X longword 0x%08X", who.c_str(),
                            p.relocations[i], p.longwords[i]));
}

std::string core_text(const uint8_t *file, uint32_t length, const BackupFields &f) {
    InstalledCore core = installed_core(file, length, f);
    switch (core.kind) {
    case CoreKind::boot_style:
        // The size is the distance from the load address to E, so E itself is not counted: 0x5000
        // up to 0x5800 is 2048 bytes.
        return format("boot-style, load address 0x%08X, %u bytes up to E", core.load,
                      f.core_end - core.load);
    case CoreKind::slot:
        return format("in the slot at 0x%08X (the core slot field is copied to 0x2D8)",
                      f.core_slot);
    case CoreKind::none:
        break;
    }
    return "none";
}

// Why a variable's block cannot be read or trusted, after "handle 0xHHHH, ".
std::string problem_text(const ImageVariable &v, const VariableTable &table) {
    // hex() appends to a string and returns a reference to it, so each case first sets s and then
    // extends it; the return copies the text out before s goes away.
    std::string s;
    switch (v.problem) {
    case VariableProblem::none:
        break;
    case VariableProblem::entry_outside:
        return "its handle table entry lies outside the image";
    case VariableProblem::unused:
        return "the handle is not in use";
    case VariableProblem::points_outside:
        return hex(s = "the handle points outside the image, to ", v.address, 8);
    case VariableProblem::empty_header:
        return hex(s = "its block at ", v.address, 8) += " has a header of length 0";
    case VariableProblem::runs_outside:
        return hex(s = "its block at ", v.address, 8) +=
               " of " + std::to_string(v.block_size) + " bytes runs outside the image";
    case VariableProblem::no_size_word:
        return hex(s = "its block at ", v.address, 8) += " is too small for a size word";
    case VariableProblem::size_word:
        return "its size word " + std::to_string(v.size_word) + " does not fit its block of " +
               std::to_string(v.block_size) + " bytes";
    case VariableProblem::is_list:
        hex(s = "its block at ", v.address, 8);
        // NO_FOLDER marks the folder list itself and is no index, so it must be ruled out before
        // other_folder is used to look up a folder.
        if (v.other_folder == NO_FOLDER)
            return s += " is the folder list";
        return s += " is the variable list of folder " + shown(table.folders[v.other_folder].name);
    case VariableProblem::shared: {
        // Here other_folder and other_index together name the other variable that has the same
        // block, so both must be valid indexes into the table.
        const ImageFolder &f = table.folders[v.other_folder];
        return hex(s = "its block at ", v.address, 8) +=
               " is also that of " + shown_name(f.name, f.variables[v.other_index].name_text());
    }
    }
    return s;
}

// A variable of a backup's memory image, named, as the listing keeps it.
FoundVariable found_in(const ImageFolder &folder, const ImageVariable &v) {
    // Only the names are filled in. Type, offset and length stay 0, which is all a variable
    // without data needs; for the others the caller sets them.
    FoundVariable found;
    found.folder = folder.name;
    found.name = v.name_text();
    return found;
}

// The handle table line: where the table came from.
void list_table_source(Lines &out, const VariableTable &table, const std::string &rom_shown) {
    // A table reached through the cell for the ROM version is accepted as a fact. One found by
    // search has to earn its "ok" below.
    if (table.found == TableFound::by_rom_version) {
        out.fact(format("handle table: 0x%08X, named by the cell at 0x%08X for ROM %s", table.table,
                        table.cell, rom_shown.c_str()));
        return;
    }
    std::string line = format("handle table: 0x%08X, found by search, ", table.table);
    if (table.search_stopped)
        line += format("which stopped at 0x%08X, at its limit of %llu reads, ", table.search_stop,
                       static_cast<unsigned long long>(SEARCH_WORK_LIMIT));
    // A table found by search that holds no variable cannot be told from a
    // block that only looks like a folder list.
    bool empty = table.variable_count == 0;
    // A cell that names the table is evidence enough unless the search was cut off or the table is
    // empty; either of these makes the line a failed check.
    if (table.cell_known) {
        line += format("named by the cell at 0x%08X", table.found_cell);
        if (empty)
            line += ", holding no variable";
        if (table.search_stopped || empty)
            out.check(line, false);
        else
            out.fact(line);
        return;
    }
    // A table that no cell names is taken without a word only when nothing
    // else in the image could be the table and the heap agrees with it.
    line += "named by no cell, ";
    // A search that stopped early has not seen the whole image, so a single candidate is then no
    // proof that there is no other.
    bool alone = table.candidates == 1 && !table.search_stopped;
    if (alone)
        line += "the only candidate";
    else
        line += "one of " + std::to_string(table.candidates) + " candidates";
    if (empty)
        line += ", holding no variable";
    out.check(line, alone && table.problems == 0 && !empty);
}

// The walk from the heap's start, and the table's entries in use.
void list_heap(Lines &out, const VariableTable &table, uint32_t free_start) {
    // Only a walk that lands exactly on S passes. In the other cases the line gives the block
    // where the walk stopped, or says that there was no block to start from.
    switch (table.walk_end) {
    case WalkEnd::at_free_start:
        out.check(format("heap walk: 0x%08X to S 0x%08X, ", table.heap_start, free_start) +
                      count_of(table.blocks, "block"),
                  true);
        break;
    case WalkEnd::past_free_start:
        out.check(format("heap walk: from 0x%08X, the block at 0x%08X runs past S 0x%08X",
                         table.heap_start, table.walk_stop, free_start),
                  false);
        break;
    case WalkEnd::empty_header:
        out.check(format("heap walk: from 0x%08X, the header at 0x%08X has length 0, before S "
                         "0x%08X",
                         table.heap_start, table.walk_stop, free_start),
                  false);
        break;
    case WalkEnd::outside:
        out.check(format("heap walk: from 0x%08X, the block at 0x%08X runs outside the image, "
                         "before S 0x%08X",
                         table.heap_start, table.walk_stop, free_start),
                  false);
        break;
    case WalkEnd::no_heap:
        out.check("heap walk: the table names no block after itself", false);
        break;
    }
    std::string line = std::to_string(table.handles) + " in use, ";
    // Each handle in use should lead to a block that the walk met. Strays are counted together as
    // one problem, and only the first is named.
    if (table.stray_handles == 0)
        out.check("handles: " + line + "each a block of the walk", true);
    else
        out.check("handles: " + line + std::to_string(table.stray_handles) +
                      format(" naming no block of the walk, the first 0x%04X (0x%08X)",
                             table.first_stray, table.first_stray_address),
                  false);
}

// Called only once the length field is known to fit the file and the table check has passed,
// because the checksum is taken over `length` bytes.
void list_backup(const uint8_t *file, const VarTable &t, Lines &out, Listing *listing) {
    // The backup's one entry holds the ROM version text in its name field.
    std::string rom = t.entries[0].name_text();
    // The raw text is kept for the table lookup, which works on the version itself; the escaped
    // form is for the lines.
    std::string rom_shown = shown(t.entries[0].name, NAME_SIZE);
    out.fact("rom version: " + rom_shown);
    out.fact("type: " + type_text(t.entries[0].type));
    uint32_t length = t.length;
    const VarSum sum = file_sum(file, length);
    const uint16_t stored = sum.stored_value(), computed = sum.computed;
    list_checksum(out, "", stored, computed);
    // The last two bytes counted by the length are not part of the image, so the fields must end
    // before them. Returning here keeps read_backup_fields from reading past the stated length.
    if (length < BACKUP_FIELDS_END + 2) {
        out.check(format("backup fields: the length field ends before 0x%X", BACKUP_FIELDS_END),
                  false);
        listing->unreadable = "its length field ends before its backup fields";
        return;
    }
    BackupFields f = read_backup_fields(file);
    // A is the bias between calculator addresses and file offsets: with A 0x5000, address 0x5400
    // is at offset 0x400. S and V are the stored fields unchanged, so their lines show the same
    // number twice.
    out.fact(format("anchor field: 0x%08X, A 0x%08X", f.anchor_field, f.bias));
    out.fact(format("end field: 0x%08X, E 0x%08X", f.end_field, f.core_end));
    out.fact(format("free-space field: 0x%08X, S 0x%08X", f.free_start, f.free_start));
    out.fact(format("core slot field: 0x%08X, V 0x%08X", f.core_slot, f.core_slot));

    bool ti92 = t.calculator == Calculator::ti92;
    VariableTable table;
    // For another calculator the image is never searched: `found` is false and the table keeps its
    // defaults.
    bool found = ti92 && read_variable_table(memory_image(file, length - 2, f), rom, &table);

    // The natural length keeps the fields and every block in use.
    uint32_t natural = natural_length(f);
    std::string line =
        format("natural length: %u, file size ", natural) + std::to_string(t.file_size);
    bool natural_ok = natural <= t.file_size;
    uint64_t least_fields = BACKUP_FIELDS_END + 2;
    // Without a table there is no block to measure, and 0 makes the second comparison below
    // impossible to fail.
    uint64_t least_blocks = found ? table.least_length(f.bias) : 0;
    // The length must fit in the file, cover the backup fields and reach the end of the last block
    // in use. The fields are tested first, so a line gives one lower bound at most.
    if (natural < least_fields) {
        line +=
            format(", below %u, the end of the backup fields", static_cast<unsigned>(least_fields));
        natural_ok = false;
    } else if (natural < least_blocks) {
        line += format(", below %u, the end of the block of handle 0x%04X at 0x%08X",
                       static_cast<unsigned>(least_blocks), table.last_handle, table.last_address);
        natural_ok = false;
    }
    out.check(line, natural_ok);
    out.fact("core: " + core_text(file, length, f));
    // The checks above need no variable table and so apply to any backup. Stopping here is a fact
    // and adds no problem.
    if (!ti92) {
        out.fact(std::string("memory image: not read, a ") + calculator_name(t.calculator) +
                 " backup");
        return;
    }
    if (!found) {
        std::string why = "no variable table found for ROM " + rom_shown;
        if (table.search_stopped)
            why += format(", the search stopped at 0x%08X, at its limit of %llu reads",
                          table.search_stop, static_cast<unsigned long long>(SEARCH_WORK_LIMIT));
        out.check("handle table: " + why, false);
        // The same reason goes to the caller, which can then tell an unreadable image from a
        // backup that holds no variables.
        listing->unreadable = "its memory image holds " + why;
        return;
    }
    list_table_source(out, table, rom_shown);
    list_heap(out, table, f.free_start);
    // One checksum covers the whole backup, so when it is wrong each variable kept from it carries
    // this reason.
    std::string damage = stored == computed ? "" : "the backup's checksum is wrong";
    // The variables whose blocks cannot be read or trusted: the first
    // MAX_WRONG_VARIABLE_LINES each get their line, the rest one line at the end.
    size_t wrong_variables = 0;
    // A backup may hold millions of names: each folder's name is shown once
    // for the lines of all its variables, and a variable is copied into the
    // listing only when the listing keeps them.
    const bool keep_variables = listing->keep_variables;
    for (const ImageFolder &folder : table.folders) {
        const std::string folder_shown = shown(folder.name);
        out.fact("folder: " + folder_shown + " " + count_of(folder.variables.size(), "variable"));
        const std::string line_start = "variable: " + folder_shown + "\\";
        for (const ImageVariable &v : folder.variables) {
            // The counter moves only for a variable with a handle and a problem, because && stops
            // before it otherwise. It is compared before it grows: the 1000th sees 999 and is
            // listed, the 1001st sees 1000 and is only counted.
            if (v.handle != 0 && v.problem != VariableProblem::none &&
                wrong_variables++ >= MAX_WRONG_VARIABLE_LINES)
                continue;
            std::string line = line_start;
            append_shown(line, reinterpret_cast<const uint8_t *>(v.name), v.name_size, true);
            // Handle 0 means the variable has no block. That is not a problem, but it is kept
            // apart since there are no bytes to write.
            if (v.handle == 0) {
                out.fact(line += " no data");
                if (keep_variables)
                    listing->without_data.push_back(found_in(folder, v));
                continue;
            }
            // Past this test the offset and length can be used. A variable with a bad block is
            // listed but not added to the listing's variables.
            if (v.problem != VariableProblem::none) {
                hex(line += " handle ", v.handle, 4) += ", " + problem_text(v, table);
                out.check(line, false);
                continue;
            }
            // The image's list entries give no type, so it comes from the tag in the data. The
            // offset points at the size word, hence the 2 bytes skipped and taken off the length.
            const uint8_t type = type_from_tag(file + v.offset + 2, v.length() - 2);
            line += " type " + type_text(type) + " size " + std::to_string(v.length());
            out.fact(hex(line += " address ", v.address, 8));
            if (!keep_variables)
                continue;
            FoundVariable found_variable = found_in(folder, v);
            found_variable.type = type;
            found_variable.offset = v.offset;
            found_variable.length = v.length();
            found_variable.problem = damage;
            // The blocks that get this far are sound, so a wrong backup checksum is the only thing
            // that can be held against them.
            found_variable.sum_only = stored != computed;
            listing->variables.push_back(std::move(found_variable));
        }
    }
    // With 1003 bad variables, 1000 have their own lines and this one reports 3 more, adding a
    // single problem for all of them.
    if (wrong_variables > MAX_WRONG_VARIABLE_LINES)
        out.check("variables: " + std::to_string(wrong_variables - MAX_WRONG_VARIABLE_LINES) +
                      " more whose blocks cannot be read or trusted, not listed",
                  false);
}

// The variables of a single-variable or group file whose table the file
// holds (check_var_table accepted it).
void list_variables(const uint8_t *file, const VarTable &t, bool verbose, Lines &out,
                    Listing *listing) {
    // Variables belong to the header's default folder until a folder entry replaces it, so a file
    // without folder entries still gets full names.
    std::string folder = t.folder_text();
    for (size_t i = 0; i < t.entries.size(); i++) {
        const VarEntry &e = t.entries[i];
        if (e.is_folder()) {
            folder = e.name_text();
            // A folder entry's `extra` is its number of variables, which cannot exceed the entries
            // after it: for entry 1 of 5 that is 3. The count is only checked; the next folder
            // entry is what ends the folder.
            bool fits = e.extra <= t.entries.size() - i - 1;
            out.check("folder: " + shown(folder) + " " + count_of(e.extra, "variable"), fits);
            continue;
        }
        FoundVariable v;
        v.folder = folder;
        v.name = e.name_text();
        v.type = e.type;
        v.attribute = e.attribute;
        v.offset = e.data_offset();
        // The bytes end where the checksum starts, so the checksum is not part of the length. The
        // subtraction relies on check_var_table having accepted the offsets.
        v.length = e.checksum_offset() - e.data_offset();
        std::string who = shown_name(v);
        // The line gives the offset as the table stores it, while v.offset is where the size word
        // is found through data_offset().
        out.fact(format("variable: %s type %s size %u offset 0x%X attribute %u", who.c_str(),
                        type_text(e.type).c_str(), v.length, e.offset, e.attribute));
        const uint8_t *bytes = file + v.offset;
        const VarSum sum = variable_sum(file, e);
        const uint16_t stored = sum.stored_value(), computed = sum.computed;
        list_checksum(out, who + " ", stored, computed);
        if (stored != computed)
            v.problem =
                format("its checksum is wrong (stored 0x%04X, computed 0x%04X)", stored, computed);
        // The size word counts the bytes after it.
        uint32_t s = v.length >= 2 ? read_be16(bytes) : 0;
        // The size word does not count its own 2 bytes: a value of 10 fits a length of 12 and
        // nothing else. A length below 2 has no size word, and s stays 0.
        bool size_ok = v.length >= 2 && s + 2 == v.length;
        if (!size_ok) {
            out.check(format("size word: %s %u, %u bytes follow it", who.c_str(), s,
                             v.length >= 2 ? v.length - 2 : 0),
                      false);
            // A wrong checksum keeps its place as the reason given, even when the size word is
            // wrong too.
            if (v.problem.empty())
                v.problem = "its size word does not match its data";
        }
        // Both must be looked at: with a bad size word the bytes do not hold together, and a new
        // checksum would not make up for that.
        v.sum_only = stored != computed && size_ok;
        if (e.type == TYPE_PROGRAM && v.length >= 2)
            list_program(out, who, bytes + 2, v.length - 2, verbose);
        // Variables with a problem are kept along with the reason; only those too short for a size
        // word are left out. This has to come last because v is moved from.
        if (v.length >= 2)
            keep(&listing->variables, *listing, std::move(v));
    }
}

// A backup whose memory image the file does not hold: its one entry names
// the ROM version, not a variable.
void list_unread_backup(const VarTable &t, size_t size, Lines &out, Listing *listing) {
    out.fact("rom version: " + shown(t.entries[0].name, NAME_SIZE));
    out.fact("type: " + type_text(t.entries[0].type));
    // Tells a file shorter than its length field from a length too small for the image. The text
    // is set first because the check line repeats it.
    if (t.length > size)
        listing->unreadable = "the backup is cut short (" + std::to_string(size) + " of " +
                              std::to_string(t.length) + " bytes): its memory image cannot be read";
    else
        listing->unreadable = "its length field of " + std::to_string(t.length) +
                              " leaves no room for its memory image";
    out.check("memory image: " + listing->unreadable, false);
}

// The entries of a table that the file does not hold: names and types only.
void list_entries(const VarTable &t, Lines &out) {
    // No data offset is followed here, since the length or the table has already failed. Nothing
    // is added to the listing's variables, and folder counts are shown without a check.
    std::string folder = t.folder_text();
    for (const VarEntry &e : t.entries) {
        if (e.is_folder()) {
            folder = e.name_text();
            out.fact("folder: " + shown(folder) + " " + count_of(e.extra, "variable"));
            continue;
        }
        FoundVariable v;
        v.folder = folder;
        v.name = e.name_text();
        out.fact(format("variable: %s type %s offset 0x%X attribute %u", shown_name(v).c_str(),
                        type_text(e.type).c_str(), e.offset, e.attribute));
    }
}

}  // namespace

// Picks the two-string overload above, so this does not call itself.
std::string shown_name(const FoundVariable &v) { return shown_name(v.folder, v.name); }

std::string shown_text(const std::string &text) { return shown(text); }

bool list_file(const uint8_t *file, size_t size, bool verbose, Listing *listing, std::string *why) {
    Listing &result = *listing;
    // A listing may be used for one file after another: everything gathered is cleared, while
    // print and keep_variables are the caller's settings and stay.
    result.lines.clear();
    result.problems = 0;
    result.variables.clear();
    result.unreadable.clear();
    result.without_data.clear();
    Lines out(&result);
    VarTable t;
    if (!parse_var_table(file, size, size, &t, why)) {
        // A file with a signature but too short for its table is a damaged
        // calculator file; anything else is none at all.
        Calculator c = size >= SIGNATURE_SIZE ? signature_of(file) : Calculator::none;
        if (c == Calculator::none || c == Calculator::other)
            return false;
        out.fact("signature: " + shown(file, SIGNATURE_SIZE));
        out.check("variable table: the file " + *why, false);
    } else {
        out.fact("signature: " + shown(t.signature, SIGNATURE_SIZE));
        out.fact("default folder: " + shown(t.folder, FOLDER_SIZE));
        std::string comment = shown(t.comment, COMMENT_SIZE);
        // For a comment of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0,
        // which erases it all. For "ab" and two spaces it gives 1, and the text is cut at 2.
        comment.erase(comment.find_last_not_of(' ') + 1);
        out.fact("comment: " + comment);
        out.fact("entries: " + std::to_string(t.entries.size()));
        bool backup = t.entries.size() == 1 && t.entries[0].type == TYPE_BACKUP;
        // The marker follows the 4-byte length field: a field at 0x58 puts it at 0x5C. The sum
        // below is made in 64 bits so that it cannot wrap and let a read past the end through.
        uint32_t marker = t.length_offset + 4;
        if (uint64_t{marker} + 2 > size)
            out.check(format("data marker: none, the file ends before 0x%X", marker + 2), false);
        else
            out.check(
                format("data marker: %02X %02X at 0x%X", file[marker], file[marker + 1], marker),
                file[marker] == 0xA5 && file[marker + 1] == 0x5A);
        uint32_t least = header_size(static_cast<uint32_t>(t.entries.size())) + 2;
        bool length_ok = t.length >= least && t.length <= size;
        out.check(format("length field: %u at 0x%X, file size ", t.length, t.length_offset) +
                      std::to_string(size),
                  length_ok);
        std::string table_why;
        // table_ok guards every read of variable data below. When the length is wrong the table is
        // not checked, and that one fault is not reported twice.
        bool table_ok = length_ok && check_var_table(t, &table_why);
        if (length_ok && !table_ok)
            out.check("variable table: the file " + table_why, false);
        if (!table_ok && backup)
            list_unread_backup(t, size, out, &result);
        else if (!table_ok)
            list_entries(t, out);
        else if (backup)
            list_backup(file, t, out, &result);
        else
            list_variables(file, t, verbose, out, &result);
    }
    // Written as a fact so that the summary does not count itself, although it may end in ":
    // wrong". The return value says only that this is a calculator file, not that its checks
    // passed.
    out.fact("result: " + count_of(result.problems, "problem") +
             (result.problems == 0 ? ": ok" : ": wrong"));
    return true;
}
