// BAKCUT: trims a TI-92 backup file (.92B) to its natural length, the used
// memory image up to the free-space start followed by a fresh checksum, and
// sets its length field to match. A natural length that would cut off the
// backup's fields or a block the memory image shows in use is refused. The
// new contents, the T bytes that stay, are built whole in memory and replace
// the file in one step, so a failure at any point leaves the backup as it
// was. A file that is not a TI-92 backup
// (a program, a group) is refused before any work.
#include <cstdio>
#include <vector>

#include "backup-trim.h"
#include "console-output.h"
#include "fix-sum.h"
#include "tool-options.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

}  // namespace

static void print_usage() {
    std::printf("Usage: BAKCUT <backupfile>\n"
                " backupfile: Name of .92B file to trim\n");
}

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(argc, argv);
    if (options.request == OptionRequest::version) {
        std::fputs(version_line("BAKCUT").c_str(), stdout);
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("BAKCUT 1.0.0  Free software under the MIT License\n");
    if (options.request == OptionRequest::help) {
        print_usage();
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (options.request == OptionRequest::unknown)
        std::fputs(unknown_option_line(options).c_str(), stdout);
    if (options.request == OptionRequest::unknown || options.operands.size() != 1) {
        print_usage();
        return EXIT_ERROR;
    }
    const char *name = options.operands[0];
    const std::string shown = printable_name(name);
    // An error after the announcement first ends the announcement's line;
    // with -q there is no announcement and no line to end.
    const char *after_announcement = options.quiet ? "" : "\n";

    // Opened for update, though only read, so that a backup we may not
    // change is refused before any work, and locked until it is replaced.
    ReplaceFile out;
    OriginalResult opened = out.open_original(name);
    if (opened == OriginalResult::cannot_open) {
        std::printf("Error opening backup file \"%s\"\n", shown.c_str());
        return EXIT_ERROR;
    }
    if (opened == OriginalResult::in_use) {
        std::printf("Error: Backup file \"%s\" is in use by another run\n", shown.c_str());
        return EXIT_ERROR;
    }
    if (opened == OriginalResult::held_by_program) {
        std::printf("Error: Backup file \"%s\" %s\n", shown.c_str(), IN_USE_BY_ANOTHER_PROGRAM);
        return EXIT_ERROR;
    }
    FILE *in = out.original();
    if (!options.quiet)
        announce("Trimming \"%s\" to its natural size...", shown.c_str());

    std::string why;
    if (!check_ti92_backup(in, &why)) {
        std::printf("\nError: Backup file \"%s\" %s\n", shown.c_str(), why.c_str());
        return EXIT_ERROR;
    }
    // Only the fields and the T - 2 bytes that stay are read: what lies
    // beyond them, however long, costs neither memory nor time.
    std::vector<uint8_t> trimmed;
    TrimResult trim = read_trimmed(in, &trimmed, &why);
    if (trim == TrimResult::unreadable) {
        std::printf("%sError reading backup file \"%s\": %s\n", after_announcement, shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (trim == TrimResult::refused) {
        std::printf("%sError: Backup file \"%s\" %s\n", after_announcement, shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }

    if (!out.open(name, &why)) {
        std::printf("%sError: Backup file \"%s\" %s\n", after_announcement, shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (!write_all(out.stream(), trimmed.data(), trimmed.size())) {
        std::printf("%sError writing backup file \"%s\": %s\n", after_announcement, shown.c_str(),
                    last_error().c_str());
        return EXIT_ERROR;
    }
    if (!out.commit(&why)) {
        std::printf("%sError: Backup file \"%s\" %s\n", after_announcement, shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("done\n");
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
