// The region images: their tile grid, their pixels, and when they are computed again.

#include "RegionImageAssets.h"

#include "AssetTestSupport.h"
#include "MImage.h"
#include "MessageCapture.h"
#include "RegionFeather.h"
#include "RegionTestSupport.h"
#include "ResourceManager.h"
#include "TestSupport.h"
#include "TileSize.h"

#include <gtest/gtest.h>

#include <vector>

using librarytest::RegionDouble;
using lumoratest::MessageCapture;

namespace {

class RegionImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
        MemoryManager::instance();
    }

    // Every pixel of the image through f(x, y), each tile held while it is read.
    template <typename Sample>
    static void forEachPixel(BaseTiledImageAsset &image, const std::function<void(int, int, Sample)> &f)
    {
        for (BaseTileAsset *tile : image.tiles()) {
            AutoUser user;
            user.use(tile);
            ASSERT_TRUE(tile->valid());
            const MImage *pixels = tile->image();
            for (int y = 0; y < tile->height(); ++y) {
                const auto *row = reinterpret_cast<const Sample *>(pixels->scanLine(y));
                for (int x = 0; x < tile->width(); ++x)
                    f(tile->x() + x, tile->y() + y, row[x]);
            }
        }
    }
};

} // namespace

// 256-pixel tiles without padding on the "RegionImageTile" allocator; the source holds the
// outline at 255, the alpha its feathered form over the whole source.
TEST_F(RegionImageTest, GridAndPixels)
{
    RegionDouble region(QSize(500, 300), 8);
    const QSize size(500 + 24, 300 + 24);
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr));
    const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr));
    ASSERT_EQ(assettest::waitOnThread(alpha), 0);
    ASSERT_TRUE(source->valid());
    ASSERT_TRUE(alpha->valid());

    Allocator *tiles = MemoryManager::instance()->getAllocatorByName(QStringLiteral("RegionImageTile"));
    const struct
    {
        BaseTiledImageAsset *image;
        int bytes;
    } images[] = {{source.get(), 1}, {alpha.get(), 2}};
    for (const auto &c : images) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QSize(c.image->width(), c.image->height()), size);
        EXPECT_EQ(c.image->tileSize(), QSize(256, 256));
        EXPECT_EQ(c.image->tilePad(), 0);
        EXPECT_EQ(c.image->channels(), 1);
        EXPECT_EQ(c.image->bytesPerChannel(), c.bytes);
        EXPECT_TRUE(c.image->planar());
        EXPECT_EQ(c.image->tiles().size(), 6);
        EXPECT_EQ(c.image->tileAllocator(), tiles);
    }
    EXPECT_EQ(alpha->srcROI(), QRect(QPoint(0, 0), size));

    forEachPixel<uint8_t>(*source.get(), [&](int x, int y, uint8_t v) {
        ASSERT_EQ(v, region.inside(x, y) ? 255 : 0) << x << ", " << y;
    });
    // The tiles hold the whole image's feathered mask.
    std::vector<uint8_t> mask(std::size_t(size.width() * size.height()));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            mask[std::size_t(y * size.width() + x)] = region.inside(x, y) ? 1 : 0;
    std::vector<uint16_t> expected(mask.size());
    regionfeather::featherMask(mask.data(), size.width(), size.width(), size.height(), regionfeather::boxRadius(8),
                               expected.data(), size.width());
    forEachPixel<uint16_t>(*alpha.get(), [&](int x, int y, uint16_t v) {
        ASSERT_EQ(v, expected[std::size_t(y * size.width() + x)]) << x << ", " << y;
    });
    AutoUser user;
    user.use(alpha->tileAtXY(0, 0));
    user.use(alpha->tileAtXY(262, 162));
    EXPECT_EQ(static_cast<MImageTileAsset *>(alpha->tileAtXY(0, 0))->image()->scanLine16(0)[0], 0);
    EXPECT_EQ(static_cast<MImageTileAsset *>(alpha->tileAtXY(262, 162))->image()->scanLine16(162)[6], 65535);
}

// A tile request computes the image; a tile that loses its pixels marks the image not valid, and
// the next request computes it again.
TEST_F(RegionImageTest, PurgedTileMarksTheImageNotValid)
{
    RegionDouble region(QSize(300, 40), 4);
    region.white = false; // white at index 0 of the mask's colour table
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr));
    ASSERT_TRUE(source->allocate());
    EXPECT_FALSE(source->valid());
    const BaseAssetPtr tile(source->tileAtXY(280, 10));
    ASSERT_FALSE(tile.isNull());
    ASSERT_EQ(assettest::waitOnThread(tile), 0);
    EXPECT_TRUE(source->valid());
    EXPECT_TRUE(tile->valid());

    tile->doPurge();
    EXPECT_FALSE(tile->valid());
    EXPECT_FALSE(source->valid());
    ASSERT_EQ(assettest::waitOnThread(tile), 0);
    EXPECT_TRUE(source->valid());
    forEachPixel<uint8_t>(*source.get(), [&](int x, int y, uint8_t v) {
        ASSERT_EQ(v, region.inside(x, y) ? 255 : 0) << x << ", " << y;
    });
}

