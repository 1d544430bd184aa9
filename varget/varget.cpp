// VARGET: shows what a TI-92 file (.92?, a group or a backup) holds and checks
// it, or writes one of its variables out as a single-variable file. It never
// changes the file it reads.
//
//   varget [-v] FILE                     the listing; status 0 when every check
//                                        holds, 2 when one does not
//   varget [-f] FILE FOLDER\NAME OUTFILE the variable as a file of its own;
//                                        -f (--force) writes one whose only
//                                        fault is a wrong checksum, status 2
#include <cstdio>
#include <string>
#include <vector>

#include "console-output.h"
#include "file-io.h"
#include "listing.h"
#include "replace-file.h"
#include "tool-face.h"
#include "type-codes.h"
#include "var-table.h"
#include "variable-file.h"
#include "variable-name.h"

namespace {

constexpr int EXIT_WRONG = 2;  // the file is read, and something in it is wrong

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
    const char *name = options.operands[0];
    const std::string shown = printable_name(name);
    bool extracting = options.operands.size() == 3;

    OpenedFile file(open_file(name, "rb"));
    if (!file)
        return report.cannot_open("file", shown, held_by_another_program());
    // Replacing the file with one of its variables would lose the file.
    if (extracting && is_same_file(file.get(), options.operands[2]))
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
    file.reset();

    // The listing's lines are printed as they are made, never kept: they
    // are gathered into pieces of 64 KiB, each written with one call.
    Listing listing;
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

    const char *wanted = options.operands[1];
    const char *out_name = options.operands[2];
    const std::string shown_out = printable_name(out_name);
    std::vector<NamedVariable> all = named_variables(listing);
    const NamedVariable *named = find_variable(all, wanted, &why);
    if (!named && !listing.unreadable.empty())
        return report.refused("file", shown,
                              "holds no variable \"" + printable_name(wanted) +
                                  "\": " + listing.unreadable,
                              EXIT_WRONG);
    if (!named)
        return report.refused("file", shown, why);
    const FoundVariable *v = named->variable;
    const std::string who = name_argument(*named);
    const std::string in_file = "Variable " + who + " in \"" + shown + "\"";
    if (!named->has_data)
        return report.error(in_file + " holds no data (handle 0): nothing to write");
    // With --force, a variable whose bytes hold together is written in spite
    // of a wrong checksum, with a checksum of its own.
    const bool forced = !v->problem.empty() && v->sum_only &&
                        (options.has_flag('f') || options.has_long("--force"));
    if (!v->problem.empty() && !forced) {
        report.error(in_file + " is damaged: " + v->problem);
        if (v->sum_only)
            report.more("  --force writes it all the same, with a checksum of its own; or let "
                        "CHKFIX repair a copy of the file first");
        return EXIT_WRONG;
    }
    VariableFile out;
    // The signature names the calculator whose layout the variable is in.
    out.signature.assign(bytes.begin(), bytes.begin() + SIGNATURE_SIZE);
    out.folder = v->folder;
    out.name = v->name;
    out.type = v->type;
    out.attribute = v->attribute;
    out.bytes = bytes.data() + v->offset;
    out.length = v->length;
    std::vector<uint8_t> written = make_variable_file(out);

    ReplaceFile target;
    if (!target.open(out_name, &why))
        return report.refused("output file", shown_out, why);
    if (!write_all(target.stream(), written.data(), written.size()))
        return report.failed("writing", "output file", shown_out, last_error());
    if (!target.commit(&why))
        return report.refused("output file", shown_out, why);
    if (forced)
        report.warning(in_file + " is damaged: " + v->problem +
                       "; written all the same, with a checksum of its own");
    if (!options.quiet) {
        const char *type = type_name(v->type);
        std::printf("Wrote %s (%s, %u bytes) to \"%s\"\n", who.c_str(),
                    type ? type : "unknown type", v->length, shown_out.c_str());
    }
    if (!flush_stdout())
        return EXIT_ERROR;
    return forced ? EXIT_WRONG : EXIT_OK;
}
