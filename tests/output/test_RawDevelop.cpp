// The corpus DNG developed on the CPU main pipeline, from its reader to monitor RGB: the centre
// tile beside dcraw's rendering of the same area (white balance as shot, linear 16-bit sRGB,
// encoded to sRGB here; the monitor profile is the shipped sRGB). Both are kept as TIFFs in
// "raw-develop" beside the tests, to view.

#include "JpegRenderer.h"
#include "MModulator.h"
#include "OutputTestSupport.h"
#include "RendererTestSupport.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "VersionTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <functional>

namespace {

using RawDevelopTest = librarytest::VersionOnImagesTest;

// A 16-bit three-sample TIFF, interleaved; empty when it is not one.
std::vector<uint16_t> readTiff16(const QString &path, uint32_t &width, uint32_t &height)
{
    std::vector<uint16_t> samples;
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return samples;
    uint16_t bits = 0, channels = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &channels);
    if (bits == 16 && channels == 3) {
        samples.resize(std::size_t(width) * height * 3);
        for (uint32_t y = 0; y < height; ++y)
            TIFFReadScanline(tiff, samples.data() + std::size_t(y) * width * 3, y, 0);
    }
    TIFFClose(tiff);
    return samples;
}

double srgbEncoded(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

} // namespace

TEST_F(RawDevelopTest, TheCorpusDngDevelopsToMonitorRgb)
{
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("develop.dng"), dng);
    ASSERT_FALSE(version.isNull());
    pipetest::ensureWorkers();
    const AssetPtr<TileStack> stack = version->tileStack(0);
    ASSERT_FALSE(stack.isNull());
    const QSize size = stack->size();
    const AssetPtr<StackTile> tile = stack->tileAtXY(size.width() / 2, size.height() / 2);
    ASSERT_FALSE(tile.isNull());
    ASSERT_EQ(rendertest::requestTile(tile), 0);
    const MImage *image = tile->image();
    ASSERT_NE(image, nullptr);
    const QString keep = QDir::current().filePath(QStringLiteral("raw-develop"));
    QDir().mkpath(keep);
    image->saveTiff(keep + QStringLiteral("/centre-tile.tif"));

    const QString peer = keep + QStringLiteral("/dcraw.tiff");
    QFile out(peer);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lumoratest::runTool(QStringLiteral("dcraw"), {QStringLiteral("-w"), QStringLiteral("-4"), QStringLiteral("-T"),
                                                            QStringLiteral("-c"), dng}));
    out.close();
    uint32_t width = 0, height = 0;
    const std::vector<uint16_t> reference = readTiff16(peer, width, height);
    ASSERT_FALSE(reference.empty());
    std::cout << "[ figures  ] image " << size.width() << " x " << size.height() << ", dcraw " << width << " x " << height
              << "\n";

    // Mean sRGB-encoded level per channel over the tile, in 8-bit steps, where dcraw's image has it.
    double ours[3] = {}, theirs[3] = {};
    const int pad = image->pad();
    const QSize active = tile->activeSize();
    long n = 0;
    for (int y = 0; y < active.height(); ++y)
        for (int x = 0; x < active.width(); ++x) {
            const std::size_t X = std::size_t(tile->x() + x), Y = std::size_t(tile->y() + y);
            if (X >= width || Y >= height)
                continue;
            ++n;
            for (int c = 0; c < 3; ++c) {
                ours[c] += image->data16()[c * image->planeWords() + std::ptrdiff_t(y + pad) * image->rowWords() + x + pad] / 257.0;
                theirs[c] += 255.0 * srgbEncoded(reference[(Y * width + X) * 3 + c] / 65535.0);
            }
        }
    ASSERT_GT(n, 0);
    for (int c = 0; c < 3; ++c) {
        std::cout << "[ figures  ] channel " << c << ": mean level " << ours[c] / double(n) << " here, "
                  << theirs[c] / double(n) << " dcraw -w -4\n";
        EXPECT_GT(ours[c] / double(n), 5.0) << "not black";
        EXPECT_LT(ours[c] / double(n), 250.0) << "not white";
    }
    // White balance as shot: the channels stand to green as they do in dcraw's picture.
    for (int c : {0, 2})
        EXPECT_NEAR((ours[c] / ours[1]) / (theirs[c] / theirs[1]), 1.0, 0.12) << "channel " << c << " against green";
}

