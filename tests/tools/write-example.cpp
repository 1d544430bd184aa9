// Writes the bundled example object, examples/hello.o, with the tests' hunk
// writer. Its code and relocations are listed in examples/hello.lst.
#include <cstdio>

#include "files.h"
#include "hunk-writer.h"

// hello: pushes the address of a message, calls a routine, returns.
// clang-format off
const Bytes HELLO_CODE = {
    0x2F, 0x3C, 0x00, 0x00, 0x00, 0x10,  // 0000 move.l #msg,-(sp)   (relocated at 0002)
    0x4E, 0xB9, 0x00, 0x00, 0x00, 0x18,  // 0006 jsr    print        (relocated at 0008)
    0x58, 0x8F,                          // 000C addq.l #4,sp
    0x4E, 0x75,                          // 000E rts
    'H', 'e', 'l', 'l', 'o', '!', 0, 0,  // 0010 msg: dc.b 'Hello!',0,0
    0x4E, 0x75,                          // 0018 print: rts
    0x00, 0x00,                          // 001A padding to a longword
};
// clang-format on

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write-example OUTFILE\n");
        return 1;
    }
    std::vector<uint32_t> relocs = {0x0002, 0x0008};
    write_file(argv[1], fixed_object(HELLO_CODE, &relocs));
    return 0;
}
