// Texts and bytes that the tools print or write the same in every run, as
// the tests expect them, written out here once: the banners (each with the
// line ends it has always had: OBJPACK's is followed by an empty line), the
// usage texts, the option lines -h shows after them, VARGET's line for a
// variable written out, and the 17-byte footer of every Korvo program.
#ifndef TESTS_SUPPORT_TOOL_TEXTS_H
#define TESTS_SUPPORT_TOOL_TEXTS_H

#include <string>

#include "files.h"

constexpr char OBJPACK_BANNER[] = "OBJPACK 1.0.1  Free software under the MIT License\n\n";
constexpr char COREPUT_BANNER[] = "COREPUT 1.1.0  Free software under the MIT License\n";
constexpr char BAKCUT_BANNER[] = "BAKCUT 1.0.0  Free software under the MIT License\n";

constexpr char OBJPACK_USAGE[] = "Usage: OBJPACK <infile> <outfile> <progname>\n"
                                 " infile = Name of .O file (AmigaDOS or ELF object file)\n"
                                 " outfile = Name of .92P file (Korvo executable)\n"
                                 " progname = Program name as it will appear on a TI-92\n";
constexpr char COREPUT_USAGE[] =
    "\nUsage: COREPUT <object file> <backup file>\n"
    "Puts the Korvo core into a TI-92 backup file.\n\n"
    " object file: Name of AmigaDOS object file which contains Korvo core\n"
    " backup file: Name of existing TI-92 backup file to put Korvo core into\n\n";
constexpr char BAKCUT_USAGE[] = "Usage: BAKCUT <backupfile>\n"
                                " backupfile: Name of .92B file to trim\n";
constexpr char CHKFIX_USAGE[] = "Usage: CHKFIX file\n"
                                " file = name of .92? file\n";
constexpr char VARGET_USAGE[] =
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
    " -t = Show a text or string variable as UTF-8 text\n";

// The option lines -h shows after the usage, with `gap` between an option
// and what it does, as the tool's usage lines have it.
inline std::string help_options(const std::string &gap) {
    return " -q, --quiet" + gap + "Print nothing but warnings and errors\n" + " -h, --help" + gap +
           "Print this text\n" + " --version" + gap + "Print the version\n" + " --" + gap +
           "Take every later argument as a name\n";
}

// What VARGET says of a variable it wrote out: `who` (folder\\name), its
// type's name and its size, and the file it went to.
inline std::string wrote(const std::string &who, const char *type, size_t size,
                         const std::string &path) {
    return "Wrote " + who + " (" + type + ", " + std::to_string(size) + " bytes) to \"" + path +
           "\"\n";
}

// The fixed tail of a Korvo program, after the relocation table.
inline const Bytes PROGRAM_FOOTER = {0xE9, 0x12, 0xE4, 0x00, 0xE8, 0xE5, 0x51, 0xE4, 0x00,
                                     0xE8, 0x19, 0xE4, 0xE5, 0x00, 0x00, 0x40, 0xDC};

#endif
