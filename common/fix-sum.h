// The TI-92 file header's length field and checksum.
//
// Every TI-92 calculator file (.92P, .92B, any .92?) carries, at offset 0x4C, a
// little-endian 32-bit file length field that counts the whole file, and ends
// in a 16-bit checksum, stored little-endian at offsets length - 2 and
// length - 1: the sum, modulo 65536, of the unsigned bytes from offset 0x52 up
// to and including offset length - 3. Bytes on disk beyond the length are
// neither summed nor touched.
#ifndef COMMON_FIX_SUM_H
#define COMMON_FIX_SUM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr uint32_t LENGTH_FIELD = 0x4C;  // file length field, little-endian 32-bit
constexpr uint32_t SUM_START = 0x52;     // first byte of the checksummed data
constexpr uint32_t MIN_LENGTH = 84;      // header and checksum, no data
// The piece a checksum pass reads at a time: large enough that the reads
// cost little, small enough that each piece is still in the processor's
// cache when it is summed.
constexpr size_t SUM_PIECE = 131072;

// The 16-bit sum of n unsigned bytes, added to `sum`: with AVX2 where the
// processor has it, else with SSE2 on x86, else byte by byte.
uint16_t add_to_sum(uint16_t sum, const uint8_t *bytes, size_t n);

// The ways add_to_sum can take, each giving the same sum; for the tests.
enum class SumWay { plain, sse2, avx2 };
// Whether this build has the way and this processor can take it.
bool sum_way_available(SumWay way);
// add_to_sum the given way, which must be available.
uint16_t add_to_sum_by(SumWay way, uint16_t sum, const uint8_t *bytes, size_t n);

// A variable's checksum as the file stores it, and the sum of its data.
struct VarSum {
    uint8_t stored[2] = {};  // the checksum's two bytes, low byte first
    uint16_t computed = 0;   // the 16-bit sum of the bytes it covers
    uint16_t stored_value() const { return static_cast<uint16_t>(stored[1] << 8 | stored[0]); }
    bool right() const { return stored_value() == computed; }
};

// A stretch of a file under one checksum: the bytes from `start` up to
// `checksum` are summed, and the two bytes at `checksum` are the checksum
// stored. (A length field of 32 bits places every checksum.)
struct SumSpan {
    uint32_t start = 0;
    uint32_t checksum = 0;
    uint64_t end() const { return uint64_t{checksum} + 2; }  // just past the checksum
};

// Sums each of `spans`, which rise through the file open on `file` (binary)
// without overlapping, in one pass from the first one's start to the last
// one's checksum, and gives one VarSum per span, in their order. The stream's
// buffer is flushed first and its position is left as it was. A large pass
// is shared out among the processor's threads, each reading its own stripes
// (sum_plan). `why` is a phrase that follows the file's name.
bool sum_spans(FILE *file, const std::vector<SumSpan> &spans, std::vector<VarSum> *sums,
               std::string *why);

// How a pass shares out its reading: at most `threads` threads read at
// once, each taking the next `stripe` bytes (a multiple of SUM_PIECE,
// counted from the start of the file) until none is left.
struct SumPlan {
    unsigned threads = 1;
    uint64_t stripe = 0;
};
// The plan for a pass over `bytes` bytes on this machine: one thread for
// every 8 MiB up to the processor's threads and at most 4, stripes of 4 MiB.
// A file of the calculator's own sizes is read by one thread, front to back.
SumPlan sum_plan(uint64_t bytes);
// sum_spans with the given plan; for the tests.
bool sum_spans_by(const SumPlan &plan, FILE *file, const std::vector<SumSpan> &spans,
                  std::vector<VarSum> *sums, std::string *why);

// Stores `sum` little-endian at `at` and `at` + 1 in the file open on `file`
// (binary, reading and writing), whose two bytes there are `stored`: nothing
// is written when they already hold it. Both bytes go in one positioned
// write (write_at); when the system takes the low byte alone, it is put back,
// so the file holds either the old checksum or the new one. `why` is a phrase
// that follows the file's name.
bool store_checksum(FILE *file, uint64_t at, const uint8_t stored[2], uint16_t sum,
                    std::string *why);

// Checks a length field against the size of the file that holds it: at least
// 84 and no more than the file's size. Returns false with `why` set to a
// phrase that follows the file's name ("has a length field of 12, below 84").
bool check_length(uint32_t length, uint64_t file_size, std::string *why);

// Recomputes the checksum of the calculator file open on `file` (binary,
// reading and writing) from its length field, and stores it at length - 2.
// The stream is flushed; its position is left unspecified.
// Refuses, changing nothing, a length field that check_length refuses; fails
// on any I/O error. `why` is a phrase that follows the file's name.
bool fix_sum(FILE *file, std::string *why);

#endif
