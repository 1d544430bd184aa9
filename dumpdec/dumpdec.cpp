// DUMPDEC: turns a TI-92 ROM dump, downloaded with the calculator-side dump
// program memgrab.92p, into a raw binary image of the ROM.
//
// The dump carries seven bits per byte: after one leading byte, every group of
// 8 bytes holds 7 bytes of ROM. The group decoded at output position 0xFFFFC
// gives only its first 4 bytes, so that a full dump ends at exactly 1 MiB.
// Progress is shown in place on the console; an I/O error stops the run with
// its error number as the exit status and leaves the groups decoded so far.
// 64-bit file positions on 32-bit POSIX systems too.
#define _FILE_OFFSET_BITS 64  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console.h"
#include "septets.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;          // usage text, infile or outfile not opened
constexpr int EXIT_READ_ERROR = 100;   // I/O error 100: a group not read in full
constexpr int EXIT_WRITE_ERROR = 101;  // I/O error 101: output bytes not stored
constexpr int EXIT_BREAK = 255;        // Ctrl-C

// The group decoded at this output position gives only 4 bytes.
constexpr uint64_t SHORT_GROUP_POS = 0xFFFFC;
constexpr size_t SHORT_GROUP_OUT = 4;
// A progress text is shown once pos has moved on by more than this.
constexpr uint64_t PROGRESS_STEP = 1024;

// The file is read and written in blocks of whole groups: 64 KiB of dump in,
// 56 KiB of image out. The image is decoded over the dump in the same block:
// group g's 7 bytes land at or before offset 7g, below its 8 bytes at 8g and
// below every group after it.
constexpr size_t BLOCK_GROUPS = 8192;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<FILE, FileCloser>;

alignas(64) uint8_t block[BLOCK_GROUPS * GROUP_IN];

}  // namespace

// The length of the open file in bytes.
static bool file_length(FILE *f, uint64_t *length) {
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    long long end = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t end = ftello(f);
#endif
    if (end < 0)
        return false;
    *length = static_cast<uint64_t>(end);
    return true;
}

// Whether the open file is a folder, which some systems let fopen open.
static bool is_folder(FILE *f) {
#ifdef _WIN32
    struct _stat64 st;
    return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFDIR);
#else
    struct stat st;
    return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Whether `name` is the file open on `f`: creating it would empty the dump
