#pragma once

// The corpus DNG's colour chart: boxes inside its patches and their mean colours, in a picture of
// the DNG developed at any mip level.

#include <QPoint>

#include <algorithm>
#include <array>
#include <vector>

namespace charttest {

// Boxes inside the corpus DNG's chart patches, in its developed picture at full size: the classic
// chart's 24 by rows (the six greys last) and the greys of the upper page.
inline std::vector<QPoint> chartBoxes()
{
    std::vector<QPoint> boxes;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column)
            boxes.emplace_back(710 + 109 * column, 620 + 101 * row + (row == 3 ? 9 : 0));
    for (int column = 0; column < 5; ++column)
        boxes.emplace_back(770 + 107 * column, 190);
    return boxes;
}

// The mean of sample(x, y, channel) over each box of a picture shown at 1 / 2^mip of full size,
// the box scaled alike (40 pixels a side at full size, inside the patch, at least 4).
template <class Sample>
std::vector<std::array<double, 3>> patchMeans(Sample sample, int mip)
{
    std::vector<std::array<double, 3>> means;
    const int half = std::max(2, 20 >> mip);
    for (const QPoint &box : chartBoxes()) {
        const int cx = box.x() >> mip, cy = box.y() >> mip;
        std::array<double, 3> sum{};
        for (int y = cy - half; y < cy + half; ++y)
            for (int x = cx - half; x < cx + half; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[std::size_t(c)] += sample(x, y, c);
        for (double &s : sum)
            s /= 4.0 * half * half;
        means.push_back(sum);
    }
    return means;
}

} // namespace charttest