// updateRegion: the same cache id and string keep the image; another string or id rebuilds it,
// the alpha image with its source.
TEST_F(RegionImageTest, UpdateRegion)
{
    RegionDouble region(QSize(60, 40), 4);
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr));
    const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr));
    ASSERT_EQ(assettest::waitOnThread(alpha), 0);
    const int masks = region.masksMade.load();

    EXPECT_FALSE(alpha->updateRegion(&region));
    EXPECT_TRUE(alpha->valid());
    EXPECT_TRUE(source->valid());
    EXPECT_EQ(region.masksMade.load(), masks);

    RegionDouble wider(QSize(300, 40), 4);
    EXPECT_TRUE(alpha->updateRegion(&wider));
    EXPECT_FALSE(alpha->valid());
    EXPECT_FALSE(source->valid());
    EXPECT_EQ(source->cacheString(), wider.getCacheString());
    for (BaseTileAsset *tile : alpha->tiles())
        EXPECT_FALSE(tile->valid());
    ASSERT_EQ(assettest::waitOnThread(alpha), 0);
    EXPECT_EQ(alpha->width(), 312);
    forEachPixel<uint8_t>(*source.get(), [&](int x, int y, uint8_t v) {
        ASSERT_EQ(v, wider.inside(x, y) ? 255 : 0) << x << ", " << y;
    });

    RegionDouble renewed(QSize(300, 40), 4, QStringLiteral("{new}"));
    EXPECT_TRUE(source->updateRegion(&renewed));
    EXPECT_EQ(source->cacheID(), renewed.getCacheID());
    EXPECT_FALSE(source->valid());
    EXPECT_FALSE(source->updateRegion(nullptr));
}

namespace {

// A region edited while an image reads it: once armed, drawing its outline gives it another size.
class EditedWhileDrawn : public RegionDouble
{
public:
    using RegionDouble::RegionDouble;
    QImage createSourceAlphaImg(const QRect &part) const override
    {
        QImage mask = RegionDouble::createSourceAlphaImg(part);
        if (editTo.isValid()) {
            auto *self = const_cast<EditedWhileDrawn *>(this);
            self->outline = editTo;
            self->editTo = QSize();
        }
        return mask;
    }
    QSize editTo;
};

} // namespace

// The alpha image and its source hold one reading of the region: an edit between making the
// source and the alpha image, or while the outline is drawn, leaves both on one record (read apart,
// the source kept an outline that the alpha image's cache string no longer named, and no later
// comparison found it); the next update brings both to the edited shape.
TEST_F(RegionImageTest, AlphaAndSourceHoldOneReading)
{
    EditedWhileDrawn region(QSize(60, 40), 4);
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr));
    region.outline = QSize(80, 40);
    const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr));
    EXPECT_EQ(alpha->cacheString(), source->cacheString());
    EXPECT_TRUE(alpha->updateRegion(&region));
    EXPECT_EQ(alpha->cacheString(), region.getCacheString());
    EXPECT_EQ(source->cacheString(), region.getCacheString());

    region.outline = QSize(90, 40);
    region.editTo = QSize(100, 50);
    EXPECT_TRUE(alpha->updateRegion(&region));
    EXPECT_EQ(region.outline, QSize(100, 50));
    EXPECT_EQ(alpha->cacheString(), source->cacheString());
    EXPECT_NE(alpha->cacheString(), region.getCacheString());
    EXPECT_TRUE(alpha->updateRegion(&region));
    EXPECT_EQ(source->cacheString(), region.getCacheString());
    ASSERT_EQ(assettest::waitOnThread(alpha), 0);
    EXPECT_EQ(alpha->width(), 100 + 2 * 6);
    EXPECT_EQ(alpha->height(), 50 + 2 * 6);
}

