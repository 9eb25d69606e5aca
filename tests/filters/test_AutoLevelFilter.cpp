// The automatic levels step: when it runs, its errors, its wait for the histogram, and tiles
// stretched from the histogram of an even grey ramp against the NumPy model, alike at every mip.

#include "FilterTileTestSupport.h"
#include "HistogramReference.h"
#include "HistogramTestSupport.h"
#include "OptionIds.h"
#include "TileRunTestSupport.h"

#include "AutoLevelFilter.h"
#include "CGammaLut.h"
#include "HistogramAsset.h"
#include "MError.h"
#include "Pipes.h"
#include "Zezurude.h"

#include <gtest/gtest.h>

#include <future>
#include <functional>

using namespace filtertest;

namespace {

// Every value 0 .. 65535 once, grey: 256 x 256 pixels, row by row.
uint16_t rampSample(int x, int y)
{
    return uint16_t(y * 256 + x);
}

// A version over the ramp's stack whose own stacks hand out settings snapshots without layers.
class RampVersion : public histogramtest::StackedVersion
{
public:
    ProcessingSettings *processingSettingsAcquire() override { return new ProcessingSettings(nullptr); }
    void processingSettingsRelease(ProcessingSettings *settings) override { delete settings; }
};

class AutoLevelFilterTest : public FilterTileTest
{
protected:
    void SetUp() override
    {
        FilterTileTest::SetUp();
        pipetest::ensureWorkers();
    }

    // A version whose stack draws the ramp once the gate opens.
    void makeRampVersion()
    {
        m_rampPipe[0].onRun = [this](StackTile &tile) {
            m_gate.wait();
            const int pad = tile.pipeSettings().tilePad();
            MImage image(1, 256, 256, 3, 2, true, pad);
            for (int c = 0; c < 3; ++c)
                for (int y = -pad; y < 256 + pad; ++y)
                    for (int x = -pad; x < 256 + pad; ++x)
                        at(image, x + pad, y + pad, c) = rampSample(std::clamp(x, 0, 255), std::clamp(y, 0, 255));
            tile.setImage(&image, false);
        };
        m_version = AssetPtr<RampVersion>(new RampVersion);
        m_version->stack = AssetPtr<TileStack>(new TileStack(*m_rampPipe.pipe, nullptr, BaseAssetPtr(), 0, true));
    }

    // The histogram of the ramp version, counted unless the test holds the source back (the gate
    // closed).
    AssetPtr<HistogramAsset> rampHistogram(bool count = true)
    {
        makeRampVersion();
        AssetPtr<HistogramAsset> histogram(new HistogramAsset(AssetPtr<VersionAsset>(m_version.get()), 0, 4));
        if (count) {
            openGate();
            EXPECT_EQ(histogramtest::waitOnThread(histogram), 0);
        }
        return histogram;
    }

    // The step's run on a scheduler worker (runOnWorker); the tile's image may be made on the
    // worker first (prepare), as the pipeline makes its images.
    int runStep(StackTile &tile, const std::function<void()> &prepare = {})
    {
        return runOnWorker([&] {
            if (prepare)
                prepare();
            m_filter.run(*m_settings, tile.pipeSettings(), tile);
        });
    }

    void openGate()
    {
        if (!std::exchange(m_opened, true))
            m_open.set_value();
    }

    void setClips(double shadow, double highlight)
    {
        EXPECT_TRUE(mainLayer()->options()->setDouble(optionid::shadowval, 0, shadow, false));
        EXPECT_TRUE(mainLayer()->options()->setDouble(optionid::highlightval, 0, highlight, false));
    }

    AutoLevelFilter m_filter;
    std::promise<void> m_open;
    std::shared_future<void> m_gate{m_open.get_future().share()};
    bool m_opened = false;
    histogramtest::DoublePipe m_rampPipe{{pipetest::patternSource(QSize(256, 256), 65535)}};
    AssetPtr<RampVersion> m_version;
};

} // namespace

