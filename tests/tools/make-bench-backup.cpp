// Writes the backups bench/varget-bench measures VARGET on:
//   make-bench-backup search SIZE FOLDERS OUTFILE   tests/support/search-bomb.h, no
//                                                   folder `main` in any window
//   make-bench-backup search-main SIZE FOLDERS OUTFILE   the same, `main` in every
//                                                   window
//   make-bench-backup texts SIZE OUTFILE            text variables of 32000 bytes
//                                                   in `main`, up to SIZE bytes
//   make-bench-backup names FOLDERS NAMES OUTFILE   FOLDERS folders of NAMES
//                                                   variables with no data each
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "files.h"
#include "memory-image-writer.h"
#include "search-bomb.h"

namespace {

uint32_t number(const char *text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

Bytes texts(uint32_t size) {
    MemoryImageWriter w;
    w.folder("main");
    const uint32_t length = 32000;
    Bytes data(length, 'x');
    data[0] = 0x00;
    data[1] = 0x01;
    data[length - 2] = 0x00;
    data[length - 1] = 0xE0;
    Bytes bytes = variable_bytes(data);
    const uint32_t block = 2 + length + 2;  // header, size word, data
    for (uint32_t n = 0, used = 0x4000; used + block <= size && n < 700; n++, used += block)
        w.variable("t" + std::to_string(n), bytes);
    return w.write().file;
}

Bytes names(uint32_t folders, uint32_t count) {
    MemoryImageWriter w;
    for (uint32_t f = 0; f < folders; f++) {
        w.folder(f == 0 ? "main" : "f" + std::to_string(f));
        for (uint32_t v = 0; v < count; v++)
            w.variable("v" + std::to_string(v), {});
    }
    return w.write().file;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        std::string kind = argc > 1 ? argv[1] : "";
        if ((kind == "search" || kind == "search-main") && argc == 5)
            write_file(argv[4],
                       search_bomb(number(argv[2]), number(argv[3]), kind == "search-main"));
        else if (kind == "texts" && argc == 4)
            write_file(argv[3], texts(number(argv[2])));
        else if (kind == "names" && argc == 5)
            write_file(argv[4], names(number(argv[2]), number(argv[3])));
        else {
            std::fprintf(stderr, "Usage: make-bench-backup search SIZE FOLDERS OUTFILE\n"
                                 "       make-bench-backup search-main SIZE FOLDERS OUTFILE\n"
                                 "       make-bench-backup texts SIZE OUTFILE\n"
                                 "       make-bench-backup names FOLDERS NAMES OUTFILE\n");
            return 1;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-bench-backup: %s\n", e.what());
        return 1;
    }
    return 0;
}
