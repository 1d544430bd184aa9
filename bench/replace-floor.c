/* The floor of a tool that replaces a file: what any such tool must do at
 * the least. Reads each input whole, writes SIZE bytes of what it read (from
 * the start, again from the start when they run out) to a new temporary file
 * in OUTFILE's folder, fsyncs it, and renames it over OUTFILE.
 *
 *   replace-floor OUTFILE SIZE INFILE...
 *
 * bench/replace-bench builds it with the system's C compiler and times the
 * tools against it. Status 0 on success, 1 on any failure (reported). */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char *what, const char *name) {
    fprintf(stderr, "replace-floor: %s %s: %s\n", what, name, strerror(errno));
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: replace-floor OUTFILE SIZE INFILE...\n");
        return 1;
    }
    const char *out = argv[1];
    size_t size = strtoul(argv[2], NULL, 10);
    char *bytes = NULL;
    size_t have = 0;
    for (int i = 3; i < argc; i++) {
        int fd = open(argv[i], O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
            return fail("cannot open", argv[i]);
        bytes = realloc(bytes, have + (size_t)st.st_size + 1);
        if (!bytes)
            return fail("no memory for", argv[i]);
        ssize_t n = read(fd, bytes + have, (size_t)st.st_size + 1);
        if (n != st.st_size)
            return fail("cannot read", argv[i]);
        have += (size_t)n;
        close(fd);
    }
    if (have == 0) {
        fprintf(stderr, "replace-floor: nothing read\n");
        return 1;
    }
    char *image = malloc(size ? size : 1);
    if (!image)
        return fail("no memory for", out);
    for (size_t i = 0; i < size; i += have)
        memcpy(image + i, bytes, size - i < have ? size - i : have);

    char temp[4096];
    const char *slash = strrchr(out, '/');
    int folder = slash ? (int)(slash - out) : 1;
    snprintf(temp, sizeof temp, "%.*s/floor.XXXXXX", folder, slash ? out : ".");
    int fd = mkstemp(temp);
    if (fd < 0)
        return fail("cannot create", temp);
    if (write(fd, image, size) != (ssize_t)size || fsync(fd) != 0 || close(fd) != 0) {
        unlink(temp);
        return fail("cannot write", temp);
    }
    if (rename(temp, out) != 0) {
        unlink(temp);
        return fail("cannot rename", temp);
    }
    return 0;
}
