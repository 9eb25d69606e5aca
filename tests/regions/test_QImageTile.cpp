// The paint tile: the grid's columns for negative coordinates, key packing and unpacking over the
// whole range, and what a new tile holds.

#include "QImageTile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

TEST(QImageTile, Columns)
{
    const std::pair<int, int> cases[] = {{-1, -1},  {-256, -1}, {-257, -2}, {255, 0},   {256, 1},
                                         {0, 0},    {-512, -2}, {-513, -3}, {511, 1},   {512, 2},
                                         {-65536, -256}, {2147483647, 8388607}, {-2147483647 - 1, -8388608}};
    for (const auto &[coordinate, column] : cases)
        EXPECT_EQ(QImageTile::tileIndex(coordinate), column) << coordinate;
}

TEST(QImageTile, Keys)
{
    EXPECT_EQ(uint32_t(QImageTile::keyForXY(-1, -1)), 0xFFFFFFFFu);
    EXPECT_EQ(QImageTile::keyForXY(1, 2), 0x00010002);
    EXPECT_EQ(uint32_t(QImageTile::keyForXY(-32768, 32767)), 0x80007FFFu);
    // Every column with the extreme rows and zero, and every row likewise.
    int wrong = 0;
    for (int i = -32768; i <= 32767; ++i)
        for (const int other : {-32768, 0, 32767}) {
            const int byColumn = QImageTile::keyForXY(short(i), short(other));
            const int byRow = QImageTile::keyForXY(short(other), short(i));
            wrong += QImageTile::xFromKey(byColumn) != i || QImageTile::yFromKey(byColumn) != other;
            wrong += QImageTile::xFromKey(byRow) != other || QImageTile::yFromKey(byRow) != i;
        }
    EXPECT_EQ(wrong, 0);
}

// A tile is 257 pixels square, zero-filled, and its painter takes global coordinates.
TEST(QImageTile, NewTile)
{
    std::unique_ptr<QImageTile> tile(QImageTile::createTile(QImageTile::keyForXY(-2, 1)));
    EXPECT_EQ(tile->bounds(), QRect(-512, 256, 256, 256));
    EXPECT_EQ(tile->column(), -2);
    EXPECT_EQ(tile->row(), 1);
    EXPECT_EQ(tile->key(), QImageTile::keyForXY(-2, 1));
    ASSERT_NE(tile->image(), nullptr);
    EXPECT_EQ(tile->image()->size(), QSize(257, 257));
    EXPECT_EQ(tile->image()->format(), QImage::Format_ARGB32);
    int set = 0;
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 257; ++x)
            set += tile->image()->pixel(x, y) != 0;
    EXPECT_EQ(set, 0);
    EXPECT_TRUE(tile->painter()->isActive());
    EXPECT_TRUE(tile->painter()->testRenderHint(QPainter::Antialiasing));
    // The tile's last, overlapping column is the next tile's first.
    tile->painter()->fillRect(QRect(-256, 300, 1, 1), Qt::red);
    EXPECT_EQ(tile->image()->pixel(256, 44), QColor(Qt::red).rgba());

    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QImageTile::fastZero(&image);
    EXPECT_EQ(image.pixel(2, 1), 0u);
    QImageTile::fastZero(nullptr);
}
