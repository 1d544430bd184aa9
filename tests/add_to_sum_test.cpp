// The 16-bit sum under the checksum, against a byte-by-byte sum worked out in
// the tests: every length and alignment around the pieces it adds at once.
#include <gtest/gtest.h>

#include <random>

#include "files.h"
#include "fix-sum.h"

TEST(AddToSum, EveryLengthAndAlignment) {
    struct Case {
        const char *name;
        uint8_t (*byte)(size_t);
    };
    const Case cases[] = {
        {"all 0xFF", [](size_t) -> uint8_t { return 0xFF; }},
        {"varied", [](size_t i) { return static_cast<uint8_t>(i * 151 + 7); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b(200);
        for (size_t i = 0; i < b.size(); i++)
            b[i] = c.byte(i);
        for (size_t from = 0; from < 17; from++) {
            for (size_t n = 0; from + n <= b.size(); n++) {
                ASSERT_EQ(add_to_sum(0, b.data() + from, n), sum16(b, from, from + n))
                    << "from " << from << ", " << n << " bytes";
            }
        }
    }
}

TEST(AddToSum, WrapsModulo65536) {
    Bytes ff(258, 0xFF);
    EXPECT_EQ(add_to_sum(0, ff.data(), 257), 0xFFFF);  // 257 * 255 = 65535
    EXPECT_EQ(add_to_sum(0, ff.data(), 258), 0x00FE);  // 258 * 255 = 65790
    EXPECT_EQ(add_to_sum(1, ff.data(), 257), 0x0000);  // the sum carried in counts
    EXPECT_EQ(add_to_sum(0xFF00, ff.data(), 1), 0xFFFF);
    // 16 MiB of 0xFF: 2^24 * 255 is a multiple of 65536.
    Bytes big(1u << 24, 0xFF);
    EXPECT_EQ(add_to_sum(0x1234, big.data(), big.size()), 0x1234);
    EXPECT_EQ(add_to_sum(0, big.data(), big.size() - 1), 0xFF01);  // 0 - 255
}

// Each vectorised way against the plain loop and the tests' own sum, on
// random bytes of every length up to a few 128-byte blocks past every
// alignment within a 64-byte line: the block loops, the loops for what is
// left and the bytes one by one all meet at some length.
TEST(AddToSum, EveryWayGivesThePlainSum) {
    std::mt19937 random(2024);
    Bytes b(64 + 600);
    for (uint8_t &x : b)
        x = static_cast<uint8_t>(random());
    const struct {
        const char *name;
        SumWay way;
    } ways[] = {{"SSE2", SumWay::sse2}, {"AVX2", SumWay::avx2}};
    for (const auto &w : ways) {
        SCOPED_TRACE(w.name);
        if (!sum_way_available(w.way))
            continue;  // not in this build, or not on this processor
        for (size_t from = 0; from < 64; from++) {
            for (size_t n = 0; from + n <= b.size(); n++) {
                uint16_t start = static_cast<uint16_t>(random());
                uint16_t plain = add_to_sum_by(SumWay::plain, start, b.data() + from, n);
                ASSERT_EQ(plain, static_cast<uint16_t>(start + sum16(b, from, from + n)));
                ASSERT_EQ(add_to_sum_by(w.way, start, b.data() + from, n), plain)
                    << "from " << from << ", " << n << " bytes";
            }
        }
    }
}
