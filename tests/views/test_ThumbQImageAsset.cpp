// The browser's thumbnail image: the live thumbnail's mip and size, the packing of 16-bit tiles
// into RGB32, the embedded thumbnail against djpeg with sRGB on both ends, NoJpeg, and a failing
// tile whose error reaches the waiters after the bulk asset was told.

#include "ThumbTestSupport.h"

#include "JpegRenderer.h"
#include "RendererTestSupport.h"
#include "ThumbQImageAsset.h"
#include "TileRunTestSupport.h"
#include "TileStack.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace thumbtest;

namespace {

// A bulk asset that counts what it is told.
class BulkRecorder : public Asset, public ThumbQImageListener
{
public:
    BulkRecorder() : Asset(BaseAssetPtr(), Asset::s_allocator) {}
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    bool valid() override { return true; }
    void thumbComplete(ThumbQImageAsset *) override { told.fetch_add(1); }
    std::atomic<int> told{0};
};

class ThumbQImageTest : public ThumbTest
{
protected:
    // Attaches the bulk recorder as the browser's bulk asset does: holding the asset's wait list.
    static void attach(ThumbQImageAsset &asset, BulkRecorder &bulk)
    {
        std::lock_guard<TMMutex> lock(*asset.waitList()->lock());
        asset.setThumbThumbAsset(BaseAssetPtr(&bulk));
    }
};

} // namespace

// The live thumbnail reads the first mip whose longer side is 512 or less, never above 4.
TEST(ThumbQImageMip, TheLiveMipAndSize)
{
    struct Case {
        QSize size;
        int mip;
        QSize image;
    };
    const Case cases[] = {
        {{6000, 4000}, 4, {375, 250}}, {{2000, 1500}, 2, {500, 375}}, {{512, 300}, 0, {512, 300}},
        {{1024, 1024}, 1, {512, 512}}, {{513, 10}, 1, {256, 5}},       {{40000, 100}, 4, {2500, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height());
        const int mip = ThumbQImageAsset::liveMip(c.size);
        EXPECT_EQ(mip, c.mip);
        EXPECT_EQ(QSize(c.size.width() >> mip, c.size.height() >> mip), c.image);
    }
}

// The high byte of each sample, planes 0, 1, 2 as red, green, blue, alpha 255; over a
// rectangle that starts inside a tile and spans tile seams.
TEST(ThumbQImagePacking, HighBytesInPlaneOrder)
{
    pipetest::ensureWorkers();
    auto sample = [](int x, int y, int c) -> uint16_t {
        if (c == 0)
            return x % 2 ? 0xFFFF : 0x00FF;
        if (c == 1)
            return uint16_t((x * 37 + y * 11) & 0xFFFF);
        return uint16_t((y * 257 + 0x80) & 0xFFFF);
    };
    auto *pipe = lumoratest::keepForProcess(new ImagePipeline);
    auto *step = new pipetest::DoubleFilter(QStringLiteral("Samples"), pipetest::source(QSize(700, 600)));
    step->onRun = [sample](StackTile &tile) { pipetest::fillTile(tile, sample); };
    pipe->addFilter(step, ImagePipeline::Last, QString());
    pipe->numberSteps();
    AssetPtr<TileStack> stack(new TileStack(*pipe, nullptr, BaseAssetPtr(), 0, false));
    const QRect rect(100, 200, 450, 300);
    const QList<AssetPtr<StackTile>> tiles = stack->tilesIn(rect, -1);
    for (const AssetPtr<StackTile> &tile : tiles)
        ASSERT_EQ(rendertest::requestTile(tile), 0);
    QImage image(rect.size(), QImage::Format_RGB32);
    ThumbQImageAsset::packTiles(image, rect, tiles, stack->pipeSettings().tileSize());
    int wrong = 0;
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x) {
            const int sx = x + rect.left(), sy = y + rect.top();
            const quint32 expected = 0xFF000000u | quint32(sample(sx, sy, 0) >> 8) << 16 |
                                     quint32(sample(sx, sy, 1) >> 8) << 8 | quint32(sample(sx, sy, 2) >> 8);
            wrong += reinterpret_cast<const quint32 *>(image.constScanLine(y))[x] != expected;
        }
    EXPECT_EQ(wrong, 0);
    // In memory order: blue (plane 2), green (plane 1), red (plane 0), then 255.
    const uchar *first = image.constScanLine(0);
    EXPECT_EQ(first[2], 0) << "0x00FF becomes 0";
    EXPECT_EQ(first[4 + 2], 255) << "0xFFFF becomes 255";
    EXPECT_EQ(first[3], 255);
    EXPECT_EQ(first[0], sample(100, 200, 2) >> 8);
    EXPECT_EQ(first[1], sample(100, 200, 1) >> 8);
}

