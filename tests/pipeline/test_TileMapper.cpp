// Finding a filter's prerequisite tiles again by place, and nothing else.

#include "MError.h"
#include "MImage.h"
#include "PipelineTestSupport.h"
#include "TileMapper.h"

#include <gtest/gtest.h>

#include <QRect>

using namespace pipetest;

namespace {

using TileMapperTest = StackTest;
using TileMapperDeathTest = StackTest;

// A stack of a source and seven running steps at the mip level.
struct SevenSteps {
    // The source is step 0 and the running steps are 1 to 7, so step -1 means step 7 in the tests
    // below. The steps in between keep no tiles, so each tileAt on them answers a new one.
    SevenSteps(QSize size, int mip)
        : pipe({source(size), running(), running(), running(), running(), running(), running(), running()}),
          stack(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), mip, false))
    {
    }
    // Declared before the stack because members are built in this order: the stack's initializer
    // already reads pipe.pipe. They are destroyed in reverse, so the pipe outlives the stack.
    StandInPipe pipe;
    AssetPtr<TileStack> stack;
};

// The error a look-up throws, or 0 when it throws none.
template<class Lookup>
int lookupError(Lookup lookup)
{
    // Only an MError is turned into a number; anything else thrown leaves the helper and fails the
    // test. The message is checked here too, so a look-up that fails for another reason is noticed
    // even when its type fits.
    try {
        lookup();
    } catch (const MError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Old tile list"));
        return error.type();
    }
    return 0;
}

} // namespace

TEST_F(TileMapperTest, FindsTheListedTilesByPlaceAndNothingElse)
{
    SevenSteps seven(QSize(2000, 1000), 2);
    const AssetPtr<StackTile> a = seven.stack->tileAt(1, 0, 6);
    const AssetPtr<StackTile> b = seven.stack->tileAt(2, 1, 6);
    const AssetPtr<StackTile> replaced = seven.stack->tileAt(0, 0, 6);
    const AssetPtr<StackTile> later = seven.stack->tileAt(0, 0, 6); // a new tile of the same place
    ASSERT_NE(replaced.get(), later.get());
    // Null entries and assets that are no tiles are skipped.
    const TileMapper mapper(QList<BaseAssetPtr>{a, BaseAssetPtr(), seven.stack, b, replaced, later}, 2);
    // Six entries leave three tiles: the null and the stack drop out, and replaced and later share
    // one place, so they count once.
    EXPECT_EQ(mapper.count(), 3);
    EXPECT_EQ(mapper.tileAt(1, 0, 6, 2).get(), a.get());
    EXPECT_EQ(mapper.tileAt(1, 0, 6, -1).get(), a.get()) << "-1 is the default mip";
    EXPECT_EQ(mapper.tileAt(2, 1, 6, -1).get(), b.get());
    // For two tiles of one place, the later entry in the list wins.
    EXPECT_EQ(mapper.tileAt(0, 0, 6, -1).get(), later.get());

    struct Miss {
        int column, row, step, mip;
    };
    // Each miss differs from the key of tile a (column 1, row 0, step 6, mip 2) in one part, so a
    // look-up that ignored that part would wrongly find a.
    const Miss misses[] = {{1, 0, 7, -1}, {1, 0, 5, -1}, {1, 0, 6, 1}, {1, 1, 6, -1}, {-1, 0, 6, -1}, {1, -1, 6, -1}};
    for (const Miss &m : misses) {
        SCOPED_TRACE(testing::Message() << m.column << ", " << m.row << " step " << m.step << " mip " << m.mip);
        EXPECT_EQ(lookupError([&] { mapper.tileAt(m.column, m.row, m.step, m.mip); }), MError::eOldTile);
        EXPECT_EQ(lookupError([&] { mapper.imageAt(m.column, m.row, m.step, m.mip); }), MError::eOldTile);
    }
}

