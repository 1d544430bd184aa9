#include "fix-sum.h"
#include "byte-order.h"
#include "file-io.h"

#include <vector>

#include "avx2-check.h"
#include "refusal.h"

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
    if (!seek_to(file, LENGTH_FIELD) || !read_exact(file, field, sizeof field))
        return refuse(why, read_failure());
    *length = read_le32(field);
    return check_length(*length, size, why);
}

// The sum of the bytes from 0x52 up to length - 3, in one forward pass, and
// the two checksum bytes that follow them.
bool sum_data(FILE *file, uint32_t length, uint16_t *sum, uint8_t stored[2], std::string *why) {
    // SUM_PIECE bytes at a time: fewer, larger reads keep the pass close to the
    // speed of copying the file. Each piece is summed as soon as it is read,
    // while it is still in the processor's cache.
    std::vector<uint8_t> space;
    uint8_t *buf = piece_buffer(&space);
    *sum = 0;
    if (!seek_to(file, SUM_START))
        return refuse(why, read_failure());
    for (uint32_t left = length - MIN_LENGTH; left > 0;) {
        size_t chunk = left < SUM_PIECE ? left : SUM_PIECE;
        if (!read_exact(file, buf, chunk))
            return refuse(why, read_failure());
        *sum = add_to_sum(*sum, buf, chunk);
        left -= static_cast<uint32_t>(chunk);
    }
    if (!read_exact(file, stored, 2))
        return refuse(why, read_failure());
    return true;
}

}  // namespace

uint8_t *piece_buffer(std::vector<uint8_t> *space) {
    constexpr uintptr_t PAGE = 4096;
    space->resize(SUM_PIECE + PAGE - 1);
    uintptr_t at = reinterpret_cast<uintptr_t>(space->data());
    return space->data() + ((PAGE - at % PAGE) % PAGE);
}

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
    uint16_t sum = 0;
    uint8_t stored[2];
    if (!read_length(file, &length, why) || !sum_data(file, length, &sum, stored, why))
        return false;
    if (stored[0] == static_cast<uint8_t>(sum) && stored[1] == static_cast<uint8_t>(sum >> 8))
        return true;  // already right: the file stays untouched, and is not repositioned
    if (!store_checksum(file, length - 2, stored, sum, why))
        return false;
    // Leave the stream just past the checksum.
    if (!seek_to(file, length))
        return refuse(why, write_failure());
    return true;
}
