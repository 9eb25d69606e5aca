#include "MImage.h"
#include "PipelineTestSupport.h"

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
        m_tile = m_stack->tileAt(1, 1, -1);
        ASSERT_TRUE(m_tile);
    }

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
    EXPECT_TRUE(m_tile->setCachedRevision(source, false, revision, 7));
    ASSERT_NE(m_tile->image(), nullptr);
    EXPECT_NE(m_tile->image(), source) << "copied, the caller keeps its image";
    EXPECT_EQ(m_tile->image()->scanLine16(10)[10], 1234);
    EXPECT_EQ(m_tile->workingSpace(), 7);
    EXPECT_EQ(m_tile->runState(), StackTile::Finished);
    EXPECT_TRUE(m_tile->valid());

    // Equal results are not written again: readers may be copying the image.
    source->clear(99, 99, 99);
    EXPECT_FALSE(m_tile->setCachedRevision(source, false, revision, 7));
    EXPECT_EQ(m_tile->image()->scanLine16(10)[10], 1234);

    // A result of another revision of the same format is copied into the tile's own image; one of
    // another format replaces it.
    MImage *own = m_tile->image();
    EXPECT_TRUE(m_tile->setCachedRevision(source, false, revision - 1, 7));
    EXPECT_EQ(m_tile->image(), own);
    EXPECT_EQ(own->scanLine16(10)[10], 99);
    MImage *narrow = filled(128, 5);
    EXPECT_TRUE(m_tile->setCachedRevision(narrow, false, revision, 7));
    EXPECT_NE(m_tile->image(), own);
    EXPECT_EQ(m_tile->image()->width(), 128);
    EXPECT_EQ(m_tile->image()->pad(), 4);
    delete narrow;
    delete source;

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
        tile->doPurge();
        if (c.revision != 0) {
            ASSERT_TRUE(tile->setCachedRevision(filled(256, 1), true, c.revision, 0));
        }
        tile->promoteRevision(c.promotedTo);
        EXPECT_EQ(tile->revision(), c.expected);
    }
}
