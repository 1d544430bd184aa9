// VARPACK: makes the user's own data and text into TI-92 variable files,
// a string (.92S) of any bytes or a text (.92T) of UTF-8 text, and joins
// single-variable files into one group file (.92G).
//
//   varpack [-t str|text] [-f FOLDER] [--force] INFILE OUTFILE NAME
//   varpack -g OUTFILE FILE...
//
// An OUTFILE of "-" is standard output.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console-output.h"
#include "file-io.h"
#include "group-join.h"
#include "output-file.h"
#include "refusal.h"
#include "tool-face.h"
#include "var-file.h"
#include "var-name.h"
#include "var-table.h"
#include "variable-data.h"

namespace {

constexpr char PACK_COMMENT[] = "Made by VARPACK";
constexpr char GROUP_COMMENT[] = "Group made by VARPACK";

// The most bytes of UTF-8 that can become a text within the size limit:
// no TI-92 code comes from more than 4 of them.
constexpr size_t TEXT_INPUT_MAX = 4 * size_t{VARIABLE_SIZE_MAX};
// The most bytes a string holds: its data adds 00 before and 00 2D after.
constexpr size_t STRING_INPUT_MAX = VARIABLE_SIZE_MAX - 3;

// Reads the whole stream, but no more than `max` bytes: false with `*too_big`
// set when there is more, false with it clear on a read error.
bool read_whole(FILE *f, size_t max, std::vector<uint8_t> *bytes, bool *too_big) {
    *too_big = false;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes->size() + got > max) {
            *too_big = true;
            return false;
        }
        bytes->insert(bytes->end(), buf, buf + got);
    }
    return !std::ferror(f);
}

enum class NameKind { folder, variable };

// Checks a folder's or a variable's name against the calculator's rules, and
// a variable's against the names the calculator keeps for itself, which
// --force lets through with a warning.
bool check_name(Report &report, NameKind kind, const std::string &name, bool force) {
    const char *what = kind == NameKind::folder ? "folder name" : "variable name";
    const std::string shown = printable_name(name);
    if (name.size() > VAR_NAME_MAX) {
        report.refused(what, shown, "is too long (cannot be >8 characters)");
        std::string note = name_length_note(name);
        if (!note.empty())
            report.more(note);
        return false;
    }
    std::vector<std::string> breaks = name_rule_breaks(name);
    if (!breaks.empty()) {
        report.refused(what, shown, breaks.front());
        return false;
    }
    if (kind == NameKind::folder)
        return true;
    std::string reserved = reserved_name_use(name);
    if (reserved.empty())
        return true;
    if (!force) {
        report.refused(what, shown, reserved + " (--force uses it all the same)");
        return false;
    }
    report.warned(what, shown, reserved);
    return true;
}

// Writes the file's bytes to standard output for "-", else through a
// ReplaceFile, so that the outfile is either the whole new file or what it
// was; returns the exit status. ("-" makes the run quiet: no announcement.)
int write_out(Report &report, const char *out_name, const std::vector<uint8_t> &file,
              const std::string &announcement) {
    OutputFile out;
    std::string error;
    if (!out.open(out_name, &error)) {
        report.more(error);
        return EXIT_ERROR;
    }
    report.announce(announcement);
    if (!out.write(file.data(), file.size(), &error) || !out.finish(&error)) {
        // A lost standard output is told by the report at exit.
        if (!error.empty())
            report.more(error);
        return EXIT_ERROR;
    }
    report.done();
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}

