// COREPUT: relocates the Korvo core, read from an assembled object file, for
// the load address that a TI-92 backup file (.92B) gives, and installs it in
// that backup: a boot-style core at the end of the used memory, with the
// memory below it cleared and a vector table after it, any other core in the
// backup's core slot. The backup is replaced whole, or not at all. A file
// that is not a TI-92 backup (a program, a group) is refused before any work.
#include <cstdio>

#include "console-output.h"
#include "core-install.h"
#include "file-io.h"
#include "fix-sum.h"
#include "object-file.h"
#include "replace-file.h"
#include "tool-face.h"
#include "var-table.h"

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(COREPUT_FACE, argc, argv);
    if (int status = answer_options(COREPUT_FACE, options); status != RUN_GOES_ON)
        return status;
    Report report(COREPUT_FACE, options.quiet);
    const char *core_name = options.operands[0];
    const char *backup_name = options.operands[1];
    const std::string core_shown = printable_name(core_name);
    const std::string backup_shown = printable_name(backup_name);

    // Opened for update only to learn that it may be changed, and locked
    // until the new backup, written beside it, is renamed over it.
    ReplaceFile out;
    OriginalResult opened = out.open_original(backup_name);
    if (opened != OriginalResult::opened)
        return report.not_opened(opened, "backup file", backup_shown);
    FILE *backup = out.original();
    OpenedFile core_file(open_file(core_name, "rb"));
    if (!core_file)
        return report.cannot_open("core file", core_shown, held_by_another_program());
    report.announce("Putting \"" + core_shown + "\" into \"" + backup_shown + "\"...");

    std::string why;
    BackupHead head;
    if (!check_ti92_backup(backup, &why) || read_backup_head(backup, &head, &why) != HeadResult::ok)
        return report.refused("backup file", backup_shown, why);
    ObjectCode core;
    // The core is held in memory; a longer one cannot fit what the 68000
    // addresses.
    ObjectResult read = read_object(core_file.get(), MAX_CORE_IMAGE, &core, &why);
    if (read == ObjectResult::invalid)
        return report.refused("core file", core_shown, why);
    if (read == ObjectResult::too_big)
        return report.refused("core file", core_shown, "is too big");
    core_file.reset();

    InstallPlan plan;
    PlanResult planned = plan_install(head, &core, &plan, &why);
    if (planned == PlanResult::core_refused)
        return report.refused("core file", core_shown, why);
    if (planned == PlanResult::reloc_too_big)
        return report.error("Relocation entry too big.");
    if (planned == PlanResult::backup_refused)
        return report.refused("backup file", backup_shown, why);

    // Everything is decided: write the whole new backup beside the old one,
    // its checksum last, and put it in the old one's place.
    if (!out.open(backup_name, &why) ||
        !write_installed_backup(backup, out.stream(), head, plan, core.code, &why) ||
        !fix_sum(out.stream(), &why) || !out.commit(&why))
        return report.refused("backup file", backup_shown, why);
    report.done();
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
