// The layer filter: the exact blend and its vector twin, the alpha images of further layers, the
// order and choice of the layers that run, resumable region rendering, and runs through a stack.

#include "FactoryTables.h"
#include "LayerFilter.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "SettingsRegion.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

using namespace pipetest;

namespace {

uint16_t &sample(const MImage &image, int x, int y, int c)
{
    const std::ptrdiff_t plane = image.planer() ? image.planeWords() : 1;
    return image.data16()[c * plane + std::ptrdiff_t(y) * image.rowWords() + std::ptrdiff_t(x) * image.nextPixel16()];
}

void fillPlanes(MImage &image, std::mt19937 &rng, int low = 0)
{
    std::uniform_int_distribution<int> value(low, 65535);
    for (int c = 0; c < image.numChannels(); ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                sample(image, x, y, c) = uint16_t(value(rng));
}

// The blend as exact rational arithmetic, rounded to nearest.
uint16_t referenceBlend(int d, int s, int a)
{
    return uint16_t(std::floor((double(d) * (65535 - a) + double(s) * a) / 65535.0 + 0.5));
}

// A region whose reach and rendering the test sets: it covers the tile's left half with 40000 and
// answers "not yet" the first times it is asked to render.
class RegionDouble : public SettingsRegion
{
public:
    RegionDouble(int id, int position, bool inTile) : SettingsRegion(Circular), m_inTile(inTile)
    {
        setRegionID(id);
        setRegionPos(position);
    }

    int xmpVersion() const override { return 1; }
    QString toString() override { return QString(); }
    bool fromString(QString) override { return false; }
    using SettingsRegion::alphaInTile;
    bool alphaInTile(StackTile &, SettingsLayer *, const PipeSettings &) override { return m_inTile; }
    TMReturnStatus renderAlpha(StackTile &, MImage *alpha, const PipeSettings &, bool inverted, SettingsLayer *) override
    {
        ++renders;
        lastInverted = inverted;
        if (waitsLeft > 0) {
            --waitsLeft;
            return TMReturnStatus(TmTask::Requeue, nullptr);
        }
        for (int y = 0; y < alpha->paddedHeight(); ++y)
            for (int x = 0; x < alpha->paddedWidth() / 2; ++x)
                sample(*alpha, x, y, 0) = 40000;
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    bool operator==(const SettingsRegion &) const override { return false; }
    void applyTransform(const QTransform &) override {}

    int renders = 0;
    int waitsLeft = 0;
    bool lastInverted = false;

private:
    bool m_inTile;
};

// A layer step that records the layers it runs. The main layer fills the tile with 100; a further
// layer with id n writes 1000 n into the scratch image and asks for the blend unless told not to.
class LayerDouble : public LayerFilter
{
public:
    QString name() const override { return QStringLiteral("LayerDouble"); }
    bool isLargeRadius(const ProcessingSettings &, const PipeSettings &) const override { return largeRadius; }
    bool needsMainLayerCopy() const override { return mainCopy; }
    bool needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const override
    {
        return layer && !(layer->layerID() == 0 && !mainRuns);
    }
    void runLayer(const ProcessingSettings &, const PipeSettings &, StackTile &tile, SettingsLayer *layer) const override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ran.push_back(layer->layerID());
        }
        if (layer->layerID() == 0) {
            std::fill(tile.image()->data16(), tile.image()->data16() + tile.image()->totalBytes() / 2, uint16_t(100));
            return;
        }
        MImage *scratch = tile.tempImage();
        std::fill(scratch->data16(), scratch->data16() + scratch->totalBytes() / 2, uint16_t(1000 * layer->layerID()));
        tile.setAlphaBlending(blend);
    }

    bool largeRadius = false;
    bool mainCopy = false;
    bool mainRuns = true;
    bool blend = true;
    mutable std::vector<int> ran;

private:
    mutable std::mutex m_mutex;
};

class LayerFilterTest : public StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), 0, false));
        m_settings = std::make_unique<ProcessingSettings>(nullptr);
        m_settings->addLayer(layer(0, 0));
        m_filter.setStep(1);
    }

    static SettingsLayer *layer(int id, int position) { return pipetest::layerWithOptions(id, position); }
    SettingsLayer *addLayer(int id, int position)
    {
        SettingsLayer *l = layer(id, position);
        m_settings->addLayer(l);
        return l;
    }
    // The stack's last step is kept, so one place gives the same tile again; the test's alpha
    // images start afresh.
    AssetPtr<StackTile> tile(int col = 0)
    {
        AssetPtr<StackTile> t = m_stack->tileAt(col, 0, -1);
        for (int i = 0; i < t->alphaImageCount(); ++i)
            t->deleteAlphaImage(i);
        t->setAlphaState(StackTile::NoAlpha);
        t->completedRegions().clear();
        t->setImage(new MImage(1, 256, 256, 3, 2, true, 4), true);
        return t;
    }
    const PipeSettings &pipe() const { return m_stack->pipeSettings(); }
    SettingsLayer *mainLayer() const { return m_settings->layerByID(0); }

    FactoryTables m_tables;
    StandInPipe m_pipe{{source(QSize(1000, 600)), idle()}};
    AssetPtr<TileStack> m_stack;
    std::unique_ptr<ProcessingSettings> m_settings;
    LayerDouble m_filter;
};

} // namespace

