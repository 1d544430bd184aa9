#include "fix-sum.h"
#include "byte-order.h"
#include "file-io.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include "avx2-check.h"
#include "refusal.h"
#include "threads.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SUM_SSE2 1
#endif
#if defined(SUM_SSE2) && defined(__GNUC__)
#include <immintrin.h>
#define SUM_AVX2 1
#endif

// psadbw adds each group of eight bytes into one 64-bit lane. The low 32 bits
// of a lane are its total modulo 2^32, which is all a 16-bit sum needs; a
// 64-bit lane cannot overflow from bytes that fit in memory.
namespace {

#ifdef SUM_AVX2
// 128 bytes at a time in four independent chains of 32, so that each
// addition need not wait for the one before, then 32 at a time. Adds the
// whole 32-byte blocks of the n bytes and returns how many bytes it added.
__attribute__((target("avx2"))) size_t add_blocks_avx2(uint32_t *total, const uint8_t *bytes,
                                                       size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero, c = zero, d = zero;
    size_t i = 0;
    for (; n - i >= 128; i += 128) {
        const auto *p = reinterpret_cast<const __m256i *>(bytes + i);
        a = _mm256_add_epi64(a, _mm256_sad_epu8(_mm256_loadu_si256(p), zero));
        b = _mm256_add_epi64(b, _mm256_sad_epu8(_mm256_loadu_si256(p + 1), zero));
        c = _mm256_add_epi64(c, _mm256_sad_epu8(_mm256_loadu_si256(p + 2), zero));
        d = _mm256_add_epi64(d, _mm256_sad_epu8(_mm256_loadu_si256(p + 3), zero));
    }
    for (; n - i >= 32; i += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i));
        a = _mm256_add_epi64(a, _mm256_sad_epu8(v, zero));
    }
    a = _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(c, d));
    __m128i lanes = _mm_add_epi64(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    *total += static_cast<uint32_t>(_mm_cvtsi128_si32(lanes)) +
              static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(lanes, lanes)));
    return i;
}
#endif

#ifdef SUM_SSE2
// The same with SSE2, which every x86-64 processor has: four chains of 16
// bytes for the 64-byte blocks, then one for the 16-byte pieces left.
size_t add_blocks_sse2(uint32_t *total, const uint8_t *bytes, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, b = zero, c = zero, d = zero;
    size_t i = 0;
    for (; n - i >= 64; i += 64) {
        const auto *p = reinterpret_cast<const __m128i *>(bytes + i);
        a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(p), zero));
        b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(p + 1), zero));
        c = _mm_add_epi64(c, _mm_sad_epu8(_mm_loadu_si128(p + 2), zero));
        d = _mm_add_epi64(d, _mm_sad_epu8(_mm_loadu_si128(p + 3), zero));
    }
    for (; n - i >= 16; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        a = _mm_add_epi64(a, _mm_sad_epu8(v, zero));
    }
    __m128i lanes = _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d));
    *total += static_cast<uint32_t>(_mm_cvtsi128_si32(lanes)) +
              static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(lanes, lanes)));
    return i;
}
#endif

// The bytes one by one; adding in 16 bits wraps as the checksum does.
uint16_t add_bytes(uint16_t sum, const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; i++)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

}  // namespace

bool sum_way_available(SumWay way) {
#ifdef SUM_SSE2
    constexpr bool sse2 = true;
#else
    constexpr bool sse2 = false;
#endif
#ifdef SUM_AVX2
    // Asked once, when the first sum is made (avx2-check.h).
    static const bool avx2 = avx2_usable();
#else
    constexpr bool avx2 = false;
#endif
    return way == SumWay::plain || (way == SumWay::sse2 && sse2) || (way == SumWay::avx2 && avx2);
}

// (`way` is unused where the processor has no SSE2, as in WebAssembly.)
uint16_t add_to_sum_by([[maybe_unused]] SumWay way, uint16_t sum, const uint8_t *bytes, size_t n) {
    size_t i = 0;
    uint32_t total = sum;
#ifdef SUM_AVX2
    if (way == SumWay::avx2)
        i = add_blocks_avx2(&total, bytes, n);
#endif
#ifdef SUM_SSE2
    if (way != SumWay::plain)
        i += add_blocks_sse2(&total, bytes + i, n - i);
#endif
    return add_bytes(static_cast<uint16_t>(total), bytes + i, n - i);
}

