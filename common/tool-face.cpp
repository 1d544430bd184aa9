/*
 * Holds what sets the command line tools apart (texts, accepted options, operand counts, error
 * stream) as constant tables, and runs their common start and error reporting from them.
 * read_options() parses the arguments by a face's option lists, and answer_options() then takes
 * the same face with the result. Only its RUN_GOES_ON means that the tool should start its work;
 * another value is the exit status. During the work a Report prints the messages: its error and
 * warning methods all end in put(), which picks the stream and uses line_open_, set by announce(),
 * to keep a message off the announcement's line.
 */
#include "tool-face.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "console-output.h"
#include "file-io.h"
#include "replace-file.h"

namespace {

// Options and their values are not in `operands`, so the count is the same wherever options stand
// on the command line.
bool takes(const ToolOptions &options, size_t count) { return options.operands.size() == count; }

// "Backup file" for the role "backup file".
std::string capitalized(const char *role) {
    std::string text = role;
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // The cast to unsigned char above matters because toupper() is undefined for negative values
    // other than EOF, which a plain char may hold.
    return text;
}

}  // namespace

// As `m` takes a value, "-m out.map", "-mout.map" and "--map=out.map" all land in `values`, and
// the map file never counts towards the three operands.
const ToolFace OBJPACK_FACE = {
    "OBJPACK",
    "OBJPACK 1.0.1  Free software under the MIT License\n\n",
    "1.0.1",
    "Usage: OBJPACK <infile> <outfile> <progname>\n"
    " infile = Name of .O file (AmigaDOS or ELF object file)\n"
    " outfile = Name of .92P file (Korvo executable)\n"
    " progname = Program name as it will appear on a TI-92\n",
    " = ",
    ErrorStream::standard_output,
    false,
    "",
    "m",
    {},
    {{"--map", 'm'}},
    " -m, --map <mapfile> = Also write a map of the program's code to <mapfile>\n",
    [](const ToolOptions &o) { return takes(o, 3); },
};

const ToolFace COREPUT_FACE = {
    "COREPUT",
    "COREPUT 1.1.0  Free software under the MIT License\n",
    "1.1.0",
    "\nUsage: COREPUT <object file> <backup file>\n"
    "Puts the Korvo core into a TI-92 backup file.\n\n"
    " object file: Name of AmigaDOS object file which contains Korvo core\n"
    " backup file: Name of existing TI-92 backup file to put Korvo core into\n\n",
    ": ",
    ErrorStream::standard_error,
    false,
    "",
    "",
    {},
    {},
    "",
    [](const ToolOptions &o) { return takes(o, 2); },
};

const ToolFace BAKCUT_FACE = {
    "BAKCUT",
    "BAKCUT 1.0.0  Free software under the MIT License\n",
    "1.0.0",
    "Usage: BAKCUT <backupfile>\n"
    " backupfile: Name of .92B file to trim\n",
    ": ",
    ErrorStream::standard_output,
    false,
    "",
    "",
    {},
    {},
    "",
    [](const ToolOptions &o) { return takes(o, 1); },
};

const ToolFace CHKFIX_FACE = {
    "CHKFIX",
    "",
    "",
    "Usage: CHKFIX file\n"
    " file = name of .92? file\n",
    " = ",
    ErrorStream::standard_output,
    false,
    "",
    "",
    {},
    {},
    "",
    [](const ToolOptions &o) { return takes(o, 1); },
};

// With errors on the console, answer_options() and Report call the ConsoleWriter they were given,
// so this face needs a real one: calling the empty default throws std::bad_function_call.
const ToolFace DUMPDEC_FACE = {
    "DUMPDEC",
    "",
    "",
    "Usage: DUMPDEC <infile> <outfile>\n"
    "Converts a ROM dump downloaded using memgrab.92p into a\n"
    "raw binary dump.\n"
    "The TI-92 emulator TiEmu imports an outfile named *.rom.\n",
    " = ",
    ErrorStream::console,
    false,
    "",
    "",
    {},
    {},
    "",
    [](const ToolOptions &o) { return takes(o, 2); },
};

