#include "T2DBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <set>
#include <vector>

// Every instance the streaming kernels use must compile with the whole interface.
template class T2DBuffer<uint16_t, 11, 11, 11, 11, 16u>;
template class T2DBuffer<uint16_t, 9, 9, 9, 9, 16u>;
template class T2DBuffer<int, 9, 9, 9, 9, 16u>;
template class T2DBuffer<uint16_t, 7, 7, 7, 7, 16u>;
template class T2DBuffer<uint32_t, 5, 5, 5, 5, 16u>;
template class T2DBuffer<uint16_t, 5, 5, 5, 5, 16u>;
template class T2DBuffer<uint16_t, 4, 4, 4, 4, 16u>;
template class T2DBuffer<uint16_t, 1, 1, 1, 1, 16u>;
template class T2DBuffer<uint16_t, 2, 2, 2, 2, 16u>;
template class T2DBuffer<uint32_t, 2, 2, 0, 0, 16u>;
template class T2DBuffer<int, 0, 0, 0, 0, 16u>;
template class T2DBuffer<uint16_t, 0, 0, 0, 0, 16u>;

namespace {

using Lines2 = T2DBuffer<uint16_t, 2, 2, 2, 2, 16u>;

std::vector<uint16_t> paddedLine(const Lines2 &lines, int i)
{
    return std::vector<uint16_t>(lines.fullLine(i), lines.fullLine(i) + lines.paddedWidth());
}

} // namespace

TEST(T2DBuffer, StrideHoldsThePadsInWholeGroupsAndLinesAreAligned)
{
    T2DBuffer<uint16_t, 2, 2, 2, 2, 16u> narrow;
    narrow.setSize(100, 3);
    // 100 elements and two pads of 2 make 104, rounded up to the next multiple of 16, which is
    // 112. In the same way 256 + 22 = 278 becomes 288 below.
    EXPECT_EQ(narrow.stride(), 112);
    EXPECT_EQ(narrow.paddedWidth(), 104);
    T2DBuffer<uint16_t, 11, 11, 11, 11, 16u> wide;
    wide.setSize(256, 1);
    EXPECT_EQ(wide.stride(), 288);
    EXPECT_EQ(wide.padLeft() + wide.padRight(), 22);
    T2DBuffer<uint32_t, 5, 5, 5, 5, 16u> ints;
    ints.setSize(37, 2);
    EXPECT_EQ(ints.stride() % 16, 0);
    // The indices run far past the 3, 1 and 2 lines set above, so wrapped lines are checked too.
    // The alignment holds for the start of the left pad: line(i) of the wide buffer lies 11
    // elements, or 22 bytes, further on.
    for (int i = -20; i <= 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(narrow.fullLine(i)) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.fullLine(i)) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ints.fullLine(i)) % 16, 0u);
        EXPECT_EQ(wide.line(i), wide.fullLine(i) + 11);
        EXPECT_EQ(wide.at(5, i), wide.line(i) + 5);
    }
    // Resizing starts over at the top pad.
    narrow.nextLine(2);
    narrow.setSize(20, 1);
    EXPECT_EQ(narrow.index(0), 2);
    // 20 + 4 = 24 elements round up to 32.
    EXPECT_EQ(narrow.stride(), 32);
}

TEST(T2DBuffer, RingOfFiveLinesForPadTwoAndOneLine)
{
    Lines2 lines;
    lines.setSize(10, 1);
    ASSERT_FALSE(lines.isNull());
    std::set<uint16_t *> distinct;
    // One line with 2 pad lines above and 2 below makes 5 slots, so indices that differ by a
    // multiple of 5 name the same memory.
    for (int i = -2; i <= 2; ++i)
        distinct.insert(lines.fullLine(i));
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_EQ(lines.fullLine(-5), lines.fullLine(0));
    EXPECT_EQ(lines.fullLine(5), lines.fullLine(0));
    EXPECT_EQ(lines.fullLine(-10), lines.fullLine(0));
    EXPECT_EQ(lines.fullLine(3), lines.fullLine(-2)); // beyond the newest wraps to the oldest

    for (int i = -2; i <= 2; ++i)
        lines.line(i)[0] = uint16_t(100 + i);
    lines.nextLine(1);
    EXPECT_EQ(lines.line(0)[0], 101); // the former line 1
    EXPECT_EQ(lines.line(-1)[0], 100);
    EXPECT_EQ(lines.line(1)[0], 102);
    EXPECT_EQ(lines.line(2)[0], 98); // the oldest line comes round as the newest
    lines.nextLine(7);                // a whole ring and two more
    EXPECT_EQ(lines.line(0)[0], 98);
}

TEST(T2DBuffer, MirrorsEdgesWithoutRepeatingTheEndElements)
{
    Lines2 lines;
    lines.setSize(6, 1);
    std::iota(lines.line(0), lines.line(0) + 6, uint16_t(10));
    // The reflection turns on the end element itself: 10 11 12 puts 12 11 in the left pad, and 13
    // 14 15 puts 14 13 in the right one.
    lines.mirrorEdges(0);
    EXPECT_EQ(paddedLine(lines, 0), (std::vector<uint16_t>{12, 11, 10, 11, 12, 13, 14, 15, 14, 13}));

    const uint16_t row[6] = {1, 2, 3, 4, 5, 6};
    lines.mirrorCopy(1, row, 6);
    EXPECT_EQ(paddedLine(lines, 1), (std::vector<uint16_t>{3, 2, 1, 2, 3, 4, 5, 6, 5, 4}));
    // A line copied onto another, pads mirrored afresh.
    lines.mirrorCopy(-2, lines.line(1), 6);
    EXPECT_EQ(paddedLine(lines, -2), paddedLine(lines, 1));

    // A count other than the width leaves the line as it was.
    const auto before = paddedLine(lines, 0);
    for (int count : {0, 5, 7}) {
        SCOPED_TRACE(count);
        lines.mirrorCopy(0, row, count);
        EXPECT_EQ(paddedLine(lines, 0), before);
    }

    // Without pads it only copies.
    T2DBuffer<uint16_t, 0, 0, 0, 0, 16u> bare;
    bare.setSize(6, 1);
    bare.mirrorCopy(0, row, 6);
    EXPECT_EQ(std::vector<uint16_t>(bare.line(0), bare.line(0) + 6), std::vector<uint16_t>(row, row + 6));
}

TEST(T2DBuffer, LinesNarrowerThanThePadsReflectBackAndForth)
{
    struct Case
    {
        int width;
        std::vector<uint16_t> padded;
    };
    // The reflection turns round at both ends, with a period of 2 * (width - 1). For width 3,
    // positions 3 and 4 map to 1 and 0, so 2 1 follows the 3. A single element has no neighbour to
    // reflect and fills both pads.
    const Case cases[] = {
        {1, {1, 1, 1, 1, 1}},
        {2, {1, 2, 1, 2, 1, 2}},
        {3, {3, 2, 1, 2, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Lines2 lines;
        lines.setSize(c.width, 1);
        const uint16_t row[3] = {1, 2, 3};
        lines.mirrorCopy(0, row, c.width);
        EXPECT_EQ(paddedLine(lines, 0), c.padded);
    }
}