int join_group(Report &report, const ToolOptions &options) {
    const char *out_name = options.operands[0];
    std::vector<VarFileEntry> vars;
    std::vector<std::string> shown_inputs;
    for (size_t i = 1; i < options.operands.size(); i++) {
        const char *in_name = options.operands[i];
        const std::string shown = printable_name(in_name);
        OpenedFile in(open_file(in_name, "rb"));
        if (!in)
            return report.cannot_open("input file", shown);
        if (!is_standard_output(out_name) && is_same_file(in.get(), out_name))
            return report.refused("output file", printable_name(out_name),
                                  "is the input file \"" + shown + "\"");
        std::vector<uint8_t> bytes;
        bool too_big = false;
        if (!read_whole(in.get(), SINGLE_FILE_MAX, &bytes, &too_big)) {
            if (too_big)
                return report.refused("input file", shown,
                                      "is larger than any single-variable TI-92 file (over " +
                                          std::to_string(SINGLE_FILE_MAX) + " bytes)");
            return report.failed("reading", "input file", shown, last_error());
        }
        VarFileEntry var;
        std::string why;
        if (!read_single_variable(bytes.data(), bytes.size(), &var, &why))
            return report.refused("input file", shown, why);
        vars.push_back(std::move(var));
        shown_inputs.push_back(shown);
    }
    size_t first = 0, second = 0;
    if (find_duplicate(vars, &first, &second))
        return report.error("Input files \"" + shown_inputs[first] + "\" and \"" +
                            shown_inputs[second] + "\" both hold " +
                            printable_name(vars[first].folder) + "\\" +
                            printable_name(vars[first].name));
    if (var_file_entries(vars) > VAR_FILE_ENTRIES_MAX)
        return report.error("A group holds at most " + std::to_string(VAR_FILE_ENTRIES_MAX) +
                            " table entries, folders included, and these files need " +
                            std::to_string(var_file_entries(vars)));
    std::vector<uint8_t> file = make_var_file(vars, GROUP_COMMENT);
    const std::string announcement = "Joining " + std::to_string(vars.size()) +
                                     (vars.size() == 1 ? " file" : " files") + " -> " +
                                     printable_name(out_name) + "...";
    return write_out(report, out_name, file, announcement);
}

}  // namespace

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(VARPACK_FACE, argc, argv);
    // Standard output holds the file written there, and nothing else.
    const size_t outfile = options.has_flag('g') ? 0 : 1;
    if (options.operands.size() > outfile && is_standard_output(options.operands[outfile]))
        options.quiet = true;
    if (int status = answer_options(VARPACK_FACE, options); status != RUN_GOES_ON)
        return status;
    Report report(VARPACK_FACE, options.quiet);
    if (options.has_flag('g')) {
        if (options.value('t') || options.value('f') || options.has_long("--force"))
            return report.error("-g joins whole files: -t, -f and --force do not go with it");
        return join_group(report, options);
    }

    const char *type = options.value('t') ? options.value('t') : "str";
    const bool text = std::strcmp(type, "text") == 0;
    if (!text && std::strcmp(type, "str") != 0)
        return report.error("Unknown type \"" + printable_name(type) + "\" (-t takes str or text)");
    const std::string folder = options.value('f') ? options.value('f') : "main";
    const char *in_name = options.operands[0];
    const char *out_name = options.operands[1];
    const std::string name = options.operands[2];
    const std::string in_shown = printable_name(in_name);
    if (!check_name(report, NameKind::folder, folder, false) ||
        !check_name(report, NameKind::variable, name, options.has_long("--force")))
        return EXIT_ERROR;

    OpenedFile in(open_file(in_name, "rb"));
    if (!in)
        return report.cannot_open("input file", in_shown);
    // Replacing the input with the variable would lose the input.
    if (!is_standard_output(out_name) && is_same_file(in.get(), out_name))
        return report.refused("output file", printable_name(out_name), "is the input file");
    std::vector<uint8_t> bytes;
    bool too_big = false;
    if (!read_whole(in.get(), text ? TEXT_INPUT_MAX : STRING_INPUT_MAX, &bytes, &too_big)) {
        if (too_big)
            return report.refused(
                "input file", in_shown,
                std::string("is too big: a TI-92 ") + (text ? "variable" : "string") +
                    " holds at most " +
                    std::to_string(text ? size_t{VARIABLE_SIZE_MAX} : STRING_INPUT_MAX) + " bytes");
        return report.failed("reading", "input file", in_shown, last_error());
    }
    in.reset();

    std::vector<uint8_t> data;
    if (text) {
        TextError error;
        if (!text_variable(std::string(bytes.begin(), bytes.end()), &data, &error))
            return report.refused("input file", in_shown,
                                  "line " + std::to_string(error.line) + ", column " +
                                      std::to_string(error.column) + ": " + error.why);
        if (data.size() > VARIABLE_SIZE_MAX)
            return report.refused("input file", in_shown,
                                  "is too big: as a TI-92 text it takes " +
                                      std::to_string(data.size()) +
                                      " bytes, and a TI-92 variable holds at most " +
                                      std::to_string(VARIABLE_SIZE_MAX));
    } else {
        size_t zeros = 0, first_zero = 0;
        for (size_t i = bytes.size(); i-- > 0;)
            if (bytes[i] == 0) {
                zeros++;
                first_zero = i;
            }
        if (zeros > 0)
            report.warning("Input file \"" + in_shown + "\" holds " + std::to_string(zeros) +
                           (zeros == 1 ? " zero byte" : " zero bytes") + ", the first at offset " +
                           hex(first_zero) +
                           ": the calculator's string functions end the string there");
        data = string_variable(bytes);
    }

    VarFileEntry var;
    var.folder = folder;
    var.name = name;
    var.type = text ? TYPE_TEXT : TYPE_STRING;
    var.data = sized_data(data);
    const std::vector<uint8_t> file = make_var_file({var}, PACK_COMMENT);
    const std::string announcement = "Packing " + in_shown + " -> " + printable_name(out_name) +
                                     " as " + (text ? "a text" : "a string") + " \"" +
                                     printable_name(folder) + "\\" + printable_name(name) + "\"...";
    return write_out(report, out_name, file, announcement);
}
