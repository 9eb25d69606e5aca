// The histogram of a version's step over a tile stack of filter doubles, against the NumPy model
// of the same pixels; the step and mip clamps, invalidation, failures and the version's own
// histogram child.

#include "HistogramReference.h"
#include "HistogramTestSupport.h"

#include "CGammaLut.h"
#include "HistogramAsset.h"
#include "Pipes.h"
#include "TileSize.h"
#include "Zezurude.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>
#include <thread>

using namespace pipetest;
using namespace histogramtest;

namespace {

constexpr int kStepWidth = 300;
constexpr int kStepHeight = 200;

// The whole image of step 0 (hashed) or step 1 (multiplied by the factor, limited to 65535) of
// the doubles.
std::unique_ptr<MImage> stepImage(int step, int white, int factor)
{
    auto image = std::make_unique<MImage>(1, kStepWidth, kStepHeight, 3, 2, true, 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kStepHeight; ++y)
            for (int x = 0; x < kStepWidth; ++x) {
                const int v = hashedSample(x, y, c, white);
                image->scanLine16(y)[c * image->planeWords() + x] = uint16_t(step == 0 ? v : std::min(65535, factor * v));
            }
    return image;
}

class HistogramAssetTest : public RunningStackTest
{
protected:
    // Two steps of doubles over a 300 x 200 image at the white point: hashed samples, then
    // doubled; a version holding their stack.
    AssetPtr<StackedVersion> versionOver(DoublePipe &pipe, int white)
    {
        pipe[0].onRun = [white](StackTile &tile) { fillHashed(tile, white); };
        pipe[1].onRun = [](StackTile &tile) { multiplySamples(tile, 2); };
        AssetPtr<StackedVersion> version(new StackedVersion);
        version->stack = AssetPtr<TileStack>(new TileStack(*pipe.pipe, nullptr, BaseAssetPtr(), 0, true));
        return version;
    }

    static DoublePipe pipeOf(int white)
    {
        return DoublePipe({patternSource(QSize(kStepWidth, kStepHeight), quint16(white)), running()}, white);
    }

    static int waitFor(const BaseAssetPtr &asset) { return waitOnThread(asset); }

    // The NumPy bins of a step's image, worked out once for each.
    static std::vector<uint32_t> modelBins(int step, int white, int factor = 2)
    {
        static std::map<std::tuple<int, int, int>, std::vector<uint32_t>> s_known;
        const auto key = std::make_tuple(step, white, factor);
        if (const auto it = s_known.find(key); it != s_known.end())
            return it->second;
        const std::unique_ptr<MImage> image = stepImage(step, white, factor);
        const CGammaLut *sRgb = Zezurude::sRgbLut();
        const histogramtest::Reference reference = histogramtest::runReference(
            std::bit_width(unsigned(white)), sRgb->gammaLut(), sRgb->deGammaLut(), 0.0f, 0.0f,
            {{image.get(), QRect(0, 0, kStepWidth, kStepHeight)}});
        EXPECT_TRUE(reference.ok);
        if (reference.ok)
            s_known[key] = reference.bins;
        return reference.bins;
    }

    static std::vector<uint32_t> binsOf(const HistogramAssetData &data)
    {
        return std::vector<uint32_t>(data.r(), data.r() + 4 * HistogramAssetData::kBins);
    }

    // Tiles of 128 pixels: a grid of 3 x 2 whose last column and row are partly outside.
    ScopedTileSize m_histogramTiles{128, 128, 4};
};

} // namespace

// Steps clamp to the main pipeline (a shorter pipeline ends at its own last step), mips outside
// 0 .. 4 become 4; the bins are those of the step's sRGB-encoded samples at the white point's
// depth, over the cropped stack of the mip level.
TEST_F(HistogramAssetTest, BinsEqualTheModel)
{
    const int mainLast = Pipe::instance().lastStep();
    const struct {
        int white, step, mip;
        int clampedStep, clampedMip, countedStep;
    } cases[] = {
        {65535, 1, 2, 1, 2, 1},   {16383, -3, 7, 0, 4, 0},        {16383, 1000, -1, mainLast, 4, 1},
        {65535, 0, 0, 0, 0, 0},   {16383, mainLast, 4, mainLast, 4, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "white " << c.white << " step " << c.step << " mip " << c.mip);
        DoublePipe pipe = pipeOf(c.white);
        const AssetPtr<StackedVersion> version = versionOver(pipe, c.white);
        const AssetPtr<HistogramAsset> histogram(new HistogramAsset(AssetPtr<VersionAsset>(version.get()), c.step, c.mip));
        EXPECT_EQ(histogram->step(), c.clampedStep);
        EXPECT_EQ(histogram->mip(), c.clampedMip);
        EXPECT_FALSE(histogram->valid());
        EXPECT_EQ(histogram->data().samples(), 0u);

        ASSERT_EQ(waitFor(histogram), 0);
        EXPECT_TRUE(histogram->valid());
        EXPECT_EQ((version->asked() == std::vector<std::pair<int, bool>>{{c.clampedMip, true}}), true);
        const HistogramAssetData data = histogram->data();
        EXPECT_EQ(data.bits(), c.white == 65535 ? 16 : 14);
        EXPECT_FALSE(data.linearGamma());
        EXPECT_EQ(data.samples(), uint32_t(kStepWidth * kStepHeight));
        EXPECT_EQ(binsOf(data), modelBins(c.countedStep, c.white));
        EXPECT_EQ(binsOf(histogram->histogram()), binsOf(data));
    }
}

