// DUMPDEC: turns a TI-92 ROM dump, downloaded with the calculator-side dump
// program memgrab.92p, into a raw binary image of the ROM.
//
// The dump carries seven bits per byte: after one leading byte, every group of
// 8 bytes holds 7 bytes of ROM. The group decoded at output position 0xFFFFC
// gives only its first 4 bytes, so that a full dump ends at exactly 1 MiB.
// Progress is shown in place on the console; an I/O error stops the run with
// its error number as the exit status and leaves the groups decoded so far.
// A finished run says what the image is (size, ROM version, base, CRC-32)
// and warns, with status 2, when it is no whole TI-92 ROM.
//
// The outfile is written in place, under a lock, and an existing outfile
// keeps its bytes until the first decoded bytes are stored.
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "console-output.h"
#include "console.h"
#include "decode-steps.h"
#include "dump-files.h"
#include "file-io.h"
#include "rom-image.h"
#include "septets.h"
#include "tool-face.h"

namespace {

// EXIT_ERROR (1): usage text, infile or outfile not opened.
constexpr int EXIT_NOT_A_ROM = 2;      // the image is written, but no whole TI-92 ROM
constexpr int EXIT_READ_ERROR = 100;   // I/O error 100: a group not read in full
constexpr int EXIT_WRITE_ERROR = 101;  // I/O error 101: output bytes not stored
constexpr int EXIT_BREAK = 255;        // Ctrl-C

// The file is read and written in blocks of whole groups: 256 KiB of dump in,
// 224 KiB of image out (larger blocks cost fewer system calls; these still
// stay in the processor's second-level cache while they are decoded and
// summed). The image is decoded over the dump in the same block:
// group g's 7 bytes land at or before offset 7g, below its 8 bytes at 8g and
// below every group after it.
constexpr size_t BLOCK_GROUPS = 32768;

alignas(64) uint8_t block[BLOCK_GROUPS * GROUP_IN];

// The two files of a run and their names as the messages show them.
struct Run {
    Console &console;
    bool quiet;  // -q: no announcement, progress, completion or report
    FILE *in;
    std::string in_name;
    FILE *out;
    std::string out_name;
    std::string announcement;  // written again before each progress text
};

// Writes the image into the outfile, and learns from its bytes what the image
// is while they are at hand. An existing outfile is emptied only when the
// first bytes are to be stored, so that a run that stops before it has
// decoded any group leaves the outfile as it was.
class ImageWriter {
  public:
    ImageWriter(FILE *out, uint64_t image_length) : out_(out), image_length_(image_length) {}

    // Empties the outfile and reserves the image's space, once.
    bool start() {
        if (started_)
            return true;
        started_ = true;
        if (!empty_file(out_))
            return false;
        reservation_.reserve(out_, image_length_);
        return true;
    }
    // A short write leaves in the file what it stored.
    bool store(const uint8_t *data, size_t size) {
        if (size == 0)
            return true;
        if (!start())
            return false;
        facts_.add(data, size);
        return std::fwrite(data, 1, size, out_) == size;
    }
    // Every byte of the image is stored.
    void finished() { reservation_.used_up(); }

    const ImageFacts &facts() const { return facts_; }

