// The automatic-correction step: which layers run it, where a tile sits for the library, its
// errors and failure paths (nothing left allocated), and whole stacks whose tiles must equal one
// pass of the library over the whole image with the same statistics.

#include "ClaravixFilter.h"

#include "AlphaBlend.h"
#include "ClaravixAsset.h"
#include "ClaravixTestSupport.h"
#include "FilterTestSupport.h"
#include "FilterTileTestSupport.h"
#include "HistogramTestSupport.h"
#include "MemoryManager.h"
#include "OptionIds.h"
#include "Pipes.h"
#include "QuietrixFilter.h"
#include "RendererTestSupport.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <thread>

namespace {

using filtertest::at;

// Statistics that are valid without a block.
class EmptyStatistics : public ClaravixAsset
{
public:
    EmptyStatistics() : ClaravixAsset(AssetPtr<VersionAsset>(), 0, true) {}
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        m_done = true;
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return m_done; }

private:
    std::atomic<bool> m_done{false};
};

void cvxEnable(OptionList &options)
{
    options.setBool(optionid::cvxenabled, 0, true, false);
}

class ClaravixFilterTest : public filtertest::FilterTileTest
{
protected:
    void SetUp() override
    {
        FilterTileTest::SetUp();
        pipetest::ensureWorkers();
        MemoryManager::instance();
    }
    void TearDown() override { ClaravixFilter::setStatisticsSource(ClaravixFilter::versionStatisticsSource()); }

    void useStatistics(const BaseAssetPtr &asset)
    {
        if (!asset.isNull())
            histogramtest::waitOnThread(asset);
        ClaravixFilter::setStatisticsSource([asset](const PipeSettings &) { return asset; });
    }
    // Statistics of a small hashed image, gathered by the asset.
    void useMeasuredStatistics()
    {
        m_measured[0].onRun = [](StackTile &tile) { histogramtest::fillHashed(tile, 65535); };
        m_measuredVersion = AssetPtr<histogramtest::StackedVersion>(new histogramtest::StackedVersion);
        m_measuredVersion->stack = AssetPtr<TileStack>(new TileStack(*m_measured.pipe, nullptr, BaseAssetPtr(), 0, true));
        const AssetPtr<ClaravixAsset> asset(new ClaravixAsset(AssetPtr<VersionAsset>(m_measuredVersion.get()), 0, true));
        ASSERT_EQ(histogramtest::waitOnThread(BaseAssetPtr(asset.get())), 0);
        ASSERT_NE(asset->statistics(), nullptr);
        useStatistics(BaseAssetPtr(asset.get()));
    }
    // The layer's run on a worker: the MError kind, -2 for a wait, 0.
    int runLayer(StackTile &tile, SettingsLayer *layer, const std::function<void()> &before = {})
    {
        return filtertest::runOnWorker([&] {
            if (before)
                before();
            m_filter.runLayer(*m_settings, tile.pipeSettings(), tile, layer);
        });
    }

    ClaravixFilter m_filter;
    pipetest::DoublePipe m_measured{{pipetest::patternSource(QSize(300, 200), 65535)}};
    AssetPtr<histogramtest::StackedVersion> m_measuredVersion;
};

} // namespace

TEST_F(ClaravixFilterTest, WhichLayersRun)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_EQ(m_filter.name(), QStringLiteral("Claravix"));
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer())) << "absent";
    mainLayer()->options()->setBool(optionid::cvxenabled, 0, false, false);
    EXPECT_FALSE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer()));
    cvxEnable(*mainLayer()->options());
    EXPECT_TRUE(m_filter.needsToRunLayer(*m_settings, pipe, mainLayer()));
    EXPECT_THROW(m_filter.needsToRunLayer(*m_settings, pipe, nullptr), MError);
    dropOptions(furtherLayer());
    try {
        m_filter.needsToRunLayer(*m_settings, pipe, furtherLayer());
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(error.type(), MError::eNullOptionList);
    }
    EXPECT_TRUE(dynamic_cast<ClaravixFilter *>(Pipe::instance().filter(QStringLiteral("Claravix"))))
        << "the step replaces its stand-in";
    EXPECT_TRUE(dynamic_cast<QuietrixFilter *>(Pipe::instance().filter(QStringLiteral("Quietrix"))))
        << "the step replaces its stand-in";
}

