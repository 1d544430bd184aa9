/*
 * Turns what a listing found into output: one variable as a file, every variable into a folder, or
 * one text as UTF-8. The ways that take a name start in choose_variable, which settles the match,
 * the presence of data and any damage before output begins; extract_all walks the listing itself
 * but applies the same damage test. Files from either way are made by write_variable, which needs
 * the `forced` answer of that test to know whether to warn. Variables are handed around as
 * pointers into the listing, with offsets into the source's bytes, so both must outlive these
 * calls.
 */
#include "modes.h"

#include <cstring>

#include "console-output.h"
#include "file-io.h"
#include "file-names.h"
#include "folder.h"
#include "output-file.h"
#include "type-codes.h"
#include "var-table.h"
#include "variable-text.h"

namespace {

// "Variable main\notes in "file.92g"", the start of each line about one
// variable of the file.
std::string variable_in(const SourceFile &source, const NamedVariable &named) {
    return "Variable " + name_argument(named) + " in \"" + source.shown + "\"";
}

// "Variable ... is damaged: " and why.
std::string damaged_text(const SourceFile &source, const NamedVariable &named) {
    return variable_in(source, named) + " is damaged: " + named.variable->problem;
}

// "Error: File "file.92g" " and the phrase.
std::string file_error(const SourceFile &source, const std::string &phrase) {
    return "Error: File \"" + source.shown + "\" " + phrase;
}

// Why the variable is not to be written, "" when it is; `*forced` when only
// `force` lets it through.
std::string damage(const SourceFile &source, const NamedVariable &named, bool force, bool *forced) {
    // An empty result alone does not mean a sound variable: a problem with sum_only set also gives
    // "" under `force`, and only `*forced` tells the two apart. Any other problem is refused even
    // with `force`.
    const FoundVariable &v = *named.variable;
    *forced = false;
    if (v.problem.empty())
        return "";
    if (v.sum_only && force) {
        *forced = true;
        return "";
    }
    return "Error: " + damaged_text(source, named);
}

// The single-variable file of the variable.
VariableFile variable_file(const SourceFile &source, const FoundVariable &v) {
    VariableFile out;
    // The signature names the calculator whose layout the variable is in.
    out.signature.assign(reinterpret_cast<const char *>(source.bytes), SIGNATURE_SIZE);
    out.folder = v.folder;
    out.name = v.name;
    out.type = v.type;
    out.attribute = v.attribute;
    // Borrowed from the source's bytes, not copied, so the result must not outlive them. The
    // offset is that of the size word, which the length counts too.
    out.bytes = source.bytes + v.offset;
    out.length = v.length;
    return out;
}

}  // namespace

int choose_variable(const SourceFile &source, const char *wanted, bool force,
                    const Messages &messages, NamedVariable *chosen, bool *forced) {
    const Listing &listing = *source.listing;
    std::vector<NamedVariable> all = named_variables(listing);
    std::string why;
    // The pointer leads into `all`, which ends with this call, so the caller gets a copy of the
    // entry. The copy's own `variable` pointer leads into the listing and stays good.
    const NamedVariable *named = find_variable(all, wanted, &why);
    // A name missing from a listing that could not be read is status 2, with the reason for that,
    // instead of find_variable's list of names. A name that is found goes on regardless.
    if (!named && !listing.unreadable.empty()) {
        messages.err(file_error(source, "holds no variable \"" + printable_name(wanted) +
                                            "\": " + listing.unreadable));
        return VARGET_WRONG;
    }
    if (!named) {
        // `why` ends in the names to choose from, one per line.
        if (!why.empty() && why.back() == '\n')
            why.pop_back();
        messages.err(file_error(source, why));
        return VARGET_ERROR;
    }
    // Tested before the damage, and `force` makes no difference: there are no bytes to write.
    if (!named->has_data) {
        messages.err("Error: " + variable_in(source, *named) +
                     " holds no data (handle 0): nothing to write");
        return VARGET_ERROR;
    }
    const std::string damaged = damage(source, *named, force, forced);
    if (!damaged.empty()) {
        messages.err(damaged);
        // Getting here with sum_only set means `force` was not given, since damage() would have
        // let the variable through; for other damage the hint would be of no use.
        if (named->variable->sum_only)
            messages.err("  --force writes it all the same, with a checksum of its own; or let "
                         "CHKFIX repair a copy of the file first");
        return VARGET_WRONG;
    }
    *chosen = *named;
    return VARGET_OK;
}

bool write_variable(const SourceFile &source, const NamedVariable &named, bool forced,
                    const char *path, bool quiet, const Messages &messages) {
    const FoundVariable &v = *named.variable;
    const std::vector<uint8_t> file = make_variable_file(variable_file(source, v));
    OutputFile out;
    std::string error;
    // Each step runs only if the one before it succeeded. Returning here keeps the warning and the
    // "Wrote" line from being said of a file that was not finished.
    if (!out.open(path, &error) || !out.write(file.data(), file.size(), &error) ||
        !out.finish(&error)) {
        // A lost standard output is told by the report at exit.
        if (!error.empty())
            messages.err(error);
        return false;
    }
    if (forced)
        messages.err("Warning: " + damaged_text(source, named) +
                     "; written all the same, with a checksum of its own");
    if (!quiet) {
        // Null for a type code without a name, hence the fallback below.
        const char *type = type_name(v.type);
        messages.out("Wrote " + name_argument(named) + " (" + (type ? type : "unknown type") +
                     ", " + std::to_string(v.length) + " bytes) to \"" + printable_name(path) +
                     "\"\n");
    }
    return true;
}

