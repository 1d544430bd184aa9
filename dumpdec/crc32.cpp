#include "crc32.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

// The polynomial with its bits reversed: bit 31 - k holds x^k.
constexpr uint32_t POLY_REFLECTED = 0xEDB88320;

// Eight tables for eight bytes a step: table[0][b] is the register change
// for byte b, table[k][b] that for byte b followed by k zero bytes.
using Tables = std::array<std::array<uint32_t, 256>, 8>;
constexpr Tables make_tables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = b;
        for (int bit = 0; bit < 8; bit++)
            c = (c >> 1) ^ ((c & 1) ? POLY_REFLECTED : 0);
        t[0][b] = c;
    }
    for (size_t k = 1; k < 8; k++)
        for (size_t b = 0; b < 256; b++)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}
constexpr Tables TABLES = make_tables();

// Runs the register over the bytes, eight at a time where it can.
uint32_t run_register(uint32_t reg, const uint8_t *p, size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
        uint32_t lo = reg ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                             static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        reg = TABLES[7][lo & 0xFF] ^ TABLES[6][lo >> 8 & 0xFF] ^ TABLES[5][lo >> 16 & 0xFF] ^
              TABLES[4][lo >> 24] ^ TABLES[3][p[4]] ^ TABLES[2][p[5]] ^ TABLES[1][p[6]] ^
              TABLES[0][p[7]];
    }
    for (; n > 0; p++, n--)
        reg = TABLES[0][(reg ^ *p) & 0xFF] ^ (reg >> 8);
    return reg;
}

}  // namespace

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HAVE_CLMUL_CRC 1

// x^n modulo the polynomial, bit-reversed into 32 bits and shifted up by one:
// the factor that moves a 64-bit half of the register n - 32 bits on, as the
// carry-less product of two bit-reversed values comes out one bit low.
static constexpr uint64_t fold_factor(int n) {
    uint64_t r = 1;  // x^0, bit k holds x^k
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if (r & 0x100000000u)
            r ^= 0x104C11DB7u;
    }
    uint64_t reversed = 0;
    for (int k = 0; k < 32; k++)
        reversed |= (r >> k & 1) << (31 - k);
    return reversed << 1;
}

#define CLMUL_TARGET __attribute__((target("pclmul,sse2")))

CLMUL_TARGET static inline __m128i load16(const uint8_t *at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// Folding: 16 bytes of message A followed by more bytes have the CRC of
// A x^d + B, where B are the bytes d bits on; A's low half times x^(d+32)
// and its high half times x^(d-32), both modulo the polynomial, stand in
// for A x^d.
CLMUL_TARGET static inline __m128i fold(__m128i a, __m128i by, __m128i b) {
    __m128i low = _mm_clmulepi64_si128(a, by, 0x00);
    __m128i high = _mm_clmulepi64_si128(a, by, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), b);
}

// Eight 16-byte lanes fold 128 bytes on at a time, eight products in flight;
// at the end they fold into one, and the register is run over that one's 16
// bytes: the CRC of the whole message is the CRC of those 16 bytes with the
// register at 0. Needs CLMUL_MIN bytes or more; returns the register and in
// *done the bytes it took.
constexpr size_t LANES = 8;
constexpr size_t CLMUL_MIN = LANES * 16;
CLMUL_TARGET static uint32_t crc_clmul(uint32_t reg, const uint8_t *p, size_t n, size_t *done) {
    const __m128i by_lanes = _mm_set_epi64x(static_cast<long long>(fold_factor(LANES * 128 - 32)),
                                            static_cast<long long>(fold_factor(LANES * 128 + 32)));
    const __m128i by_one = _mm_set_epi64x(static_cast<long long>(fold_factor(128 - 32)),
                                          static_cast<long long>(fold_factor(128 + 32)));
    __m128i x[LANES];
    for (size_t k = 0; k < LANES; k++)
        x[k] = load16(p + 16 * k);
    // The register enters as the first four bytes' XOR.
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(reg)));
    size_t at = CLMUL_MIN;
    for (; n - at >= CLMUL_MIN; at += CLMUL_MIN)
        for (size_t k = 0; k < LANES; k++)
            x[k] = fold(x[k], by_lanes, load16(p + at + 16 * k));
    __m128i one = x[0];
    for (size_t k = 1; k < LANES; k++)
        one = fold(one, by_one, x[k]);
    for (; n - at >= 16; at += 16)
        one = fold(one, by_one, load16(p + at));
    alignas(16) uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(last), one);
    *done = at;
    return run_register(0, last, sizeof last);
}

