/*
 * Moves one viewport between two rectangles through the tweener and checks its position, size and
 * local bounding rectangle at both ends and at the middle.
 */
#include "ViewportAnimationTweener.h"

#include "ViewportItem.h"

#include <gtest/gtest.h>

TEST(ViewportAnimationTweenerTest, StepsPlaceTheViewportBetweenItsRectangles)
{
    ViewportItem viewport;
    ViewportAnimationTweener tweener(&viewport, QRectF(0, 0, 100, 100), QRectF(100, 50, 200, 100));
    struct Case
    {
        double step;
        QPointF pos;
        QSizeF size;
    };
    // Position and size are interpolated linearly: at step 0.5, x is (0 + 100) / 2 = 50 and the
    // width (100 + 200) / 2 = 150.
    for (const Case &c : {Case{0.0, {0, 0}, {100, 100}}, Case{0.5, {50, 25}, {150, 100}},
                          Case{1.0, {100, 50}, {200, 100}}}) {
        SCOPED_TRACE(c.step);
        tweener.setStep(c.step);
        EXPECT_EQ(viewport.pos(), c.pos);
        EXPECT_EQ(viewport.size(), c.size);
        EXPECT_EQ(viewport.boundingRect(), QRectF(QPointF(0, 0), c.size));
    }
}
