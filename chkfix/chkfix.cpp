// CHKFIX: recomputes the checksum of one TI-92 calculator file of any kind
// (.92P, .92B, any .92?). A file of one variable has its checksum at
// length - 2, by its own length field at 0x4C; a group (.92G) has one
// checksum at the end of each of its variables. Only checksum bytes change;
// bytes beyond the length are kept. A file that is not a calculator file, or
// whose variable table does not fit it, is left as it is.
#include <cstdio>

#include "console-output.h"
#include "fix-sum.h"
#include "tool-options.h"
#include "variable-sums.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

void print_usage() {
    std::printf("Usage: CHKFIX file\n"
                " file = name of .92? file\n");
}

}  // namespace

int main(int argc, char **argv) {
    set_up_console();
    fail_writes_past_size_limit();
    ToolOptions options = read_options(argc, argv);
    if (options.request == OptionRequest::version) {
        std::fputs(version_line("CHKFIX").c_str(), stdout);
        return flush_stdout() ? EXIT_OK : EXIT_ERROR;
    }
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

    InputFile file(open_file(name, "r+b"));
    if (!file) {
        std::printf(held_by_another_program() ? "Error: File \"%s\" is in use by another program\n"
                                              : "Error opening file \"%s\"\n",
                    shown.c_str());
        return EXIT_ERROR;
    }
    // The checksum bytes are overwritten in place, two at a time: the file
    // keeps its size, so no write can leave it half-changed.
    // The checksums are summed in large pieces from an odd offset;
    // unbuffered, each piece is one read of the file instead of a read and a
    // refill of the stream's own buffer.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::string why;
    if (!fix_checksums(file.get(), &why)) {
        std::printf("Error: File \"%s\" %s\n", shown.c_str(), why.c_str());
        return EXIT_ERROR;
    }
    if (!close_checked(file.release())) {
        std::printf("Error writing file \"%s\": %s\n", shown.c_str(), last_error().c_str());
        return EXIT_ERROR;
    }
    if (!options.quiet)
        std::printf("Fixed checksum of \"%s\"\n", shown.c_str());
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