using librarytest::changeMainOptions;

// A camera JPEG's master is decoded by the JPEG renderer from the file's bytes and developed with
// the default settings, sharpening turned off, to monitor RGB: with sRGB on both ends the centre
// tile is djpeg's decoding.
TEST_F(RawDevelopTest, ACameraJpegDevelopsToItsOwnPixels)
{
    if (!lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not found";
    // The program's own renderer in place of the version tests' stand-in.
    VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new JpegRenderer(stack);
    };
    const QString jpeg = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Nikon_D90_DSC_0011.JPG");
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("develop.jpg"), jpeg);
    ASSERT_FALSE(version.isNull());
    // The default sharpening would change every edge of the picture.
    changeMainOptions(version, [](OptionList &options) { options.setBool(QStringLiteral("sharpenon"), 0, false); });
    pipetest::ensureWorkers();
    const AssetPtr<TileStack> stack = version->tileStack(0);
    ASSERT_FALSE(stack.isNull());
    const rendertest::RgbImage reference = rendertest::djpegDecode(jpeg);
    ASSERT_GT(reference.width, 0);
    ASSERT_EQ(stack->size(), QSize(reference.width, reference.height));
    const AssetPtr<StackTile> tile = stack->tileAtXY(reference.width / 2, reference.height / 2);
    ASSERT_FALSE(tile.isNull());
    ASSERT_EQ(rendertest::requestTile(tile), 0);
    const MImage *image = tile->image();
    ASSERT_NE(image, nullptr);

    const int pad = image->pad();
    const QSize active = tile->activeSize();
    double sum[3] = {}, worst = 0;
    for (int y = 0; y < active.height(); ++y)
        for (int x = 0; x < active.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const double ours =
                    image->data16()[c * image->planeWords() + std::ptrdiff_t(y + pad) * image->rowWords() + x + pad] / 257.0;
                const double diff = ours - reference.at(tile->x() + x, tile->y() + y, c);
                sum[c] += diff;
                worst = std::max(worst, std::abs(diff));
            }
    const double n = double(active.width()) * active.height();
    std::cout << "[ figures  ] centre tile against djpeg: mean differences " << sum[0] / n << ", " << sum[1] / n << ", "
              << sum[2] / n << " levels, largest " << worst << "\n";
    for (double s : sum)
        EXPECT_LT(std::abs(s / n), 1.0);
    EXPECT_LE(worst, 3.0);
}

