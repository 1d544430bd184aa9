// The face of each tool: what --help, --version, a wrong command line and
// its error lines look like. Each tool's face is data here (tool-face.cpp);
// answer_options() answers the options every tool shares, and a Report
// prints every error and warning line of a run in the tools' shapes:
//   Error opening backup file "x"
//   Error: Backup file "x" <why>
//   Error writing backup file "x": <reason>
// The tests' options table (tests/options_test.cpp) holds the same facts,
// worked out apart from these.
//
// Like tool-options.h, this needs nothing of the shared library but
// console-output.h, so that DUMPDEC, which links none of it, compiles it in.
#ifndef COMMON_TOOL_FACE_H
#define COMMON_TOOL_FACE_H

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tool-options.h"

enum class OriginalResult;  // replace-file.h

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;  // a wrong command line, or a file refused or not written
// What answer_options() returns when the run goes on to its work.
constexpr int RUN_GOES_ON = -1;

// Where a tool writes its error and warning lines.
enum class ErrorStream {
    standard_output,  // OBJPACK, BAKCUT, CHKFIX, as they always have
    standard_error,   // COREPUT, VARGET, VARPACK
    console,          // DUMPDEC's own console (the terminal, else standard error)
};

struct ToolFace {
    const char *name;  // "COREPUT", as the usage and --version show it
    // Printed first unless -q, its line ends included: OBJPACK's and
    // VARPACK's end in an empty line; "" for none (CHKFIX, VARGET, DUMPDEC).
    const char *banner;
    // The version the banner gives of its own ("1.0.1"), which --version
    // names beside the tool set's; "" when the banner has none.
    const char *banner_version;
    // The usage lines, shown for -h and for a wrong command line. COREPUT's
    // starts with an empty line and ends with one.
    const char *usage;
    // What stands between an item and its description in the usage lines
    // (" = " or ": "), for the option lines -h shows after them.
    const char *item_gap;
    ErrorStream errors;
    // With errors on standard error, the announcement's line is ended on
    // standard output (VARPACK) rather than by an empty line's end before the
    // error (COREPUT).
    bool line_ends_on_stdout;
    // The tool's own option letters, the letters that take a value, its own
    // long options and the long forms of letters that take a value, beyond
    // -h, -q, --help, --quiet, --version and --.
    const char *own_letters;
    const char *value_letters;
    std::vector<const char *> own_longs;
    std::vector<std::pair<const char *, char>> value_longs;
    // The lines -h shows for the tool's own options, where its usage lines
    // do not show them already (OBJPACK's --map); "" for none.
    const char *own_options;
    // Whether the command line holds as many operands as the tool takes.
    bool (*operands_fit)(const ToolOptions &options);
};

extern const ToolFace OBJPACK_FACE;
extern const ToolFace COREPUT_FACE;
extern const ToolFace BAKCUT_FACE;
extern const ToolFace CHKFIX_FACE;
extern const ToolFace DUMPDEC_FACE;
extern const ToolFace VARGET_FACE;
extern const ToolFace VARPACK_FACE;

// Writes text on a tool's own console and gives the exit status: that of the
// refusal, or another (DUMPDEC's after Ctrl-C).
using ConsoleWriter = std::function<int(const std::string &text, int status)>;

// Reads argv[1] to argv[argc - 1] with the face's letters (tool-options.h).
ToolOptions read_options(const ToolFace &face, int argc, char **argv);

// The line --version prints: "CHKFIX (korvo-tools) 1.0.0", or with the
// banner's own version "OBJPACK 1.0.1 (korvo-tools 1.0.0)".
std::string version_line(const ToolFace &face);

// What -h prints after the banner: the usage lines, then one line for each
// option every tool shares.
std::string help_text(const ToolFace &face);

// Answers what the command line asks before any work: --version, -h, an
// unknown option or a missing value, a wrong number of operands; prints the
// banner unless -q or --version. Returns the exit status, or RUN_GOES_ON.
// A face whose errors go to the console writes its refusals with `console`.
int answer_options(const ToolFace &face, const ToolOptions &options,
                   const ConsoleWriter &console = nullptr);

// The error and warning lines of one run, in the tool's shapes, on its error
// stream. Knows whether the announcement's line is open: an error first ends
// it, and with -q there is none, so a -q error is always a line of its own.
// Each refusal returns the exit status to return from main.
class Report {
  public:
    Report(const ToolFace &face, bool quiet, ConsoleWriter console = nullptr);

    bool quiet() const { return quiet_; }

    // The announcement ("Putting "a" into "b"..."), unless -q, shown at once;
    // its line stays open until done() or an error ends it.
    void announce(const std::string &text);
    // "done" ends the announcement's line.
    void done();

    // "Error: " and the text. `status` is the exit status to give.
    int error(const std::string &text, int status = EXIT_ERROR);
    // "Warning: " and the text.
    void warning(const std::string &text);
    // "Warning: <Role> "x" " and the phrase.
    void warned(const char *role, const std::string &shown, const std::string &why);
    // A further line of the error or warning just reported, as it is.
    void more(const std::string &line);

    // The shapes that name a file by its role: "input file", "backup file",
    // "file", "infile". `shown` is the name as printable_name() shows it.
    // "Error opening <role> "x"", or, when another program holds the file
    // (Windows' share modes), "Error: <Role> "x" is in use by another program".
    int cannot_open(const char *role, const std::string &shown, bool held = false);
    // The refusal for a file that ReplaceFile::open_original() did not open,
    // by its `result` (not `opened`): cannot_open(), cannot_open() with
    // `held`, or "is in use by another run".
    int not_opened(OriginalResult result, const char *role, const std::string &shown);
    // "Error: <Role> "x" " and the phrase.
    int refused(const char *role, const std::string &shown, const std::string &why,
                int status = EXIT_ERROR);
    // "Error <doing> <role> "x": " and the reason ("Error writing output
    // file "x": No space left on device").
    int failed(const char *doing, const char *role, const std::string &shown,
               const std::string &reason);

  private:
    int put(const std::string &line, int status);

    const ToolFace &face_;
    bool quiet_;
    ConsoleWriter console_;
    bool line_open_ = false;  // the announcement's line waits for its end
};

#endif
