// VARGET: shows what a TI-92 file (.92?, a group or a backup) holds and checks
// it, or writes one of its variables out as a single-variable file, every
// variable into a folder, or a text's contents as UTF-8. It never changes the
// file it reads.
//
//   varget [-v] FILE                     the listing; status 0 when every check
//                                        holds, 2 when one does not
//   varget [-f] FILE FOLDER\NAME OUTFILE the variable as a file of its own
//                                        (OUTFILE "-": standard output);
//                                        -f (--force) writes one whose only
//                                        fault is a wrong checksum, status 2
//   varget [-f] [-o] -x FILE DIR         every variable, each a file in DIR
//   varget [-f] -t FILE FOLDER\NAME      a text or string as UTF-8
#include <cstdio>
#include <string>

#include "console-output.h"
#include "file-io.h"
#include "listing.h"
#include "modes.h"
#include "output-file.h"
#include "tool-face.h"

namespace {

static_assert(EXIT_OK == VARGET_OK && EXIT_ERROR == VARGET_ERROR, "one meaning for a status");
constexpr int EXIT_WRONG = VARGET_WRONG;

// Larger than any TI-92 file: a backup holds at most the 68000's 16 MiB.
constexpr uint64_t MAX_FILE_SIZE = 64u << 20;

}  // namespace

int main(int argc, char **argv) {
    set_up_console();
    fail_writes_past_size_limit();
    ToolOptions options = read_options(VARGET_FACE, argc, argv);
    if (int status = answer_options(VARGET_FACE, options); status != RUN_GOES_ON)
        return status;
    Report report(VARGET_FACE, options.quiet);
    // -x and -t take a file and one more operand (VARGET_FACE).
    const char mode = options.has_flag('x') ? 'x' : options.has_flag('t') ? 't' : '\0';
    const size_t count = options.operands.size();
    const char *name = options.operands[0];
    const std::string shown = printable_name(name);
    bool extracting = count > 1;
    // Standard output holds the file written there, and nothing else.
    const bool quiet = options.quiet || (count == 3 && is_standard_output(options.operands[2]));

    OpenedFile file(open_file(name, "rb"));
    if (!file)
        return report.cannot_open("file", shown, held_by_another_program());
    // Replacing the file with one of its variables would lose the file.
    if (count == 3 && !is_standard_output(options.operands[2]) &&
        is_same_file(file.get(), options.operands[2]))
        return report.refused("output file", printable_name(options.operands[2]),
                              "is the input file");
    // The size first, then one read into a buffer of that size; then a read
    // must meet the end of the file (a folder opened for reading fails
    // there). What cannot seek, or grows, is read on in pieces.
    FileBuffer bytes;
    uint64_t size = 0;
    bool sized = file_size(file.get(), &size) && seek_to(file.get(), 0);
    // (A folder reports a size beyond any file's: its first read tells.)
    const std::string too_large =
        "is larger than any TI-92 file (over " + std::to_string(MAX_FILE_SIZE) + " bytes)";
    uint8_t first;
    if (sized && size > MAX_FILE_SIZE && std::fread(&first, 1, 1, file.get()) == 1)
        return report.refused("file", shown, too_large);
    if (sized && size <= MAX_FILE_SIZE) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    }
    uint8_t buf[65536];
    size_t got;
    while (!std::ferror(file.get()) && (got = std::fread(buf, 1, sizeof buf, file.get())) > 0) {
        if (bytes.size() + got > MAX_FILE_SIZE)
            return report.refused("file", shown, too_large);
        bytes.insert(bytes.end(), buf, buf + got);
    }
    if (std::ferror(file.get()))
        return report.failed("reading", "file", shown, last_error());

    // The listing's lines are printed as they are made, never kept: they
    // are gathered into pieces of 64 KiB, each written with one call.
    Listing listing;
    listing.keep_variables = extracting;
    std::string piece;
    listing.print = [&](const std::string &line) {
        if (extracting || options.quiet)
            return;
        piece += line;
        piece += '\n';
        if (piece.size() >= 65536) {
            std::fwrite(piece.data(), 1, piece.size(), stdout);
            piece.clear();
        }
    };
    std::string why;
    bool listed = list_file(bytes.data(), bytes.size(), options.has_flag('v'), &listing, &why);
    std::fwrite(piece.data(), 1, piece.size(), stdout);
    if (!listed)
        return report.refused("file", shown, why);
    if (!extracting) {
        if (!flush_stdout())
            return EXIT_ERROR;
        return listing.problems == 0 ? EXIT_OK : EXIT_WRONG;
    }

    const bool force = options.has_flag('f') || options.has_long("--force");
    const SourceFile source{bytes.data(), bytes.size(), &listing, shown, file.get()};
    Messages messages;
    messages.out = [](const std::string &text) { std::fputs(text.c_str(), stdout); };
    // The modes' error and warning lines, made whole, go out through the
    // report.
    messages.err = [&](const std::string &line) { report.more(line); };
    int status = EXIT_OK;
    if (mode == 'x')
        status = extract_all(source, options.operands[1], force,
                             options.has_flag('o') || options.has_long("--overwrite"),
                             options.quiet, messages);
    if (mode == 't')
        status = print_variable_text(source, options.operands[1], force, messages);
    if (mode != '\0')
        return flush_stdout() ? status : EXIT_ERROR;

    const char *out_name = options.operands[2];
    NamedVariable named;
    bool forced = false;
    status = choose_variable(source, options.operands[1], force, messages, &named, &forced);
    if (status != EXIT_OK)
        return status;
    if (!write_variable(source, named, forced, out_name, quiet, messages))
        return EXIT_ERROR;
    if (!flush_stdout())
        return EXIT_ERROR;
    return forced ? EXIT_WRONG : EXIT_OK;
}
