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
