// The options every tool understands, end to end: -h and --help, --version,
// -q on a good run, an unknown option, and "--" before a file named "--help".
// Each tool runs in a folder that holds the files of a good run, the one it
// reads or changes first named "--help", so that a run which takes an option
// for a file name shows in the folder's contents.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "backup-builder.h"
#include "files.h"
#include "group-builder.h"
#include "hunk-writer.h"
#include "run-tool.h"
#include "tool-options.h"
#include "tool-texts.h"

namespace {

// Every file in the folder, by name.
using Folder = std::map<std::string, Bytes>;

Folder contents(const TempDir &dir) {
    Folder f;
    for (const std::string &name : dir.entries())
        f[name] = read_file(dir.file(name));
    return f;
}

struct Tool {
    const char *name;   // the executable
    const char *upper;  // the name in its texts
    std::string banner;
    std::string usage;
    std::string version;  // what --version prints
    // The lines -h shows after the usage.
    std::string options;
    bool errors_on_stderr;
    // Writes the files of a good run into the folder, the first file named
    // `first`, and gives the run's arguments (names relative to the folder).
    std::function<std::vector<std::string>(const TempDir &, const std::string &first)> prepare;
    // What a good run prints without -q.
    std::function<std::string(const std::string &first)> normal_output;
    // Writes the files of runs that fail after the announcement (or, for a
    // tool without one, at its work) and gives their arguments.
    std::function<std::vector<std::vector<std::string>>(const TempDir &)> prepare_failures;
};

// gtest names a tool by its name, not its bytes.
void PrintTo(const Tool &tool, std::ostream *os) { *os << tool.name; }

Bytes example_backup(uint32_t size) { return BackupBuilder(size).example_fields().stamp().bytes(); }

// A backup cut off before its fields end.
Bytes short_backup() {
    Bytes b = example_backup(0x1000);
    b.resize(0x200);
    return b;
}

// A calculator file whose checksum is wrong: one byte of its image changed.
Bytes broken_checksum() {
    Bytes b = BackupBuilder(0x1000).stamp().bytes();
    b[0x100] ^= 0x5A;
    return b;
}

const Bytes CODE = {0x4E, 0x71, 0x4E, 0x75};  // nop; rts

// A file of one variable, no backup: refused by its kind, after the
// announcement.
Bytes one_variable() {
    return GroupBuilder().variable("s", G_TYPE_STRING, string_data("hi")).bytes();
}

std::string version_of(const std::string &tool, const std::string &banner_version) {
    if (banner_version.empty())
        return tool + " (korvo-tools) " KORVO_TOOLS_VERSION "\n";
    return tool + " " + banner_version + " (korvo-tools " KORVO_TOOLS_VERSION ")\n";
}

std::vector<Tool> tools() {
    return {
        {"objpack", "OBJPACK", "OBJPACK 1.0.1  Free software under the MIT License\n\n",
         OBJPACK_USAGE, version_of("OBJPACK", "1.0.1"),
         " -m, --map <mapfile> = Also write a map of the program's code to <mapfile>\n" +
             help_options(" = "),
         false,
         [](const TempDir &dir, const std::string &first) {
             write_file(dir.file(first), fixed_object(CODE, nullptr));
             return std::vector<std::string>{first, "out.92p", "prog"};
         },
         [](const std::string &first) {
             return "OBJPACK 1.0.1  Free software under the MIT License\n\nConverting " + first +
                    " -> out.92p with name \"prog\"...done\n";
         },
         [](const TempDir &dir) {
             // A relocation entry beyond the 16 bits of the program's table.
             const std::vector<uint32_t> relocs = {0x10000};
             write_file(dir.file("big.o"), fixed_object(CODE, &relocs));
             return std::vector<std::vector<std::string>>{{"big.o", "out.92p", "prog"}};
         }},
        {"coreput", "COREPUT", "COREPUT 1.1.0  Free software under the MIT License\n",
         COREPUT_USAGE, version_of("COREPUT", "1.1.0"), help_options(": "), true,
         [](const TempDir &dir, const std::string &first) {
             write_file(dir.file(first), example_backup(0x30000));
             write_file(dir.file("core.o"), fixed_object(CODE, nullptr));
             return std::vector<std::string>{"core.o", first};
         },
         [](const std::string &first) {
             return "COREPUT 1.1.0  Free software under the MIT License\nPutting \"core.o\" "
                    "into \"" +
                    first + "\"...done\n";
         },
         [](const TempDir &dir) {
             write_file(dir.file("short.92b"), short_backup());
             write_file(dir.file("core.o"), fixed_object(CODE, nullptr));
             write_file(dir.file("s.92s"), one_variable());
             return std::vector<std::vector<std::string>>{{"core.o", "short.92b"},
                                                          {"core.o", "s.92s"}};
         }},
        {"bakcut", "BAKCUT", "BAKCUT 1.0.0  Free software under the MIT License\n", BAKCUT_USAGE,
         version_of("BAKCUT", "1.0.0"), help_options(": "), false,
         [](const TempDir &dir, const std::string &first) {
             write_file(dir.file(first), example_backup(0x10100));
             return std::vector<std::string>{first};
         },
         [](const std::string &first) {
             return "BAKCUT 1.0.0  Free software under the MIT License\nTrimming \"" + first +
                    "\" to its natural size...done\n";
         },
         [](const TempDir &dir) {
             write_file(dir.file("short.92b"), short_backup());
             write_file(dir.file("s.92s"), one_variable());
             return std::vector<std::vector<std::string>>{{"short.92b"}, {"s.92s"}};
         }},
        {"chkfix", "CHKFIX", "", CHKFIX_USAGE, version_of("CHKFIX", ""), help_options(" = "), false,
         [](const TempDir &dir, const std::string &first) {
             write_file(dir.file(first), broken_checksum());
             return std::vector<std::string>{first};
         },
         [](const std::string &first) { return "Fixed checksum of \"" + first + "\"\n"; },
         [](const TempDir &dir) {
             write_file(dir.file("text.92p"), Bytes(200, 'x'));  // no TI-92 signature
             return std::vector<std::vector<std::string>>{{"text.92p"}};
         }},
        {"varget", "VARGET", "", VARGET_USAGE, version_of("VARGET", ""), help_options(" = "), true,
         [](const TempDir &dir, const std::string &first) {
             write_file(dir.file(first),
                        GroupBuilder().variable("s", G_TYPE_STRING, string_data("hi")).bytes());
             return std::vector<std::string>{first, "main\\s", "out.92s"};
         },
         [](const std::string &) {
             return "Wrote main\\s (STR, " + std::to_string(string_data("hi").size()) +
                    " bytes) to \"out.92s\"\n";
         },
         [](const TempDir &dir) {
             write_file(dir.file("text.92p"), Bytes(200, 'x'));  // no TI-92 signature
             return std::vector<std::vector<std::string>>{{"text.92p"}};
         }},
        {"varpack", "VARPACK",
         "VARPACK " KORVO_TOOLS_VERSION "  Free software under the MIT License\n\n",
         "Usage: VARPACK [-t str|text] [-f <folder>] [--force] <infile> <outfile> <name>\n"
         "       VARPACK -g <outfile> <file>...\n"
         " infile = Name of the file to pack: any bytes for str, UTF-8 text for text\n"
         " outfile = Name of the .92S or .92T file to write (.92G with -g; - for standard "
         "output)\n"
         " name = Variable name as it will appear on a TI-92\n"
         " -t = Type of the variable: str, a string (the default), or text\n"
         " -f = Folder of the variable (main when not given)\n"
         " --force = Use a name that the TI-92 keeps for itself all the same\n"
         " -g = Join single-variable TI-92 files into one group file\n",
         version_of("VARPACK", ""), help_options(" = "), true,
         [](const TempDir &dir, const std::string &first) {
             write_file(dir.file(first), Bytes{'l', 'e', 'v', 'e', 'l'});
             return std::vector<std::string>{first, "out.92s", "s"};
         },
         [](const std::string &first) {
             return "VARPACK " KORVO_TOOLS_VERSION
                    "  Free software under the MIT License\n\nPacking " +
                    first + " -> out.92s as a string \"main\\s\"...done\n";
         },
         [](const TempDir &dir) {
             // A character with no TI-92 code.
             write_file(dir.file("snow.txt"), Bytes{0xE2, 0x98, 0x83});
             return std::vector<std::vector<std::string>>{
                 {"-t", "text", "snow.txt", "out.92t", "t"}};
         }},
    };
}

std::vector<std::string> joined(std::vector<std::string> front,
                                const std::vector<std::string> &back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

class Options : public testing::TestWithParam<Tool> {};

TEST_P(Options, AnswersEveryCommandLineAsTheToolHasAlwaysDone) {
    const Tool &tool = GetParam();
    const std::string &version = tool.version;
    const std::string help = tool.banner + tool.usage + tool.options;
    auto unknown = [](const char *option) {
        return std::string("Error: Unknown option \"") + option + "\"\n";
    };

    enum class Effect { none, work_done };
    struct Case {
        const char *name;
        std::vector<std::string> options;  // before the good run's arguments, or alone
        const char *first;                 // the name of the first file of the good run
        bool with_files;                   // the good run's arguments follow
        int status;
        std::string out;  // standard output; "*" for the good run's normal output
        std::string err;
        Effect effect;
    };
    const std::string error_line_y = unknown("-y");
    const std::string error_line_long = unknown("--frobnicate");
    auto on_out = [&](const std::string &line) { return tool.errors_on_stderr ? "" : line; };
    auto on_err = [&](const std::string &line) { return tool.errors_on_stderr ? line : ""; };
    const Case cases[] = {
        {"-h", {"-h"}, "--help", false, 0, help, "", Effect::none},
        {"--help", {"--help"}, "--help", false, 0, help, "", Effect::none},
        {"--help before the good run's names",
         {"--help"},
         "--help",
         true,
         0,
         help,
         "",
         Effect::none},
        {"-q -h leaves out the banner",
         {"-q", "-h"},
         "--help",
         false,
         0,
         tool.usage + tool.options,
         "",
         Effect::none},
        {"--version", {"--version"}, "--help", false, 0, version, "", Effect::none},
        {"--version before the good run's names",
         {"--version"},
         "--help",
         true,
         0,
         version,
         "",
         Effect::none},
        {"-q on a good run", {"-q"}, "good", true, 0, "", "", Effect::work_done},
        {"--quiet on a good run", {"--quiet"}, "good", true, 0, "", "", Effect::work_done},
        {"-q with no names still shows the usage",
         {"-q"},
         "--help",
         false,
         1,
         tool.usage,
         "",
         Effect::none},
        {"an unknown short option",
         {"-y"},
         "good",
         true,
         1,
         tool.banner + on_out(error_line_y) + tool.usage,
         on_err(error_line_y),
         Effect::none},
        {"an unknown long option",
         {"--frobnicate"},
         "good",
         true,
         1,
         tool.banner + on_out(error_line_long) + tool.usage,
         on_err(error_line_long),
         Effect::none},
        {"-- before a file named --help", {"--"}, "--help", true, 0, "*", "", Effect::work_done},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> names = tool.prepare(dir, c.first);
        Folder before = contents(dir);
        RunOptions run;
        run.cwd = dir.path();
        ToolResult r =
            run_tool(tool.name, c.with_files ? joined(c.options, names) : c.options, run);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out == "*" ? tool.normal_output(c.first) : c.out);
        EXPECT_EQ(r.err, c.err);
        if (c.effect == Effect::none)
            EXPECT_TRUE(contents(dir) == before) << "the folder's files changed";
        else
            EXPECT_FALSE(contents(dir) == before) << "the tool left its files as they were";
    }
}

// With -q there is no announcement for an error to end the line of: the error
// is the one line the tool prints, with no empty line before it.
TEST_P(Options, QuietErrorIsOneLine) {
    const Tool &tool = GetParam();
    TempDir dir;
    for (const std::vector<std::string> &args : tool.prepare_failures(dir)) {
        SCOPED_TRACE(args.back());
        RunOptions run;
        run.cwd = dir.path();
        ToolResult r = run_tool(tool.name, joined({"-q"}, args), run);
        EXPECT_EQ(r.status, 1);
        const std::string &said = tool.errors_on_stderr ? r.err : r.out;
        EXPECT_EQ(tool.errors_on_stderr ? r.out : r.err, "");
        EXPECT_EQ(said.rfind("Error", 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Options, testing::ValuesIn(tools()),
                         [](const testing::TestParamInfo<Tool> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// The reader alone, for the forms the tools' table does not reach: grouped
// letters, a tool's own letters, "-" as a name, options after the names.
TEST(ReadOptions, Forms) {
    struct Case {
        const char *name;
        const char *own;  // the tool's own letters
        std::vector<std::string> args;
        OptionRequest request;
        bool quiet;
        std::string flags;
        std::vector<std::string> operands;
        std::string unknown;
    };
    using R = OptionRequest;
    // clang-format off
    const Case cases[] = {
        {"names alone",              "v", {"a", "b"},  R::run, false, "", {"a", "b"}, ""},
        {"-q after the names",       "v", {"a", "-q"}, R::run, true,  "", {"a"},      ""},
        {"- is a name",              "v", {"-", "-q"}, R::run, true,  "", {"-"},      ""},
        {"grouped letters",          "v", {"-qv", "a"}, R::run, true, "v", {"a"},     ""},
        {"a letter twice is once",   "v", {"-v", "-vv"}, R::run, false, "v", {},      ""},
        {"-- ends the options",      "v", {"--", "-q", "--help", "--"}, R::run, false, "",
                                          {"-q", "--help", "--"}, ""},
        {"-h inside a group",        "v", {"-qh"},     R::help, true, "", {},         ""},
        {"the first decisive wins",  "v", {"--version", "--help", "-x"}, R::version, false, "",
                                          {}, ""},
        {"unknown after known",      "v", {"-qx"},     R::unknown, true, "", {},      "-x"},
        {"another tool's letter",    "",  {"-v"},      R::unknown, false, "", {},     "-v"},
        {"no abbreviations",         "v", {"--vers"},  R::unknown, false, "", {},     "--vers"},
        {"no values on long options", "v", {"--help=yes"}, R::unknown, false, "", {}, "--help=yes"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> words = joined({"tool"}, c.args);
        std::vector<char *> argv = c_argv(words);
        ToolOptions o = read_options(static_cast<int>(argv.size() - 1), argv.data(), c.own);
        EXPECT_EQ(o.request, c.request);
        EXPECT_EQ(o.quiet, c.quiet);
        EXPECT_EQ(o.flags, c.flags);
        EXPECT_EQ(std::vector<std::string>(o.operands.begin(), o.operands.end()), c.operands);
        EXPECT_EQ(o.unknown, c.unknown);
    }
}

// A tool's letters that take a value and its own long options (VARPACK's
// -t, -f and --force).
TEST(ReadOptions, ValuesAndLongOptions) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        OptionRequest request;
        std::vector<std::pair<char, std::string>> values;
        std::vector<std::string> longs;
        std::vector<std::string> operands;
        std::string unknown;
    };
    using R = OptionRequest;
    // clang-format off
    const Case cases[] = {
        {"the next argument",      {"-t", "text", "a"}, R::run, {{'t', "text"}}, {}, {"a"}, ""},
        {"the rest of the group",  {"-qttext", "a"},    R::run, {{'t', "text"}}, {}, {"a"}, ""},
        {"a value that looks like an option", {"-f", "-q"}, R::run, {{'f', "-q"}}, {}, {}, ""},
        {"both, in order",         {"-f", "x", "-t", "str", "-f", "y"}, R::run,
                                   {{'f', "x"}, {'t', "str"}, {'f', "y"}}, {}, {}, ""},
        {"a long option, once",    {"--force", "a", "--force"}, R::run, {}, {"--force"}, {"a"}, ""},
        {"a missing value",        {"a", "-t"},         R::missing_value, {}, {}, {"a"}, "-t"},
        {"after --, a name",       {"--", "-t", "--force"}, R::run, {}, {}, {"-t", "--force"}, ""},
        {"no abbreviations",       {"--forc"},          R::unknown, {}, {}, {}, "--forc"},
        {"no value for a long one", {"--force=yes"},    R::unknown, {}, {}, {}, "--force=yes"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> words = joined({"tool"}, c.args);
        std::vector<char *> argv = c_argv(words);
        ToolOptions o =
            read_options(static_cast<int>(argv.size() - 1), argv.data(), "g", "tf", {"--force"});
        EXPECT_EQ(o.request, c.request);
        EXPECT_EQ(o.values, c.values);
        EXPECT_EQ(o.long_flags, c.longs);
        EXPECT_EQ(std::vector<std::string>(o.operands.begin(), o.operands.end()), c.operands);
        EXPECT_EQ(o.unknown, c.unknown);
    }
    ToolOptions other = [] {
        const char *args[] = {"tool", "--force", nullptr};
        return read_options(2, const_cast<char **>(args), "v");
    }();
    EXPECT_EQ(other.request, OptionRequest::unknown);
    EXPECT_EQ(other.unknown, "--force");
    ToolOptions missing;
    missing.request = R::missing_value;
    missing.unknown = "-f";
    EXPECT_EQ(unknown_option_line(missing), "Error: Option \"-f\" needs a value\n");
}