// before it is read. A file is known by its device and inode, on Windows by
// its volume and file index.
static bool is_same_file(FILE *f, const char *name) {
#ifdef _WIN32
    HANDLE named = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    bool same = GetFileInformationByHandle(open, &a) && GetFileInformationByHandle(named, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
#else
    struct stat open_file, named;
    return fstat(fileno(f), &open_file) == 0 && stat(name, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
#endif
}

static bool seek_to(FILE *f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// The image's length is known before the first write. Reserving its space at
// once spares the file system a reservation for every page as the writes come
// (Linux fallocate, keeping the file's length; elsewhere nothing is done). The
// file still grows only with the bytes written; a run that stops early gives
// back the space beyond them when the reservation ends. Should the file system
// refuse, the writes reserve as usual.
class SpaceReservation {
  public:
    SpaceReservation(FILE *f, uint64_t size) {
#ifdef __linux__
        struct stat st;
        if (size > 0 && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) &&
            fallocate(fileno(f), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
            file_ = f;
#else
        (void)f;
        (void)size;
#endif
    }
    // Gives back the reserved space beyond the bytes written: truncating a
    // file to its own length drops blocks reserved past its end.
    ~SpaceReservation() {
#ifdef __linux__
        struct stat st;
        if (file_ && fstat(fileno(file_), &st) == 0)
            (void)ftruncate(fileno(file_), st.st_size);
#endif
    }
    SpaceReservation(const SpaceReservation &) = delete;
    SpaceReservation &operator=(const SpaceReservation &) = delete;
    // The image is complete: the reserved space is all used.
    void used_up() { file_ = nullptr; }

  private:
    FILE *file_ = nullptr;
};

// Stores the decoded bytes; a short write leaves in the file what it stored.
static bool write_block(FILE *f, const uint8_t *data, size_t size) {
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

static bool print_usage(Console &console) {
    return console.write("Usage: DUMPDEC <infile> <outfile>\n"
                         "Converts a ROM dump downloaded using memgrab.92p into a\n"
                         "raw binary dump.\n");
}

// Ends the console line and reports I/O error `number` on standard output;
// returns the number, the exit status.
static int io_error(Console &console, int number, const char *what, const char *name,
                    const char *why) {
    console.write("\n");
    std::printf("I/O error %d %s \"%s\": %s\n", number, what, name, why);
    std::fflush(stdout);
    return number;
}

static int write_error(Console &console, const char *out_name) {
    return io_error(console, EXIT_WRITE_ERROR, "writing outfile", out_name, std::strerror(errno));
}

int main(int argc, char **argv) {
    Console console;
    if (argc != 3) {
        if (!print_usage(console))
            return EXIT_BREAK;
        return EXIT_ERROR;
    }
    const char *in_name = argv[1];
    const char *out_name = argv[2];

    InputFile in(std::fopen(in_name, "rb"));
    if (!in || is_folder(in.get())) {
        std::string text = std::string("Error opening infile \"") + in_name + "\"\n";
        if (!console.write(text.c_str()))
            return EXIT_BREAK;
        return EXIT_ERROR;
    }
    FILE *out = is_same_file(in.get(), out_name) ? nullptr : std::fopen(out_name, "wb");
    if (!out) {
        std::string text = std::string("Error creating outfile \"") + out_name + "\"\n";
        if (!console.write(text.c_str()))
            return EXIT_BREAK;
        return EXIT_ERROR;
    }
    // The block below is the only buffer: what a write call returns from is
    // in the file. (Should setvbuf fail, stdio buffers as well; nothing is lost.)
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);

    std::string announcement = std::string("Decoding ") + in_name + " to " + out_name + "...";
    if (!console.write(announcement.c_str()))
        return EXIT_BREAK;
    console.save_cursor();
    // Progress is shown only where it can be written in place.
    const bool show_progress = console.has_screen();

    uint64_t length = 0;
    if (!file_length(in.get(), &length) || !seek_to(in.get(), 1))
        return io_error(console, EXIT_READ_ERROR, "reading infile", in_name, std::strerror(errno));
    // total counts the whole dump, the leading byte included.
    const uint64_t total = length * GROUP_OUT / GROUP_IN;
    uint64_t pos = 0;    // output bytes counted so far, 7 per group
    uint64_t shown = 0;  // the pos last shown
    // The groups start after the leading byte; the last one may be short.
    uint64_t remaining = length > 1 ? length - 1 : 0;
    // 7 bytes for every whole group, but 4 for the group at 0xFFFFC.
    uint64_t image_length = remaining / GROUP_IN * GROUP_OUT;
    if (image_length > SHORT_GROUP_POS)
        image_length -= GROUP_OUT - SHORT_GROUP_OUT;
    SpaceReservation reservation(out, image_length);

    while (remaining > 0) {
        size_t want = remaining < sizeof block ? static_cast<size_t>(remaining) : sizeof block;
        // The block that holds the short group ends with it: the image is then
        // at 1 MiB, and every write after it starts on a page boundary again.
        if (pos <= SHORT_GROUP_POS) {
            uint64_t to_short_end = ((SHORT_GROUP_POS - pos) / GROUP_OUT + 1) * GROUP_IN;
            if (to_short_end < want)
                want = static_cast<size_t>(to_short_end);
        }
        remaining -= want;
        size_t got = std::fread(block, 1, want, in.get());
        int read_errno = std::ferror(in.get()) ? errno : 0;
        size_t groups = (want + GROUP_IN - 1) / GROUP_IN;
        size_t whole = got / GROUP_IN;  // groups read in full
        size_t used = 0;                // image bytes at the start of block

        for (size_t g = 0; g < groups;) {
            if (show_progress && pos - shown > PROGRESS_STEP) {
                // Everything counted in the progress text is stored first.
                if (!write_block(out, block, used))
                    return write_error(console, out_name);
                used = 0;
                char progress[48];
                std::snprintf(progress, sizeof progress, "%" PRIu64 "/%" PRIu64, pos, total);
                if (!console.write_at_saved(progress))
                    return EXIT_BREAK;
                shown = pos;
            }
            if (!show_progress && console.break_pending()) {
                if (!write_block(out, block, used))
                    return write_error(console, out_name);
                console.report_break();
                return EXIT_BREAK;
            }
            if (g == whole) {
                if (!write_block(out, block, used))
                    return write_error(console, out_name);
                return io_error(console, EXIT_READ_ERROR, "reading infile", in_name,
                                read_errno ? std::strerror(read_errno)
                                           : "the dump ends inside a group");
            }
            // The groups up to the next progress text, the short group or the
            // end of what was read are decoded in one go. Without a terminal
            // that is the whole block, so Ctrl-C is seen within 8192 groups.
            size_t run = whole - g;
            if (show_progress) {
                size_t to_progress = static_cast<size_t>((shown + PROGRESS_STEP - pos) / GROUP_OUT);
                run = std::min(run, to_progress + 1);
            }
            if (pos <= SHORT_GROUP_POS && SHORT_GROUP_POS - pos < run * GROUP_OUT)
                run = static_cast<size_t>((SHORT_GROUP_POS - pos) / GROUP_OUT + 1);
            decode_groups(block + g * GROUP_IN, run, block + used);
            g += run;
            used += run * GROUP_OUT;
            pos += run * GROUP_OUT;
            if (pos == SHORT_GROUP_POS + GROUP_OUT)
                used -= GROUP_OUT - SHORT_GROUP_OUT;  // the short group keeps 4 of its 7 bytes
        }
        if (!write_block(out, block, used))
            return write_error(console, out_name);
    }

    // Closing counts as reading the infile and as storing the outfile.
    if (std::fclose(in.release()) != 0)
        return io_error(console, EXIT_READ_ERROR, "closing infile", in_name, std::strerror(errno));
    reservation.used_up();
    if (std::fclose(out) != 0)
        return io_error(console, EXIT_WRITE_ERROR, "closing outfile", out_name,
                        std::strerror(errno));
    if (!console.write("\r\nFinished!\n"))
        return EXIT_BREAK;
    return EXIT_OK;
}
