// The checksum of a calculator file: the 16-bit sum of the bytes from 0x52 up
// to length - 3, stored little-endian at length - 2.
#include <gtest/gtest.h>

#include <cstdio>

#include "byte-order.h"
#include "files.h"
#include "fix-sum.h"

namespace {

// A calculator file of `size` bytes whose length field says `length`; the
// bytes from 0x52 on are `fill`, the checksum place is zero.
Bytes calculator_file(uint32_t size, uint32_t length, uint8_t fill) {
    Bytes b(size, fill);
    for (size_t i = 0; i < 0x52 && i < size; i++)
        b[i] = static_cast<uint8_t>(0xC0 + i);  // header bytes, never summed
    for (int i = 0; i < 4; i++)
        b[0x4C + i] = static_cast<uint8_t>(length >> (8 * i));
    return b;
}

// Runs fix_sum on the bytes through a real file and returns the result.
Bytes run_fix_sum(const Bytes &in, bool expect_ok, std::string *why = nullptr) {
    TempDir dir;
    std::string path = dir.file("f.92p");
    write_file(path, in);
    FILE *f = std::fopen(path.c_str(), "r+b");
    EXPECT_NE(f, nullptr);
    std::string reason;
    EXPECT_EQ(fix_sum(f, &reason), expect_ok) << reason;
    std::fclose(f);
    if (why)
        *why = reason;
    return read_file(path);
}

}  // namespace

TEST(ByteOrder, BEtoLE) {
    EXPECT_EQ(BEtoLE(0x12345678UL), 0x78563412UL);
    EXPECT_EQ(BEtoLE(static_cast<unsigned short>(0x1234)), 0x3412);
    // Applied twice it gives the value back.
    EXPECT_EQ(BEtoLE(BEtoLE(0xA1B2C3D4UL)), 0xA1B2C3D4UL);
}

TEST(ByteOrder, ReadsAndWritesFieldsByTheirOrder) {
    const uint8_t b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(read_be32(b), 0x12345678u);
    EXPECT_EQ(read_le32(b), 0x78563412u);
    uint8_t out[4];
    write_le32(out, 0x00010002);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x02, 0x00, 0x01, 0x00}));
    write_be32(out, 0x00410000);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x00, 0x41, 0x00, 0x00}));
}