TEST_F(TileMapperTest, ImageOfATileWithoutOneIsAnOldTileList)
{
    SevenSteps seven(QSize(1000, 600), 0);
    const AssetPtr<StackTile> tile = seven.stack->tileAt(1, 1, -1);
    const TileMapper mapper(QList<AssetPtr<StackTile>>{tile}, 0);
    // The tile is listed but has no image yet, and that reports the same error as a tile that is
    // not listed. It was fetched with step -1 and is found under its real number, 7.
    EXPECT_EQ(lookupError([&] { mapper.imageAt(1, 1, 7, -1); }), MError::eOldTile);
    ASSERT_TRUE(tile->setCachedRevision(new MImage(1, 256, 256, 3, 2, true, 4), true,
                                        seven.stack->currentSettingsRevision(), 0));
    EXPECT_EQ(mapper.imageAt(1, 1, 7, -1), tile->image());
    // The mapper still holds the tile; only its pixels go. The image is therefore looked up afresh
    // at each call and not remembered from the one before.
    tile->doPurge();
    EXPECT_EQ(lookupError([&] { mapper.imageAt(1, 1, 7, -1); }), MError::eOldTile);
}

// Pixel look-ups divide by the tile size in force, whatever it is, for every column of an image up
// to 65535 pixels a side.
TEST_F(TileMapperTest, PixelLookupsDivideByTheTileSize)
{
    {
        // Must be in force before the stack is built and ends with this block, so the wide stack
        // below is cut into 256 pixel tiles again.
        ScopedTileSize large(512, 512, 4);
        SevenSteps seven(QSize(2000, 1500), 0);
        const AssetPtr<StackTile> tile = seven.stack->tileAt(1, 2, 3);
        const TileMapper mapper(QList<AssetPtr<StackTile>>{tile}, 0);
        // With 512 pixel tiles, column 1, row 2 spans x 512 to 1023 and y 1024 to 1535. The points
        // are its first, an inner and its last pixel; the last lies below the 1500 pixel image and
        // still finds the tile.
        for (const QPoint p : {QPoint(512, 1024), QPoint(600, 1100), QPoint(1023, 1535)}) {
            SCOPED_TRACE(testing::Message() << p.x() << ", " << p.y());
            EXPECT_EQ(mapper.tileAtXY(p.x(), p.y(), 3, -1).get(), tile.get());
        }
        // 300 / 512 is column 0, which is not listed. Dividing by 256 would give column 1.
        EXPECT_EQ(lookupError([&] { mapper.tileAtXY(300, 1100, 3, -1); }), MError::eOldTile);
    }
    SevenSteps wide(QSize(60000, 300), 0);
    const AssetPtr<StackTile> far = wide.stack->tileAt(200, 1, 7);
    ASSERT_TRUE(far);
    const AssetPtr<StackTile> last = wide.stack->tileAt(234, 0, 7);
    ASSERT_TRUE(last);
    const TileMapper mapper(QList<AssetPtr<StackTile>>{far, last}, 0);
    EXPECT_EQ(mapper.tileAt(200, 1, 7, -1).get(), far.get());
    // 51300 / 256 is 200 and 290 / 256 is 1. The image's last pixel, 59999 / 256, gives 234, the
    // last of 235 columns.
    EXPECT_EQ(mapper.tileAtXY(51300, 290, 7, -1).get(), far.get());
    EXPECT_EQ(mapper.tileAtXY(59999, 0, 7, -1).get(), last.get());
}

TEST_F(TileMapperDeathTest, LookingUpByRectangleStopsTheProgram)
{
    SevenSteps seven(QSize(1000, 600), 0);
    const TileMapper mapper(QList<AssetPtr<StackTile>>{seven.stack->tileAt(0, 0, 7)}, 0);
    // The listed tile lies inside the rectangle, so the stop comes from the call itself and not
    // from a missing tile. EXPECT_DEATH runs the statement in a child process and matches the text
    // against its error output.
    EXPECT_DEATH(mapper.tilesIn(QRect(0, 0, 10, 10), 7, -1), "You are not allowed to look up tiles by ROI when running");
}
