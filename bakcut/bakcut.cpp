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

#include "backup-fields.h"
#include "backup-trim.h"
#include "console-output.h"
#include "file-io.h"
#include "replace-file.h"
#include "tool-face.h"
#include "var-table.h"

int main(int argc, char **argv) {
    set_up_console();
    ToolOptions options = read_options(BAKCUT_FACE, argc, argv);
    if (int status = answer_options(BAKCUT_FACE, options); status != RUN_GOES_ON)
        return status;
    Report report(BAKCUT_FACE, options.quiet);
    const char *name = options.operands[0];
    const std::string shown = printable_name(name);

    // Opened for update, though only read, so that a backup we may not
    // change is refused before any work, and locked until it is replaced.
    ReplaceFile out;
    OriginalResult opened = out.open_original(name);
    if (opened != OriginalResult::opened)
        return report.not_opened(opened, "backup file", shown);
    FILE *in = out.original();
    report.announce("Trimming \"" + shown + "\" to its natural size...");

    std::string why;
    if (!check_ti92_backup(in, &why))
        return report.refused("backup file", shown, why);
    // Only the fields and the T - 2 bytes that stay are read: what lies
    // beyond them, however long, costs neither memory nor time.
    std::vector<uint8_t> trimmed;
    TrimResult trim = read_trimmed(in, &trimmed, &why);
    if (trim == TrimResult::unreadable)
        return report.failed("reading", "backup file", shown, why);
    if (trim == TrimResult::refused)
        return report.refused("backup file", shown, why);

    if (!out.open(name, &why))
        return report.refused("backup file", shown, why);
    if (!write_all(out.stream(), trimmed.data(), trimmed.size()))
        return report.failed("writing", "backup file", shown, last_error());
    if (!out.commit(&why))
        return report.refused("backup file", shown, why);
    report.done();
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