// The same folding with 512-bit products where the processor has them (AVX-512
// with VPCLMULQDQ): four registers of four lanes each fold 256 bytes on at a
// time. Their 256 bytes are then a message with the CRC of all the bytes
// folded, and the 128-bit folding above finishes it. Needs WIDE_MIN bytes or
// more; returns the register and in *done the bytes it took.
#define WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul,sse2")))
constexpr size_t WIDE_REGISTERS = 4;
WIDE_TARGET static inline __m512i fold_wide(__m512i a, __m512i by, __m512i b) {
    __m512i low = _mm512_clmulepi64_epi128(a, by, 0x00);
    __m512i high = _mm512_clmulepi64_epi128(a, by, 0x11);
    return _mm512_ternarylogic_epi64(low, high, b, 0x96);  // low ^ high ^ b
}
constexpr size_t WIDE_MIN = WIDE_REGISTERS * 64;
WIDE_TARGET static uint32_t crc_wide(uint32_t reg, const uint8_t *p, size_t n, size_t *done) {
    const long long high_factor = static_cast<long long>(fold_factor(WIDE_MIN * 8 - 32));
    const long long low_factor = static_cast<long long>(fold_factor(WIDE_MIN * 8 + 32));
    const __m512i by = _mm512_set_epi64(high_factor, low_factor, high_factor, low_factor,
                                        high_factor, low_factor, high_factor, low_factor);
    const __m512i *in = reinterpret_cast<const __m512i *>(p);
    __m512i x0 = _mm512_loadu_si512(in), x1 = _mm512_loadu_si512(in + 1);
    __m512i x2 = _mm512_loadu_si512(in + 2), x3 = _mm512_loadu_si512(in + 3);
    x0 = _mm512_xor_si512(x0, _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    size_t at = WIDE_MIN;
    for (; n - at >= WIDE_MIN; at += WIDE_MIN) {
        in = reinterpret_cast<const __m512i *>(p + at);
        x0 = fold_wide(x0, by, _mm512_loadu_si512(in));
        x1 = fold_wide(x1, by, _mm512_loadu_si512(in + 1));
        x2 = fold_wide(x2, by, _mm512_loadu_si512(in + 2));
        x3 = fold_wide(x3, by, _mm512_loadu_si512(in + 3));
    }
    alignas(64) uint8_t folded[WIDE_MIN];
    _mm512_store_si512(folded, x0);
    _mm512_store_si512(folded + 64, x1);
    _mm512_store_si512(folded + 128, x2);
    _mm512_store_si512(folded + 192, x3);
    *done = at;
    size_t taken = 0;
    return crc_clmul(0, folded, sizeof folded, &taken);
}
#endif

uint32_t crc32_update(uint32_t crc, const uint8_t *data, size_t size) {
    uint32_t reg = ~crc;
#ifdef HAVE_CLMUL_CRC
    static const bool clmul = __builtin_cpu_supports("pclmul");
    static const bool wide =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    if (wide && size >= WIDE_MIN) {
        size_t done = 0;
        reg = crc_wide(reg, data, size, &done);
        data += done;
        size -= done;
    }
    if (clmul && size >= CLMUL_MIN) {
        size_t done = 0;
        reg = crc_clmul(reg, data, size, &done);
        data += done;
        size -= done;
    }
#endif
    return ~run_register(reg, data, size);
}