// The scale from this level to the statistics image, the sharpening factor of the level, and the
// transfer's corner with its padding.
TEST(ClaravixFilter, Placement)
{
    struct Case {
        int x, y, pad, statisticsMip, pipeMip;
        int originX, originY;
        float scale, resolution;
    };
    const Case cases[] = {
        {0, 0, 4, 2, 0, -4, -4, 4.0f, 1.0f},
        {0, 0, 4, 1, 3, -4, -4, 0.25f, 0.125f},
        {256, 0, 4, 0, 0, 252, -4, 1.0f, 1.0f},
        {512, 768, 2, 4, 4, 510, 766, 1.0f, 0.0625f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.x << "," << c.y << " statistics " << c.statisticsMip << " pipe "
                                        << c.pipeMip);
        const ClaravixFilter::Placement p = ClaravixFilter::placement(c.x, c.y, c.pad, c.statisticsMip, c.pipeMip);
        EXPECT_EQ(p.originX, c.originX);
        EXPECT_EQ(p.originY, c.originY);
        EXPECT_EQ(p.mapScale, c.scale);
        EXPECT_EQ(p.resolution, c.resolution);
    }
}

// Missing layers, options or statistics; valid statistics without a block leave the tile as it
// was.
TEST_F(ClaravixFilterTest, ErrorsAndStatisticsWithoutBlock)
{
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 5);
    const std::unique_ptr<MImage> input = filtertest::copyOf(*tile->image());
    cvxEnable(*mainLayer()->options());
    useStatistics(BaseAssetPtr());
    EXPECT_EQ(runLayer(*tile.get(), nullptr), int(MError::eNullLayer));
    EXPECT_EQ(runLayer(*tile.get(), mainLayer()), int(MError::eMissingStatistics));
    useStatistics(BaseAssetPtr(new EmptyStatistics));
    EXPECT_EQ(runLayer(*tile.get(), mainLayer()), 0);
    EXPECT_TRUE(std::equal(input->data16(), input->data16() + input->totalBytes() / 2, tile->image()->data16()));
    dropOptions(furtherLayer());
    EXPECT_EQ(runLayer(*tile.get(), furtherLayer()), int(MError::eNullOptionList));
}

// Each allocation of a call failing in turn: a plane (1003, the others freed), the blob (1003) or
// inside the library's pass (-1). Every failure leaves the tile as it was and nothing allocated
// behind; ASan watches the frees.
TEST_F(ClaravixFilterTest, FailurePathsFreeEverything)
{
    useMeasuredStatistics();
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 9);
    const std::unique_ptr<MImage> input = filtertest::copyOf(*tile->image());
    cvxEnable(*mainLayer()->options());
    for (int plane = 1; plane <= 3; ++plane) {
        SCOPED_TRACE(testing::Message() << "plane " << plane);
        EXPECT_EQ(runLayer(*tile.get(), mainLayer(), [plane] { ClaravixImageCopy::failPlaneAllocationForTesting(plane); }),
                  int(MError::eNullImage));
    }
    std::map<int, int> kinds;
    for (int n = 0;; ++n) {
        int kind = 0;
        long left = 0;
        // The library counts the allocations of the calling thread: all on the worker.
        filtertest::runOnWorker([&] {
            const long before = CvxTestAllocationBalance();
            CvxTestFailAllocation(n);
            try {
                m_filter.runLayer(*m_settings, tile->pipeSettings(), *tile.get(), mainLayer());
            } catch (const MError &error) {
                kind = int(error.type());
            }
            CvxTestFailAllocation(-1);
            left = CvxTestAllocationBalance() - before;
        });
        if (kind == 0)
            break;
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        ++kinds[kind];
        EXPECT_TRUE(kind == int(MError::eNullImage) || kind == int(MError::eExternal)) << kind;
        EXPECT_EQ(left, 0) << "allocations left behind";
        EXPECT_TRUE(std::equal(input->data16(), input->data16() + input->totalBytes() / 2, tile->image()->data16()));
        ASSERT_LT(n, 500);
    }
    EXPECT_GE(kinds[int(MError::eNullImage)], 1) << "the blob";
    EXPECT_GT(kinds[int(MError::eExternal)], 0) << "allocations inside the pass";
}

// --- whole stacks ---------------------------------------------------------------------------