  private:
    FILE *out_;
    uint64_t image_length_;
    bool started_ = false;
    ImageFacts facts_;  // of the bytes stored so far
    SpaceReservation reservation_;
};

// Whether a dump of `length` bytes ends inside a group, so that its run is
// bound to stop with error 100 after the whole groups.
bool ends_inside_a_group(uint64_t length) {
    return length > FIRST_GROUP_OFFSET && (length - FIRST_GROUP_OFFSET) % GROUP_IN != 0;
}

// Whether a file of `length` bytes has the shape of a dump: the leading byte
// and one or more whole groups. No image of a whole ROM has it (1 MiB is the
// leading byte, 131071 groups and 7 bytes).
bool has_dump_length(uint64_t length) {
    return length > FIRST_GROUP_OFFSET && !ends_inside_a_group(length);
}

// The columns a text takes on the screen: one for each character, two for
// one that UTF-8 writes in three or four bytes (East Asian characters take
// two; counting others so as well only ever errs towards a narrower screen).
size_t screen_columns_of(const std::string &text) {
    size_t columns = 0;
    for (unsigned char c : text) {
        if (c < 0x80 || (c >= 0xC0 && c < 0xE0) || c >= 0xF8)
            columns += 1;
        else if (c >= 0xE0)
            columns += 2;
        // 0x80 to 0xBF go on a character already counted.
    }
    return columns;
}

// The image's length for a dump of `length` bytes: 7 bytes for every whole
// group, but 4 for the group at 0xFFFFC.
uint64_t image_length_of(uint64_t length) {
    uint64_t groups = length > FIRST_GROUP_OFFSET ? (length - FIRST_GROUP_OFFSET) / GROUP_IN : 0;
    uint64_t image_length = groups * GROUP_OUT;
    if (image_length > SHORT_GROUP_POS)
        image_length -= GROUP_OUT - SHORT_GROUP_OUT;
    return image_length;
}

}  // namespace

// Writes the text on the console; returns the exit status: `status`, or that
// of Ctrl-C.
static int say(Console &console, const std::string &text, int status) {
    return console.write(text.c_str()) ? status : EXIT_BREAK;
}

// The refusal of an outfile that is not touched: "Error creating outfile",
// its name and why.
static int outfile_error(Report &report, const std::string &name, const std::string &why) {
    return report.failed("creating", "outfile", name, why);
}

// Ends the announcement's line and reports I/O error `number` on standard
// output (on standard error as well when standard output cannot take it);
// returns the number, the exit status.
static int io_error(const Run &run, int number, const char *what, const std::string &name,
                    const char *why) {
    if (!run.quiet)
        run.console.write("\n");
    std::string report =
        "I/O error " + std::to_string(number) + " " + what + " \"" + name + "\": " + why + "\n";
    std::fputs(report.c_str(), stdout);
    if (!flush_stdout()) {
        std::fputs(report.c_str(), stderr);
        std::fflush(stderr);
    }
    return number;
}

static int read_error(const Run &run, const char *why) {
    return io_error(run, EXIT_READ_ERROR, "reading infile", run.in_name, why);
}

static int write_error(const Run &run) {
    return io_error(run, EXIT_WRITE_ERROR, "writing outfile", run.out_name, std::strerror(errno));
}

// Says what the image is: `before` (unless -q), the report line and
// `after_report` (unless -q), then the warning when the image is no whole
// TI-92 ROM. Returns `status`, or EXIT_NOT_A_ROM in place of EXIT_OK after a
// warning, or that of Ctrl-C.
static int report_image(const Run &run, const ImageFacts &facts, const std::string &before,
                        const std::string &after_report, int status) {
    if (!run.quiet &&
        !run.console.write((before + describe_image(facts) + "\n" + after_report).c_str()))
        return EXIT_BREAK;
    std::string why = why_not_a_rom(facts);
    if (why.empty())
        return status;
    return say(run.console, "Warning: not a whole TI-92 ROM: " + why + "\n",
               status == EXIT_OK ? EXIT_NOT_A_ROM : status);
}

// The dump ends inside a group, `left_over` bytes after its last whole group:
// I/O error 100, and then, since every whole group is in the image, what the
// image is and that those bytes were left over (a stray byte after a whole
// dump leaves a whole image).
static int ends_inside_a_group_error(const Run &run, const ImageFacts &facts, size_t left_over) {
    read_error(run, "the dump ends inside a group");
    std::string left;
    if (left_over > 0)
        left = "Left over: " + std::to_string(left_over) + (left_over == 1 ? " byte" : " bytes") +
               " after the last whole group; the image holds every whole group\n";
    return report_image(run, facts, "", left, EXIT_READ_ERROR);
}

