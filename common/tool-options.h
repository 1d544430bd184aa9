// The options every tool understands, in the forms Unix tools use:
//   -h, --help     the usage text on standard output, status 0
//   --version      the tool's name and the tool set's version, status 0
//   -q, --quiet    no banner, no announcement, no "done"; errors still shown
//   --             the end of the options: every later argument is a name
// Options may stand anywhere before "--" and short ones may be grouped
// ("-qv"); "-" alone is a name. A tool may accept letters of its own, letters
// that take a value (the next argument, "-t text", or the rest of the group,
// "-ttext") and long options of its own, without a value ("--force") or
// standing for a letter that takes one ("--map FILE", "--map=FILE" as "-m").
//
// A header alone, so that a tool which links nothing of the shared library
// (DUMPDEC) reads its options with the same code.
#ifndef COMMON_TOOL_OPTIONS_H
#define COMMON_TOOL_OPTIONS_H

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifndef KORVO_TOOLS_VERSION
#error "KORVO_TOOLS_VERSION comes from the build (the project's version in CMakeLists.txt)"
#endif

// The version of the tool set as a whole, one for all its tools.
constexpr const char TOOLS_VERSION[] = KORVO_TOOLS_VERSION;

enum class OptionRequest {
    run,            // do the tool's work on the operands
    help,           // -h or --help: show the usage text, status 0
    version,        // --version: show the version line, status 0
    unknown,        // an option the tool does not know: usage text, status 1
    missing_value,  // a letter that takes a value ended the command line
};

struct ToolOptions {
    OptionRequest request = OptionRequest::run;
    bool quiet = false;
    // The tool's own option letters that were given, each once, in the order
    // first seen.
    std::string flags;
    // The option that was not understood, as given ("-x", "--frob"), or the
    // one whose value is missing ("-t").
    std::string unknown;
    // The values of the letters that take one, in the order given.
    std::vector<std::pair<char, std::string>> values;
    // The tool's own long options that were given, each once.
    std::vector<std::string> long_flags;
    // The arguments that are not options, in their order.
    std::vector<const char *> operands;

    bool has_flag(char letter) const { return flags.find(letter) != std::string::npos; }
    // The last value given for the letter, or nullptr.
    const char *value(char letter) const {
        const char *last = nullptr;
        for (const auto &v : values)
            if (v.first == letter)
                last = v.second.c_str();
        return last;
    }
    bool has_long(const char *option) const {
        for (const std::string &l : long_flags)
            if (l == option)
                return true;
        return false;
    }
};

// The entry of `value_longs` that `arg` gives: "--map" or "--map=...".
inline const std::pair<const char *, char> *
long_with_value(const char *arg, const std::vector<std::pair<const char *, char>> &value_longs) {
    for (const auto &v : value_longs) {
        size_t n = std::strlen(v.first);
        if (std::strncmp(arg, v.first, n) == 0 && (arg[n] == '\0' || arg[n] == '='))
            return &v;
    }
    return nullptr;
}

// Reads argv[1] to argv[argc - 1]. `own_letters` lists the short options the
// tool accepts beyond h and q, `value_letters` those that take a value and
// `own_longs` its long options ("--force"), `value_longs` the long forms of
// letters that take a value ({"--map", 'm'}). Reading stops at the first help,
// version, unknown option or missing value: what follows it is not looked at.
inline ToolOptions
read_options(int argc, char **argv, const char *own_letters = "", const char *value_letters = "",
             const std::vector<const char *> &own_longs = {},
             const std::vector<std::pair<const char *, char>> &value_longs = {}) {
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
            } else if (const std::pair<const char *, char> *v = long_with_value(arg, value_longs)) {
                const char *equals = std::strchr(arg, '=');
                if (equals != nullptr) {
                    options.values.emplace_back(v->second, equals + 1);
                } else if (i + 1 < argc) {
                    options.values.emplace_back(v->second, argv[++i]);
                } else {
                    options.request = OptionRequest::missing_value;
                    options.unknown = arg;
                    return options;
                }
            } else if (std::find_if(own_longs.begin(), own_longs.end(), [&](const char *l) {
                           return std::strcmp(arg, l) == 0;
                       }) != own_longs.end()) {
                if (!options.has_long(arg))
                    options.long_flags.emplace_back(arg);
            } else {
                options.request = OptionRequest::unknown;
                options.unknown = arg;
                return options;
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
            } else if (std::strchr(value_letters, *letter) != nullptr) {
                if (letter[1] != '\0') {
                    options.values.emplace_back(*letter, letter + 1);
                } else if (i + 1 < argc) {
                    options.values.emplace_back(*letter, argv[++i]);
                } else {
                    options.request = OptionRequest::missing_value;
                    options.unknown = std::string("-") + *letter;
                    return options;
                }
                break;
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

// The message for an unknown option, or for one whose value is missing,
// shown before the usage text.
inline std::string unknown_option_line(const ToolOptions &options) {
    if (options.request == OptionRequest::missing_value)
        return "Error: Option \"" + options.unknown + "\" needs a value\n";
    return "Error: Unknown option \"" + options.unknown + "\"\n";
}

#endif