// Each of the eight EXIF orientations, taken into a version as its first version takes them
// (the turn in "autorotate", the mirror in the mirror step's options) and output turned by the
// version's turn, gives the picture exiftran -a makes upright: sharpening off, 4:4:4 sampling,
// within the few levels of decoding the same JPEG twice.
TEST_F(RawDevelopTest, TheEightOrientationsComeOutAsExiftranTurnsThem)
{
    for (const char *tool : {"djpeg", "exiftool", "exiftran", "convert"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " not found";
    VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new JpegRenderer(stack);
    };
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString camera = lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/Nikon_D90_DSC_0011.JPG");
    // An 80 x 48 crop from inside the 2144 x 1424 picture, whole MCUs so that exiftran moves every
    // block whole.
    const QString plain = files.filePath(QStringLiteral("plain.jpg"));
    ASSERT_EQ(lumoratest::spawnTool(QStringLiteral("convert"),
                                    {camera, QStringLiteral("-crop"), QStringLiteral("80x48+1000+700"), QStringLiteral("+repage"),
                                     QStringLiteral("-strip"), QStringLiteral("-sampling-factor"), QStringLiteral("1x1"),
                                     QStringLiteral("-quality"), QStringLiteral("95"), plain})
                  .exitCode,
              0);
    pipetest::ensureWorkers();
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString tagged = files.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        ASSERT_TRUE(QFile::copy(plain, tagged));
        ASSERT_EQ(lumoratest::spawnTool(QStringLiteral("exiftool"),
                                        {QStringLiteral("-n"), QStringLiteral("-Orientation=%1").arg(orientation),
                                         QStringLiteral("-overwrite_original"), tagged})
                      .exitCode,
                  0);
        const QString upright = files.filePath(QStringLiteral("u%1.jpg").arg(orientation));
        ASSERT_EQ(lumoratest::spawnTool(QStringLiteral("exiftran"), {QStringLiteral("-a"), QStringLiteral("-o"), upright, tagged})
                      .exitCode,
                  0);
        const rendertest::RgbImage reference = rendertest::djpegDecode(upright);
        ASSERT_GT(reference.width, 0);

        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("o%1.jpg").arg(orientation), tagged);
        ASSERT_FALSE(version.isNull());
        int turns = 0;
        changeMainOptions(version, [&](OptionList &options) {
            options.setBool(QStringLiteral("sharpenon"), 0, false);
            MModulator::setOrientationOptions(options, orientation);
            bool found = false;
            turns = options.getInt(QStringLiteral("autorotate"), 0, found);
        });
        AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
        output->setImage(version->tileStack(0));
        output->setRotate(turns);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        ASSERT_EQ(int(output->lines.size()), reference.height);
        ASSERT_EQ(int(output->lines.front().size()), reference.width * 3);
        double worst = 0, sum = 0;
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const double diff = double(output->lines[std::size_t(y)][std::size_t(x * 3 + c)]) - reference.at(x, y, c);
                    worst = std::max(worst, std::abs(diff));
                    sum += std::abs(diff);
                }
        std::cout << "[ figures  ] orientation " << orientation << ": mean difference "
                  << sum / (3.0 * reference.width * reference.height) << ", largest " << worst << " levels\n";
        EXPECT_LE(worst, 3.0);
    }
}

// The corpus DNG through the whole main pipeline comes out the same, sample for sample, at
// 256- and 512-pixel tiles and as one tile over the whole picture: no step leaves a seam.
TEST_F(RawDevelopTest, TheCorpusDngIsTheSameAtEveryTileSize)
{
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    pipetest::ensureWorkers();
    std::vector<std::vector<std::vector<uint16_t>>> renders;
    for (const unsigned side : {256u, 512u, 2048u}) {
        SCOPED_TRACE(side);
        pipetest::ScopedTileSize tiles(side, side, 4);
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("seams%1.dng").arg(side), dng);
        ASSERT_FALSE(version.isNull());
        AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
        output->setImage(version->tileStack(0));
        output->set16Bit(true);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        renders.push_back(output->lines);
    }
    ASSERT_EQ(renders[0].size(), 1156u) << "the whole picture is one tile of 2048";
    for (std::size_t k = 1; k < renders.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(renders[k].size(), renders[0].size());
        int differing = 0, worst = 0, firstX = -1, firstY = -1;
        for (std::size_t y = 0; y < renders[0].size(); ++y)
            for (std::size_t i = 0; i < renders[0][y].size(); ++i) {
                const int diff = std::abs(int(renders[k][y][i]) - int(renders[0][y][i]));
                if (diff != 0 && differing++ == 0) {
                    firstX = int(i / 3);
                    firstY = int(y);
                }
                worst = std::max(worst, diff);
            }
        EXPECT_EQ(differing, 0) << "largest difference " << worst << ", first at " << firstX << ", " << firstY;
    }
}
