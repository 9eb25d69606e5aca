// The nearest crossing of a crop's diagonals with a turned picture's edges, against distances
// worked out by hand.
#include "RotatedCropFit.h"

#include <gtest/gtest.h>

#include <cmath>

// The square (0, 0) .. (2, 2) about its centre, and the same square turned by 45° (a diamond of
// corners (1, 0), (2, 1), (1, 2), (0, 1)). A diagonal parallel to an edge crosses it nowhere; the
// square's vertical edges are held exactly.
TEST(RotatedCropFit, TheNearestCrossingOfTheDiagonals)
{
    const std::array<QPointF, 4> square = {QPointF(0, 0), QPointF(2, 0), QPointF(2, 2), QPointF(0, 2)};
    const std::array<QPointF, 4> diamond = {QPointF(1, 0), QPointF(2, 1), QPointF(1, 2), QPointF(0, 1)};
    const struct
    {
        const char *name;
        std::array<QPointF, 4> corners;
        QPointF centre;
        double slope, distance;
    } cases[] = {
        {"square, slope 1: the corners", square, {1, 1}, 1.0, std::sqrt(2.0)},
        {"square, slope 1/2: the sides at y = 1 +- 1/2", square, {1, 1}, 0.5, std::sqrt(1.25)},
        {"square, slope 2: the top and bottom at x = 1 +- 1/2", square, {1, 1}, 2.0, std::sqrt(1.25)},
        {"square, slope 0: the sides; top and bottom are parallel", square, {1, 1}, 0.0, 1.0},
        {"square off centre, slope 1", square, {0.5, 1}, 1.0, std::sqrt(0.5)},
        {"diamond, slope 1: two edges parallel, the others at (1.5, 1.5)", diamond, {1, 1}, 1.0, std::sqrt(0.5)},
        {"diamond, slope 1/2", diamond, {1, 1}, 0.5, std::hypot(2.0 / 3.0, 1.0 / 3.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(cropfit::nearestCrossing(c.centre, c.slope, c.corners), c.distance, 1e-12);
    }
    // Every edge parallel to both diagonals: no crossing at all.
    const std::array<QPointF, 4> flat = {QPointF(0, 0), QPointF(4, 0), QPointF(0, 0), QPointF(4, 0)};
    EXPECT_EQ(cropfit::nearestCrossing({1, 1}, 0.0, flat), 2147483647.0);
}
