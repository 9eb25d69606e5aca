// The clone step on stacks of a pattern source: every tile of the image against a whole-image
// model of the clone (sources read from the step before, clamped into the image, blended in id
// order with the exact blend), the offset at a reduced mip level, the step's answers and the
// prerequisites of enabled and disabled regions.

#include "CloneLayerFilter.h"
#include "CloneRegionDouble.h"
#include "FilterTileTestSupport.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using filtertest::CloneRegionDouble;
using filtertest::referenceBlend;

namespace {

const QSize kImage(600, 400);

class CloneStackTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        filtertest::addPatternSource(m_pipe, kImage);
        m_pipe.addFilter(m_clone = new CloneLayerFilter, ImagePipeline::Last, QString());
        m_pipe.numberSteps();
        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
    }

    AssetPtr<TileStack> stackFor(const QList<const CloneRegionDouble *> &regions, int mip = 0, bool layerEnabled = true)
    {
        m_version->settingsMaker = [regions, layerEnabled] { return filtertest::cloneSettings(regions, layerEnabled); };
        return AssetPtr<TileStack>(new TileStack(m_pipe, nullptr, BaseAssetPtr(m_version.get()), mip, false));
    }

    // Every tile of the stack, pads included, against the model: the pattern, and inside each
    // tile's active area and pad the regions that reach the tile blended in id order, each
    // reading the pattern at its shift clamped into the image.
    void expectModel(const AssetPtr<TileStack> &stack, const QList<const CloneRegionDouble *> &regions,
                     const QList<QPoint> &shifts)
    {
        const int pad = 4;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                SCOPED_TRACE(testing::Message() << "tile " << col << ", " << row);
                AssetPtr<StackTile> tile = stack->tileAt(col, row, -1);
                ASSERT_EQ(pipetest::runTile(tile), 0);
                const MImage *image = tile->image();
                ASSERT_TRUE(image);
                const QSize active = tile->activeSize();
                const QRect cloned(tile->x() - pad, tile->y() - pad, active.width() + 2 * pad, active.height() + 2 * pad);
                const QRect padded(tile->x() - pad, tile->y() - pad, 256 + 2 * pad, 256 + 2 * pad);
                long differing = 0;
                for (int c = 0; c < 3; ++c)
                    for (int y = padded.top(); y <= padded.bottom(); ++y)
                        for (int x = padded.left(); x <= padded.right(); ++x) {
                            int expected = pipetest::patternSample(x, y, c, 65535);
                            for (qsizetype i = 0; i < regions.size() && cloned.contains(x, y); ++i) {
                                const CloneRegionDouble &region = *regions[i];
                                const bool reaches = region.area.intersects(padded);
                                if (!region.enabled() || region.compositionMode() != 0 || !reaches || !region.alphaAt(x, y))
                                    continue;
                                const int sx = std::clamp(x + shifts[i].x(), 0, kImage.width() - 1);
                                const int sy = std::clamp(y + shifts[i].y(), 0, kImage.height() - 1);
                                expected = referenceBlend(expected, pipetest::patternSample(sx, sy, c, 65535),
                                                          region.alphaAt(x, y));
                            }
                            const int got = filtertest::at(*image, x - padded.left(), y - padded.top(), c);
                            if (got != expected && differing++ == 0)
                                ADD_FAILURE() << "first at " << x << ", " << y << ", " << c << ": " << got << " for "
                                              << expected << " (the step before: "
                                              << pipetest::patternSample(x, y, c, 65535) << ")";
                        }
                EXPECT_EQ(differing, 0);
            }
    }

    ImagePipeline m_pipe;
    CloneLayerFilter *m_clone = nullptr; // owned by the pipeline
    AssetPtr<pipetest::TestVersion> m_version;
};