uint16_t add_to_sum(uint16_t sum, const uint8_t *bytes, size_t n) {
    static const SumWay best = sum_way_available(SumWay::avx2)   ? SumWay::avx2
                               : sum_way_available(SumWay::sse2) ? SumWay::sse2
                                                                 : SumWay::plain;
    return add_to_sum_by(best, sum, bytes, n);
}

namespace {

// The file's length field, checked against its size.
bool read_length(FILE *file, uint32_t *length, std::string *why) {
    uint64_t size = 0;
    if (!file_size(file, &size))
        return refuse(why, read_failure());
    if (size < LENGTH_FIELD + 4)
        return refuse(why, too_short_to_hold(size, "a length field"));
    uint8_t field[4];
    if (!read_at(file, LENGTH_FIELD, field, sizeof field))
        return refuse(why, read_failure());
    *length = read_le32(field);
    return check_length(*length, size, why);
}

// The sum of the bytes from 0x52 up to length - 3, and the two checksum
// bytes that follow them.
bool sum_data(FILE *file, uint32_t length, VarSum *sum, std::string *why) {
    std::vector<VarSum> sums;
    if (!sum_spans(file, {SumSpan{SUM_START, length - 2U}}, &sums, why))
        return false;
    *sum = sums[0];
    return true;
}

// Memory for pieces of up to n bytes, on a 4 KiB boundary: the system
// copies whole pages of a file into an aligned buffer faster than into one
// that is not. Left unset, as the reads fill it.
struct PieceBuffer {
    static constexpr size_t PAGE = 4096;
    std::unique_ptr<uint8_t[]> space;
    uint8_t *start = nullptr;
    explicit PieceBuffer(size_t n) : space(new uint8_t[n + PAGE - 1]) {
        uintptr_t at = reinterpret_cast<uintptr_t>(space.get());
        start = space.get() + (PAGE - at % PAGE) % PAGE;
    }
};

// One thread's share of a pass: its piece buffer, its own sums of the spans
// (added together once every thread is done), and where it stands in them.
struct SumShare {
    explicit SumShare(size_t piece_size) : piece(piece_size) {}
    PieceBuffer piece;
    std::vector<uint16_t> sums;  // none for the calling thread's share, which sums into the VarSums
    size_t next_span = 0;        // the spans before it end before the bytes read now
    int error = 0;               // errno of a failed read
    bool failed = false;
};

struct SumPass {
    FILE *file;
    const std::vector<SumSpan> &spans;
    std::vector<VarSum> &out;  // each stored byte is written by the one thread that reads it
    uint64_t begin;            // the first byte read, the first span's start
    uint64_t end;              // just past the last span's checksum
    uint64_t stripe;
    std::atomic<uint64_t> next_stripe{0};  // counted from begin's own stripe
    std::atomic<bool> failed{false};
};

// Hands the n bytes read at `at` to the spans they belong to.
void take_piece(SumPass &pass, SumShare &share, uint64_t at, const uint8_t *bytes, size_t n) {
    const std::vector<SumSpan> &spans = pass.spans;
    while (share.next_span < spans.size() && spans[share.next_span].end() <= at)
        share.next_span++;
    uint64_t until = at + n;
    for (size_t k = share.next_span; k < spans.size() && spans[k].start < until; k++) {
        const SumSpan &span = spans[k];
        uint64_t from = span.start > at ? span.start : at;
        uint64_t to = span.checksum < until ? span.checksum : until;
        if (from < to) {
            uint16_t &sum = share.sums.empty() ? pass.out[k].computed : share.sums[k];
            sum = add_to_sum(sum, bytes + (from - at), to - from);
        }
        for (uint64_t b = span.checksum; b < span.end(); b++)
            if (b >= at && b < until)
                pass.out[k].stored[b - span.checksum] = bytes[b - at];
    }
}

// Takes stripes until none is left (or another thread failed), reading each
// in pieces that start on multiples of SUM_PIECE.
void sum_stripes(SumPass &pass, SumShare &share) {
    const uint64_t first = pass.begin - pass.begin % pass.stripe;
    for (;;) {
        uint64_t stripe = first + pass.next_stripe.fetch_add(1) * pass.stripe;
        if (stripe >= pass.end)
            return;
        uint64_t at = stripe > pass.begin ? stripe : pass.begin;
        uint64_t stripe_end = pass.end - stripe > pass.stripe ? stripe + pass.stripe : pass.end;
        while (at < stripe_end) {
            if (pass.failed.load(std::memory_order_relaxed))
                return;
            uint64_t piece_end = at - at % SUM_PIECE + SUM_PIECE;
            size_t n = static_cast<size_t>((piece_end < stripe_end ? piece_end : stripe_end) - at);
            if (!read_at(pass.file, at, share.piece.start, n)) {
                share.error = errno;
                share.failed = true;
                pass.failed = true;
                return;
            }
            take_piece(pass, share, at, share.piece.start, n);
            at += n;
        }
    }
}

}  // namespace