// Full coverage gives the layer result, none keeps the destination, and in between the sample is
// the rounded exact mix; the vector form gives the same bits over random images, interleaved
// alpha and widths that leave a tail.
TEST(LayerFilterBlend, ExactMixScalarAndVectorAgree)
{
    struct Case {
        int d, s, a;
        int expected;
    };
    const Case cases[] = {
        {40000, 60000, 65535, 60000}, {40000, 0, 65535, 0},       {0, 65535, 65535, 65535}, {1, 65535, 65535, 65535},
        {40000, 60000, 0, 40000},     {65535, 0, 1, 65534},       {0, 65535, 1, 1},         {40000, 60000, 32768, 50000},
        {12345, 54321, 32767, 33333}, {65535, 65535, 12345, 65535},
    };
    for (const bool simd : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << simd << ": " << c.d << " " << c.s << " " << c.a);
            MImage d(1, 9, 1, 3, 2, true, 0), s(1, 9, 1, 3, 2, true, 0), a(1, 9, 1, 1, 2, false, 0);
            std::fill(d.data16(), d.data16() + d.totalBytes() / 2, uint16_t(c.d));
            std::fill(s.data16(), s.data16() + s.totalBytes() / 2, uint16_t(c.s));
            std::fill(a.data16(), a.data16() + a.totalBytes() / 2, uint16_t(c.a));
            (simd ? LayerFilter::doAlphaBlendingSIMD : LayerFilter::doAlphaBlending)(&d, &s, &a);
            EXPECT_EQ(c.expected, referenceBlend(c.d, c.s, c.a));
            for (int x = 0; x < 9; ++x)
                for (int p = 0; p < 3; ++p)
                    ASSERT_EQ(sample(d, x, 0, p), c.expected) << x << ", " << p;
        }
    }

    std::mt19937 rng(44);
    for (const int width : {1, 7, 8, 13, 256}) {
        SCOPED_TRACE(width);
        MImage layer(1, width, 11, 3, 2, true, 4), alpha(1, width, 11, 1, 2, false, 4);
        MImage scalar(1, width, 11, 3, 2, true, 4), vector(1, width, 11, 3, 2, true, 4);
        fillPlanes(layer, rng);
        fillPlanes(scalar, rng);
        fillPlanes(alpha, rng);
        // Rows of no coverage take the vector loop's shortcut.
        for (int x = 0; x < alpha.paddedWidth(); ++x)
            sample(alpha, x, 3, 0) = 0;
        std::copy(scalar.data16(), scalar.data16() + scalar.totalBytes() / 2, vector.data16());
        const std::unique_ptr<MImage> before(MImage::createCopy(&scalar));
        LayerFilter::doAlphaBlending(&scalar, &layer, &alpha);
        LayerFilter::doAlphaBlendingSIMD(&vector, &layer, &alpha);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < scalar.paddedHeight(); ++y)
                for (int x = 0; x < scalar.paddedWidth(); ++x) {
                    const int expected = referenceBlend(sample(*before, x, y, c), sample(layer, x, y, c),
                                                        sample(alpha, x, y, 0));
                    ASSERT_EQ(sample(scalar, x, y, c), expected) << x << ", " << y << ", " << c;
                    ASSERT_EQ(sample(vector, x, y, c), expected) << x << ", " << y << ", " << c;
                }
    }

    MImage image(1, 4, 4, 3, 2, true, 0);
    try {
        LayerFilter::doAlphaBlending(&image, nullptr, &image);
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullImage);
    }
}

