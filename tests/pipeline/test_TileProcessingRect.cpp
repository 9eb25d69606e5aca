// The region a list of whole tiles covers, their look-up by pixel, and the uses that keep their
// pixels.

#include "MessageCapture.h"
#include "PipelineTestSupport.h"
#include "TileProcessingRect.h"

#include <gtest/gtest.h>

using namespace pipetest;

namespace {

// Gives each test a 1000 x 600 image, four columns by three rows of 256 pixel tiles. The stack is
// built from the pipe, so the pipe has to be declared first. Step -1 is the running step 1.
class TileProcessingRectTest : public StackTest
{
protected:
    StandInPipe m_pipe{{source(QSize(1000, 600)), running()}};
    AssetPtr<TileStack> m_stack{new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), 0, false)};
};

} // namespace

TEST_F(TileProcessingRectTest, CoversItsTilesAndFindsThemByPixel)
{
    QList<AssetPtr<StackTile>> tiles;
    for (const QPoint place : {QPoint(1, 0), QPoint(2, 0), QPoint(1, 1), QPoint(2, 1)})
        tiles << m_stack->tileAt(place.x(), place.y(), -1);
    {
        const TileProcessingRect rect(tiles, QSize(256, 256), 4);
        // Columns 1 and 2 and rows 0 and 1 span x 256 to 767 and y 0 to 511.
        EXPECT_EQ(rect.regionOfInterest(), QRect(256, 0, 512, 512));
        for (const AssetPtr<StackTile> &tile : tiles)
            EXPECT_EQ(tile->uses(), 1) << "kept in use while the rectangle exists";
        struct Case {
            int x, y, tile;
        };
        // The third number is an index into tiles, which was filled row by row: (767, 511) is
        // column 2, row 1, the fourth entry. The pairs 511 and 512 check both sides of a tile
        // edge.
        const Case cases[] = {{256, 0, 0}, {300, 10, 0}, {511, 255, 0}, {512, 0, 1}, {767, 511, 3}, {300, 256, 2}};
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
            EXPECT_EQ(rect.tileAtXY(c.x, c.y).get(), tiles[c.tile].get());
        }
    }
    // The list still refers to the tiles here, but the rectangle's uses ended with its scope.
    // References and uses are counted apart.
    for (const AssetPtr<StackTile> &tile : tiles)
        EXPECT_EQ(tile->uses(), 0);
}

TEST_F(TileProcessingRectTest, NegativePointsCountAsZeroAndMissingTilesAsNone)
{
    const QList<AssetPtr<StackTile>> tiles{m_stack->tileAt(0, 0, -1), m_stack->tileAt(1, 0, -1),
                                           m_stack->tileAt(0, 1, -1)};
    const TileProcessingRect rect(tiles, QSize(256, 256), 4);
    // The region is the box around all tiles, so it also includes the corner at column 1, row 1,
    // for which no tile was given.
    EXPECT_EQ(rect.regionOfInterest(), QRect(0, 0, 512, 512));
    EXPECT_EQ(rect.tileAtXY(-5, -5).get(), tiles[0].get());
    // Each coordinate is raised to 0 by itself: x 300 still selects column 1 while y -1 becomes
    // row 0.
    EXPECT_EQ(rect.tileAtXY(300, -1).get(), tiles[1].get());
    lumoratest::MessageCapture capture;
    // The point is inside the region but falls in the unlisted corner, which gives a null tile and
    // a message instead of stopping the program.
    EXPECT_TRUE(rect.tileAtXY(300, 300).isNull());
    EXPECT_TRUE(capture.contains(QStringLiteral("Asked for a tile we don't have.")));

    const TileProcessingRect empty({}, QSize(256, 256), 4);
    EXPECT_TRUE(empty.regionOfInterest().isEmpty());
}

using TileProcessingRectDeathTest = TileProcessingRectTest;

TEST_F(TileProcessingRectDeathTest, PointOutsideTheRegionStopsTheProgram)
{
    const TileProcessingRect rect({m_stack->tileAt(0, 0, -1)}, QSize(256, 256), 4);
    // The single tile ends at x 255, so 256 is the first column outside the region.
    EXPECT_DEATH(rect.tileAtXY(256, 10), "Asking for a point not contained in this processing rect.");
}