TEST_F(AutoLevelFilterTest, RunsWhenTheMainLayerTurnsItOn)
{
    const PipeSettings &pipe = m_stack->pipeSettings();
    EXPECT_EQ(m_filter.name(), QStringLiteral("AutoLevel"));
    EXPECT_FALSE(m_filter.needsToRun(*m_settings, pipe)) << "absent";
    ASSERT_TRUE(mainLayer()->options()->setBool(optionid::autolevel, 0, false, false));
    EXPECT_FALSE(m_filter.needsToRun(*m_settings, pipe));
    ASSERT_TRUE(mainLayer()->options()->setBool(optionid::autolevel, 0, true, false));
    EXPECT_TRUE(m_filter.needsToRun(*m_settings, pipe));
    ASSERT_TRUE(furtherLayer()->options()->setBool(optionid::autolevel, 0, false, false));
    EXPECT_TRUE(m_filter.needsToRun(*m_settings, pipe)) << "only the main layer counts";
    dropOptions(mainLayer());
    EXPECT_FALSE(m_filter.needsToRun(*m_settings, pipe));
    ProcessingSettings empty(nullptr);
    EXPECT_FALSE(m_filter.needsToRun(empty, pipe));
    EXPECT_TRUE(dynamic_cast<AutoLevelFilter *>(Pipe::instance().filter(QStringLiteral("AutoLevel"))))
        << "the step replaces its stand-in";
}

// The tile's stack has no version here, so there is no histogram to ask for; the errors come in
// the order of the run's checks.
TEST_F(AutoLevelFilterTest, Errors)
{
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 7);
    EXPECT_TRUE(m_filter.prerequisites(*m_settings, m_stack->pipeSettings(), *tile.get()).isEmpty());
    EXPECT_EQ(runStep(*tile.get()), 1012);
    tile->prerequisites() = {BaseAssetPtr(m_stack.get())};
    EXPECT_EQ(runStep(*tile.get()), 1012) << "not a histogram";

    const AssetPtr<HistogramAsset> histogram = rampHistogram();
    tile->prerequisites() = {BaseAssetPtr(histogram.get())};
    dropOptions(mainLayer());
    EXPECT_EQ(runStep(*tile.get()), 1002);
    // The caller owns a removed layer.
    std::unique_ptr<SettingsLayer> removed(mainLayer());
    ASSERT_TRUE(m_settings->removeLayer(0));
    EXPECT_EQ(runStep(*tile.get()), 1001);

    tile->setImage(new MImage(1, 256, 256, 3, 2, false, 4), true);
    EXPECT_EQ(runStep(*tile.get()), StackTile::kFailed) << "chunky";
    tile->setImage(new MImage(1, 128, 256, 3, 2, true, 4), true);
    EXPECT_EQ(runStep(*tile.get()), StackTile::kFailed) << "smaller than the stack's tiles";
}

// A tile asked for before the histogram is counted waits for it and stays as it was.
TEST_F(AutoLevelFilterTest, WaitsForTheHistogram)
{
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 9);
    const auto before = copyOf(*tile->image());
    const AssetPtr<HistogramAsset> histogram = rampHistogram(false);
    tile->prerequisites() = {BaseAssetPtr(histogram.get())};
    setClips(1.0, 1.0);
    EXPECT_EQ(runStep(*tile.get()), -2);
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, tile->image()->data16()));
    openGate();
    ASSERT_EQ(histogramtest::waitOnThread(histogram), 0);
    EXPECT_EQ(runStep(*tile.get()), 0);
    EXPECT_FALSE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, tile->image()->data16()));
}

