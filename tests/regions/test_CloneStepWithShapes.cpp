// The clone step run over real polygon and curve clones: their masks come from a version's
// feathered region images, so the stack's version is a real version whose settings the test
// gives. Each tile is held to a whole-image model: the source at the offset (scaled to the level,
// clamped into the image) blended through the region's image sample, read at the level's pixel
// times 2^mip.

#include "BezierCloneRegion.h"
#include "PolygonCloneRegion.h"

#include "ShapeRenderSupport.h"

#include "CloneLayerFilter.h"
#include "CloneRegionDouble.h"
#include "FilterTileTestSupport.h"
#include "OptionList.h"
#include "TileRunTestSupport.h"
#include "VersionAsset.h"

#include <gtest/gtest.h>

#include <QPolygon>

#include <functional>
#include <memory>

using namespace regiontest;

namespace {

const QSize kShapeCloneImage(600, 400);

// A version with no master whose processing settings are the test's.
class ClonesVersion : public VersionAsset
{
public:
    ClonesVersion() : VersionAsset(AssetPtr<ImageMasterAsset>(), &assettest::lastingAllocator()) {}

    ProcessingSettings *processingSettingsAcquire() override { return settingsMaker(); }
    void processingSettingsRelease(ProcessingSettings *settings) override { delete settings; }

    std::function<ProcessingSettings *()> settingsMaker;
};

// Clone layer settings holding a copy of the region, as a version's heal and clone layer has
// them (with an option list).
ProcessingSettings *cloneLayerWith(const SettingsRegion &region)
{
    ProcessingSettings *settings = filtertest::cloneSettings({});
    SettingsLayer *layer = settings->layerByID(Settings::kCloneLayerID);
    layer->setOptions(new OptionList(true));
    layer->addRegion(region.duplicate());
    return settings;
}

// A pentagon with a notch, its source up and to the left, reaching past the image's left edge
// at the first level so that the clamp is met too.
const QList<QPoint> kCloneOutline{{0, 0}, {150, -20}, {190, 90}, {95, 60}, {20, 130}};
const QPoint kClonePosition(200, 150);
const QPoint kCloneOffset(-236, -84); // a multiple of 4: whole pixels at mips 0 to 2

template <class Clone>
std::unique_ptr<SettingsRegion> shapeClone()
{
    auto region = std::make_unique<Clone>();
    for (const QPoint &p : kCloneOutline)
        region->addPoint(p);
    region->setFeatherRadius(10);
    region->setInputMode(CShapeRegion::eEditShape);
    region->setPos(kClonePosition);
    region->setRegionID(1);
    region->setRegionPos(0);
    region->setOffset(kCloneOffset);
    return region;
}

class ShapeCloneStepTest : public ShapeRenderTest
{
protected:
    void SetUp() override
    {
        ShapeRenderTest::SetUp();
        pipetest::ensureWorkers();
        filtertest::addPatternSource(m_pipe, kShapeCloneImage);
        m_pipe.addFilter(new CloneLayerFilter, ImagePipeline::Last, QString());
        m_pipe.numberSteps();
    }

    ImagePipeline m_pipe;
};

} // namespace

