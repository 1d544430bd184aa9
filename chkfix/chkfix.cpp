// CHKFIX: recomputes the checksum of one TI-92 calculator file of any kind
// (.92P, .92B, any .92?). A file of one variable has its checksum at
// length - 2, by its own length field at 0x4C; a group (.92G) has one
// checksum at the end of each of its variables. Only checksum bytes change;
// bytes beyond the length are kept. A file that is not a calculator file, or
// whose variable table does not fit it, is left as it is.
#include <cstdio>

#include "console-output.h"
#include "file-io.h"
#include "tool-face.h"
#include "variable-sums.h"

int main(int argc, char **argv) {
    set_up_console();
    fail_writes_past_size_limit();
    ToolOptions options = read_options(CHKFIX_FACE, argc, argv);
    if (int status = answer_options(CHKFIX_FACE, options); status != RUN_GOES_ON)
        return status;
    Report report(CHKFIX_FACE, options.quiet);
    const char *name = options.operands[0];
    const std::string shown = printable_name(name);

    OpenedFile file(open_file(name, "r+b"));
    if (!file)
        return report.cannot_open("file", shown, held_by_another_program());
    // The checksum bytes are overwritten in place, two at a time: the file
    // keeps its size, so no write can leave it half-changed.
    // Unbuffered, the table is one read of the file instead of a read and a
    // refill of the stream's own buffer; the checksums' pass makes reads of
    // its own at their offsets (sum_spans).
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::string why;
    if (!fix_checksums(file.get(), &why))
        return report.refused("file", shown, why);
    if (!close_checked(file.release()))
        return report.failed("writing", "file", shown, last_error());
    if (!options.quiet)
        std::printf("Fixed checksum of \"%s\"\n", shown.c_str());
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
