// The automatic-correction statistics of a version over a stack of filter doubles, against the
// library's statistics of the same image given whole; the copies between tiles and the library's
// images, their failures, and the progress callback.

#include "ClaravixTestSupport.h"
#include "HistogramTestSupport.h"

#include "ClaravixAsset.h"
#include "ClaravixImageCopy.h"
#include "MessageCapture.h"
#include "TileProcessingRect.h"

#include <QProgressDialog>

#include <gtest/gtest.h>

#include <cstring>

using namespace pipetest;

namespace {

constexpr int kCvxWidth = 300;
constexpr int kCvxHeight = 200;

// The whole image of the doubles' first step, as the library's planes.
cvxtest::Planar cvxWholeImage(int step)
{
    cvxtest::Planar image(kCvxWidth, kCvxHeight, 1);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kCvxHeight; ++y)
            for (int x = 0; x < kCvxWidth; ++x)
                image.at(c, x, y) = uint16_t(histogramtest::hashedSample(x, y, c, 65535) / (step == 0 ? 1 : 2));
    return image;
}

bool sameStatistics(const CVXIMAGEPARAM &a, const CVXIMAGEPARAM &b)
{
    const bool fields = std::memcmp(&a, &b, offsetof(CVXIMAGEPARAM, pContrastMap)) == 0 && a.iWidth == b.iWidth
                        && a.iHeight == b.iHeight;
    return fields && (a.pContrastMap == nullptr) == (b.pContrastMap == nullptr)
           && (!a.pContrastMap
               || std::memcmp(a.pContrastMap, b.pContrastMap, sizeof(float) * size_t(a.iWidth) * size_t(a.iHeight)) == 0);
}

class ClaravixAssetTest : public RunningStackTest
{
protected:
    void SetUp() override
    {
        RunningStackTest::SetUp();
        m_pipe[0].onRun = [](StackTile &tile) { histogramtest::fillHashed(tile, 65535); };
        m_pipe[1].onRun = [](StackTile &tile) {
            MImage *image = tile.image();
            for (std::ptrdiff_t i = 0; i < image->totalBytes() / 2; ++i)
                image->data16()[i] = uint16_t(image->data16()[i] / 2);
        };
        m_version = AssetPtr<histogramtest::StackedVersion>(new histogramtest::StackedVersion);
        m_version->stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(), 0, true));
    }

    AssetPtr<ClaravixAsset> statisticsOf(int step)
    {
        return AssetPtr<ClaravixAsset>(new ClaravixAsset(AssetPtr<VersionAsset>(m_version.get()), step, true));
    }

    // Tiles of 128 pixels: a grid of 3 x 2 whose last column and row are partly outside.
    ScopedTileSize m_claravixTiles{128, 128, 4};
    DoublePipe m_pipe{{patternSource(QSize(kCvxWidth, kCvxHeight), 65535), running()}};
    AssetPtr<histogramtest::StackedVersion> m_version;
};

} // namespace

// The statistics gathered from the tiles of the step are the library's statistics of the whole
// image of that step, measured at mip 0 (the image is small); the asset asks for the stack of its
// crop flag.
TEST_F(ClaravixAssetTest, StatisticsEqualThoseOfTheWholeImage)
{
    for (const int step : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const AssetPtr<ClaravixAsset> asset = statisticsOf(step);
        EXPECT_FALSE(asset->valid());
        EXPECT_EQ(asset->statistics(), nullptr);
        ASSERT_EQ(histogramtest::waitOnThread(BaseAssetPtr(asset.get())), 0);
        EXPECT_TRUE(asset->valid());
        EXPECT_EQ(asset->mip(), 0);
        const cvxtest::ParamPtr expected = cvxtest::statisticsOf(cvxWholeImage(step));
        ASSERT_TRUE(expected && asset->statisticsBlob());
        EXPECT_TRUE(sameStatistics(*asset->statisticsBlob(), *expected));
    }
    for (const auto &asked : m_version->asked())
        EXPECT_TRUE(asked.second) << "the cropped stacks";
}