bool store_checksum(FILE *file, uint64_t at, const uint8_t stored[2], uint16_t sum,
                    std::string *why) {
    uint8_t fresh[2];
    write_le16(fresh, sum);
    if (stored[0] == fresh[0] && stored[1] == fresh[1])
        return true;  // already right: the file stays untouched
    // Both bytes in one write. A write that the system cuts short (a file
    // size limit or a full disk between the two bytes) has written the low
    // byte alone: it is put back, so the file holds either the old checksum
    // or the new one.
    size_t written = 0;
    if (write_at(file, at, fresh, 2, &written))
        return true;
    *why = write_failure();
    if (written > 0) {
        std::clearerr(file);
        write_at(file, at, stored, 1, &written);
    }
    return false;
}

bool check_length(uint32_t length, uint64_t file_size, std::string *why) {
    return check_length_range(length, MIN_LENGTH, file_size, why);
}

bool fix_sum(FILE *file, std::string *why) {
    uint32_t length = 0;
    VarSum sum;
    if (!read_length(file, &length, why) || !sum_data(file, length, &sum, why))
        return false;
    // Nothing is written when it is already right: the file stays untouched.
    return store_checksum(file, length - 2, sum.stored, sum.computed, why);
}

SumPlan sum_plan(uint64_t bytes) {
    constexpr uint64_t PER_THREAD = 8 << 20;
    constexpr unsigned MOST = 4;
    uint64_t threads = bytes / PER_THREAD;
    if (threads > 1) {  // only then is the processor asked, which costs a file's reading
        unsigned processor = processor_threads();
        if (threads > processor)
            threads = processor;
        if (threads > MOST)
            threads = MOST;
    }
    return SumPlan{threads == 0 ? 1U : static_cast<unsigned>(threads), 4 << 20};
}

bool sum_spans(FILE *file, const std::vector<SumSpan> &spans, std::vector<VarSum> *sums,
               std::string *why) {
    uint64_t bytes = spans.empty() ? 0 : spans.back().end() - spans.front().start;
    return sum_spans_by(sum_plan(bytes), file, spans, sums, why);
}

bool sum_spans_by(const SumPlan &plan, FILE *file, const std::vector<SumSpan> &spans,
                  std::vector<VarSum> *sums, std::string *why) {
    sums->assign(spans.size(), VarSum{});
    if (spans.empty())
        return true;
    if (std::fflush(file) != 0)
        return refuse(why, write_failure());
    uint64_t stripe = plan.stripe < SUM_PIECE ? SUM_PIECE : plan.stripe - plan.stripe % SUM_PIECE;
    SumPass pass{file, spans, *sums, spans.front().start, spans.back().end(), stripe};
    // A pass shorter than a piece needs no more room than its own bytes.
    uint64_t bytes = pass.end - pass.begin;
    size_t piece_size = bytes < SUM_PIECE ? static_cast<size_t>(bytes) : SUM_PIECE;
    std::vector<SumShare> shares;
    shares.reserve(plan.threads);
    for (unsigned t = 0; t < plan.threads; t++) {
        shares.emplace_back(piece_size);
        if (t > 0)
            shares.back().sums.assign(spans.size(), 0);
    }
    run_on_threads(plan.threads, [&pass, &shares](unsigned k) { sum_stripes(pass, shares[k]); });
    for (const SumShare &share : shares) {
        if (share.failed) {
            errno = share.error;
            return refuse(why, read_failure());
        }
    }
    for (size_t k = 0; k < spans.size(); k++) {
        uint16_t &sum = (*sums)[k].computed;
        for (size_t t = 1; t < shares.size(); t++)
            sum = static_cast<uint16_t>(sum + shares[t].sums[k]);
    }
    return true;
}
