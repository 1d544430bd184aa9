#include "septets.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

// Unpacks one group: the low seven bits of in[0..7], from the first byte to
// the last and most significant bit first, are the 56 bits of out[0..6]. The
// top bit of every dump byte is ignored. The bits are gathered in three steps
// of neighbours: 7 + 7 bits into 14, 14 + 14 into 28, 28 + 28 into 56. All 8
// bytes are read before out[0..7] is stored (out[7] = 0), so out may overlap in.
static inline void decode_group(const uint8_t *in, uint8_t *out) {
    uint64_t v = 0;  // in[k] in bits 8k..8k+7
    for (size_t k = 0; k < GROUP_IN; k++)
        v |= static_cast<uint64_t>(in[k]) << (8 * k);
    v = (v & 0x007F007F007F007Fu) << 7 | (v >> 8 & 0x007F007F007F007Fu);
    v = (v & 0x00003FFF00003FFFu) << 14 | (v >> 16 & 0x00003FFF00003FFFu);
    v = (v & 0x000000000FFFFFFFu) << 28 | (v >> 32 & 0x000000000FFFFFFFu);
    // The 56 bits, in[0]'s at the top, go out most significant byte first.
    v <<= 8;
    for (size_t k = 0; k < GROUP_IN; k++)
        out[k] = static_cast<uint8_t>(v >> (56 - 8 * k));
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HAVE_AVX2_DECODER 1
// Four groups at a time, the same three steps in AVX2: bytes weighted 128 and
// 1 summed in pairs (7 + 7 bits), words weighted 16384 and 1 summed in pairs
// (14 + 14), then the two 28-bit halves of each 64-bit lane joined; a byte
// shuffle puts each lane's 7 bytes most significant first, two groups per
// 128-bit half. Returns the number of groups decoded, a multiple of 4; stores
// up to 2 bytes beyond the last group's 7, and each 4 groups' 32 bytes are
// loaded before anything is stored over them.
__attribute__((target("avx2"))) static size_t decode_groups_avx2(const uint8_t *in, size_t n,
                                                                 uint8_t *out) {
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    // Weights 128 for the first byte of a pair, 1 for the second; 16384 for
    // the first word of a pair, 1 for the second (little-endian lanes).
    const __m256i byte_weights = _mm256_set1_epi16(0x0180);
    const __m256i word_weights = _mm256_set1_epi32(0x00014000);
    const __m256i low56 = _mm256_set1_epi64x(0x00FFFFFFFFFFFFFF);
    const __m256i order = _mm256_setr_epi8(6, 5, 4, 3, 2, 1, 0, 14, 13, 12, 11, 10, 9, 8, -1, -1, 6,
                                           5, 4, 3, 2, 1, 0, 14, 13, 12, 11, 10, 9, 8, -1, -1);
    size_t done = 0;
    for (; done + 4 <= n; done += 4) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + done * GROUP_IN));
        v = _mm256_and_si256(v, low7);
        v = _mm256_maddubs_epi16(byte_weights, v);
        v = _mm256_madd_epi16(v, word_weights);
        v = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi64(v, 28), low56),
                            _mm256_srli_epi64(v, 32));
        v = _mm256_shuffle_epi8(v, order);
        uint8_t *o = out + done * GROUP_OUT;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 2 * GROUP_OUT),
                         _mm256_extracti128_si256(v, 1));
    }
    return done;
}
#endif

void decode_groups(const uint8_t *in, size_t n, uint8_t *out) {
    size_t done = 0;
#ifdef HAVE_AVX2_DECODER
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = decode_groups_avx2(in, n, out);
#endif
    for (; done < n; done++)
        decode_group(in + done * GROUP_IN, out + done * GROUP_OUT);
}
