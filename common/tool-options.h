// The options every tool understands, in the forms Unix tools use:
//   -h, --help     the usage text on standard output, status 0
//   --version      the tool's name and the tool set's version, status 0
//   -q, --quiet    no banner, no announcement, no "done"; errors still shown
//   --             the end of the options: every later argument is a name
// Options may stand anywhere before "--" and short ones may be grouped
// ("-qv"); "-" alone is a name. A tool may accept letters of its own, and
// long options of its own that stand for letters ("--force" for -f).
//
// A header alone, so that a tool which links nothing of the shared library
// (DUMPDEC) reads its options with the same code.
#ifndef COMMON_TOOL_OPTIONS_H
#define COMMON_TOOL_OPTIONS_H

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#ifndef KORVO_TOOLS_VERSION
#error "KORVO_TOOLS_VERSION comes from the build (the project's version in CMakeLists.txt)"
#endif

// The version of the tool set as a whole, one for all its tools.
constexpr const char TOOLS_VERSION[] = KORVO_TOOLS_VERSION;

enum class OptionRequest {
    run,      // do the tool's work on the operands
    help,     // -h or --help: show the usage text, status 0
    version,  // --version: show the version line, status 0
    unknown,  // an option the tool does not know: usage text, status 1
};

struct ToolOptions {
    OptionRequest request = OptionRequest::run;
    bool quiet = false;
    // The tool's own option letters that were given, each once, in the order
    // first seen.
    std::string flags;
    // The option that was not understood, as given ("-x", "--frob").
    std::string unknown;
    // The arguments that are not options, in their order.
    std::vector<const char *> operands;

    bool has_flag(char letter) const { return flags.find(letter) != std::string::npos; }
};

// A long option of a tool's own and the letter it stands for.
struct LongOption {
    const char *name;  // "force" for --force
    char letter;
};

// Reads argv[1] to argv[argc - 1]. `own_letters` lists the short options the
// tool accepts beyond h and q, `own_long` its long options beyond --help,
// --version and --quiet; a long option is recorded as its letter. Reading
// stops at the first help, version or unknown option: what follows it is not
// looked at.
inline ToolOptions read_options(int argc, char **argv, const char *own_letters = "",
                                std::initializer_list<LongOption> own_long = {}) {
    ToolOptions options;
    bool names_only = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (names_only || arg[0] != '-' || arg[1] == '\0') {
            options.operands.push_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            if (arg[2] == '\0') {
                names_only = true;
            } else if (std::strcmp(arg, "--help") == 0) {
                options.request = OptionRequest::help;
                return options;
            } else if (std::strcmp(arg, "--version") == 0) {
                options.request = OptionRequest::version;
                return options;
            } else if (std::strcmp(arg, "--quiet") == 0) {
                options.quiet = true;
            } else {
                const LongOption *own = nullptr;
                for (const LongOption &o : own_long)
                    if (std::strcmp(arg + 2, o.name) == 0)
                        own = &o;
                if (!own) {
                    options.request = OptionRequest::unknown;
                    options.unknown = arg;
                    return options;
                }
                if (!options.has_flag(own->letter))
                    options.flags += own->letter;
            }
            continue;
        }
        for (const char *letter = arg + 1; *letter != '\0'; letter++) {
            if (*letter == 'h') {
                options.request = OptionRequest::help;
                return options;
            }
            if (*letter == 'q') {
                options.quiet = true;
            } else if (std::strchr(own_letters, *letter) != nullptr) {
                if (!options.has_flag(*letter))
                    options.flags += *letter;
            } else {
                options.request = OptionRequest::unknown;
                options.unknown = std::string("-") + *letter;
                return options;
            }
        }
    }
    return options;
}

// The line --version prints, "OBJPACK (korvo-tools) 1.0.0\n": the tool's
// name, the tool set's name and its version, as GNU tools give theirs.
inline std::string version_line(const char *tool) {
    return std::string(tool) + " (korvo-tools) " + TOOLS_VERSION + "\n";
}

// The message for an unknown option, shown before the usage text.
inline std::string unknown_option_line(const ToolOptions &options) {
    return "Error: Unknown option \"" + options.unknown + "\"\n";
}

#endif
