/*
 * Checks the state a single tile keeps between runs, without running a step: images are stored by
 * hand and the tile's validity, revision, scratch images, alpha slots and plug-in view are read
 * back. The fixture builds a new stack for each test and keeps its tile (1, 1). A tile is valid
 * only while it has an image and its revision is the stack's current one, so the tests move either
 * side. Where an image is stored with false the test still owns it; with true it passes to the
 * tile.
 */
#include "MImage.h"
#include "MessageCapture.h"
#include "PipelineTestSupport.h"
#include "PluginImage.h"
#include "PluginTileImpl.h"

#include <gtest/gtest.h>

using namespace pipetest;

// A kept tile of a two-step stack over a 1000 x 600 source.
class StackTileTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        // The step -1 stands for the last one, here step 1 of the two.
        m_tile = m_stack->tileAt(1, 1, -1);
        // A fatal failure in SetUp() keeps the test body from running, so the tests use m_tile
        // without checking it.
        ASSERT_TRUE(m_tile);
    }

    // The caller owns the result and must delete it or hand it to a tile. Only the width varies,
    // which is enough to make another format.
    static MImage *filled(int width, uint16_t value)
    {
        auto *image = new MImage(1, width, 256, 3, 2, true, 4);
        image->clear(value, value, value);
        return image;
    }

    StandInPipe m_pipe{{source(QSize(1000, 600)), idle()}};
    AssetPtr<TileStack> m_stack;
    AssetPtr<StackTile> m_tile;
};

TEST_F(StackTileTest, NewTileIsNotComputed)
{
    EXPECT_EQ(m_tile->revision(), 0);
    EXPECT_EQ(m_tile->image(), nullptr);
    EXPECT_FALSE(m_tile->valid());
    EXPECT_EQ(m_tile->stack(), m_stack.get());
    EXPECT_EQ(m_tile->parent(), m_stack.get());
    EXPECT_EQ(m_tile->x(), 256);
    EXPECT_EQ(m_tile->y(), 256);
    EXPECT_EQ(&m_tile->pipeSettings(), &m_stack->pipeSettings());
    // Nobody waits for it, so its priority is below 0.
    EXPECT_LT(m_tile->waitList()->priority(), 0);
}

TEST_F(StackTileTest, StoredResultIsValidUntilTheRevisionMovesOnOrItIsPurged)
{
    const int revision = m_stack->currentSettingsRevision();
    MImage *source = filled(256, 1234);
    // The return value tells whether the result was taken. The 7 has no effect here beyond coming
    // back from workingSpace().
    EXPECT_TRUE(m_tile->setCachedRevision(source, false, revision, 7));
    ASSERT_NE(m_tile->image(), nullptr);
    EXPECT_NE(m_tile->image(), source) << "copied, the caller keeps its image";
    EXPECT_EQ(m_tile->image()->scanLine16(10)[10], 1234);
    EXPECT_EQ(m_tile->workingSpace(), 7);
    EXPECT_EQ(m_tile->runState(), StackTile::Finished);
    EXPECT_TRUE(m_tile->valid());

    // Equal results are not written again: readers may be copying the image.
    source->clear(99, 99, 99);
    // The samples now differ (99 against 1234), yet the call is refused: the revision decides
    // whether results are equal, not a comparison of pixels.
    EXPECT_FALSE(m_tile->setCachedRevision(source, false, revision, 7));
    EXPECT_EQ(m_tile->image()->scanLine16(10)[10], 1234);

    // A result of another revision of the same format is copied into the tile's own image; one of
    // another format replaces it.
    MImage *own = m_tile->image();
    EXPECT_TRUE(m_tile->setCachedRevision(source, false, revision - 1, 7));
    EXPECT_EQ(m_tile->image(), own);
    EXPECT_EQ(own->scanLine16(10)[10], 99);
    MImage *narrow = filled(128, 5);
    // At 128 pixels wide the image no longer fits the 256-pixel one, so the tile gets a new image.
    // From here on own is only compared as an address, never read.
    EXPECT_TRUE(m_tile->setCachedRevision(narrow, false, revision, 7));
    EXPECT_NE(m_tile->image(), own);
    EXPECT_EQ(m_tile->image()->width(), 128);
    EXPECT_EQ(m_tile->image()->pad(), 4);
    delete narrow;
    delete source;

    // The tile keeps its image and its revision; only the stack's current revision moves on.
    m_stack->versionSettingsChanged(0);
    EXPECT_FALSE(m_tile->valid()) << "a later revision makes it stale";
    EXPECT_TRUE(m_tile->setCachedRevision(filled(256, 1), true, m_stack->currentSettingsRevision(), 7));
    EXPECT_TRUE(m_tile->valid());

    m_tile->doPurge();
    EXPECT_EQ(m_tile->image(), nullptr);
    EXPECT_EQ(m_tile->revision(), 0);
    EXPECT_FALSE(m_tile->valid());
}

TEST_F(StackTileTest, RunningTileTakesNoResult)
{
    m_tile->setActive(true);
    // The revision is current and the tile is empty, so being active is the only reason for the
    // refusal.
    EXPECT_FALSE(m_tile->setCachedRevision(filled(256, 1), true, m_stack->currentSettingsRevision(), 0));
    m_tile->setActive(false);
    EXPECT_EQ(m_tile->image(), nullptr);
    EXPECT_EQ(m_tile->revision(), 0);
    EXPECT_EQ(m_tile->runState(), StackTile::Begin);
}

