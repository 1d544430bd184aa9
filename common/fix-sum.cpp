#include "fix-sum.h"
#include "byte-order.h"
#include "file-io.h"

#include <vector>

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
// 64 bytes at a time in two independent chains of 32, so that each addition
// need not wait for the one before. Adds the whole 64-byte blocks of the n
// bytes and returns how many bytes it added.
__attribute__((target("avx2"))) size_t add_blocks_avx2(uint32_t *total, const uint8_t *bytes,
                                                       size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i a = zero, b = zero;
    size_t i = 0;
    for (; n - i >= 64; i += 64) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i));
        __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i + 32));
        a = _mm256_add_epi64(a, _mm256_sad_epu8(v, zero));
        b = _mm256_add_epi64(b, _mm256_sad_epu8(w, zero));
    }
    a = _mm256_add_epi64(a, b);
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

}  // namespace

uint16_t add_to_sum(uint16_t sum, const uint8_t *bytes, size_t n) {
    size_t i = 0;
    uint32_t total = sum;
#ifdef SUM_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = add_blocks_avx2(&total, bytes, n);
#endif
#ifdef SUM_SSE2
    i += add_blocks_sse2(&total, bytes + i, n - i);
#endif
    // The rest one by one; adding in 16 bits wraps as the checksum does.
    sum = static_cast<uint16_t>(total);
    for (; i < n; i++)
        sum = static_cast<uint16_t>(sum + bytes[i]);
    return sum;
}

namespace {

bool write_byte_at(FILE *file, uint64_t offset, uint8_t byte) {
    return seek_to(file, offset) && write_all(file, &byte, 1) && std::fflush(file) == 0;
}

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
    // speed of copying the file.
    std::vector<uint8_t> buf(SUM_PIECE);
    *sum = 0;
    if (!seek_to(file, SUM_START))
        return refuse(why, read_failure());
    for (uint32_t left = length - MIN_LENGTH; left > 0;) {
        size_t chunk = left < buf.size() ? left : buf.size();
        if (!read_exact(file, buf.data(), chunk))
            return refuse(why, read_failure());
        *sum = add_to_sum(*sum, buf.data(), chunk);
        left -= static_cast<uint32_t>(chunk);
    }
    if (!read_exact(file, stored, 2))
        return refuse(why, read_failure());
    return true;
}

}  // namespace

bool store_checksum(FILE *file, uint64_t at, const uint8_t stored[2], uint16_t sum,
                    std::string *why) {
    uint8_t fresh[2];
    write_le16(fresh, sum);
    if (stored[0] == fresh[0] && stored[1] == fresh[1])
        return true;  // already right: the file stays untouched
    // The high byte goes first: it lies further into the file, so a write
    // that a file size limit stops fails before anything has changed. If the
    // low byte then cannot be written, the high byte is put back.
    // (A stream that was read must be positioned again before it is written.)
    if (!write_byte_at(file, at + 1, fresh[1]))
        return refuse(why, write_failure());
    if (!write_byte_at(file, at, fresh[0])) {
        *why = write_failure();
        std::clearerr(file);
        write_byte_at(file, at + 1, stored[1]);
        return false;
    }
    return true;
}

bool check_length(uint32_t length, uint64_t file_size, std::string *why) {
    if (length < MIN_LENGTH) {
        *why = "has a length field of " + std::to_string(length) + ", below " +
               std::to_string(MIN_LENGTH);
        return false;
    }
    if (length > file_size) {
        *why = "has a length field of " + std::to_string(length) + ", beyond its size of " +
               std::to_string(file_size) + " bytes";
        return false;
    }
    return true;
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
