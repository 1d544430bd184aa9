// CHKFIX: recomputes the checksum of one TI-92 calculator file of any kind
// (.92P, .92B, any .92?) from its own length field. Only the two checksum
// bytes at length - 2 change; bytes beyond the length are kept.
#include <cstdio>

#include "fix-sum.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;

}  // namespace

int main(int argc, char **argv) {
    set_up_console();
    if (argc != 2) {
        std::printf("Usage: CHKFIX file\n"
                    " file = name of .92? file\n");
        return EXIT_ERROR;
    }
    const char *name = argv[1];

    InputFile file(open_file(name, "r+b"));
    if (!file) {
        std::printf("Error opening file \"%s\"\n", name);
        return EXIT_ERROR;
    }
    // The two checksum bytes are overwritten in place: the file keeps its
    // size, so no write can leave it half-changed.
    // fix_sum reads in large pieces from an odd offset; unbuffered, each piece
    // is one read of the file instead of a read and a refill of the stream's
    // own buffer.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    std::string why;
    if (!fix_sum(file.get(), &why)) {
        std::printf("Error: File \"%s\" %s\n", name, why.c_str());
        return EXIT_ERROR;
    }
    if (!close_checked(file.release())) {
        std::printf("Error writing file \"%s\": %s\n", name, last_error().c_str());
        return EXIT_ERROR;
    }
    std::printf("Fixed checksum of \"%s\"\n", name);
    return flush_stdout() ? EXIT_OK : EXIT_ERROR;
}