TEST_F(StackTileTest, PromotionOnlyFromTheRevisionJustBefore)
{
    struct Case {
        int revision, promotedTo, expected;
    };
    // Promotion needs promotedTo to be exactly revision + 1. From 5, 6 is taken, while 7 would
    // skip a revision and 4 would go back, so both leave 5.
    const Case cases[] = {
        {5, 6, 6},
        {5, 5, 5},
        {5, 7, 5},
        {5, 4, 5},
        {0, 1, 1}, // a tile never computed stays invalid all the same: it has no image
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.revision << " -> " << c.promotedTo);
        AssetPtr<StackTile> tile = m_stack->tileAt(0, 0, -1);
        // The passes ask for the same tile, so the purge sets its revision back to 0. Without it
        // the last row would not start from 0, and storing revision 5 over a kept 5 could be
        // refused as an equal result.
        tile->doPurge();
        if (c.revision != 0) {
            ASSERT_TRUE(tile->setCachedRevision(filled(256, 1), true, c.revision, 0));
        }
        tile->promoteRevision(c.promotedTo);
        EXPECT_EQ(tile->revision(), c.expected);
    }
}

TEST_F(StackTileTest, ScratchAndMainLayerImagesFollowTheTileImage)
{
    // Without an image: three 16-bit planes of the tile size and padding, made once.
    MImage *scratch = m_tile->tempImage();
    EXPECT_TRUE(scratch->isFormat(1, 256, 256, 3, 2, true, 4));
    EXPECT_EQ(m_tile->tempImage(), scratch);
    m_tile->clearTempImage();

    // With one: its format, planar whatever the image's layout.
    MImage chunky(1, 100, 80, 1, 2, false, 8);
    // chunky lives on the stack, so it is passed with false and the tile must not delete it.
    m_tile->setImage(&chunky, false);
    EXPECT_TRUE(m_tile->tempImage()->isFormat(1, 100, 80, 1, 2, true, 8));
    m_tile->clearTempImage();

    EXPECT_FALSE(m_tile->hasMainLayerImage());
    MImage *input = filled(256, 300);
    m_tile->copyIntoMainLayerImage(input);
    MImage *copy = m_tile->mainLayerImage();
    EXPECT_EQ(copy->scanLine16(3)[3], 300);
    input->clear(400, 400, 400);
    m_tile->copyIntoMainLayerImage(input);
    EXPECT_EQ(m_tile->mainLayerImage(), copy) << "overwritten in place";
    EXPECT_EQ(copy->scanLine16(3)[3], 400);
    m_tile->copyIntoMainLayerImage(&chunky);
    // Unlike the scratch image, the main layer copy keeps the interleaved layout of its input.
    EXPECT_TRUE(m_tile->mainLayerImage()->isFormat(1, 100, 80, 1, 2, false, 8));
    m_tile->clearMainLayerImage();
    EXPECT_FALSE(m_tile->hasMainLayerImage());
    delete input;
}

TEST_F(StackTileTest, AlphaSlotsOutsideTheRangeAreLoggedAndIgnored)
{
    // The valid slots are 0 to 10, so -1 and 11 below are the nearest indices outside on either
    // side.
    ASSERT_EQ(m_tile->alphaImageCount(), 11);
    auto *alpha = new MImage(1, 256, 256, 1, 2, true, 4);
    m_tile->setAlphaImage(3, alpha);
    EXPECT_EQ(m_tile->alphaImage(3), alpha);
    lumoratest::MessageCapture capture;
    for (const int index : {-1, 11}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(m_tile->alphaImage(index), nullptr);
        m_tile->deleteAlphaImage(index);
        m_tile->setAlphaImage(index, nullptr);
    }
    // The log line is the range test with the refused index filled in, so -1 gives 0 <= -1 < 11.
    EXPECT_TRUE(capture.hasLine(QStringLiteral("StackTile::alphaImage  0 <= -1 < 11")));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("StackTile::deleteAlphaImage  0 <= 11 < 11")));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("StackTile::setAlphaImage  0 <= 11 < 11")));
    m_tile->deleteAlphaImage(3);
    EXPECT_EQ(m_tile->alphaImage(3), nullptr);
}

TEST_F(StackTileTest, PluginViewShowsTheTile)
{
    PluginTileImpl *view = m_tile->proxy();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(m_tile->proxy(), view);
    EXPECT_EQ(view->tile(), m_tile.get());
    EXPECT_EQ(view->col(), 1);
    EXPECT_EQ(view->row(), 1);
    EXPECT_EQ(view->x(), 256);
    EXPECT_EQ(view->y(), 256);
    EXPECT_EQ(view->step(), 1);
    // The 1000 x 600 image leaves 256 x 256 pixels of tile (1, 1).
    EXPECT_EQ(view->activeSize(), QSize(256, 256));
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_EQ(view->originalImage(), nullptr);
    MImage *image = filled(256, 9);
    m_tile->setImage(image, true);
    // The view was made before the tile had an image and still shows it, so it reads the tile at
    // each call instead of keeping what it saw first.
    EXPECT_EQ(view->image(), image->proxy());
    EXPECT_EQ(view->alphaImage(0), nullptr);
    EXPECT_FALSE(view->needsBlending());
    // The view writes through: the flag set here is the one the tile itself reports.
    view->setNeedsBlending(true);
    EXPECT_TRUE(m_tile->doAlphaBlending());
    EXPECT_EQ(static_cast<PluginImageImpl *>(view->tmpImage())->image(), m_tile->tempImage());
}