// Rewrites the announcement's line with the progress text after it: from the
// row's start, so that it stays in place wherever the row is (the bottom row
// of the screen included) and after the run was stopped and continued, when
// the shell has written lines of its own. A line that would reach the last
// column is not written: it would wrap, and the next rewrite would start on
// the row below. The screen may be resized during the run, so its width is
// read each time.
static bool show_progress(const Run &run, const std::string &progress, size_t longest) {
    if (screen_columns_of(run.announcement) + longest >= run.console.columns())
        return run.console.write("");
    return run.console.write(("\r" + run.announcement + progress).c_str());
}

// Decodes the `length` bytes of dump from the first group on, block by block,
// showing the progress in place where the console can. Returns EXIT_OK when
// every group is stored, else the status of the stop it reported.
static int decode_dump(const Run &run, uint64_t length, ImageWriter &writer) {
    Console &console = run.console;
    // Progress is shown only where it can be written in place.
    const bool show = console.has_screen() && !run.quiet;
    // total counts the whole dump, the leading byte included.
    const uint64_t total = length * GROUP_OUT / GROUP_IN;
    // The longest progress text; those before it are no longer.
    const size_t longest = 2 * std::to_string(total).size() + 1;
    uint64_t pos = 0;    // output bytes counted so far, 7 per group
    uint64_t shown = 0;  // the pos last shown
    // The last group may be short.
    uint64_t remaining = length > FIRST_GROUP_OFFSET ? length - FIRST_GROUP_OFFSET : 0;

    while (remaining > 0) {
        size_t want = next_block_size(remaining, pos, sizeof block);
        remaining -= want;
        size_t got = std::fread(block, 1, want, run.in);
        int read_errno = std::ferror(run.in) ? errno : 0;
        size_t groups = (want + GROUP_IN - 1) / GROUP_IN;
        size_t whole = got / GROUP_IN;  // groups read in full
        size_t used = 0;                // image bytes at the start of block

        for (size_t g = 0; g < groups;) {
            const bool progress_due = show && pos - shown > PROGRESS_STEP;
            const bool break_due = !show && console.break_pending();
            const bool read_end = g == whole;
            // Everything counted in the progress text, or decoded before the
            // run stops, is stored first.
            if (progress_due || break_due || read_end) {
                if (!writer.store(block, used))
                    return write_error(run);
                used = 0;
            }
            if (progress_due) {
                char progress[48];
                std::snprintf(progress, sizeof progress, "%" PRIu64 "/%" PRIu64, pos, total);
                if (!show_progress(run, progress, longest))
                    return EXIT_BREAK;
                shown = pos;
            }
            if (break_due) {
                console.report_break();
                return EXIT_BREAK;
            }
            if (read_end) {
                if (read_errno)
                    return read_error(run, std::strerror(read_errno));
                return ends_inside_a_group_error(run, writer.facts(), got % GROUP_IN);
            }
            // The groups up to the next progress text, the short group or the
            // end of what was read are decoded in one go. Without a terminal
            // that is the whole block, so Ctrl-C is seen within 32768 groups.
            size_t run_groups = groups_in_one_go(whole - g, show, pos, shown);
            decode_groups(block + g * GROUP_IN, run_groups, block + used);
            g += run_groups;
            used += run_groups * GROUP_OUT;
            pos += run_groups * GROUP_OUT;
            if (pos == SHORT_GROUP_POS + GROUP_OUT)
                used -= GROUP_OUT - SHORT_GROUP_OUT;  // the short group keeps 4 of its 7 bytes
        }
        if (!writer.store(block, used))
            return write_error(run);
    }
    // An empty image empties the outfile all the same.
    if (!writer.start())
        return write_error(run);
    writer.finished();
    return EXIT_OK;
}

