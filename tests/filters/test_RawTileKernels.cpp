// The mosaic binned to a mip level band by band as the raster decodes, against the binning of
// the whole raster (rawtile::binMosaic, itself held to a NumPy model in
// test_UncompressedRawDataFilter.cpp): the tiles a view takes are the same bit for bit, for
// sizes that no band and no block divides, clip origins of either parity, every phase, and the
// corpus's DNGs decoded by the DNG reader as the view's decode runs.

#include "BinnedMosaic.h"
#include "DNGReader.h"
#include "MImage.h"
#include "RawTileKernels.h"
#include "TestSupport.h"
#include "TMTask.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

TBufferedPointer<unsigned short> randomRaster(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned short> values(std::size_t(width) * std::size_t(height));
    for (unsigned short &v : values)
        v = uint16_t(random() % 65536u);
    TBufferedPointer<unsigned short> raster;
    raster.allocate(values.size(), width);
    raster.copy(values.data(), values.size());
    return raster;
}

BinnedMosaic::Geometry levelGeometry(const rawtile::RawGeometry &geometry, int rawHeight)
{
    BinnedMosaic::Geometry made;
    made.rawWidth = geometry.rawWidth;
    made.rawHeight = rawHeight;
    made.clip = geometry.clip;
    made.grx = geometry.grx;
    made.gry = geometry.gry;
    return made;
}

// Every tile of the image at the mip level, with the pad the pipeline gives it, binned from the
// whole raster and through the level: equal sample for sample, the pad and part blocks included.
void expectTilesEqual(const TBufferedPointer<unsigned short> &raster, const rawtile::RawGeometry &geometry,
                      const BinnedMosaic &level, int tileSide, int pad)
{
    const int mip = level.mip();
    ASSERT_TRUE(rawtile::levelMatches(level, geometry, raster.size(), mip));
    const int width = geometry.clip.width() >> mip, height = geometry.clip.height() >> mip;
    int mismatches = 0;
    for (int y = 0; y < std::max(height, 1); y += tileSide)
        for (int x = 0; x < std::max(width, 1); x += tileSide) {
            MImage whole(1, tileSide, tileSide, 3, 2, true, pad), banded(1, tileSide, tileSide, 3, 2, true, pad);
            rawtile::binMosaic(raster, geometry, whole, x, y, pad, mip);
            rawtile::binMosaic(raster, geometry, banded, x, y, pad, mip, &level);
            for (int c = 0; c < 3; ++c)
                for (int j = 0; j < whole.paddedHeight(); ++j)
                    for (int k = 0; k < whole.paddedWidth(); ++k) {
                        const std::ptrdiff_t at = std::ptrdiff_t(c) * whole.planeWords() + std::ptrdiff_t(j) * whole.rowWords() + k;
                        if (whole.data16()[at] != banded.data16()[at] && ++mismatches <= 5)
                            ADD_FAILURE() << "tile " << x << ", " << y << " plane " << c << " at " << k << ", " << j << ": "
                                          << banded.data16()[at] << " not " << whole.data16()[at];
                    }
        }
    EXPECT_EQ(mismatches, 0);
}

class PlainTask : public TmTask
{
public:
    TMResource *resource() const override { return nullptr; }
    int waitListPriority() override { return 0; }
    QList<TMWaitList *> waitLists() override { return {}; }
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
};

} // namespace

// A table of rasters, clips and bands: heights that no band or block divides (the last band and
// the last block part ones), clip origins odd and even, both phases; bands told one after the
// other and, for the last case, two at once on two threads.
TEST(BinnedMosaic, BandedLevelEqualsTheWholeRasterBinning)
{
    struct Case {
        int rawWidth, rawHeight;
        QRect clip;
        int grx, gry;
        int band;
        bool twoThreads;
    };
    const Case cases[] = {
        {150, 101, QRect(0, 0, 150, 101), 0, 0, 32, false},  {151, 99, QRect(3, 1, 145, 97), 1, 0, 17, false},
        {120, 90, QRect(2, 3, 115, 85), 0, 1, 1, false},     {97, 133, QRect(1, 2, 96, 131), 1, 1, 128, false},
        {64, 40, QRect(0, 0, 64, 40), -1, -1, 500, false},   {300, 257, QRect(5, 7, 290, 249), 1, 0, 64, true},
        {40, 10, QRect(0, 0, 40, 10), 0, 0, 3, false},
    };
    for (const Case &c : cases) {
        const TBufferedPointer<unsigned short> raster = randomRaster(c.rawWidth, c.rawHeight, unsigned(c.rawWidth * 7 + c.band));
        rawtile::RawGeometry geometry;
        geometry.rawWidth = c.rawWidth;
        geometry.clip = c.clip;
        geometry.grx = c.grx;
        geometry.gry = c.gry;
        for (int mip = 1; mip <= 5; ++mip) {
            SCOPED_TRACE(testing::Message() << c.rawWidth << " x " << c.rawHeight << " clip " << c.clip.x() << ", "
                                            << c.clip.y() << " band " << c.band << " mip " << mip);
            BinnedMosaic level(levelGeometry(geometry, c.rawHeight), mip);
            EXPECT_EQ(level.size(), QSize(c.clip.width() >> mip, c.clip.height() >> mip));
            std::vector<std::pair<int, int>> bands;
            for (int row = 0; row < c.rawHeight; row += c.band)
                bands.emplace_back(row, std::min(row + c.band, c.rawHeight));
            if (c.twoThreads) {
                std::thread other([&] {
                    for (std::size_t i = 1; i < bands.size(); i += 2)
                        level.binRows(raster, bands[i].first, bands[i].second);
                });
                for (std::size_t i = 0; i < bands.size(); i += 2)
                    level.binRows(raster, bands[i].first, bands[i].second);
                other.join();
            } else {
                // The row that ends the level's last whole block.
                const int lastRow = c.clip.y() + (level.size().height() << mip) - 1;
                for (std::size_t i = 0; i < bands.size(); ++i) {
                    if (level.size().height() > 0 && bands[i].first <= lastRow && lastRow < bands[i].second) {
                        EXPECT_FALSE(level.complete()) << "complete before its last block's rows";
                    }
                    level.binRows(raster, bands[i].first, bands[i].second);
                }
            }
            EXPECT_TRUE(level.complete());
            expectTilesEqual(raster, geometry, level, 32, 4);
        }
    }
}