TEST_F(CloneStackTest, TilesMatchTheWholeImageModel)
{
    struct Case {
        const char *name;
        QList<CloneRegionDouble *> regions;
        QList<QPoint> shifts; // the source shift of each region at mip 0
    };
    const Case cases[] = {
        {"one region over four tiles", {new CloneRegionDouble(1, QRect(200, 180, 120, 150), 40000, {37, 11})}, {{37, 11}}},
        {"sources off the image repeat its edge",
         {new CloneRegionDouble(1, QRect(0, 0, 90, 70), 52000, {-100, -80}),
          new CloneRegionDouble(2, QRect(540, 340, 60, 60), 65535, {90, 75})},
         {{-100, -80}, {90, 75}}},
        {"overlapping regions in id order, both reading the step before",
         {new CloneRegionDouble(2, QRect(100, 100, 200, 200), 30000, {-50, 120}),
          new CloneRegionDouble(1, QRect(150, 150, 200, 200), 50000, {210, -40})},
         {{-50, 120}, {210, -40}}},
        {"alpha 65535 gives the source", {new CloneRegionDouble(1, QRect(250, 10, 30, 300), 65535, {-200, 60})}, {{-200, 60}}},
        {"a disabled region and a heal region change nothing",
         {new CloneRegionDouble(1, QRect(0, 0, 600, 400), 65535, {5, 5}, 0, false),
          new CloneRegionDouble(2, QRect(0, 0, 600, 400), 65535, {9, 9}, 1),
          new CloneRegionDouble(3, QRect(0, 0, 600, 400), 0, {9, 9})},
         {{5, 5}, {9, 9}, {9, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<const CloneRegionDouble *> regions(c.regions.begin(), c.regions.end());
        // The model applies regions in id order, as the layer keys them.
        std::sort(regions.begin(), regions.end(), [](auto *a, auto *b) { return a->regionID() < b->regionID(); });
        QList<QPoint> shifts;
        for (const CloneRegionDouble *region : regions)
            shifts << c.shifts[c.regions.indexOf(const_cast<CloneRegionDouble *>(region))];
        expectModel(stackFor(regions), regions, shifts);
        qDeleteAll(c.regions);
    }
}

TEST_F(CloneStackTest, ReducedMipRoundsTheScaledOffset)
{
    // (10, -6) at mip 2 is (2.5, -1.5), rounded half away from zero.
    CloneRegionDouble region(1, QRect(40, 30, 100, 60), 65535, {10, -6});
    expectModel(stackFor({&region}, 2), {&region}, {{3, -2}});
    CloneRegionDouble other(1, QRect(40, 30, 100, 60), 65535, {-10, 6});
    expectModel(stackFor({&other}, 2), {&other}, {{-3, 2}});
}

TEST_F(CloneStackTest, AnswersAndPrerequisites)
{
    CloneRegionDouble heal(1, QRect(0, 0, 10, 10), 65535, {0, 0}, 1);
    CloneRegionDouble disabled(2, QRect(10, 10, 20, 20), 65535, {400, 300}, 0, false);
    struct Case {
        const char *name;
        QList<const CloneRegionDouble *> regions;
        bool layerEnabled;
        bool runs;
    };
    const Case cases[] = {
        {"no regions", {}, true, false},
        {"heal regions only", {&heal}, true, false},
        {"a disabled clone region", {&heal, &disabled}, true, true},
        {"the layer disabled", {&disabled}, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AssetPtr<TileStack> stack = stackFor(c.regions, 0, c.layerEnabled);
        std::unique_ptr<ProcessingSettings> settings(m_version->settingsMaker());
        EXPECT_EQ(m_clone->needsToRun(*settings, stack->pipeSettings()), c.runs);
        EXPECT_EQ(m_clone->isLargeRadius(*settings, stack->pipeSettings()), c.runs);
        AssetPtr<StackTile> tile = stack->tileAt(0, 0, -1);
        const QList<BaseAssetPtr> prerequisites = m_clone->prerequisites(*settings, stack->pipeSettings(), *tile.get());
        if (!c.runs) {
            EXPECT_TRUE(prerequisites.isEmpty());
            continue;
        }
        // The disabled region's sources lie in tiles (1, 1) and (2, 1) of the step before; the
        // tile's own place comes last.
        ASSERT_EQ(prerequisites.size(), 3);
        EXPECT_EQ(prerequisites[0].asset(), stack->tileAt(1, 1, 0).get());
        EXPECT_EQ(prerequisites[1].asset(), stack->tileAt(2, 1, 0).get());
        EXPECT_EQ(prerequisites[2].asset(), stack->tileAt(0, 0, 0).get());
        // Disabled, it changes nothing.
        expectModel(stack, c.regions, {{0, 0}, {400, 300}});
    }
}

} // namespace
