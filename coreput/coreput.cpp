// COREPUT: relocates the Korvo core, read from an assembled object file, for
// the load address that a TI-92 backup file (.92B) gives, and installs it in
// that backup: a boot-style core at the end of the used memory, with the
// memory below it cleared and a vector table after it, any other core in the
// backup's core slot. The backup is replaced whole, or not at all. A file
// that is not a TI-92 backup (a program, a group) is refused before any work.
#include <cstdarg>
#include <cstdio>

#include "console-output.h"
#include "core-install.h"
#include "fix-sum.h"
#include "tool-options.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

// The core is held in memory; a longer one cannot fit what the 68000 addresses.
constexpr uint32_t MAX_CORE_SIZE = MAX_CORE_IMAGE;

}  // namespace

static void print_usage() {
    std::printf("\nUsage: COREPUT <object file> <backup file>\n"
                "Puts the Korvo core into a TI-92 backup file.\n\n"
                " object file: Name of AmigaDOS object file which contains Korvo core\n"
                " backup file: Name of existing TI-92 backup file to put Korvo core into\n\n");
}

// Errors go to standard error, after whatever standard output holds so far,
// so that they follow the announcement on a terminal. A printf-style function,
// so that compilers check every format against its arguments.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
static void
print_error(const char *format, ...) {  // NOLINT(cert-dcl50-cpp)
    flush_stdout();
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(argc, argv);
    if (options.request == OptionRequest::version) {
        std::fputs(version_line("COREPUT").c_str(), stdout);
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("COREPUT 1.1.0  Free software under the MIT License\n");
    if (options.request == OptionRequest::help) {
        print_usage();
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
    if (options.request == OptionRequest::unknown)
        print_error("%s", unknown_option_line(options).c_str());
    if (options.request == OptionRequest::unknown || options.operands.size() != 2) {
        print_usage();
        return EXIT_ERROR;
    }
    const char *core_name = options.operands[0];
    const char *backup_name = options.operands[1];
    const std::string core_shown = printable_name(core_name);
    const std::string backup_shown = printable_name(backup_name);
    // An error after the announcement first ends the announcement's line;
    // with -q there is no announcement and no line to end.
    const char *after_announcement = options.quiet ? "" : "\n";

    // Opened for update only to learn that it may be changed, and locked
    // until the new backup, written beside it, is renamed over it.
    ReplaceFile out;
    OriginalResult opened = out.open_original(backup_name);
    if (opened == OriginalResult::cannot_open) {
        print_error("Error opening backup file \"%s\"\n", backup_shown.c_str());
        return EXIT_ERROR;
    }
    if (opened == OriginalResult::in_use) {
        print_error("Error: Backup file \"%s\" is in use by another run\n", backup_shown.c_str());
        return EXIT_ERROR;
    }
    if (opened == OriginalResult::held_by_program) {
        print_error("Error: Backup file \"%s\" %s\n", backup_shown.c_str(),
                    IN_USE_BY_ANOTHER_PROGRAM);
        return EXIT_ERROR;
    }
    FILE *backup = out.original();
    InputFile core_file(open_file(core_name, "rb"));
    if (!core_file) {
        print_error(held_by_another_program()
                        ? "Error: Core file \"%s\" is in use by another program\n"
                        : "Error opening core file \"%s\"\n",
                    core_shown.c_str());
        return EXIT_ERROR;
    }
    if (!options.quiet)
        announce("Putting \"%s\" into \"%s\"...", core_shown.c_str(), backup_shown.c_str());

    std::string why;
    if (!check_ti92_backup(backup, &why)) {
        print_error("\nError: Backup file \"%s\" %s\n", backup_shown.c_str(), why.c_str());
        return EXIT_ERROR;
    }
    BackupHead head;
    if (read_backup_head(backup, &head, &why) != HeadResult::ok) {
        print_error("%sError: Backup file \"%s\" %s\n", after_announcement, backup_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    ObjectCode core;
    ObjectResult read = read_object(core_file.get(), MAX_CORE_SIZE, &core, &why);
    if (read == ObjectResult::invalid) {
        print_error("%sError: Core file \"%s\" %s\n", after_announcement, core_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (read == ObjectResult::too_big) {
        print_error("%sError: Core file \"%s\" is too big\n", after_announcement,
                    core_shown.c_str());
        return EXIT_ERROR;
    }
    core_file.reset();

    InstallPlan plan;
    PlanResult planned = plan_install(head, &core, &plan, &why);
    if (planned == PlanResult::core_refused) {
        print_error("%sError: Core file \"%s\" %s\n", after_announcement, core_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (planned == PlanResult::reloc_too_big) {
        print_error("%sError: Relocation entry too big.\n", after_announcement);
        return EXIT_ERROR;
    }
    if (planned == PlanResult::backup_refused) {
        print_error("%sError: Backup file \"%s\" %s\n", after_announcement, backup_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }

    // Everything is decided: write the whole new backup beside the old one,
    // its checksum last, and put it in the old one's place.
    if (!out.open(backup_name, &why) ||
        !write_installed_backup(backup, out.stream(), head, plan, core.code, &why) ||
        !fix_sum(out.stream(), &why)) {
        print_error("%sError: Backup file \"%s\" %s\n", after_announcement, backup_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (!out.commit(&why)) {
        print_error("%sError: Backup file \"%s\" %s\n", after_announcement, backup_shown.c_str(),
                    why.c_str());
        return EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("done\n");
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
