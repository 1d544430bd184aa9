#include <gtest/gtest.h>

#include "fix-sum.h"

TEST(ByteOrder, BEtoLE) {
    EXPECT_EQ(BEtoLE(0x12345678UL), 0x78563412UL);
    EXPECT_EQ(BEtoLE(static_cast<unsigned short>(0x1234)), 0x3412);
}
