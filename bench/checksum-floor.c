/* The floor of restoring checksums in place: read the file through as cat
 * does, then write each checksum with one 2-byte pwrite. The checksums'
 * offsets are in OFFSETS, one decimal number a line; SAVED holds their right
 * values, 2 bytes each, in the same order.
 *
 *   checksum-floor save FILE OFFSETS SAVED   keeps the 2 bytes at each offset
 *   checksum-floor break FILE OFFSETS SAVED  makes every checksum wrong
 *   checksum-floor fix FILE OFFSETS SAVED    the floor: reads FILE in pieces
 *                                            of 128 KiB, writes each saved
 *                                            checksum back with one pwrite
 *
 * bench/chkfix-bench builds it with the system's C compiler. Status 0 on
 * success, 1 on any failure (reported). */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char *what, const char *name) {
    fprintf(stderr, "checksum-floor: %s %s: %s\n", what, name, strerror(errno));
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: checksum-floor save|break|fix FILE OFFSETS SAVED\n");
        return 1;
    }
    const char *mode = argv[1], *name = argv[2];
    FILE *list = fopen(argv[3], "r");
    if (!list)
        return fail("cannot open", argv[3]);
    size_t count = 0, room = 1024;
    long long *offsets = malloc(room * sizeof *offsets);
    while (offsets && fscanf(list, "%lld", &offsets[count]) == 1)
        if (++count == room)
            offsets = realloc(offsets, (room *= 2) * sizeof *offsets);
    fclose(list);
    unsigned char *saved = malloc(2 * count + 1);
    if (!offsets || !saved)
        return fail("no memory for", argv[3]);

    int fd = open(name, strcmp(mode, "save") == 0 ? O_RDONLY : O_RDWR);
    if (fd < 0)
        return fail("cannot open", name);
    if (strcmp(mode, "save") == 0) {
        for (size_t i = 0; i < count; i++)
            if (pread(fd, saved + 2 * i, 2, offsets[i]) != 2)
                return fail("cannot read", name);
        FILE *out = fopen(argv[4], "wb");
        if (!out || fwrite(saved, 2, count, out) != count || fclose(out) != 0)
            return fail("cannot write", argv[4]);
        return 0;
    }
    FILE *in = fopen(argv[4], "rb");
    if (!in || fread(saved, 2, count, in) != count)
        return fail("cannot read", argv[4]);
    fclose(in);
    if (strcmp(mode, "break") == 0) {
        for (size_t i = 0; i < count; i++) {
            unsigned char wrong[2] = {(unsigned char)~saved[2 * i], saved[2 * i + 1]};
            if (pwrite(fd, wrong, 2, offsets[i]) != 2)
                return fail("cannot write", name);
        }
        return close(fd) == 0 ? 0 : fail("cannot close", name);
    }
    static unsigned char piece[131072] __attribute__((aligned(4096)));
    ssize_t n;
    while ((n = read(fd, piece, sizeof piece)) > 0)
        ;
    if (n < 0)
        return fail("cannot read", name);
    for (size_t i = 0; i < count; i++)
        if (pwrite(fd, saved + 2 * i, 2, offsets[i]) != 2)
            return fail("cannot write", name);
    return close(fd) == 0 ? 0 : fail("cannot close", name);
}