namespace {

// An image source of the test's planes (pads repeat the edge) and the correction step; settings
// from the test; statistics measured over the source step of the same stack.
class ClaravixStackTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        StackTest::SetUp();
        pipetest::ensureWorkers();
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
        MemoryManager::instance();
    }
    void TearDown() override { ClaravixFilter::setStatisticsSource(ClaravixFilter::versionStatisticsSource()); }

    // The stack takes its settings when it is made: the layers come first.
    void build(const cvxtest::Planar &image, std::vector<filtertest::LayeredSettings::Setter> layers)
    {
        m_layers = std::move(layers);
        m_image = image;
        m_pipe = std::make_unique<ImagePipeline>();
        auto *source = new pipetest::DoubleFilter(QStringLiteral("Source"), pipetest::source(QSize(image.width, image.height)));
        source->onRun = [this](StackTile &tile) { draw(tile); };
        m_pipe->addFilter(source, ImagePipeline::Last, QString());
        m_pipe->addFilter(new ClaravixFilter, ImagePipeline::Last, QString());
        m_pipe->numberSteps();
        m_version = AssetPtr<pipetest::TestVersion>(new pipetest::TestVersion);
        m_version->settingsMaker = [this] { return filtertest::LayeredSettings(m_layers).settings.release(); };
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe, nullptr, BaseAssetPtr(m_version.get()), 0, true));
        m_measuring = AssetPtr<histogramtest::StackedVersion>(new histogramtest::StackedVersion);
        m_measuring->stack = m_stack;
        m_statistics = AssetPtr<ClaravixAsset>(new ClaravixAsset(AssetPtr<VersionAsset>(m_measuring.get()), 0, true));
        ClaravixFilter::setStatisticsSource([this](const PipeSettings &) { return BaseAssetPtr(m_statistics.get()); });
    }

    void draw(StackTile &tile)
    {
        if (m_beforeDraw)
            m_beforeDraw(tile);
        filtertest::drawTile(tile, [this](int x, int y, int c) {
            return m_image.at(c, std::clamp(x, 0, m_image.width - 1), std::clamp(y, 0, m_image.height - 1));
        });
    }

    // The statistics, gathered as the pipeline gathers them: for a tile that waits for them.
    void gatherStatistics()
    {
        ASSERT_EQ(rendertest::requestTile(m_stack->tileAt(0, 0, 1)), 0);
        ASSERT_TRUE(m_statistics->valid());
    }

    // One pass of the library over the whole image with the asset's statistics.
    cvxtest::Planar wholeImagePass(int tintOption)
    {
        EXPECT_TRUE(m_statistics->valid());
        const ClaravixVariables v = m_statistics->claravixVariables();
        const int mode = ClaravixAsset::mapTintOption(tintOption);
        cvxtest::TransferPlanes planes(m_image);
        const cvxtest::BlobPtr blob(AllocImageBlob(&planes.transfer));
        int strength = 0;
        const int result = ApplyImageBlobParam(
            &planes.transfer, blob.get(), m_statistics->statisticsBlob(), 0, 0, 1.0f, 1.0f, mode == 0 || mode == 2, mode,
            v.tintScale, v.vibrancy, v.vibrancyLevel, v.autoStrength, v.autoStrengthTarget, v.autoStrengthCeiling,
            &strength, v.contrast, v.contrastDegree, v.contrastMode, v.blackEnhancement, v.skinToneBias,
            v.skinToneBiasScale, v.sharpen, v.sharpenScale, v.skinTone, 0, v.skinToneScale, v.dcf, v.dcfMode,
            v.diffusion, nullptr, nullptr);
        EXPECT_EQ(result, 0);
        return planes.toPlanar();
    }

    // Every tile's active area against f(x, y, c): how many samples differ, the largest
    // difference, and how many differ more than two pixels inside the image's edges.
    struct Differences {
        long differing = 0;
        int largest = 0;
        long inside = 0;
    };
    Differences compareTiles(const std::function<uint16_t(int, int, int)> &f)
    {
        Differences found;
        const QSize grid((m_image.width + 255) / 256, (m_image.height + 255) / 256);
        for (int row = 0; row < grid.height(); ++row)
            for (int col = 0; col < grid.width(); ++col) {
                const AssetPtr<StackTile> tile = m_stack->tileAt(col, row, 1);
                EXPECT_EQ(rendertest::requestTile(tile), 0);
                const MImage &image = *tile->image();
                const QSize active = tile->activeSize();
                for (int c = 0; c < 3; ++c)
                    for (int y = 0; y < active.height(); ++y)
                        for (int x = 0; x < active.width(); ++x) {
                            const int X = tile->x() + x, Y = tile->y() + y;
                            const int d = std::abs(int(at(image, x + 4, y + 4, c)) - int(f(X, Y, c)));
                            found.differing += d != 0;
                            found.largest = std::max(found.largest, d);
                            found.inside += d != 0 && X >= 2 && Y >= 2 && X < m_image.width - 2 && Y < m_image.height - 2;
                        }
            }
        return found;
    }

    FactoryTables m_tables;
    cvxtest::Planar m_image;
    std::unique_ptr<ImagePipeline> m_pipe;
    AssetPtr<pipetest::TestVersion> m_version;
    AssetPtr<TileStack> m_stack;
    AssetPtr<histogramtest::StackedVersion> m_measuring;
    AssetPtr<ClaravixAsset> m_statistics;
    std::vector<filtertest::LayeredSettings::Setter> m_layers;
    std::function<void(StackTile &)> m_beforeDraw;
};

} // namespace

