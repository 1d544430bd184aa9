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

// Why the variable is not to be written, "" when it is; `*forced` when only
// `force` lets it through.
std::string damage(const SourceFile &source, const NamedVariable &named, bool force, bool *forced) {
    const FoundVariable &v = *named.variable;
    *forced = false;
    if (v.problem.empty())
        return "";
    if (v.sum_only && force) {
        *forced = true;
        return "";
    }
    return "Error: Variable " + name_argument(named) + " in \"" + source.shown +
           "\" is damaged: " + v.problem;
}

}  // namespace

int choose_variable(const SourceFile &source, const char *wanted, bool force,
                    const Messages &messages, NamedVariable *chosen, bool *forced) {
    const Listing &listing = *source.listing;
    std::vector<NamedVariable> all = named_variables(listing);
    std::string why;
    const NamedVariable *named = find_variable(all, wanted, &why);
    if (!named && !listing.unreadable.empty()) {
        messages.err("Error: File \"" + source.shown + "\" holds no variable \"" +
                     printable_name(wanted) + "\": " + listing.unreadable);
        return VARGET_WRONG;
    }
    if (!named) {
        // `why` ends in the names to choose from, one per line.
        if (!why.empty() && why.back() == '\n')
            why.pop_back();
        messages.err("Error: File \"" + source.shown + "\" " + why);
        return VARGET_ERROR;
    }
    const std::string who = name_argument(*named);
    if (!named->has_data) {
        messages.err("Error: Variable " + who + " in \"" + source.shown +
                     "\" holds no data (handle 0): nothing to write");
        return VARGET_ERROR;
    }
    const std::string damaged = damage(source, *named, force, forced);
    if (!damaged.empty()) {
        messages.err(damaged);
        if (named->variable->sum_only)
            messages.err("  --force writes it all the same, with a checksum of its own; or let "
                         "CHKFIX repair a copy of the file first");
        return VARGET_WRONG;
    }
    *chosen = *named;
    return VARGET_OK;
}

VariableFile variable_file(const SourceFile &source, const FoundVariable &v) {
    VariableFile out;
    // The signature names the calculator whose layout the variable is in.
    out.signature.assign(reinterpret_cast<const char *>(source.bytes), SIGNATURE_SIZE);
    out.folder = v.folder;
    out.name = v.name;
    out.type = v.type;
    out.attribute = v.attribute;
    out.bytes = source.bytes + v.offset;
    out.length = v.length;
    return out;
}

std::string forced_warning(const SourceFile &source, const NamedVariable &v) {
    return "Warning: Variable " + name_argument(v) + " in \"" + source.shown +
           "\" is damaged: " + v.variable->problem +
           "; written all the same, with a checksum of its own";
}

std::string wrote_line(const NamedVariable &v, const std::string &shown_out) {
    const char *type = type_name(v.variable->type);
    return "Wrote " + name_argument(v) + " (" + (type ? type : "unknown type") + ", " +
           std::to_string(v.variable->length) + " bytes) to \"" + shown_out + "\"\n";
}

int print_variable_text(const SourceFile &source, const char *wanted, bool force,
                        const Messages &messages) {
    NamedVariable named;
    bool forced = false;
    int status = choose_variable(source, wanted, force, messages, &named, &forced);
    if (status != VARGET_OK)
        return status;
    const FoundVariable &v = *named.variable;
    const std::string who = name_argument(named);
    if (v.type != TYPE_TEXT && v.type != TYPE_STRING) {
        const char *type = type_name(v.type);
        messages.err("Error: Variable " + who + " in \"" + source.shown + "\" is " +
                     (type ? std::string("a ") + type : std::string("of an unknown type")) +
                     " variable, not a text (TEXT) or a string (STR)");
        return VARGET_ERROR;
    }
    // The bytes after the size word.
    const uint8_t *data = source.bytes + v.offset + 2;
    std::string text, why;
    if (!variable_text(v.type, data, v.length - 2, &text, &why)) {
        messages.err("Error: Variable " + who + " in \"" + source.shown + "\" " + why);
        return VARGET_WRONG;
    }
    messages.out(text);
    if (forced) {
        messages.err("Warning: Variable " + who + " in \"" + source.shown +
                     "\" is damaged: " + v.problem + "; shown all the same");
        return VARGET_WRONG;
    }
    return VARGET_OK;
}

int extract_all(const SourceFile &source, const std::string &folder, bool force, bool overwrite,
                bool quiet, const Messages &messages) {
    const Listing &listing = *source.listing;
    if (!listing.unreadable.empty()) {
        messages.err("Error: File \"" + source.shown +
                     "\" has no variable to write out: " + listing.unreadable);
        return VARGET_WRONG;
    }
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
            status = VARGET_WRONG;
            continue;
        }
        plan.push_back(
            {named, path_in_folder(folder, variable_file_name(named, signature)), forced});
    }
    if (plan.empty()) {
        if (!quiet)
            messages.out(left_out);
        messages.err("Error: File \"" + source.shown + "\" holds no variable to write out");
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
        const std::string shown = printable_name(p.path);
        const std::vector<uint8_t> file =
            make_variable_file(variable_file(source, *p.named.variable));
        OutputFile out;
        std::string error;
        if (!out.open(p.path.c_str(), &error) || !out.write(file.data(), file.size(), &error) ||
            !out.finish(&error)) {
            messages.err(error);
            return VARGET_ERROR;
        }
        if (p.forced) {
            messages.err(forced_warning(source, p.named));
            status = VARGET_WRONG;
        }
        if (!quiet)
            messages.out(wrote_line(p.named, shown));
    }
    if (!quiet)
        messages.out(left_out);
    return status;
}