const ToolFace VARGET_FACE = {
    "VARGET",
    "",
    "",
    "Usage: VARGET [-v] <file> [<folder\\name> <outfile>]\n"
    "       VARGET -x [-o] <file> <folder>\n"
    "       VARGET -t <file> <folder\\name>\n"
    " file = Name of a TI-92 file (.92?, a group or a .92B backup) to list and check\n"
    " folder\\name = Variable to write out as a file of its own, or to show with -t\n"
    " outfile = Name of the single-variable file to write (- for standard output)\n"
    " folder = Folder to write every variable into, made when it does not exist\n"
    " -v = List every relocation entry of a Korvo program\n"
    " -f, --force = Write out a variable whose only fault is a wrong checksum\n"
    " -x = Write every variable as a file of its own into the folder\n"
    " -o, --overwrite = Let -x replace files that exist\n"
    " -t = Show a text or string variable as UTF-8 text\n",
    " = ",
    ErrorStream::standard_error,
    false,
    "fvxto",
    "",
    {"--force", "--overwrite"},
    {},
    "",
    // The listing of a file, or one of its variables written out; -x and -t
    // (not both) take a file and one more operand; -o goes with -x alone.
    [](const ToolOptions &o) {
        const bool x = o.has_flag('x'), t = o.has_flag('t');
        if (x && t)
            return false;
        // The parser keeps -o in `flags` and --overwrite in `long_flags` without joining them, so
        // both spellings have to be asked for.
        if ((o.has_flag('o') || o.has_long("--overwrite")) && !x)
            return false;
        // The conditional binds last: with -x or -t exactly two operands fit, otherwise one or
        // three. "VARGET a b" is therefore refused, while "VARGET -x a b" passes.
        return x || t ? takes(o, 2) : takes(o, 1) || takes(o, 3);
    },
};

// `banner_version` stays empty because the banner already shows the tool set's own version;
// filling it would make --version print that number twice.
const ToolFace VARPACK_FACE = {
    "VARPACK",
    // The banner gives the tool set's version.
    "VARPACK " KORVO_TOOLS_VERSION "  Free software under the MIT License\n\n",
    "",
    "Usage: VARPACK [-t str|text] [-f <folder>] [--force] <infile> <outfile> <name>\n"
    "       VARPACK -g <outfile> <file>...\n"
    " infile = Name of the file to pack: any bytes for str, UTF-8 text for text\n"
    " outfile = Name of the .92S or .92T file to write (.92G with -g; - for standard output)\n"
    " name = Variable name as it will appear on a TI-92\n"
    " -t = Type of the variable: str, a string (the default), or text\n"
    " -f = Folder of the variable (main when not given)\n"
    " --force = Use a name that the TI-92 keeps for itself all the same\n"
    " -g = Join single-variable TI-92 files into one group file\n",
    " = ",
    ErrorStream::standard_error,
    true,
    "g",
    "tf",
    {"--force"},
    {},
    "",
    // -g joins one or more files into the outfile.
    [](const ToolOptions &o) { return o.has_flag('g') ? o.operands.size() >= 2 : takes(o, 3); },
};

// The operands in the result point into argv rather than holding copies, so argv must stay
// unchanged while they are used.
ToolOptions read_options(const ToolFace &face, int argc, char **argv) {
    return read_options(argc, argv, face.own_letters, face.value_letters, face.own_longs,
                        face.value_longs);
}

std::string version_line(const ToolFace &face) {
    if (*face.banner_version == '\0')
        return std::string(face.name) + " (korvo-tools) " + TOOLS_VERSION + "\n";
    return std::string(face.name) + " " + face.banner_version + " (korvo-tools " + TOOLS_VERSION +
           ")\n";
}

std::string help_text(const ToolFace &face) {
    const std::string gap = face.item_gap;
    // One side of each + has to be a std::string, since two character pointers cannot be added;
    // `gap` serves for that. With " = " the first line becomes " -q, --quiet = Print nothing but
    // warnings and errors".
    return face.usage + std::string(face.own_options) +
           (" -q, --quiet" + gap + "Print nothing but warnings and errors\n") +
           (" -h, --help" + gap + "Print this text\n") +
           (" --version" + gap + "Print the version\n") +
           (" --" + gap + "Take every later argument as a name\n");
}

