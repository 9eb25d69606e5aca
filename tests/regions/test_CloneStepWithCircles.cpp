// The clone step run over real circle clones: each tile against a whole-image model that blends
// the offset source (clamped into the image) through the circle's fall-off, computed apart from
// its renderer, in id order.

#include "CircularCloneRegion.h"
#include "CloneLayerFilter.h"
#include "CloneRegionDouble.h"
#include "FactoryTables.h"
#include "FilterTileTestSupport.h"
#include "OptionList.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a two-filter pipeline, a generated pattern followed by the clone step, and runs it tile
// by tile with settings that the test's version makes on request. For each tile the expected
// samples are recomputed from the pattern alone, using circleAlpha for the fall-off and the shared
// reference blend. The filters must be added and numbered, and the settings maker assigned, before
// the tile stack is built and run.
const QSize kCloneImage(600, 400);

// 65535 within the inner radius, falling linearly over the band by whole pixels of distance, 0
// from the outer radius on.
int circleAlpha(const CircularCloneRegion &circle, int x, int y)
{
    const qint64 dx = x - circle.point().x(), dy = y - circle.point().y();
    const double root = std::sqrt(double(float(dx * dx) + float(dy * dy)));
    // Returning here also keeps the division below safe when the radii are equal: any distance
    // left then truncates to less than the inner radius, so t is negative.
    if (root >= circle.radius2())
        return 0;
    // The distance is truncated before the subtraction, so full effect lasts until a whole pixel
    // past the inner radius. With radii 40 and 90, distance 40.9 gives t = 0 and 65535, while 65.7
    // gives t = 25 and 32767.
    const int t = int(root) - circle.radius1();
    const int band = circle.radius2() - circle.radius1();
    if (t <= 0)
        return 65535;
    return int((float(band - t) / float(band)) * 65535.0f);
}

class CircleCloneStepTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        filtertest::addPatternSource(m_pipe, kCloneImage);
        m_pipe.addFilter(new CloneLayerFilter, ImagePipeline::Last, QString());
        m_pipe.numberSteps();
        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
    }

    FactoryTables m_tables;
    ImagePipeline m_pipe;
    AssetPtr<pipetest::TestVersion> m_version;
};

} // namespace

// One circle over four tiles, one reading from beyond the image's edge, one healing (left to
// the heal step).
TEST_F(CircleCloneStepTest, TilesMatchTheBlendThroughEachCircle)
{
    CircularCloneRegion first;
    first.setRegionID(1);
    first.setPoint({256, 250});
    first.setRad1(40);
    first.setRad2(90);
    first.setOffset({-130, 60});
    CircularCloneRegion second;
    second.setRegionID(2);
    second.setPoint({520, 60});
    second.setRad1(20);
    second.setRad2(50);
    second.setOffset({70, -40});
    CircularCloneRegion heal;
    heal.setRegionID(3);
    heal.setPoint({100, 100});
    heal.setRad1(20);
    heal.setRad2(40);
    heal.setCompositionMode(ICloneRegion::eHeal);
    const QList<const CircularCloneRegion *> circles{&first, &second, &heal};
    // The captured list holds pointers to this test's local circles, so the maker may only be
    // called while they live. Each call builds new settings from duplicates.
    m_version->settingsMaker = [circles] {
        ProcessingSettings *settings = filtertest::cloneSettings({});
        SettingsLayer *layer = settings->layerByID(Settings::kCloneLayerID);
        // As a version's heal and clone layer has them.
        layer->setOptions(new OptionList(true));
        for (const CircularCloneRegion *circle : circles)
            layer->addRegion(circle->duplicate());
        return settings;
    };
    // Level 0, so the model can use the circles' points, radii and offsets unscaled.
    AssetPtr<TileStack> stack(new TileStack(m_pipe, nullptr, BaseAssetPtr(m_version.get()), 0, false));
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
            long differing = 0;
            long changed = 0;
            for (int c = 0; c < 3; ++c)
                for (int y = cloned.top(); y <= cloned.bottom(); ++y)
                    for (int x = cloned.left(); x <= cloned.right(); ++x) {
                        const int before = pipetest::patternSample(x, y, c, 65535);
                        int expected = before;
                        // The healing circle is in the settings but left out here, so a clone step
                        // that touched its pixels would show up as a difference.
                        for (const CircularCloneRegion *circle : {&first, &second}) {
                            const int a = circleAlpha(*circle, x, y);
                            if (!a)
                                continue;
                            // For the second circle, pixel (550, 30) asks for (620, -10) and reads
                            // (599, 0).
                            const int sx = std::clamp(x + circle->offset().x(), 0, kCloneImage.width() - 1);
                            const int sy = std::clamp(y + circle->offset().y(), 0, kCloneImage.height() - 1);
                            // The source comes from the untouched pattern, never from blended
                            // results. This matters because the first circle overlaps its own
                            // source: (310, 190) reads (180, 250), which the circle also changes.
                            expected = filtertest::referenceBlend(expected, pipetest::patternSample(sx, sy, c, 65535), a);
                        }
                        changed += expected != before;
                        const int got = filtertest::at(*image, x - cloned.left(), y - cloned.top(), c);
                        // The count rises on every mismatch, but only the first in a tile is
                        // reported in detail.
                        if (got != expected && differing++ == 0)
                            ADD_FAILURE() << "first at " << x << ", " << y << ", " << c << ": " << got << " for "
                                          << expected;
                    }
            EXPECT_EQ(differing, 0);
            // Guards against an empty pass, where the model expects no change at all.
            if (col == 0 && row == 0) {
                EXPECT_GT(changed, 0) << "the first circle reaches this tile";
            }
        }
}