// A polygon and a curve clone at mips 0 and 1, every tile with its pads: the pixels under the
// full sample equal the source's, those under a partial one the exact blend, every other pixel
// is untouched; the source differs from the destination over the outline.
TEST_F(ShapeCloneStepTest, TilesMatchTheBlendThroughTheRegionImage)
{
    struct Case {
        const char *kind;
        std::function<std::unique_ptr<SettingsRegion>()> make;
    };
    const Case cases[] = {
        {"PolygonClone", shapeClone<PolygonCloneRegion>},
        {"BezierClone", shapeClone<BezierCloneRegion>},
    };
    for (const Case &c : cases)
        for (const int mip : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.kind << " at mip " << mip);
            const std::unique_ptr<SettingsRegion> region = c.make();
            auto *shape = dynamic_cast<CShapeRegion *>(region.get());
            ASSERT_NE(shape, nullptr);
            const AssetPtr<ClonesVersion> version(new ClonesVersion);
            version->settingsMaker = [&region] { return cloneLayerWith(*region); };

            // The region image made as a worker would; the step reads the same one (one per
            // region id), and the model reads its samples.
            std::unique_ptr<ProcessingSettings> held(cloneLayerWith(*region));
            ASSERT_NO_FATAL_FAILURE(prepare(*version.get(), *held->layerByID(Settings::kCloneLayerID)));
            const AssetPtr<CRegionAlphaImgAsset> image = version->regionAlphaImgAsset(shape);
            ASSERT_FALSE(image.isNull());
            const std::vector<uint32_t> samples = samplesOf(*image.get());
            const QPoint origin = shape->alphaOrigin();
            const auto alphaAt = [&](int x, int y) -> int {
                const int u = (x << mip) - origin.x(), v = (y << mip) - origin.y();
                if (u < 0 || v < 0 || u >= image->width() || v >= image->height())
                    return 0;
                return int(samples[size_t(v) * size_t(image->width()) + size_t(u)]);
            };

            AssetPtr<TileStack> stack(new TileStack(m_pipe, nullptr, BaseAssetPtr(version.get()), mip, false));
            const QSize size = stack->size();
            const QPoint shift(kCloneOffset.x() >> mip, kCloneOffset.y() >> mip);
            const QPolygon outline = QPolygon(QVector<QPoint>(kCloneOutline.begin(), kCloneOutline.end())).translated(kClonePosition);
            const int pad = 4, side = 256;
            long full = 0, partial = 0, untouched = 0, fullInside = 0, sourceDiffers = 0;
            for (int row = 0; row * side < size.height(); ++row)
                for (int col = 0; col * side < size.width(); ++col) {
                    SCOPED_TRACE(testing::Message() << "tile " << col << ", " << row);
                    AssetPtr<StackTile> tile = stack->tileAt(col, row, -1);
                    ASSERT_EQ(pipetest::runTile(tile), 0);
                    const MImage *pixels = tile->image();
                    ASSERT_TRUE(pixels);
                    const QSize active = tile->activeSize();
                    const QRect covered(tile->x() - pad, tile->y() - pad, active.width() + 2 * pad,
                                        active.height() + 2 * pad);
                    long differing = 0;
                    for (int y = covered.top(); y <= covered.bottom(); ++y)
                        for (int x = covered.left(); x <= covered.right(); ++x) {
                            const int a = alphaAt(x, y);
                            const int sx = std::clamp(x + shift.x(), 0, size.width() - 1);
                            const int sy = std::clamp(y + shift.y(), 0, size.height() - 1);
                            const bool inside = outline.containsPoint(QPoint(x << mip, y << mip), Qt::OddEvenFill);
                            (a == 65535 ? full : a == 0 ? untouched : partial) += 1;
                            fullInside += a == 65535 && inside;
                            for (int k = 0; k < 3; ++k) {
                                const int before = pipetest::patternSample(x, y, k, 65535);
                                const int source = pipetest::patternSample(sx, sy, k, 65535);
                                sourceDiffers += inside && k == 0 && source != before;
                                const int expected = filtertest::referenceBlend(before, source, a);
                                const int got = filtertest::at(*pixels, x - covered.left(), y - covered.top(), k);
                                if (got != expected && differing++ == 0)
                                    ADD_FAILURE() << "first at " << x << ", " << y << ", " << k << " (alpha " << a
                                                  << "): " << got << " for " << expected << ", before " << before
                                                  << ", source " << source;
                            }
                        }
                    EXPECT_EQ(differing, 0);
                }
            // The model met every kind of pixel, and the outline's inside is mostly full effect.
            EXPECT_GT(full, 1000 >> (2 * mip));
            EXPECT_GT(partial, 100 >> mip);
            EXPECT_GT(untouched, 10000 >> (2 * mip));
            EXPECT_GT(fullInside, 1000 >> (2 * mip));
            EXPECT_GT(sourceDiffers, 1000 >> (2 * mip));
        }
}
