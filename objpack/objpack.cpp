// OBJPACK: turns an assembled object file into a TI-92 program file (.92P)
// that holds one program variable: the code, a table of the code's relocation
// offsets for the Korvo shell to apply, and a fixed tail.
#include <cstdio>
#include <cstring>

#include "console-output.h"
#include "fix-sum.h"
#include "program-file.h"
#include "program-map.h"
#include "program-warnings.h"
#include "tool-options.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

void print_usage() {
    std::printf("Usage: OBJPACK <infile> <outfile> <progname>\n"
                " infile = Name of .O file (AmigaDOS object file)\n"
                " outfile = Name of .92P file (Korvo executable)\n"
                " progname = Program name as it will appear on a TI-92\n");
}

}  // namespace

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(argc, argv, "", "m", {}, {{"--map", 'm'}});
    if (options.request == OptionRequest::version) {
        std::fputs(version_line("OBJPACK").c_str(), stdout);
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("OBJPACK 1.0.1  Free software under the MIT License\n\n");
    if (options.request == OptionRequest::help) {
        print_usage();
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (options.request == OptionRequest::unknown ||
        options.request == OptionRequest::missing_value)
        std::fputs(unknown_option_line(options).c_str(), stdout);
    if (options.request != OptionRequest::run || options.operands.size() != 3) {
        print_usage();
        return EXIT_ERROR;
    }
    const char *in_name = options.operands[0];
    const char *out_name = options.operands[1];
    const char *progname = options.operands[2];
    const char *map_name = options.value('m');
    const std::string in_shown = printable_name(in_name);
    const std::string out_shown = printable_name(out_name);
    // An error after the announcement first ends the announcement's line;
    // with -q there is no announcement and no line to end.
    const char *after_announcement = options.quiet ? "" : "\n";
    if (std::strlen(progname) > PROGNAME_MAX) {
        std::printf("Error: Program name too long (cannot be >8 characters)\n");
        std::string note = name_length_note(progname);
        if (!note.empty())
            std::printf("%s\n", note.c_str());
        return EXIT_ERROR;
    }

    InputFile in(open_file(in_name, "rb"));
    if (!in) {
        std::printf(held_by_another_program()
                        ? "Error: Input file \"%s\" is in use by another program\n"
                        : "Error opening input file \"%s\"\n",
                    in_shown.c_str());
        return EXIT_ERROR;
    }
    // Replacing the object with the program would lose the object.
    if (is_same_file(in.get(), out_name)) {
        std::printf("Error: Output file \"%s\" is the input file\n", out_shown.c_str());
        return EXIT_ERROR;
    }
    if (map_name && (is_same_file(in.get(), map_name) || std::strcmp(map_name, out_name) == 0)) {
        std::printf("Error: Map file \"%s\" is the %s file\n", printable_name(map_name).c_str(),
                    std::strcmp(map_name, out_name) == 0 ? "output" : "input");
        return EXIT_ERROR;
    }
    ObjectCode object;
    std::string why;
    ObjectResult read = read_object(in.get(), OBJPACK_CODE_MAX, &object, &why);
    if (read == ObjectResult::invalid) {
        std::printf("Error: Input file \"%s\" %s\n", in_shown.c_str(), why.c_str());
        return EXIT_ERROR;
    }
    ProgramCheck check = check_program(object);
    if (read == ObjectResult::too_big || check == ProgramCheck::too_big) {
        std::printf("Error: Input file \"%s\" is too big\n", in_shown.c_str());
        return EXIT_ERROR;
    }
    const std::vector<uint8_t> program = program_file(progname, object);
    // Warnings, and the work still done.
    for (const std::string &w : object_warnings(object))
        std::printf("Warning: Input file \"%s\" %s\n", in_shown.c_str(), w.c_str());
    for (const std::string &w : name_warnings(progname))
        std::printf("Warning: Program name \"%s\" %s\n", printable_name(progname).c_str(),
                    w.c_str());

    ReplaceFile out;
    if (!out.open(out_name, &why)) {
        std::printf("Error creating output file \"%s\"\n", out_shown.c_str());
        return EXIT_ERROR;
    }
    if (!options.quiet)
        announce("Converting %s -> %s with name \"%s\"...", in_shown.c_str(), out_shown.c_str(),
                 printable_name(progname).c_str());
    if (check == ProgramCheck::reloc_too_big) {
        std::printf("%sError: Relocation entry too big.\n", after_announcement);
        return EXIT_ERROR;
    }
    if (!write_program(out.stream(), program)) {
        std::printf("%sError writing output file \"%s\": %s\n", after_announcement,
                    out_shown.c_str(), last_error().c_str());
        return EXIT_ERROR;
    }
    // The map is written whole before the program is put in place, and put
    // in place after it.
    ReplaceFile map;
    if (map_name && !write_map(&map, map_name, program_map(object, out_shown, progname), &why)) {
        std::printf("%sError: Map file \"%s\" %s\n", after_announcement,
                    printable_name(map_name).c_str(), why.c_str());
        return EXIT_ERROR;
    }
    if (!fix_sum(out.stream(), &why) || !out.commit(&why)) {
        std::printf("%sError: Output file \"%s\" %s\n", after_announcement, out_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (map_name && !map.commit(&why)) {
        std::printf("%sError: Map file \"%s\" %s\n", after_announcement,
                    printable_name(map_name).c_str(), why.c_str());
        return EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("done\n");
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