// Takes the outfile's lock, waiting for another run on it to end. Returns
// EXIT_OK once the lock is held, else the status of the refusal it reported.
static int lock_outfile(Console &console, Report &report, FILE *out, const std::string &out_shown) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(LOCK_WAIT_SECONDS);
    while (try_lock(out) == LockTry::held_by_another_run) {
        if (console.break_pending()) {
            console.report_break();
            return EXIT_BREAK;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return outfile_error(report, out_shown, "in use by another run");
        pause_before_next_try();
    }
    return EXIT_OK;
}

int main(int argc, char **argv) {
    Console console;
    report_lost_output_at_exit();
    fail_writes_past_size_limit();
    // Refusals are written on the console, as DUMPDEC's other texts are.
    const ConsoleWriter on_console = [&](const std::string &text, int status) {
        return say(console, text, status);
    };
    ToolOptions options = read_options(DUMPDEC_FACE, argc, argv);
    if (int status = answer_options(DUMPDEC_FACE, options, on_console); status != RUN_GOES_ON)
        return status;
    Report report(DUMPDEC_FACE, options.quiet, on_console);
    const char *in_name = options.operands[0];
    const char *out_name = options.operands[1];
    // Names with control characters are shown escaped.
    const std::string in_shown = printable_name(in_name);
    const std::string out_shown = printable_name(out_name);

    OpenedFile in(std::fopen(in_name, "rb"));
    const FileKind kind = in ? file_kind(in.get()) : FileKind::other;
    if (!in || kind == FileKind::folder)
        return report.cannot_open("infile", in_shown);
    // The dump's length sets the image's and the progress total: a pipe or a
    // device is refused before the outfile is touched.
    if (kind != FileKind::regular)
        return report.failed("opening", "infile", in_shown,
                             "not a regular file (a pipe or a device)");
    // Opening the outfile leaves an existing one as it is, the dump itself
    // included when the two names lead to one file.
    FILE *out = open_outfile(out_name);
    if (!out)
        return outfile_error(report, out_shown, std::strerror(errno));
    if (is_same_file(in.get(), out))
        return outfile_error(report, out_shown, "is the infile");
    int status = lock_outfile(console, report, out, out_shown);
    if (status != EXIT_OK)
        return status;
    uint64_t length = 0;
    const bool sized = file_size(in.get(), &length);
    const int size_errno = errno;
    // An infile that ends inside a group is no whole dump, and an outfile
    // that has a dump's length is most likely one: the names are swapped, and
    // decoding would put an image over the dump.
    const uint64_t out_length = stored_length(out);
    if (sized && ends_inside_a_group(length) && has_dump_length(out_length))
        return outfile_error(report, out_shown,
                             "it has a dump's length (1 + 8 x " +
                                 std::to_string((out_length - FIRST_GROUP_OFFSET) / GROUP_IN) +
                                 " bytes) and the infile \"" + in_shown +
                                 "\" has not (it ends inside a group): are the names swapped?");
    // The block is the only buffer: what a write call returns from is in the
    // file. (Should setvbuf fail, stdio buffers as well; nothing is lost.)
    std::setvbuf(in.get(), nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);

    const std::string announcement = "Decoding " + in_shown + " to " + out_shown + "...";
    if (!options.quiet && !console.write(announcement.c_str()))
        return EXIT_BREAK;

    const Run run = {console, options.quiet, in.get(), in_shown, out, out_shown, announcement};
    if (!sized)
        return read_error(run, std::strerror(size_errno));
    if (!seek_to(in.get(), FIRST_GROUP_OFFSET))
        return read_error(run, std::strerror(errno));
    ImageWriter writer(out, image_length_of(length));
    status = decode_dump(run, length, writer);
    if (status != EXIT_OK)
        return status;

    // Closing counts as reading the infile and as storing the outfile.
    if (std::fclose(in.release()) != 0)
        return io_error(run, EXIT_READ_ERROR, "closing infile", in_shown, std::strerror(errno));
    if (std::fclose(out) != 0)
        return io_error(run, EXIT_WRITE_ERROR, "closing outfile", out_shown, std::strerror(errno));
    return report_image(run, writer.facts(), "\r\nFinished!\n", "", EXIT_OK);
}
