#include "MipSize.h"

#include <gtest/gtest.h>

// Every side is halved once per level and rounded down; expected values are plain floor(n / 2^m).
TEST(MipSize, HalvesEachSidePerLevelRoundingDown)
{
    struct Case {
        QSize size;
        int mip;
        QSize expected;
    };
    const Case cases[] = {
        {{6000, 4000}, 0, {6000, 4000}},
        {{6000, 4000}, 2, {1500, 1000}},
        {{3001, 2001}, 1, {1500, 1000}},
        {{3001, 2001}, 4, {187, 125}},
        {{65535, 65535}, 4, {4095, 4095}},
        {{1, 1}, 1, {0, 0}},
        {{7, 9}, -1, {7, 9}},    // below level 0: the size itself
        {{-1, -1}, 0, {0, 0}},   // an invalid size has no pixels at any level
        {{65535, 3}, 31, {0, 0}},
        {{65535, 3}, 40, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.mip);
        EXPECT_EQ(mipSize(c.size, c.mip), c.expected);
    }
}