int print_variable_text(const SourceFile &source, const char *wanted, bool force,
                        const Messages &messages) {
    NamedVariable named;
    bool forced = false;
    int status = choose_variable(source, wanted, force, messages, &named, &forced);
    if (status != VARGET_OK)
        return status;
    const FoundVariable &v = *named.variable;
    const std::string who = variable_in(source, named);
    if (v.type != TYPE_TEXT && v.type != TYPE_STRING) {
        const char *type = type_name(v.type);
        messages.err("Error: " + who + " is " +
                     (type ? std::string("a ") + type : std::string("of an unknown type")) +
                     " variable, not a text (TEXT) or a string (STR)");
        return VARGET_ERROR;
    }
    // The bytes after the size word.
    const uint8_t *data = source.bytes + v.offset + 2;
    std::string text, why;
    // The length counts the size word, so a variable of 8 bytes passes 6 bytes of data here.
    if (!variable_text(v.type, data, v.length - 2, &text, &why)) {
        messages.err("Error: " + who + " " + why);
        return VARGET_WRONG;
    }
    messages.out(text);
    // The text has gone out by now, yet the status is still 2, so that a script can tell it from a
    // text whose checksum holds.
    if (forced) {
        messages.err("Warning: " + damaged_text(source, named) + "; shown all the same");
        return VARGET_WRONG;
    }
    return VARGET_OK;
}

int extract_all(const SourceFile &source, const std::string &folder, bool force, bool overwrite,
                bool quiet, const Messages &messages) {
    const Listing &listing = *source.listing;
    if (!listing.unreadable.empty()) {
        messages.err(file_error(source, "has no variable to write out: " + listing.unreadable));
        return VARGET_WRONG;
    }
    // The work is done in two passes, planning and then writing. An entry keeps its own copy of
    // the NamedVariable because the vector looped over below is gone by the second pass.
    struct Planned {
        NamedVariable named;
        std::string path;
        bool forced;
    };
    const std::string signature(reinterpret_cast<const char *>(source.bytes), SIGNATURE_SIZE);
    const std::string shown_folder = printable_name(folder);
    int status = VARGET_OK;
    std::vector<Planned> plan;
    std::string left_out;  // the variables with no data, said after those written
    for (const NamedVariable &named : named_variables(listing)) {
        if (!named.has_data) {
            left_out += "Left out " + name_argument(named) + ": it holds no data (handle 0)\n";
            continue;
        }
        bool forced = false;
        const std::string damaged = damage(source, named, force, &forced);
        if (!damaged.empty()) {
            messages.err(damaged + "; left out" +
                         (named.variable->sum_only ? " (--force writes it all the same)" : ""));
            // Kept while the loop goes on: the other variables are still written, and the run ends
            // with status 2.
            status = VARGET_WRONG;
            continue;
        }
        plan.push_back(
            {named, path_in_folder(folder, variable_file_name(named, signature)), forced});
    }
    // This comes before make_folder, so a run with nothing to write makes no folder. The status is
    // 1 when the entries merely held no data, and 2 when damaged ones were left out.
    if (plan.empty()) {
        if (!quiet)
            messages.out(left_out);
        messages.err(file_error(source, "holds no variable to write out"));
        return status == VARGET_OK ? VARGET_ERROR : status;
    }
    bool made = false;
    std::string why;
    if (!make_folder(folder, &made, &why)) {
        messages.err("Error: Folder \"" + shown_folder + "\" " + why);
        return VARGET_ERROR;
    }
    // Every name is checked before anything is written, so that a refusal
    // leaves the folder as it was.
    bool refused = false;
    for (const Planned &p : plan) {
        const std::string shown = printable_name(p.path);
        // Tested ahead of `overwrite`, which therefore cannot let the input file be replaced. The
        // loop does not stop at the first refusal, so every clash is reported in one run.
        if (is_same_file(source.file, p.path.c_str())) {
            messages.err("Error: Output file \"" + shown + "\" is the input file");
            refused = true;
        } else if (!overwrite && name_exists(p.path)) {
            messages.err("Error: Output file \"" + shown + "\" exists (-o replaces it)");
            refused = true;
        }
    }
    if (refused)
        return VARGET_ERROR;
    for (const Planned &p : plan) {
        // A failed write ends the run with status 1, even after damage had set 2; the files
        // written before it are not removed.
        if (!write_variable(source, p.named, p.forced, p.path.c_str(), quiet, messages))
            return VARGET_ERROR;
        if (p.forced)
            status = VARGET_WRONG;
    }
    if (!quiet)
        messages.out(left_out);
    return status;
}
