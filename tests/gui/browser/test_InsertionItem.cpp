/*
 * Paints the insertion marker into a small black image and probes single pixels to find its white
 * line. One table covers both orientations with each of the three shifts, and a helper turns
 * positions along and across the line into pixels, so the same checks serve both.
 */
#include "InsertionItem.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

namespace {

// The marker painted into an image centred on it: where its white line runs for each shift.
TEST(InsertionItem, TheLineLeansFiveAcrossItsAxis)
{
    struct Case {
        bool horizontal;
        InsertionItem::Shift shift;
        int offset;
    };
    const Case cases[] = {
        {true, InsertionItem::NoShift, 0},   {true, InsertionItem::ShiftBefore, -5},
        {true, InsertionItem::ShiftAfter, 5}, {false, InsertionItem::NoShift, 0},
        {false, InsertionItem::ShiftBefore, -5}, {false, InsertionItem::ShiftAfter, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << " " << int(c.shift));
        InsertionItem item(100, c.horizontal);
        // The box is centred on the item's origin, 100 along and 10 across, so a shift of 5 puts
        // the line on its edge.
        EXPECT_EQ(item.boundingRect(), c.horizontal ? QRectF(-50, -5, 100, 10) : QRectF(-5, -50, 10, 100));
        EXPECT_EQ(item.shift(), InsertionItem::NoShift);
        item.setShift(c.shift);
        EXPECT_EQ(item.shift(), c.shift);

        // With the origin moved to 70, the image leaves 20 pixels past each end of the marker, so
        // the probes at -50 and 50 stay inside it.
        QImage image(140, 140, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(70, 70);
        QStyleOptionGraphicsItem option;
        item.paint(&painter, &option, nullptr);
        painter.end();
        const auto white = [&](int along, int across) {
            const QPoint at = c.horizontal ? QPoint(70 + along, 70 + across) : QPoint(70 + across, 70 + along);
            return image.pixel(at) == qRgb(255, 255, 255);
        };
        // On the line from end to end (45 from the centre), nowhere beyond its ends, and 3 wide.
        for (int along : {-44, 0, 44})
            EXPECT_TRUE(white(along, c.offset)) << along;
        EXPECT_FALSE(white(-50, c.offset));
        EXPECT_FALSE(white(50, c.offset));
        // For an offset of 5 these two probes look at 2 and 8 across.
        EXPECT_FALSE(white(0, c.offset - 3));
        EXPECT_FALSE(white(0, c.offset + 3));
    }
}

} // namespace