// New variables invalidate the statistics, the same ones do not; the next run is valid again.
TEST_F(ClaravixAssetTest, ChangedVariablesInvalidate)
{
    const AssetPtr<ClaravixAsset> asset = statisticsOf(1);
    EXPECT_EQ(asset->claravixVariables(), ClaravixVariables::defaults());
    ASSERT_EQ(histogramtest::waitOnThread(BaseAssetPtr(asset.get())), 0);
    asset->setClaravixVariables(ClaravixVariables::defaults());
    EXPECT_TRUE(asset->valid());
    ClaravixVariables changed;
    changed.blackEnhancement = 20;
    asset->setClaravixVariables(changed);
    EXPECT_FALSE(asset->valid());
    EXPECT_EQ(asset->claravixVariables().blackEnhancement, 20);
    ASSERT_EQ(histogramtest::waitOnThread(BaseAssetPtr(asset.get())), 0);
    EXPECT_TRUE(asset->valid());
}

// The version makes one statistics asset per crop flag, for the step before "Claravix".
TEST_F(ClaravixAssetTest, OnePerCropFlagOfTheVersion)
{
    const AssetPtr<ClaravixAsset> cropped(m_version->claravix(true));
    const AssetPtr<ClaravixAsset> whole(m_version->claravix(false));
    ASSERT_TRUE(cropped && whole);
    EXPECT_NE(cropped.get(), whole.get());
    EXPECT_EQ(AssetPtr<ClaravixAsset>(m_version->claravix(true)).get(), cropped.get());
    EXPECT_TRUE(cropped->crop());
    EXPECT_FALSE(whole->crop());
    EXPECT_EQ(cropped->step(), VersionAsset::mainStep("Claravix") - 1);
}

TEST(ClaravixData, VariablesTintAndMipLevel)
{
    const ClaravixVariables v = ClaravixVariables::defaults();
    EXPECT_FALSE(v.tint);
    EXPECT_EQ(v.tintType, 3);
    EXPECT_EQ(v.vibrancyLevel, 5);
    EXPECT_EQ(v.autoStrengthCeiling, 65);
    EXPECT_FLOAT_EQ(v.contrastDegree, 0.95f);
    EXPECT_EQ(v.blackEnhancement, 12);
    EXPECT_FLOAT_EQ(v.skinToneScale, 0.75f);
    for (const auto &[option, tint] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 3}, std::pair{7, 3}, std::pair{-1, 3}})
        EXPECT_EQ(ClaravixAsset::mapTintOption(option), tint) << option;
    struct Case {
        QSize size;
        int mip;
    };
    for (const Case &c : {Case{QSize(6000, 4000), 2}, Case{QSize(1000, 700), 0}, Case{QSize(2000, 1000), 1},
                          Case{QSize(1999, 999), 0}, Case{QSize(20000, 20000), 4}, Case{QSize(0, 0), 0}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        EXPECT_EQ(ClaravixAsset::statisticsMip(c.size), c.mip);
    }
}