// The order of the checks decides what is printed: --version comes before the banner, help after
// it. Parsing stops at the first -h, so "-q -h" leaves out the banner while "-h -q" still prints
// it.
int answer_options(const ToolFace &face, const ToolOptions &options, const ConsoleWriter &console) {
    if (options.request == OptionRequest::version) {
        std::fputs(version_line(face).c_str(), stdout);
        // The printed text is the whole result of such a run, so the flush decides the exit
        // status.
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (!options.quiet)
        std::fputs(face.banner, stdout);
    if (options.request == OptionRequest::help) {
        std::fputs(help_text(face).c_str(), stdout);
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    // True for an unknown option and for a missing value alike. Parsing stopped early in both
    // cases, so the operands may be incomplete and are not counted.
    const bool unknown = options.request != OptionRequest::run;
    if (!unknown && face.operands_fit(options))
        return RUN_GOES_ON;
    // A wrong number of operands leaves this empty, and the usage text alone is the answer.
    const std::string line = unknown ? unknown_option_line(options) : "";
    // Message and usage go out in one call, and the writer's own return value becomes the exit
    // status, which need not be EXIT_ERROR.
    if (face.errors == ErrorStream::console)
        return console(line + face.usage, EXIT_ERROR);
    if (unknown) {
        Report report(face, options.quiet);
        // The line already begins with "Error: ", so more() is used instead of error(). Its line
        // end is cut off because put() adds one.
        report.more(line.substr(0, line.size() - 1));
    }
    std::fputs(face.usage, stdout);
    return EXIT_ERROR;
}

// Only a reference to the face is kept, so the face must outlive the Report; the constant faces
// above do.
Report::Report(const ToolFace &face, bool quiet, ConsoleWriter console)
    : face_(face), quiet_(quiet), console_(std::move(console)) {}

void Report::announce(const std::string &text) {
    if (quiet_)
        return;
    std::fputs(text.c_str(), stdout);
    // Without a line end the text could sit in the buffer until the work is over, hence the flush.
    flush_stdout();
    line_open_ = true;
}

// Prints its word even if a warning has already ended the announcement's line; "done" then stands
// on a line of its own.
void Report::done() {
    if (quiet_)
        return;
    std::fputs("done\n", stdout);
    line_open_ = false;
}

// Example with an open line: VARPACK's face sends "\n" to standard output and "Error: ...\n" to
// standard error, while COREPUT's sends "\nError: ...\n" to standard error as a whole.
int Report::put(const std::string &line, int status) {
    std::string text = line + "\n";
    if (line_open_) {
        // Cleared at the first message, so lines that follow through more() get no empty line
        // before them.
        line_open_ = false;
        if (face_.errors == ErrorStream::standard_error && face_.line_ends_on_stdout)
            std::fputs("\n", stdout);
        else
            text = "\n" + text;
    }
    switch (face_.errors) {
    case ErrorStream::console:
        return console_(text, status);
    case ErrorStream::standard_output:
        std::fputs(text.c_str(), stdout);
        return status;
    case ErrorStream::standard_error:
        // After whatever standard output holds so far, so that the error
        // follows the announcement on a terminal.
        flush_stdout();
        std::fputs(text.c_str(), stderr);
        return status;
    }
    // Each enumerator returns above; this covers a value outside the enumeration.
    return status;
}

int Report::error(const std::string &text, int status) { return put("Error: " + text, status); }

// The status is dropped, so a warning does not end the run; EXIT_OK only matters to a console
// writer, which is handed it.
void Report::warning(const std::string &text) { put("Warning: " + text, EXIT_OK); }

void Report::warned(const char *role, const std::string &shown, const std::string &why) {
    warning(capitalized(role) + " \"" + shown + "\" " + why);
}

void Report::more(const std::string &line) { put(line, EXIT_ERROR); }

// The plain form has no colon after "Error", so it goes straight to put(); a held file takes the
// "Error: <Role>" shape through refused().
int Report::cannot_open(const char *role, const std::string &shown, bool held) {
    if (held)
        return refused(role, shown, IN_USE_BY_ANOTHER_PROGRAM);
    return put(std::string("Error opening ") + role + " \"" + shown + "\"", EXIT_ERROR);
}

int Report::not_opened(OriginalResult result, const char *role, const std::string &shown) {
    if (result == OriginalResult::in_use)
        return refused(role, shown, "is in use by another run");
    // Any result other than the two named ones gets the plain "Error opening" line.
    return cannot_open(role, shown, result == OriginalResult::held_by_program);
}

int Report::refused(const char *role, const std::string &shown, const std::string &why,
                    int status) {
    return error(capitalized(role) + " \"" + shown + "\" " + why, status);
}

int Report::failed(const char *doing, const char *role, const std::string &shown,
                   const std::string &reason) {
    return put(std::string("Error ") + doing + " " + role + " \"" + shown + "\": " + reason,
               EXIT_ERROR);
}