// Invalidation and a change of step count again on the next wait; the same step keeps the data.
// The kept tiles of the last step stay valid, so a new count reads them again.
TEST_F(HistogramAssetTest, InvalidateAndSetStepCountAgain)
{
    DoublePipe pipe = pipeOf(65535);
    const AssetPtr<StackedVersion> version = versionOver(pipe, 65535);
    const AssetPtr<HistogramAsset> histogram(new HistogramAsset(AssetPtr<VersionAsset>(version.get()), 1, 4));
    ASSERT_EQ(waitFor(histogram), 0);
    EXPECT_EQ(pipe[1].runs(), 6);

    histogram->invalidate();
    EXPECT_FALSE(histogram->valid());
    ASSERT_EQ(waitFor(histogram), 0);
    EXPECT_TRUE(histogram->valid());
    EXPECT_EQ(pipe[1].runs(), 6);
    EXPECT_EQ(binsOf(histogram->data()), modelBins(1, 65535));

    histogram->setStep(1);
    EXPECT_TRUE(histogram->valid()) << "the same step";
    histogram->setStep(0);
    EXPECT_EQ(histogram->step(), 0);
    EXPECT_FALSE(histogram->valid());
    ASSERT_EQ(waitFor(histogram), 0);
    EXPECT_EQ(binsOf(histogram->data()), modelBins(0, 65535));
}

// A settings change while the tiles are being made, as the version passes it on (the stack's
// new revision, then the histogram's invalidation): the run counts the tiles of the new
// settings, which triple instead of doubling.
TEST_F(HistogramAssetTest, ASettingsChangeDuringTheRunCountsTheNewTiles)
{
    DoublePipe pipe = pipeOf(65535);
    const AssetPtr<StackedVersion> version = versionOver(pipe, 65535);
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false;
    std::atomic<int> factor{2};
    pipe[1].onRun = [&](StackTile &tile) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!entered) {
                entered = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
            }
        }
        multiplySamples(tile, factor.load());
    };
    const AssetPtr<HistogramAsset> histogram(new HistogramAsset(AssetPtr<VersionAsset>(version.get()), 1, 4));
    histogram->validate();
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    factor = 3;
    version->stack->versionSettingsChanged(1);
    histogram->invalidate();
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_EQ(waitFor(histogram), 0);
    EXPECT_TRUE(histogram->valid());
    EXPECT_EQ(binsOf(histogram->data()), modelBins(1, 65535, 3));
}

// A tile whose step fails ends the run with the tile's error; the histogram stays not valid.
TEST_F(HistogramAssetTest, AFailingTileEndsTheRunWithItsError)
{
    DoublePipe pipe = pipeOf(65535);
    const AssetPtr<StackedVersion> version = versionOver(pipe, 65535);
    pipe[1].onRun = [](StackTile &tile) {
        if (tile.col() == 2)
            THROW_MERROR(QStringLiteral("the step failed"), 1);
    };
    const AssetPtr<HistogramAsset> histogram(new HistogramAsset(AssetPtr<VersionAsset>(version.get()), 1, 4));
    EXPECT_EQ(waitFor(histogram), StackTile::kFailed);
    EXPECT_FALSE(histogram->valid());
    // The run ended at the first failure while the workers still compute the other tiles, which
    // run the pipe's steps: they finish before the pipe goes.
    const QSize tile = TileSize::size();
    for (int y = 0; y < kStepHeight; y += tile.height())
        for (int x = 0; x < kStepWidth; x += tile.width())
            waitFor(BaseAssetPtr(version->stack->tileAtXY(x, y, 1).get()));
}

// The version's auto-level histogram is a histogram of the step before "AutoLevel" at mip 4,
// made once; the version's invalidation reaches it.
TEST_F(HistogramAssetTest, TheVersionsAutoLevelHistogram)
{
    DoublePipe pipe = pipeOf(65535);
    const AssetPtr<StackedVersion> version = versionOver(pipe, 65535);
    const BaseAssetPtr child = version->autoLevelHistogram();
    const AssetPtr<HistogramAsset> histogram(child);
    ASSERT_FALSE(histogram.isNull());
    EXPECT_EQ(version->autoLevelHistogram().asset(), child.asset());
    EXPECT_EQ(histogram->step(), VersionAsset::mainStep("AutoLevel") - 1);
    EXPECT_EQ(histogram->mip(), 4);
    EXPECT_EQ(histogram->parent().asset(), version.asset());
    ASSERT_EQ(waitFor(child), 0);
    EXPECT_TRUE(histogram->valid());
    VersionChildMakers::installed().invalidateHistogram(child.asset());
    EXPECT_FALSE(histogram->valid());
}
