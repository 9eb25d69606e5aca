// What the shape regions share of their masks: which pipeline and image tiles they reach, and a
// render without the version's region images.

#include "PolygonRegion.h"

#include "FactoryTables.h"
#include "MaskHarness.h"
#include "MemoryManager.h"
#include "MessageCapture.h"

#include <gtest/gtest.h>

using namespace regiontest;

namespace {

class ShapeMask : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        MemoryManager::instance();
        pipetest::StackTest::SetUp();
    }

    FactoryTables m_tables;
};

CPolygonRegion *square(QPoint topLeft, int side, int feather = 2)
{
    auto *region = new CPolygonRegion({topLeft, topLeft + QPoint(side, 0), topLeft + QPoint(side, side),
                                       topLeft + QPoint(0, side)});
    region->setFeatherRadius(feather);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setRegionID(0);
    region->setRegionPos(0);
    return region;
}

} // namespace

// Tiles of 100 px over 300 x 300: a square (bounds grown by int(1.5 F) + 1) reaches the tiles its
// scaled bounds meet through the step; none while drawn or disabled; every tile of an inverted
// layer, which also sets the region's flag.
TEST_F(ShapeMask, WhichTilesAreReached)
{
    struct Case {
        const char *what;
        bool drawing, enabled, inverted;
        int mip;
        QTransform step;
        int expectedTiles;
    };
    const Case cases[] = {
        {"plain", false, true, false, 0, QTransform(), 4},
        {"drawing", true, true, false, 0, QTransform(), 0},
        {"disabled", false, false, false, 0, QTransform(), 0},
        {"inverted", false, true, true, 0, QTransform(), 9},
        {"disabled, inverted", false, false, true, 0, QTransform(), 0},
        {"mip 1", false, true, false, 1, QTransform(), 1},
        {"moved", false, true, false, 0, QTransform::fromTranslate(50, 50), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MaskHarness harness(QSize(300, 300) / (1 << c.mip), 100, 4, c.mip, c.step);
        auto layer = maskLayer(c.inverted);
        // Bounds (80, 80) to (120, 120) after growing by 4 + 1 for feather 3.
        CPolygonRegion *region = square(QPoint(85, 85), 30, 3);
        region->setEnabled(c.enabled);
        if (c.drawing)
            region->setInputMode(CShapeRegion::eCreateShape);
        layer->addRegion(region);
        int reached = 0;
        for (int row = 0; row < harness.rows(); ++row)
            for (int column = 0; column < harness.columns(); ++column)
                reached += region->alphaInTile(*harness.tile(column, row).get(), layer.get(), harness.pipe());
        EXPECT_EQ(reached, c.expectedTiles);
        EXPECT_EQ(region->invertsAlpha(), c.inverted && c.enabled);
    }
    // The image-tile form: no tile, no answer.
    CPolygonRegion *region = square(QPoint(0, 0), 10);
    std::unique_ptr<CPolygonRegion> owned(region);
    EXPECT_FALSE(region->alphaInTile(static_cast<MImageTileAsset *>(nullptr), nullptr, 1, 0, 0));
}

// Without the version's region images there is nothing to sample: the call completes, writes
// nothing and says why.
TEST_F(ShapeMask, RenderWithoutAVersionWritesNothing)
{
    MaskHarness harness(QSize(128, 128), 128, 4, 0, QTransform());
    auto layer = maskLayer(false);
    layer->addRegion(square(QPoint(10, 10), 50));
    lumoratest::MessageCapture messages;
    const Mask mask = harness.renderTile(0, 0, *layer);
    EXPECT_EQ(std::count(mask.samples.begin(), mask.samples.end(), 0), std::ptrdiff_t(mask.samples.size()));
    EXPECT_TRUE(messages.contains(QStringLiteral("CShapeRegion::renderAlpha: VersionAsset is NULL!")));
}