// Which further layers get an alpha image in a tile, and what it starts at.
TEST_F(LayerFilterTest, AlphaImagesStartAtOpacityWhereTheLayerCanAct)
{
    struct Case {
        const char *what;
        bool invert;
        double opacity; // < 0: the layer holds none
        int regions;    // 0: none; 1: one reaching the tile; -1: one that does not
        bool enabled;
        int expected; // -1: no alpha image
    };
    const Case cases[] = {
        {"no region", false, -1, 0, true, 65535},
        {"no region, half opacity", false, 0.5, 0, true, 32767},
        {"inverted, region in the tile", true, -1, 1, true, 65535},
        {"inverted, opacity 0.25", true, 0.25, 1, true, 16383},
        {"plain, region in the tile", false, -1, 1, true, 0},
        {"plain, region elsewhere", false, -1, -1, true, -1},
        {"disabled", false, -1, 0, false, -1},
        {"opacity above 1", false, 3.0, 0, true, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_settings = std::make_unique<ProcessingSettings>(nullptr);
        m_settings->addLayer(layer(0, 0));
        SettingsLayer *further = addLayer(1, 1);
        further->options()->setBool(optionid::invertRegions, 0, c.invert, false);
        if (c.opacity >= 0)
            further->options()->setDouble(optionid::layerOpacity, 0, c.opacity, false);
        if (c.regions != 0)
            further->addRegion(new RegionDouble(0, 0, c.regions > 0));
        further->setEnabled(c.enabled);
        AssetPtr<StackTile> t = tile();
        EXPECT_TRUE(m_filter.prerequisites(*m_settings, pipe(), *t.get()).isEmpty());
        EXPECT_EQ(t->alphaState(), StackTile::AlphaAllocated);
        const MImage *alpha = t->alphaImage(1);
        if (c.expected < 0) {
            EXPECT_EQ(alpha, nullptr);
            continue;
        }
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(alpha->isFormat(1, 256, 256, 1, 2, false, 4));
        EXPECT_EQ(std::count(alpha->data16(), alpha->data16() + alpha->totalBytes() / 2, uint16_t(c.expected)),
                  alpha->totalBytes() / 2);
    }

    // Only the main layer: nothing is allocated.
    m_settings = std::make_unique<ProcessingSettings>(nullptr);
    m_settings->addLayer(layer(0, 0));
    AssetPtr<StackTile> t = tile();
    m_filter.allocateAlphaImages(*m_settings, pipe(), *t.get());
    for (int i = 0; i < t->alphaImageCount(); ++i)
        EXPECT_EQ(t->alphaImage(i), nullptr);
}

// Layers run by ascending id whatever their positions, each further result blended onto what the
// layers before made; disabled further layers are skipped, the main layer always runs.
TEST_F(LayerFilterTest, LayersRunInIdOrderAndBlendInTurn)
{
    addLayer(1, 2);
    addLayer(2, 1);
    addLayer(3, 3)->setEnabled(false);
    mainLayer()->setEnabled(false);
    AssetPtr<StackTile> t = tile();
    m_filter.run(*m_settings, pipe(), *t.get());
    EXPECT_EQ(m_filter.ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(t->alphaImage(3), nullptr);
    // Layer 2 blends last, with full coverage.
    EXPECT_EQ(sample(*t->image(), 17, 30, 1), 2000);
    EXPECT_TRUE(m_filter.needsToRun(*m_settings, pipe()));

    // Without the blending request the tile keeps what the main layer made.
    m_filter.ran.clear();
    m_filter.blend = false;
    t = tile();
    m_filter.run(*m_settings, pipe(), *t.get());
    EXPECT_EQ(m_filter.ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sample(*t->image(), 17, 30, 1), 100);
}

TEST_F(LayerFilterTest, PartialCoverageMixesTheLayerIn)
{
    SettingsLayer *further = addLayer(1, 1);
    auto *region = new RegionDouble(0, 0, true);
    further->addRegion(region);
    AssetPtr<StackTile> t = tile();
    m_filter.run(*m_settings, pipe(), *t.get());
    EXPECT_FALSE(region->lastInverted);
    EXPECT_EQ(sample(*t->image(), 3, 9, 0), referenceBlend(100, 1000, 40000)) << "covered by the region";
    EXPECT_EQ(sample(*t->image(), 200, 9, 0), 100) << "outside it";
}

// A region whose rendering has to wait is rendered again when the run resumes; the regions done
// before the wait are not.
TEST_F(LayerFilterTest, RegionRenderingResumesWhereItWaited)
{
    SettingsLayer *further = addLayer(1, 1);
    auto *first = new RegionDouble(0, 0, true);
    auto *second = new RegionDouble(1, 1, true);
    second->waitsLeft = 1;
    further->addRegion(first);
    further->addRegion(second);
    further->options()->setBool(optionid::invertRegions, 0, true, false);
    AssetPtr<StackTile> t = tile();
    EXPECT_THROW(m_filter.run(*m_settings, pipe(), *t.get()), TMReturnStatus);
    EXPECT_EQ(t->alphaState(), StackTile::AlphaAllocated);
    EXPECT_TRUE(m_filter.ran.empty()) << "no layer runs before the masks are complete";
    m_filter.run(*m_settings, pipe(), *t.get());
    EXPECT_EQ(first->renders, 1);
    EXPECT_EQ(second->renders, 2);
    EXPECT_TRUE(second->lastInverted);
    EXPECT_EQ(t->alphaState(), StackTile::AlphaRendered);
    EXPECT_EQ(t->completedRegions(), (QList<QPair<int, int>>{{1, 0}, {1, 1}}));
    EXPECT_EQ(m_filter.ran, (std::vector<int>{0, 1}));

    // A region that reaches a tile with no alpha image sends the run back to allocation.
    AssetPtr<StackTile> other = tile(1);
    other->setAlphaState(StackTile::AlphaAllocated);
    try {
        m_filter.run(*m_settings, pipe(), *other.get());
        ADD_FAILURE() << "no requeue";
    } catch (const TMReturnStatus &status) {
        EXPECT_EQ(status.action(), TmTask::Requeue);
    }
    EXPECT_EQ(other->alphaState(), StackTile::NoAlpha);
}

// A tile image of another format is replaced by a standard tile before the layers run.
TEST_F(LayerFilterTest, ForeignTileFormatIsReplaced)
{
    AssetPtr<StackTile> t = m_stack->tileAt(0, 0, -1);
    t->setImage(new MImage(1, 256, 256, 1, 2, true, 4), true);
    m_filter.run(*m_settings, pipe(), *t.get());
    ASSERT_NE(t->image(), nullptr);
    EXPECT_TRUE(t->image()->isFormat(1, 256, 256, 3, 2, true, 4));
    EXPECT_EQ(sample(*t->image(), 0, 0, 2), 100);
}

// Missing layers and regions are errors of their own kinds (a stack tile publishes them as 8088).
TEST_F(LayerFilterTest, MissingLayerOrRegionThrows)
{
    SettingsLayer *further = addLayer(1, 1);
    AssetPtr<StackTile> t = tile();
    auto &layers = const_cast<QMap<int, SettingsLayer *> &>(m_settings->layersByID());
    layers.insert(5, nullptr);
    try {
        m_filter.prerequisites(*m_settings, pipe(), *t.get());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullLayer);
    }
    layers.remove(5);
    auto &regions = const_cast<QMap<int, SettingsRegion *> &>(further->regionsByID());
    regions.insert(7, nullptr);
    t->setAlphaState(StackTile::AlphaAllocated);
    try {
        m_filter.prerequisites(*m_settings, pipe(), *t.get());
        ADD_FAILURE() << "no error";
    } catch (const MError &e) {
        EXPECT_EQ(e.type(), MError::eNullRegion);
    }
    regions.remove(7);
}

// Through a stack: a large-radius step whose main layer does not run takes the tile of the step
// before; a missing layer fails the tile with 8088.
TEST_F(LayerFilterTest, RunsThroughTheStack)
{
    ensureWorkers();
    ImagePipeline pipeline;
    auto *source = new DoubleFilter(QStringLiteral("Source"), patternSource(QSize(600, 300)));
    source->onRun = [](StackTile &t) { makePattern(t, 65535); };
    auto *step = new LayerDouble;
    step->largeRadius = true;
    step->mainRuns = false;
    step->mainCopy = true;
    pipeline.addFilter(source, ImagePipeline::Last, QString());
    pipeline.addFilter(step, ImagePipeline::Last, QString());
    pipeline.numberSteps();

    AssetPtr<TestVersion> version(new TestVersion);
    bool broken = false;
    version->settingsMaker = [&broken] {
        Settings settings;
        settings.addLayer(layer(0, 0));
        settings.addLayer(layer(1, 1));
        auto *made = new ProcessingSettings(&settings);
        if (broken)
            const_cast<QMap<int, SettingsLayer *> &>(made->layersByID()).insert(9, nullptr);
        return made;
    };
    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, version, 0, false));
    AssetPtr<StackTile> t = stack->tileAt(1, 0, -1);
    ASSERT_EQ(runTile(t), 0);
    // The further layer blended 1000 over the pattern everywhere.
    EXPECT_TRUE(holdsPattern(*t.get(), 65535, [](int) { return 1000; }));
    EXPECT_EQ(step->ran, (std::vector<int>{1}));

    step->blend = false;
    step->ran.clear();
    stack->versionSettingsChanged(1);
    AssetPtr<StackTile> again = stack->tileAt(1, 0, -1);
    ASSERT_EQ(runTile(again), 0);
    EXPECT_TRUE(holdsPattern(*again.get(), 65535)) << "the step before's image, unchanged";

    broken = true;
    stack->versionSettingsChanged(1);
    AssetPtr<StackTile> failing = stack->tileAt(0, 0, -1);
    EXPECT_EQ(runTile(failing), StackTile::kFailed);
}
