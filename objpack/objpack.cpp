// OBJPACK: turns an assembled object file into a TI-92 program file (.92P)
// that holds one program variable: the code, a table of the code's relocation
// offsets for the Korvo shell to apply, and a fixed tail.
#include <cstdio>
#include <cstring>

#include "console-output.h"
#include "file-io.h"
#include "fix-sum.h"
#include "object-file.h"
#include "program-file.h"
#include "program-map.h"
#include "program-warnings.h"
#include "replace-file.h"
#include "tool-face.h"

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(OBJPACK_FACE, argc, argv);
    if (int status = answer_options(OBJPACK_FACE, options); status != RUN_GOES_ON)
        return status;
    Report report(OBJPACK_FACE, options.quiet);
    const char *in_name = options.operands[0];
    const char *out_name = options.operands[1];
    const char *progname = options.operands[2];
    const char *map_name = options.value('m');
    const std::string in_shown = printable_name(in_name);
    const std::string out_shown = printable_name(out_name);
    const std::string progname_shown = printable_name(progname);
    const std::string map_shown = map_name ? printable_name(map_name) : std::string();
    if (std::strlen(progname) > PROGNAME_MAX) {
        report.error("Program name too long (cannot be >8 characters)");
        std::string note = name_length_note(progname);
        if (!note.empty())
            report.more(note);
        return EXIT_ERROR;
    }

    OpenedFile in(open_file(in_name, "rb"));
    if (!in)
        return report.cannot_open("input file", in_shown, held_by_another_program());
    // Replacing the object with the program would lose the object.
    if (is_same_file(in.get(), out_name))
        return report.refused("output file", out_shown, "is the input file");
    if (map_name && std::strcmp(map_name, out_name) == 0)
        return report.refused("map file", map_shown, "is the output file");
    if (map_name && is_same_file(in.get(), map_name))
        return report.refused("map file", map_shown, "is the input file");
    ObjectCode object;
    std::string why;
    ObjectResult read = read_object(in.get(), PROGRAM_CODE_MAX, &object, &why);
    if (read == ObjectResult::invalid)
        return report.refused("input file", in_shown, why);
    ProgramCheck check = check_program(object);
    if (read == ObjectResult::too_big || check == ProgramCheck::too_big)
        return report.refused("input file", in_shown, "is too big");
    const std::vector<uint8_t> program = program_file(progname, object);
    // Warnings, and the work still done.
    for (const std::string &w : object_warnings(object))
        report.warned("input file", in_shown, w);
    for (const std::string &w : name_warnings(progname))
        report.warned("program name", progname_shown, w);

    ReplaceFile out;
    if (!out.open(out_name, &why))
        return report.refused("output file", out_shown, why);
    report.announce("Converting " + in_shown + " -> " + out_shown + " with name \"" +
                    progname_shown + "\"...");
    if (check == ProgramCheck::reloc_too_big)
        return report.error("Relocation entry too big.");
    if (!write_program(out.stream(), program))
        return report.failed("writing", "output file", out_shown, last_error());
    // The map is written whole before the program is put in place, and put
    // in place after it.
    ReplaceFile map;
    if (map_name && !write_map(&map, map_name, program_map(object, out_shown, progname), &why))
        return report.refused("map file", map_shown, why);
    if (!fix_sum(out.stream(), &why) || !out.commit(&why))
        return report.refused("output file", out_shown, why);
    if (map_name && !map.commit(&why))
        return report.refused("map file", map_shown, why);
    report.done();
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