// The tint option reaches the library as variant 0, 2, 3, 3 with tint correction on, on, off,
// off: the tiles equal the whole-image pass with those arguments, bit for bit (every step of the
// pass is per pixel with sharpening off).
TEST_F(ClaravixStackTest, TintOptionAndTilesEqualTheWholeImage)
{
    for (const int option : {0, 1, 2, 7}) {
        SCOPED_TRACE(testing::Message() << "option 225 = " << option);
        build(cvxtest::castScene(600, 400, 1, 1.2, 17), {[option](OptionList &o) {
                  cvxEnable(o);
                  o.setInt(optionid::cvxtintmeta, 0, option, false);
              }});
        gatherStatistics();
        const cvxtest::Planar whole = wholeImagePass(option);
        const Differences found = compareTiles([&](int x, int y, int c) { return whole.at(c, x, y); });
        EXPECT_EQ(found.differing, 0) << "largest difference " << found.largest;
    }
    // The variants differ on this scene, so the mapping is seen.
    EXPECT_NE(wholeImagePass(0).plane[1], wholeImagePass(2).plane[1]);
}

// A further layer corrects the step's input into the scratch image, blended in at half opacity.
TEST_F(ClaravixStackTest, FurtherLayerBlends)
{
    build(cvxtest::castScene(400, 300, 1, 1.1, 5), {[](OptionList &) {}, [](OptionList &o) {
                                                         cvxEnable(o);
                                                         o.setDouble(optionid::layerOpacity, 0, 0.5, false);
                                                     }});
    gatherStatistics();
    const cvxtest::Planar whole = wholeImagePass(2);
    const uint16_t alpha = uint16_t(65535.0 * 0.5);
    const Differences found = compareTiles(
        [&](int x, int y, int c) { return blendExact(m_image.at(c, x, y), whole.at(c, x, y), alpha); });
    EXPECT_EQ(found.differing, 0) << "largest difference " << found.largest;
}

// A tile asked for while the statistics are still being gathered waits for all of them.
TEST_F(ClaravixStackTest, TilesWaitForCompleteStatistics)
{
    build(cvxtest::castScene(600, 400, 1, 1.2, 3), {cvxEnable});
    AssetPtr<pipetest::Latch> latch(new pipetest::Latch);
    m_beforeDraw = [&](StackTile &tile) {
        if (tile.col() == 2 && tile.row() == 1)
            pipetest::waitFor(*latch.get());
    };
    const AssetPtr<StackTile> tile = m_stack->tileAt(0, 0, 1);
    std::atomic<int> result{-1};
    std::thread requester([&] { result = rendertest::requestTile(tile); });
    latch->waitStarted();
    EXPECT_FALSE(m_statistics->valid());
    EXPECT_EQ(result.load(), -1);
    latch->open(0);
    requester.join();
    ASSERT_EQ(result.load(), 0);
    const cvxtest::Planar whole = wholeImagePass(2);
    const MImage &image = *tile->image();
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(at(image, x + 4, y + 4, c), whole.at(c, x, y)) << x << "," << y;
}

// A corpus JPEG (reduced so that its statistics are those of mip 0) corrected tile by tile, with
// sharpening on as well: the tiles against one pass over the whole image.
TEST_F(ClaravixStackTest, CorpusJpegTilesEqualTheWholeImage)
{
    const QStringList jpegs = cvxtest::corpusJpegs(1000000);
    if (jpegs.isEmpty())
        GTEST_SKIP() << "no corpus JPEG of a megapixel in " << lumoratest::testImagesDir().toStdString();
    cvxtest::Planar image = cvxtest::loadJpeg16(jpegs.front());
    while (qint64(image.width) * image.height >= 2 * ClaravixAsset::kStatisticsPixels * 2)
        image = cvxtest::halve(image);
    build(image, {cvxEnable});
    ASSERT_EQ(ClaravixAsset::statisticsMip(QSize(image.width, image.height)), 0);
    for (const bool sharpen : {false, true}) {
        SCOPED_TRACE(sharpen ? "sharpening" : "no sharpening");
        ClaravixVariables variables;
        variables.sharpen = sharpen;
        m_statistics->setClaravixVariables(variables);
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe, nullptr, BaseAssetPtr(m_version.get()), 0, true));
        m_measuring->stack = m_stack;
        gatherStatistics();
        const cvxtest::Planar whole = wholeImagePass(2);
        const Differences found = compareTiles([&](int x, int y, int c) { return whole.at(c, x, y); });
        std::cout << "[ corpus  ] " << QFileInfo(jpegs.front()).fileName().toStdString() << " " << image.width << " x "
                  << image.height << (sharpen ? " sharpened" : "") << ": " << found.differing
                  << " samples differ (largest " << found.largest << "), " << found.inside
                  << " of them more than two pixels inside the edges\n";
        EXPECT_EQ(found.inside, 0);
        if (!sharpen) {
            EXPECT_EQ(found.differing, 0);
        }
    }
}
