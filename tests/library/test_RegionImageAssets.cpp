// The region images: their tile grid, their pixels, and when they are computed again.

#include "RegionImageAssets.h"

#include "AssetTestSupport.h"
#include "MImage.h"
#include "MessageCapture.h"
#include "RegionFeather.h"
#include "RegionTestSupport.h"
#include "ResourceManager.h"
#include "TestSupport.h"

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
    QImage createSourceAlphaImg() const override
    {
        QImage mask = RegionDouble::createSourceAlphaImg();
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
TEST_F(RegionImageTest, NoOutline)
{
    RegionDouble region(QSize(0, 0), 4);
    const AssetPtr<CRegionSourceImgAsset> source(new CRegionSourceImgAsset(&region, BaseAssetPtr(), nullptr));
    const AssetPtr<CRegionAlphaImgAsset> alpha(new CRegionAlphaImgAsset(&region, source, BaseAssetPtr(), nullptr));
    EXPECT_FALSE(source->allocate());
    EXPECT_FALSE(alpha->allocate());
    MessageCapture messages;
    EXPECT_EQ(assettest::waitOnThread(alpha), 1);
    EXPECT_FALSE(alpha->valid());
    EXPECT_TRUE(messages.lines().contains(QStringLiteral("CRegionSourceImgAsset::run() - Error creating source QImage.")));
}