// Without an outline the source's run fails with error 1 and its line; the alpha image ends with
// the source's error, and so do their tiles.
// A region without an outline (a polygon of one point, as its first click makes it) adds nothing
// and stops nothing: one pixel of 0, with and without a known picture, and no error.
TEST_F(RegionImageTest, NoOutlineIsAnEmptyImageAndNoError)
{
    for (const QSize picture : {QSize(), QSize(64, 48)}) {
        SCOPED_TRACE(testing::Message() << picture.width() << " x " << picture.height());
        RegionDouble region(QSize(0, 0), 4);
        const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr, picture));
        const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr, picture));
        MessageCapture messages;
        ASSERT_EQ(assettest::waitOnThread(alpha), 0);
        EXPECT_TRUE(alpha->valid());
        EXPECT_EQ(QSize(alpha->width(), alpha->height()), QSize(1, 1));
        forEachPixel<uint16_t>(*alpha.get(), [](int, int, uint16_t v) { EXPECT_EQ(v, 0); });
        EXPECT_FALSE(messages.lines().contains(QStringLiteral("CRegionSourceImgAsset::run() - Error creating source QImage.")));
    }
}

// A region far larger than the picture: its images cover only the square of the picture's longer
// side grown by the feather's reach (three box radii), the pads of the smallest level and a pixel,
// and over the picture they hold what the whole frame's images hold there (the same feather over
// the whole mask, the model).
TEST_F(RegionImageTest, ARegionFarLargerThanThePictureIsCutToIt)
{
    const QSize picture(300, 200);
    // A band 5000 px long crossing the picture, its frame reaching far to the left and right.
    RegionDouble region(QSize(5000, 90), 20);
    region.at = QPoint(-2400, 60);
    const int reach = RegionImageAsset::reachBeyondPicture(20);
    EXPECT_EQ(reach, 3 * regionfeather::boxRadius(20) + int(TileSize::pad()) * 16 + 2);
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr, picture));
    const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr, picture));
    ASSERT_EQ(assettest::waitOnThread(alpha), 0);
    const QRect frame = region.alphaFrame();
    const QRect part = frame & QRect(-reach, -reach, 300 + 2 * reach, 300 + 2 * reach);
    EXPECT_EQ(region.parts, QList<QRect>{part});
    for (RegionImageAsset *image : {static_cast<RegionImageAsset *>(source.get()), static_cast<RegionImageAsset *>(alpha.get())}) {
        EXPECT_EQ(image->origin(), part.topLeft());
        EXPECT_EQ(QSize(image->width(), image->height()), part.size());
    }

    // The model: the whole frame's mask feathered at once.
    std::vector<uint8_t> mask(size_t(frame.width()) * size_t(frame.height()));
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            mask[size_t(y) * size_t(frame.width()) + size_t(x)] = region.inside(x, y);
    std::vector<uint16_t> expected(mask.size());
    regionfeather::featherMask(mask.data(), frame.width(), frame.width(), frame.height(), regionfeather::boxRadius(20),
                               expected.data(), frame.width());
    int differ = 0, soft = 0;
    forEachPixel<uint16_t>(*alpha.get(), [&](int x, int y, uint16_t v) {
        const QPoint at = part.topLeft() + QPoint(x, y);
        if (!QRect(QPoint(0, 0), picture).contains(at))
            return;
        const uint16_t model = expected[size_t(at.y() - frame.top()) * size_t(frame.width()) + size_t(at.x() - frame.left())];
        differ += v != model;
        soft += v != 0 && v != 65535;
    });
    EXPECT_EQ(differ, 0);
    EXPECT_GT(soft, 300 * 20);
}

// What still passes the bound (a huge feather over a small picture) is refused with its reason:
// an image of one pixel that changes nothing, and no outline drawn.
TEST_F(RegionImageTest, AnImageThatWouldPassTheBoundIsRefused)
{
    const QSize picture(64, 48);
    RegionDouble region(QSize(60000, 60000), 131070);
    region.at = QPoint(-30000, -30000);
    MessageCapture messages;
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr, picture));
    const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr, picture));
    ASSERT_EQ(assettest::waitOnThread(alpha), 0);
    EXPECT_TRUE(region.parts.isEmpty());
    EXPECT_EQ(QSize(alpha->width(), alpha->height()), QSize(1, 1));
    forEachPixel<uint16_t>(*alpha.get(), [](int, int, uint16_t v) { EXPECT_EQ(v, 0); });
    const int reach = RegionImageAsset::reachBeyondPicture(131070);
    EXPECT_TRUE(messages.contains(QStringLiteral("CRegionSourceImgAsset: the region's image of %1 x %1 px (feather 131070) over a "
                                                 "picture of 64 x 48 px would pass %2 px; the region is not drawn")
                                      .arg(64 + 2 * reach)
                                      .arg(RegionImageAsset::maxPixels(picture))))
        << messages.lines().join(u'\n').toStdString();
    EXPECT_EQ(RegionImageAsset::maxPixels(picture), qint64(16) << 20);
    EXPECT_EQ(RegionImageAsset::maxPixels(QSize(6000, 4000)), qint64(4) * 6000 * 4000);
}
