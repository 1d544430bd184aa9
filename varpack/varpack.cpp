// VARPACK: makes the user's own data and text into TI-92 variable files,
// a string (.92S) of any bytes or a text (.92T) of UTF-8 text, and joins
// single-variable files into one group file (.92G).
//
//   varpack [-t str|text] [-f FOLDER] [--force] INFILE OUTFILE NAME
//   varpack -g OUTFILE FILE...
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console-output.h"
#include "fix-sum.h"
#include "group-join.h"
#include "refusal.h"
#include "tool-options.h"
#include "var-file.h"
#include "var-name.h"
#include "variable-data.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

constexpr char PACK_COMMENT[] = "Made by VARPACK";
constexpr char GROUP_COMMENT[] = "Group made by VARPACK";

// The most bytes of UTF-8 that can become a text within the size limit:
// no TI-92 code comes from more than 4 of them.
constexpr size_t TEXT_INPUT_MAX = 4 * size_t{VARIABLE_SIZE_MAX};
// The most bytes a string holds: its data adds 00 before and 00 2D after.
constexpr size_t STRING_INPUT_MAX = VARIABLE_SIZE_MAX - 3;

void print_usage() {
    std::printf("Usage: VARPACK [-t str|text] [-f <folder>] [--force] <infile> <outfile> <name>\n"
                "       VARPACK -g <outfile> <file>...\n"
                " infile = Name of the file to pack: any bytes for str, UTF-8 text for text\n"
                " outfile = Name of the .92S or .92T file to write (.92G with -g)\n"
                " name = Variable name as it will appear on a TI-92\n"
                " -t = Type of the variable: str, a string (the default), or text\n"
                " -f = Folder of the variable (main when not given)\n"
                " --force = Use a name that the TI-92 keeps for itself all the same\n"
                " -g = Join single-variable TI-92 files into one group file\n");
}

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void print_error(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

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
bool check_name(NameKind kind, const std::string &name, bool force) {
    const char *what = kind == NameKind::folder ? "Folder name" : "Variable name";
    const std::string shown = printable_name(name);
    if (name.size() > VAR_NAME_MAX) {
        print_error("Error: %s \"%s\" is too long (cannot be >8 characters)\n", what,
                    shown.c_str());
        std::string note = name_length_note(name);
        if (!note.empty())
            print_error("%s\n", note.c_str());
        return false;
    }
    std::vector<std::string> breaks = name_rule_breaks(name);
    if (!breaks.empty()) {
        print_error("Error: %s \"%s\" %s\n", what, shown.c_str(), breaks.front().c_str());
        return false;
    }
    if (kind == NameKind::folder)
        return true;
    std::string reserved = reserved_name_use(name);
    if (reserved.empty())
        return true;
    if (!force) {
        print_error("Error: %s \"%s\" %s (--force uses it all the same)\n", what, shown.c_str(),
                    reserved.c_str());
        return false;
    }
    print_error("Warning: %s \"%s\" %s\n", what, shown.c_str(), reserved.c_str());
    return true;
}

// Writes the file's bytes through a ReplaceFile, so that the outfile is
// either the whole new file or what it was. An error after the announcement
// first ends the announcement's line; with -q there is no line to end.
bool write_out(const char *out_name, const std::vector<uint8_t> &file, bool quiet,
               const std::string &announcement) {
    const std::string shown = printable_name(out_name);
    ReplaceFile out;
    std::string why;
    if (!out.open(out_name, &why)) {
        print_error("Error: Output file \"%s\" %s\n", shown.c_str(), why.c_str());
        return false;
    }
    if (!quiet)
        announce("%s", announcement.c_str());
    if (!write_all(out.stream(), file.data(), file.size())) {
        if (!quiet)
            std::printf("\n");
        print_error("Error writing output file \"%s\": %s\n", shown.c_str(), last_error().c_str());
        return false;
    }
    if (!out.commit(&why)) {
        if (!quiet)
            std::printf("\n");
        print_error("Error: Output file \"%s\" %s\n", shown.c_str(), why.c_str());
        return false;
    }
    if (!quiet)
        std::printf("done\n");
    return true;
}

int join_group(const ToolOptions &options) {
    const char *out_name = options.operands[0];
    std::vector<VarFileEntry> vars;
    std::vector<std::string> shown_inputs;
    for (size_t i = 1; i < options.operands.size(); i++) {
        const char *in_name = options.operands[i];
        const std::string shown = printable_name(in_name);
        InputFile in(open_file(in_name, "rb"));
        if (!in) {
            print_error("Error opening input file \"%s\"\n", shown.c_str());
            return EXIT_ERROR;
        }
        if (is_same_file(in.get(), out_name)) {
            print_error("Error: Output file \"%s\" is the input file \"%s\"\n",
                        printable_name(out_name).c_str(), shown.c_str());
            return EXIT_ERROR;
        }
        std::vector<uint8_t> bytes;
        bool too_big = false;
        if (!read_whole(in.get(), SINGLE_FILE_MAX, &bytes, &too_big)) {
            if (too_big)
                print_error("Error: Input file \"%s\" is larger than any single-variable TI-92 "
                            "file (over %s bytes)\n",
                            shown.c_str(), std::to_string(SINGLE_FILE_MAX).c_str());
            else
                print_error("Error reading input file \"%s\": %s\n", shown.c_str(),
                            last_error().c_str());
            return EXIT_ERROR;
        }
        VarFileEntry var;
        std::string why;
        if (!read_single_variable(bytes.data(), bytes.size(), &var, &why)) {
            print_error("Error: Input file \"%s\" %s\n", shown.c_str(), why.c_str());
            return EXIT_ERROR;
        }
        vars.push_back(var);
        shown_inputs.push_back(shown);
    }
    size_t first = 0, second = 0;
    if (find_duplicate(vars, &first, &second)) {
        print_error("Error: Input files \"%s\" and \"%s\" both hold %s\\%s\n",
                    shown_inputs[first].c_str(), shown_inputs[second].c_str(),
                    printable_name(vars[first].folder).c_str(),
                    printable_name(vars[first].name).c_str());
        return EXIT_ERROR;
    }
    if (var_file_entries(vars) > VAR_FILE_ENTRIES_MAX) {
        print_error("Error: A group holds at most %s table entries, folders included, and these "
                    "files need %s\n",
                    std::to_string(VAR_FILE_ENTRIES_MAX).c_str(),
                    std::to_string(var_file_entries(vars)).c_str());
        return EXIT_ERROR;
    }
    std::vector<uint8_t> file = make_var_file(vars, GROUP_COMMENT);
    const std::string announcement = "Joining " + std::to_string(vars.size()) +
                                     (vars.size() == 1 ? " file" : " files") + " -> " +
                                     printable_name(out_name) + "...";
    if (!write_out(out_name, file, options.quiet, announcement))
        return EXIT_ERROR;
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}

}  // namespace

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(argc, argv, "g", "tf", {"--force"});
    if (options.request == OptionRequest::version) {
        std::fputs(version_line("VARPACK").c_str(), stdout);
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("VARPACK %s  Free software under the MIT License\n\n", TOOLS_VERSION);
    if (options.request == OptionRequest::help) {
        print_usage();
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (options.request != OptionRequest::run)
        print_error("%s", unknown_option_line(options).c_str());
    const bool group = options.has_flag('g');
    const size_t wanted = group ? 2 : 3;
    if (options.request != OptionRequest::run ||
        (group ? options.operands.size() < wanted : options.operands.size() != wanted)) {
        print_usage();
        return EXIT_ERROR;
    }
    if (group) {
        if (options.value('t') || options.value('f') || options.has_long("--force")) {
            print_error("Error: -g joins whole files: -t, -f and --force do not go with it\n");
            return EXIT_ERROR;
        }
        return join_group(options);
    }

    const char *type = options.value('t') ? options.value('t') : "str";
    const bool text = std::strcmp(type, "text") == 0;
    if (!text && std::strcmp(type, "str") != 0) {
        print_error("Error: Unknown type \"%s\" (-t takes str or text)\n",
                    printable_name(type).c_str());
        return EXIT_ERROR;
    }
    const std::string folder = options.value('f') ? options.value('f') : "main";
    const char *in_name = options.operands[0];
    const char *out_name = options.operands[1];
    const std::string name = options.operands[2];
    const std::string in_shown = printable_name(in_name);
    if (!check_name(NameKind::folder, folder, false) ||
        !check_name(NameKind::variable, name, options.has_long("--force")))
        return EXIT_ERROR;

    InputFile in(open_file(in_name, "rb"));
    if (!in) {
        print_error("Error opening input file \"%s\"\n", in_shown.c_str());
        return EXIT_ERROR;
    }
    // Replacing the input with the variable would lose the input.
    if (is_same_file(in.get(), out_name)) {
        print_error("Error: Output file \"%s\" is the input file\n",
                    printable_name(out_name).c_str());
        return EXIT_ERROR;
    }
    std::vector<uint8_t> bytes;
    bool too_big = false;
    if (!read_whole(in.get(), text ? TEXT_INPUT_MAX : STRING_INPUT_MAX, &bytes, &too_big)) {
        if (too_big)
            print_error(
                "Error: Input file \"%s\" is too big: a TI-92 %s holds at most %s "
                "bytes\n",
                in_shown.c_str(), text ? "variable" : "string",
                std::to_string(text ? size_t{VARIABLE_SIZE_MAX} : STRING_INPUT_MAX).c_str());
        else
            print_error("Error reading input file \"%s\": %s\n", in_shown.c_str(),
                        last_error().c_str());
        return EXIT_ERROR;
    }
    in.reset();

    std::vector<uint8_t> data;
    if (text) {
        TextError error;
        if (!text_variable(std::string(bytes.begin(), bytes.end()), &data, &error)) {
            print_error("Error: Input file \"%s\" line %s, column %s: %s\n", in_shown.c_str(),
                        std::to_string(error.line).c_str(), std::to_string(error.column).c_str(),
                        error.why.c_str());
            return EXIT_ERROR;
        }
        if (data.size() > VARIABLE_SIZE_MAX) {
            print_error("Error: Input file \"%s\" is too big: as a TI-92 text it takes %s bytes, "
                        "and a TI-92 variable holds at most %s\n",
                        in_shown.c_str(), std::to_string(data.size()).c_str(),
                        std::to_string(VARIABLE_SIZE_MAX).c_str());
            return EXIT_ERROR;
        }
    } else {
        size_t zeros = 0, first_zero = 0;
        for (size_t i = bytes.size(); i-- > 0;)
            if (bytes[i] == 0) {
                zeros++;
                first_zero = i;
            }
        if (zeros > 0)
            print_error("Warning: Input file \"%s\" holds %s zero byte%s, the first at offset "
                        "%s: the calculator's string functions end the string there\n",
                        in_shown.c_str(), std::to_string(zeros).c_str(), zeros == 1 ? "" : "s",
                        hex(first_zero).c_str());
        data = string_variable(bytes);
    }

    VarFileEntry var;
    var.folder = folder;
    var.name = name;
    var.type = text ? TYPE_TEXT_VAR : TYPE_STRING_VAR;
    var.data = sized_data(data);
    const std::vector<uint8_t> file = make_var_file({var}, PACK_COMMENT);
    const std::string announcement = "Packing " + in_shown + " -> " + printable_name(out_name) +
                                     " as " + (text ? "a text" : "a string") + " \"" +
                                     printable_name(folder) + "\\" + printable_name(name) + "\"...";
    if (!write_out(out_name, file, options.quiet, announcement))
        return EXIT_ERROR;
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