// The embedded thumbnail through the small JPEG pipeline, sRGB to the sRGB monitor: djpeg's
// pixels to within 1. The bulk asset hears once the tiles are ready (and not again).
TEST_F(ThumbQImageTest, TheEmbeddedThumbnailAgainstDjpeg)
{
    if (!lumoratest::haveTool(QStringLiteral("djpeg")) || !lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "djpeg or exiftool not found";
    const QString source = corpus("Nikon_D90_DSC_0011.JPG");
    QTemporaryDir dir;
    const QString thumbFile = dir.filePath(QStringLiteral("thumb.jpg"));
    {
        QFile out(thumbFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lumoratest::runTool(QStringLiteral("exiftool"), {QStringLiteral("-b"), QStringLiteral("-ThumbnailImage"), source}));
    }
    const rendertest::RgbImage reference = rendertest::djpegDecode(thumbFile);
    ASSERT_GT(reference.width, 0);

    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("embedded.thjpg"));
    ASSERT_FALSE(v.isNull());
    AssetPtr<ThumbQImageAsset> asset(new ThumbQImageAsset(v));
    AssetPtr<BulkRecorder> bulk(new BulkRecorder);
    attach(*asset.get(), *bulk.get());
    ASSERT_EQ(waitFor(BaseAssetPtr(asset.get())), 0);
    EXPECT_TRUE(asset->valid());
    EXPECT_EQ(bulk->told.load(), 1);
    const QImage &image = asset->image();
    ASSERT_EQ(image.size(), QSize(reference.width, reference.height));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int ours[3] = {qRed(pixel), qGreen(pixel), qBlue(pixel)};
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(ours[c] - reference.at(x, y, c)));
        }
    EXPECT_LE(worst, 1);
}

// The hot version's own stack at its live mip: the D90's 2144 x 1424 at mip 3.
TEST_F(ThumbQImageTest, TheHotVersionRendersLive)
{
    VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new JpegRenderer(stack);
    };
    const AssetPtr<VersionAsset> v = nikon(QStringLiteral("live.jpg"));
    ASSERT_FALSE(v.isNull());
    HotVersion hot(v);
    v->invalidateThumb(VersionAsset::HotSettled);
    AssetPtr<ThumbQImageAsset> asset(new ThumbQImageAsset(v));
    ASSERT_EQ(waitFor(BaseAssetPtr(asset.get())), 0);
    EXPECT_EQ(AssetPtr<VersionThumbAsset>(v->thumb())->mode(), VersionThumbAsset::Hot);
    EXPECT_EQ(asset->image().size(), QSize(2144 >> 3, 1424 >> 3));
    const QRgb centre = asset->image().pixel(134, 89);
    EXPECT_NE(centre, qRgb(0, 0, 0)) << "not left black";
}

// NoJpeg: valid at once with the image it had (null), the bulk asset told from dequeued; a tile
// that fails: the error reaches the waiters, the image is null, the asset not valid, the bulk
// asset told.
TEST_F(ThumbQImageTest, NoJpegAndAFailingTile)
{
    librarytest::CountingJpegReader::resetCounts(false, false);
    const AssetPtr<VersionAsset> bare = nikon(QStringLiteral("bare.thjpg"));
    ASSERT_FALSE(bare.isNull());
    AssetPtr<ThumbQImageAsset> none(new ThumbQImageAsset(bare));
    AssetPtr<BulkRecorder> bulk(new BulkRecorder);
    attach(*none.get(), *bulk.get());
    ASSERT_EQ(waitFor(BaseAssetPtr(none.get())), 0);
    EXPECT_TRUE(none->valid());
    EXPECT_TRUE(none->image().isNull());
    // The scheduler calls dequeued after the waiters were woken, on the worker: the test waits
    // for it rather than race it.
    QDeadlineTimer deadline(60000);
    while (bulk->told.load() == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_EQ(bulk->told.load(), 1);

    // A CMYK blob: its header reads, its tiles fail to decode.
    const AssetPtr<VersionAsset> cmyk = nikon(QStringLiteral("cmyk.thjpg"));
    ASSERT_FALSE(cmyk.isNull());
    giveBlob(cmyk, rendertest::cmykJpeg());
    AssetPtr<ThumbQImageAsset> failing(new ThumbQImageAsset(cmyk));
    AssetPtr<BulkRecorder> told(new BulkRecorder);
    attach(*failing.get(), *told.get());
    EXPECT_EQ(waitFor(BaseAssetPtr(failing.get())), JpegRenderer::kDecodeError);
    EXPECT_FALSE(failing->valid());
    EXPECT_TRUE(failing->image().isNull());
    EXPECT_EQ(told->told.load(), 1);
}