// A level the view's data was not binned from is not used: another mip, raster, clip or phase.
TEST(BinnedMosaic, ALevelOfOtherDataIsNotUsed)
{
    rawtile::RawGeometry geometry;
    geometry.rawWidth = 64;
    geometry.clip = QRect(0, 0, 64, 48);
    const BinnedMosaic level(levelGeometry(geometry, 48), 2);
    const std::size_t samples = std::size_t(64) * 48;
    EXPECT_TRUE(rawtile::levelMatches(level, geometry, samples, 2));
    EXPECT_FALSE(rawtile::levelMatches(level, geometry, samples, 3));
    EXPECT_FALSE(rawtile::levelMatches(level, geometry, samples - 64, 2)) << "a raster of other rows";
    rawtile::RawGeometry other = geometry;
    other.clip = QRect(1, 0, 63, 48);
    EXPECT_FALSE(rawtile::levelMatches(level, other, samples, 2));
    other = geometry;
    other.grx = 1;
    EXPECT_FALSE(rawtile::levelMatches(level, other, samples, 2));

    // Not used, a part level leaves the tile as the raster bins it.
    const TBufferedPointer<unsigned short> raster = randomRaster(64, 48, 5);
    BinnedMosaic part(levelGeometry(geometry, 48), 2);
    part.binRows(raster, 0, 20);
    EXPECT_FALSE(part.complete());
}

// The corpus's DNGs decoded by the DNG reader, the level binned from the rows it tells as they
// land (on its decoding threads), equal tile for tile to the binning of the decoded raster at
// every mip level a view asks.
TEST(BinnedMosaic, CorpusDngsBinnedAsTheyDecode)
{
    const QString images = lumoratest::testImagesDir();
    if (images.isEmpty())
        GTEST_SKIP() << "no test images (/work/shared/testimages): the corpus's DNGs are not binned";
    const QStringList files = QDir(images + QStringLiteral("/raw")).entryList({QStringLiteral("*.dng"), QStringLiteral("*.DNG")});
    int decodedFiles = 0;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        DNGReader reader(MString(images + QStringLiteral("/raw/") + name));
        if (!reader.unsupportedReason().isEmpty()) {
            std::cout << "[ SKIPPED  ] " << name.toStdString() << ": the reader does not decode it\n";
            continue;
        }
        TBufferedPointer<unsigned char> data;
        ASSERT_TRUE(reader.extractRawData(data));
        rawtile::RawGeometry geometry = rawtile::geometryOf(reader);
        std::vector<std::unique_ptr<BinnedMosaic>> levels;
        for (int mip = 1; mip <= 4; ++mip)
            levels.push_back(std::make_unique<BinnedMosaic>(levelGeometry(geometry, reader.rawHeight()), mip));
        reader.setDecodedRowsListener([&levels](const TBufferedPointer<unsigned short> &rows, int firstRow, int endRow) {
            for (const std::unique_ptr<BinnedMosaic> &level : levels)
                level->binRows(rows, firstRow, endRow);
        });
        TBufferedPointer<unsigned short> raster;
        PlainTask task;
        int bits = 0;
        ASSERT_TRUE(reader.decompressRawData(raster, data, &bits, &task));
        reader.setDecodedRowsListener({});
        geometry = rawtile::geometryOf(reader);
        for (const std::unique_ptr<BinnedMosaic> &level : levels) {
            SCOPED_TRACE(testing::Message() << "mip " << level->mip());
            EXPECT_TRUE(level->complete());
            expectTilesEqual(raster, geometry, *level, 256, 8);
        }
        ++decodedFiles;
    }
    EXPECT_GT(decodedFiles, 0) << "no DNG of the corpus decoded";
}