// An inner tile and the corner tile (232 x 88 of its pixels inside the image) stretched from the
// ramp's histogram equal the model over the active part and the padding around it; the corner
// tile's samples beyond that are left alone.
TEST_F(AutoLevelFilterTest, StretchEqualsTheModel)
{
    const AssetPtr<HistogramAsset> histogram = rampHistogram();
    MImage ramp(1, 256, 256, 3, 2, true, 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ramp.scanLine16(y)[c * ramp.planeWords() + x] = rampSample(x, y);
    const CGammaLut *sRgb = Zezurude::sRgbLut();
    const std::pair<int, int> places[] = {{1, 1}, {3, 2}};
    for (const auto &[shadow, highlight] : {std::pair{0.0f, 0.0f}, std::pair{0.2f, 0.2f}}) {
        SCOPED_TRACE(testing::Message() << shadow << "/" << highlight);
        setClips(shadow, highlight);
        std::vector<AssetPtr<StackTile>> tiles;
        std::vector<std::unique_ptr<MImage>> before;
        std::vector<histogramtest::Counted> counted{{&ramp, QRect(0, 0, 256, 256)}};
        for (const auto &[col, row] : places) {
            tiles.push_back(m_stack->tileAt(col, row, -1));
            ASSERT_TRUE(tiles.back());
            StackTile &tile = *tiles.back().get();
            tile.prerequisites() = {BaseAssetPtr(histogram.get())};
            std::unique_ptr<MImage> copy;
            ASSERT_EQ(runStep(tile,
                              [&, col = col, row = row] {
                                  auto *image = new MImage(1, 256, 256, 3, 2, true, 4);
                                  fillRandom(*image, unsigned(col * 10 + row));
                                  tile.setImage(image, true);
                                  copy = copyOf(*image);
                              }),
                      0);
            before.push_back(std::move(copy));
            counted.push_back({before.back().get(), QRect()});
        }
        const histogramtest::Reference reference =
            histogramtest::runReference(16, sRgb->gammaLut(), sRgb->deGammaLut(), shadow, highlight, counted);
        ASSERT_TRUE(reference.ok);
        const HistogramAssetData data = histogram->data();
        EXPECT_EQ(std::vector<uint32_t>(data.r(), data.r() + 1024), reference.bins);
        if (shadow == 0.0f) {
            EXPECT_EQ(reference.low, 0);
            EXPECT_EQ(reference.high, 65535);
        } else {
            EXPECT_GT(reference.low, 0) << "0.2 % of the ramp lies below the first bin's top";
        }
        for (size_t t = 0; t < tiles.size(); ++t) {
            SCOPED_TRACE(testing::Message() << "tile " << places[t].first << ", " << places[t].second);
            const QSize active = tiles[t]->activeSize();
            const std::vector<uint16_t> original = histogramtest::paddedPlanes(*before[t]);
            const std::vector<uint16_t> got = histogramtest::paddedPlanes(*tiles[t]->image());
            const int width = before[t]->paddedWidth(), height = before[t]->paddedHeight();
            for (int c = 0; c < 3; ++c)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const size_t i = size_t((c * height + y) * width + x);
                        const bool inArea = x < active.width() + 8 && y < active.height() + 8;
                        ASSERT_EQ(got[i], inArea ? reference.stretched[t + 1][i] : original[i])
                            << x << ", " << y << " plane " << c;
                    }
        }
    }
}

// The histogram is the version's whatever the stack's scale: tiles of its stacks at mips 0 and 2
// ask for the same one, counted once at its own mip, and the same samples come out alike.
TEST_F(AutoLevelFilterTest, MipsShareTheLevels)
{
    makeRampVersion();
    setClips(0.2, 0.2);
    std::vector<AssetPtr<TileStack>> stacks;
    std::vector<AssetPtr<StackTile>> tiles;
    BaseAssetPtr histogram;
    for (int mip : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "mip " << mip);
        stacks.emplace_back(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(m_version.get()), mip, false));
        ASSERT_EQ(stacks.back()->pipeSettings().mip(), mip);
        tiles.push_back(stacks.back()->tileAt(0, 0, -1));
        ASSERT_TRUE(tiles.back());
        const QList<BaseAssetPtr> asked =
            m_filter.prerequisites(*m_settings, stacks.back()->pipeSettings(), *tiles.back().get());
        ASSERT_EQ(asked.size(), 1);
        if (histogram.isNull())
            histogram = asked.first();
        EXPECT_EQ(asked.first().asset(), histogram.asset());
        tiles.back()->prerequisites() = asked;
    }
    openGate();
    ASSERT_EQ(histogramtest::waitOnThread(histogram), 0);
    for (const auto &[mip, crop] : m_version->asked())
        EXPECT_EQ(mip, 4) << "counted on the version's own small stack";

    std::vector<std::unique_ptr<MImage>> before;
    for (AssetPtr<StackTile> &tile : tiles) {
        ASSERT_EQ(runStep(*tile.get(),
                          [&] {
                              auto *image = new MImage(1, 256, 256, 3, 2, true, 4);
                              fillRandom(*image, 11);
                              tile->setImage(image, true);
                              before.push_back(copyOf(*image));
                          }),
                  0);
    }
    const QSize common = tiles[0]->activeSize().boundedTo(tiles[1]->activeSize()) + QSize(8, 8);
    int changed = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < common.height(); ++y)
            for (int x = 0; x < common.width(); ++x) {
                ASSERT_EQ(at(*tiles[0]->image(), x, y, c), at(*tiles[1]->image(), x, y, c)) << x << ", " << y << " plane " << c;
                changed += at(*tiles[0]->image(), x, y, c) != at(*before[0], x, y, c);
            }
    EXPECT_GT(changed, common.width() * common.height()) << "the levels stretch the samples";
}