// The planar copy of a tile and its copy back give the padded tile bit for bit; the blob and
// planar walks over tiles read each pixel where it is, and a last column that starts a new tile
// through the padding of the tile left of it.
TEST_F(ClaravixAssetTest, CopiesRoundTrip)
{
    QList<AssetPtr<StackTile>> tiles;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const AssetPtr<StackTile> tile = m_version->stack->tileAt(col, row, 0);
            ASSERT_EQ(runTile(tile), 0);
            tiles << tile;
        }
    MImage *image = tiles[4]->image(); // (1, 1): 128 x 72 inside the image
    const QSize active = tiles[4]->activeSize();
    ClaravixImageTransfer transfer{};
    ASSERT_EQ(ClaravixImageCopy::copyToCvxImage(&transfer, image, active, 4), 0);
    EXPECT_EQ(transfer.width, 136);
    EXPECT_EQ(transfer.height, 80);
    EXPECT_EQ(transfer.rowBytes, 272u);
    MImage back(1, 128, 128, 3, 2, true, 4);
    std::fill(back.data16(), back.data16() + back.totalBytes() / 2, uint16_t(1));
    ASSERT_EQ(ClaravixImageCopy::copyFromCvxImage(&transfer, &back), 0);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < back.paddedHeight(); ++y)
            for (int x = 0; x < back.paddedWidth(); ++x) {
                const uint16_t *at = back.data16() + c * back.planeWords() + y * back.rowWords() + x;
                const uint16_t *from = image->data16() + c * image->planeWords() + y * image->rowWords() + x;
                ASSERT_EQ(*at, x < 136 && y < 80 ? *from : 1) << x << "," << y;
            }
    ClaravixImageCopy::freePlanes(&transfer);

    const TileProcessingRect source(tiles, QSize(128, 128), 4);
    for (const QRect rect : {QRect(10, 5, 119, 50), QRect(0, 0, kCvxWidth, kCvxHeight), QRect(127, 100, 2, 100)}) {
        SCOPED_TRACE(testing::Message() << rect.x() << "," << rect.y() << " " << rect.width() << " x " << rect.height());
        CvxCallerData_tag data;
        data.tileSource = const_cast<TileProcessingRect *>(&source);
        data.rect = rect;
        CLARAVIXIMAGEBLOB blob{};
        ClaravixImageTransfer planes{};
        ASSERT_EQ(ClaravixImageCopy::copyToCvxImage(&blob, data), 0);
        ASSERT_EQ(ClaravixImageCopy::copyToCvxImage(&planes, data), 0);
        EXPECT_EQ(blob.rowBytes, uint32_t(rect.width() * 6));
        for (int y = 0; y < rect.height(); ++y)
            for (int x = 0; x < rect.width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    const uint16_t want = histogramtest::hashedSample(rect.x() + x, rect.y() + y, c, 65535);
                    const auto *pixel = static_cast<const uint16_t *>(blob.pixels) + y * rect.width() * 3 + x * 3;
                    ASSERT_EQ(pixel[2 - c], want) << x << "," << y << " blob sample " << c;
                    ASSERT_EQ(static_cast<const uint16_t *>(planes.planes[c])[y * rect.width() + x], want) << x << "," << y;
                }
        std::free(blob.pixels);
        ClaravixImageCopy::freePlanes(&planes);
    }
}

// A plane that cannot be allocated fails the copy with a log line and leaves no plane behind
// (the first two are freed; ASan sees any leak).
TEST(ClaravixImageCopy, FailedPlaneFreesTheOthers)
{
    MImage image(1, 16, 16, 3, 2, true, 4);
    std::fill(image.data16(), image.data16() + image.totalBytes() / 2, uint16_t(5));
    for (const int failing : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "plane " << failing);
        lumoratest::MessageCapture messages;
        ClaravixImageTransfer transfer{};
        ClaravixImageCopy::failPlaneAllocationForTesting(failing);
        EXPECT_EQ(ClaravixImageCopy::copyToCvxImage(&transfer, &image, QSize(16, 16), 4), -1);
        ClaravixImageCopy::failPlaneAllocationForTesting(0);
        for (void *plane : transfer.planes)
            EXPECT_EQ(plane, nullptr);
        EXPECT_TRUE(messages.contains(QStringLiteral("Memory allocation failed in Claravix")));
    }
}

// The progress callback: the abort flag, a cancelled dialog (1, the dialog left as it was), and a
// dialog that shows the progress.
TEST(ClaravixImageCopy, ProgressCallback)
{
    EXPECT_EQ(ClaravixImageCopy::claravixProgress(1, 6, nullptr), 0);
    CvxCallerData_tag data;
    EXPECT_TRUE(data.rect.isNull());
    EXPECT_EQ(ClaravixImageCopy::claravixProgress(1, 6, &data), 0);
    bool abort = true;
    data.abort = &abort;
    EXPECT_EQ(ClaravixImageCopy::claravixProgress(1, 6, &data), 1);
    abort = false;
    QProgressDialog dialog;
    data.progress = &dialog;
    EXPECT_EQ(ClaravixImageCopy::claravixProgress(2, 6, &data), 0);
    EXPECT_EQ(dialog.maximum(), 6);
    EXPECT_EQ(dialog.value(), 2);
    dialog.cancel();
    EXPECT_EQ(ClaravixImageCopy::claravixProgress(3, 7, &data), 1);
    EXPECT_NE(dialog.maximum(), 7);
}