TEST(FixSum, StoresTheSumOfTheDataLowByteFirst) {
    struct Case {
        const char *name;
        uint32_t length;
        uint8_t fill;
        uint16_t sum;
    };
    const Case cases[] = {
        {"empty region: length 84", 84, 0xFF, 0x0000},
        {"257 bytes of FF sum to FFFF", 84 + 257, 0xFF, 0xFFFF},
        {"258 bytes of FF wrap to 00FE", 84 + 258, 0xFF, 0x00FE},
        // 70000 bytes of 01, more than two 32 KiB passes: 70000 mod 65536.
        {"70000 bytes summed across three passes", 84 + 70000, 0x01, 70000 % 65536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes in = calculator_file(c.length, c.length, c.fill);
        Bytes out = run_fix_sum(in, true);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_EQ(out[c.length - 2], c.sum & 0xFF);
        EXPECT_EQ(out[c.length - 1], c.sum >> 8);
        // Nothing but the two checksum bytes changes.
        out[c.length - 2] = in[c.length - 2];
        out[c.length - 1] = in[c.length - 1];
        EXPECT_EQ(out, in);
    }
}

TEST(FixSum, LeavesACorrectFileAndTheTailAlone) {
    // Length 200 in a file of 300 bytes: bytes 200..299 are a tail.
    Bytes in = calculator_file(300, 200, 0x00);
    for (size_t i = 0x52; i < in.size(); i++)
        in[i] = static_cast<uint8_t>(i);
    uint16_t sum = sum16(in, 0x52, 198);
    in[198] = static_cast<uint8_t>(sum);
    in[199] = static_cast<uint8_t>(sum >> 8);
    EXPECT_EQ(run_fix_sum(in, true), in);
    // Running it on a wrong checksum repairs exactly those two bytes.
    Bytes broken = in;
    broken[198] ^= 0x5A;
    EXPECT_EQ(run_fix_sum(broken, true), in);
}

TEST(FixSum, RefusesALengthFieldItCannotTrust) {
    struct Case {
        const char *name;
        uint32_t size;
        uint32_t length;
        const char *why;
    };
    const Case cases[] = {
        {"below 84", 200, 83, "has a length field of 83, below 84"},
        {"zero", 200, 0, "has a length field of 0, below 84"},
        {"beyond the file", 200, 201, "has a length field of 201, beyond its size of 200 bytes"},
        {"far beyond the file", 200, 0xFFFFFFFF,
         "has a length field of 4294967295, beyond its size of 200 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes in = calculator_file(c.size, c.length, 0x11);
        std::string why;
        EXPECT_EQ(run_fix_sum(in, false, &why), in);
        EXPECT_EQ(why, c.why);
    }
    // A file too short to hold the length field at all.
    Bytes tiny(0x4E, 0);
    std::string why;
    EXPECT_EQ(run_fix_sum(tiny, false, &why), tiny);
    EXPECT_EQ(why, "is too short (78 bytes) to hold a length field");
}

// One pass over several spans, shared out in stripes among threads: every
// plan gives the sums and stored bytes worked out here byte by byte, with
// spans that start, end or split their checksum on the boundaries of the
// pieces and stripes, an empty span, and more threads than stripes.
TEST(SumSpans, EveryPlanGivesTheSameSums) {
    constexpr uint64_t P = SUM_PIECE;
    Bytes file(5 * P + 123);
    uint32_t x = 12345;
    for (uint8_t &b : file) {
        x = x * 1103515245 + 12345;
        b = static_cast<uint8_t>(x >> 23);
    }
    const std::vector<SumSpan> spans = {
        {0x52, 1000},
        {1002, 1002},                                     // no data: the checksum alone
        {1004, P - 1},                                    // its checksum split between two pieces
        {P + 1, 3 * P + 10},                              // over several stripes
        {3 * P + 100, 4 * P - 2},                         // its checksum ends a piece
        {4 * P, static_cast<uint32_t>(file.size() - 2)},  // starts a piece, ends the file
    };
    struct Case {
        const char *name;
        SumPlan plan;
    };
    const Case cases[] = {
        {"one thread, one stripe", {1, 4 << 20}},
        {"one thread, stripes of a piece", {1, P}},
        {"two threads", {2, P}},
        {"three threads, stripes of two pieces", {3, 2 * P}},
        {"eight threads, fewer stripes", {8, P}},
        {"four threads, one stripe", {4, 4 << 20}},
    };
    TempDir dir;
    std::string path = dir.file("spans.bin");
    write_file(path, file);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<VarSum> sums;
        std::string why;
        EXPECT_TRUE(sum_spans_by(c.plan, f, spans, &sums, &why)) << why;
        std::fclose(f);
        ASSERT_EQ(sums.size(), spans.size());
        for (size_t k = 0; k < spans.size(); k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sums[k].computed, sum16(file, spans[k].start, spans[k].checksum));
            EXPECT_EQ(sums[k].stored[0], file[spans[k].checksum]);
            EXPECT_EQ(sums[k].stored[1], file[spans[k].checksum + 1]);
        }
    }
}

// A pass that meets the end of the file fails with the reason, whichever
// thread meets it.
TEST(SumSpans, FileEndingEarlyIsAReadFailure) {
    TempDir dir;
    std::string path = dir.file("short.bin");
    write_file(path, Bytes(3 * SUM_PIECE, 0x11));
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<VarSum> sums;
        std::string why;
        EXPECT_FALSE(sum_spans_by({threads, SUM_PIECE}, f,
                                  {{0x52, 2 * SUM_PIECE}, {2 * SUM_PIECE + 2, 4 * SUM_PIECE}},
                                  &sums, &why));
        EXPECT_EQ(why, "cannot be read: unexpected end of file");
        std::fclose(f);
    }
}

// Bytes still in the stream's buffer are summed, and the stream is where it
// was: OBJPACK and COREPUT sum the file they have just written.
TEST(SumSpans, SumsWhatTheStreamHoldsAndLeavesItWhereItWas) {
    TempDir dir;
    std::string path = dir.file("written.bin");
    FILE *f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    Bytes data(600);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    std::vector<VarSum> sums;
    std::string why;
    EXPECT_TRUE(sum_spans(f, {{10, 598}}, &sums, &why)) << why;
    EXPECT_EQ(std::ftell(f), 600);
    std::fclose(f);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].computed, sum16(data, 10, 598));
    EXPECT_EQ(sums[0].stored_value(), data[598] | data[599] << 8);
}
