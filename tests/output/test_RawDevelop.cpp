// Files developed on the CPU main pipeline to monitor RGB (the shipped sRGB in tests) beside
// other programs' renderings of them: the corpus DNG beside dcraw (both kept as TIFFs in
// "raw-develop" beside the tests, to view), a camera JPEG beside djpeg, the EXIF orientations
// beside exiftran, and the corpus DNG at several tile sizes.

#include "CameraReaderAsset.h"
#include "CameraToneCurve.h"
#include "ChartPatches.h"
#include "CurveArrays.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "JpegOutputAsset.h"
#include "JpegRenderer.h"
#include "MModulator.h"
#include "NoiseTestSupport.h"
#include "OutputTestSupport.h"
#include "RendererTestSupport.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "TiffRenderer.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"
#include "VersionTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <future>
#include <thread>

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

double srgbDecoded(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// Interleaved 16-bit RGB lines as a TIFF, to look at.
void writeTiff16(const QString &path, const std::vector<std::vector<uint16_t>> &lines)
{
    TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(lines.front().size() / 3));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(lines.size()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    bool written = true;
    for (std::size_t y = 0; y < lines.size(); ++y)
        written = written && TIFFWriteScanline(tiff, const_cast<uint16_t *>(lines[y].data()), uint32_t(y), 0) == 1;
    TIFFClose(tiff);
    EXPECT_TRUE(written) << path.toStdString();
}

// What the main pipeline does to a raw file's linear, white-balanced light from the camera
// conversion on, with everything else at its defaults: the light on the working space's
// primaries scaled by the exposure and the reader's bias, the reader's tone curve per channel
// (its 16-bit table, as the step looks it up), back to the monitor's (sRGB) primaries, clipped
// to the monitor's range.
class RenderModel
{
public:
    // The DNG reader keeps the reader base's rendering.
    static constexpr int kToneCurve = 10;
    static constexpr double kExposureBias = -0.3;

    RenderModel()
    {
        MString name;
        const QSharedPointer<ICCProfile> monitor = ICCManager::instance()->getMonitorProfile(name, 0);
        const QSharedPointer<ICCProfile> working =
            ICCManager::instance()->getProfile(ICCManager::workingSpace(-1), nullptr, kDefaultColorManager);
        const CameraToneCurve::CurveLut *curve = CameraToneCurve::instance()->curve(kToneCurve);
        if (!monitor || !working || !monitor->rgbToXyzParam() || !working->rgbToXyzParam() || !curve)
            return;
        CTonnixConversion::CreateRgbToRgbMatrix(m_toWorking, monitor->rgbToXyzParam(), working->rgbToXyzParam());
        CTonnixConversion::CreateRgbToRgbMatrix(m_toMonitor, working->rgbToXyzParam(), monitor->rgbToXyzParam());
        m_tone = curve->lut();
    }

    bool valid() const { return m_tone != nullptr; }

    // Linear sRGB of dcraw's scale (camera white at 1) to the linear sRGB the pipeline gives.
    std::array<double, 3> develop(const double linear[3], double exposure) const
    {
        const double gain = std::exp2(exposure + kExposureBias);
        double toned[3];
        for (int r = 0; r < 3; ++r) {
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += double(m_toWorking.m[r][k]) * linear[k] * gain;
            toned[r] = m_tone[std::clamp(std::lround(v * 65535.0), 0L, 65535L)] / 65535.0;
        }
        std::array<double, 3> out{};
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                out[std::size_t(r)] += double(m_toMonitor.m[r][k]) * toned[k];
            out[std::size_t(r)] = std::clamp(out[std::size_t(r)], 0.0, 1.0);
        }
        return out;
    }

private:
    FMatrixType m_toWorking{}, m_toMonitor{};
    const uint16_t *m_tone = nullptr;
};

using librarytest::changeMainOptions;

using charttest::chartBoxes;

// Interleaved 16-bit sRGB patch means to CIE Lab (D50) through Little CMS's own sRGB.
class SrgbToLab
{
public:
    SrgbToLab()
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        m_transform = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
    }
    ~SrgbToLab() { cmsDeleteTransform(m_transform); }
    SrgbToLab(const SrgbToLab &) = delete;
    SrgbToLab &operator=(const SrgbToLab &) = delete;

    // Encoded sRGB, 0 .. 1 a channel.
    cmsCIELab lab(const std::array<double, 3> &rgb) const
    {
        cmsCIELab out{};
        cmsDoTransform(m_transform, rgb.data(), &out, 1);
        return out;
    }

private:
    cmsHTRANSFORM m_transform = nullptr;
};

// The mean of each box's encoded colour (0 .. 1) in 16-bit interleaved lines of a picture shown
// at 1 / 2^mip of full size.
std::vector<std::array<double, 3>> patchMeans(const std::vector<std::vector<uint16_t>> &lines, int mip)
{
    return charttest::patchMeans(
        [&lines](int x, int y, int c) { return lines[std::size_t(y)][std::size_t(x) * 3 + std::size_t(c)] / 65535.0; }, mip);
}

} // namespace

// The corpus DNG, a ColorChecker under warm light, developed whole through the main pipeline
// beside dcraw -w -4: its linear 16-bit sRGB rendering of the same raw data with the same
// white balance as shot. The pipeline renders a raw file as a camera does: camera white at
// working-space white, the reader's exposure bias (-0.3 EV for DNG files) and its tone curve
// (number 10) on the linear working space, then the monitor profile (here sRGB). dcraw's
// figures taken through those three steps give the picture within a few per cent, patch by
// patch: the grey patches' channels stand to each other as in dcraw's (white balance), light
// is on dcraw's scale (black and white levels, exposure), the shadows and mid-tones bend as
// the curve says; and at +1 EV the same holds for twice dcraw's light.
TEST_F(RawDevelopTest, TheCorpusDngDevelopsAsDcrawThroughTheToneCurve)
{
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    const QString keep = QDir::current().filePath(QStringLiteral("raw-develop"));
    QDir().mkpath(keep);
    const QString peer = keep + QStringLiteral("/dcraw.tiff");
    {
        QFile out(peer);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lumoratest::runTool(QStringLiteral("dcraw"), {QStringLiteral("-w"), QStringLiteral("-4"), QStringLiteral("-T"),
                                                                QStringLiteral("-c"), dng}));
        ASSERT_TRUE(out.flush());
    }
    uint32_t width = 0, height = 0;
    const std::vector<uint16_t> reference = readTiff16(peer, width, height);
    ASSERT_FALSE(reference.empty());

    pipetest::ensureWorkers();
    const RenderModel model;
    ASSERT_TRUE(model.valid());
    const double exposures[] = {0.0, 1.0};
    std::vector<std::vector<uint16_t>> renders[2];
    for (int k = 0; k < 2; ++k) {
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("develop%1.dng").arg(k), dng);
        ASSERT_FALSE(version.isNull());
        changeMainOptions(version, [&](OptionList &options) {
            options.setBool(QStringLiteral("sharpenon"), 0, false);
            if (exposures[k] != 0.0)
                options.setDouble(QStringLiteral("exposureval"), 0, exposures[k]);
        });
        AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
        output->setImage(version->tileStack(0));
        output->set16Bit(true);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        renders[k] = output->lines;
        ASSERT_EQ(renders[k].size(), std::size_t(height)) << "dcraw's frame is the DNG's active area, as ours";
        ASSERT_EQ(renders[k].front().size(), std::size_t(width) * 3);
        writeTiff16(keep + QStringLiteral("/develop%1.tif").arg(k), renders[k]);
    }

    const std::vector<QPoint> boxes = chartBoxes();
    const int half = 12;
    int greys = 0, colours = 0;
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        const bool grey = (b >= 18);
        SCOPED_TRACE(b);
        double dcraw[3] = {}, expected[2][3] = {}, ours[2][3] = {};
        int clipped = 0;
        for (int y = boxes[b].y() - half; y < boxes[b].y() + half; ++y)
            for (int x = boxes[b].x() - half; x < boxes[b].x() + half; ++x) {
                double linear[3];
                for (int c = 0; c < 3; ++c) {
                    linear[c] = reference[(std::size_t(y) * width + std::size_t(x)) * 3 + c] / 65535.0;
                    dcraw[c] += linear[c];
                    // dcraw clips colours outside sRGB at 0; their light before the clip is unknown.
                    clipped += linear[c] == 0.0 ? 1 : 0;
                }
                for (int k = 0; k < 2; ++k) {
                    const std::array<double, 3> developed = model.develop(linear, exposures[k]);
                    for (int c = 0; c < 3; ++c) {
                        expected[k][c] += developed[std::size_t(c)];
                        ours[k][c] += srgbDecoded(renders[k][std::size_t(y)][std::size_t(x) * 3 + std::size_t(c)] / 65535.0);
                    }
                }
            }
        const double n = 4.0 * half * half;
        if (!grey && clipped > n / 100)
            continue;
        (grey ? greys : colours)++;
        std::cout << "[ figures  ] patch " << b << (grey ? " grey" : "") << ": dcraw " << dcraw[0] / n << " " << dcraw[1] / n
                  << " " << dcraw[2] / n;
        for (int k = 0; k < 2; ++k)
            std::cout << "; at " << exposures[k] << " EV here / expected " << ours[k][0] / expected[k][0] << " "
                      << ours[k][1] / expected[k][1] << " " << ours[k][2] / expected[k][2];
        std::cout << "\n";
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c)
                // Light on a relative tolerance, and an absolute one for the noise of the darkest
                // patches (a few of dcraw's codes).
                EXPECT_NEAR(ours[k][c] / n, expected[k][c] / n, (grey ? 0.02 : 0.04) * expected[k][c] / n + 0.0003)
                    << "channel " << c << " at " << exposures[k] << " EV";
    }
    EXPECT_GE(greys, 11);
    EXPECT_GE(colours, 6) << "patches inside sRGB";
}

// A camera JPEG's master is decoded by the JPEG renderer from the file's bytes and developed with
// the default settings, sharpening turned off, to monitor RGB: with sRGB on both ends the centre
// tile is djpeg's decoding. At mips 1 and 2 the file is decoded at that scale (djpeg -scale 1/2,
// 1/4, sides cut to the level's, halved and rounded down), and at mips 3 and 4 each pixel is the
// 1/4 decode's at twice and four times its place.
TEST_F(RawDevelopTest, ACameraJpegDevelopsToItsOwnPixelsAtEveryMip)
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
    const rendertest::RgbImage whole = rendertest::djpegDecode(jpeg);
    ASSERT_GT(whole.width, 0);
    struct Case {
        int mip;
        int djpegScale; // the reference's 1 / N
        int step;       // a pixel of the level is the reference's at (x, y) x step
    };
    const Case cases[] = {{0, 1, 1}, {1, 2, 1}, {2, 4, 1}, {3, 4, 2}, {4, 4, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mip);
        const rendertest::RgbImage reference =
            c.djpegScale == 1
                ? whole
                : rendertest::djpegDecode(jpeg, {QStringLiteral("-scale"), QStringLiteral("1/%1").arg(c.djpegScale)});
        ASSERT_GT(reference.width, 0);
        const AssetPtr<TileStack> stack = version->tileStack(c.mip);
        ASSERT_FALSE(stack.isNull());
        ASSERT_EQ(stack->size(), QSize(whole.width >> c.mip, whole.height >> c.mip));
        const QSize size = stack->size();
        const AssetPtr<StackTile> tile = stack->tileAtXY(size.width() / 2, size.height() / 2);
        ASSERT_FALSE(tile.isNull());
        ASSERT_EQ(rendertest::requestTile(tile), 0);
        const MImage *image = tile->image();
        ASSERT_NE(image, nullptr);

        const int pad = image->pad();
        const QSize active = tile->activeSize();
        double sum[3] = {}, worst = 0;
        for (int y = 0; y < active.height(); ++y)
            for (int x = 0; x < active.width(); ++x)
                for (int k = 0; k < 3; ++k) {
                    const double ours =
                        image->data16()[k * image->planeWords() + std::ptrdiff_t(y + pad) * image->rowWords() + x + pad] / 257.0;
                    const double diff = ours - reference.at((tile->x() + x) * c.step, (tile->y() + y) * c.step, k);
                    sum[k] += diff;
                    worst = std::max(worst, std::abs(diff));
                }
        const double n = double(active.width()) * active.height();
        std::cout << "[ figures  ] mip " << c.mip << ", centre tile against djpeg: mean differences " << sum[0] / n
                  << ", " << sum[1] / n << ", " << sum[2] / n << " levels, largest " << worst << "\n";
        for (double s : sum)
            EXPECT_LT(std::abs(s / n), 1.0);
        EXPECT_LE(worst, 3.0);
    }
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

// The corpus DNG's develop written as an 8-bit JPEG holds the codes of its 16-bit develop: per
// chart patch and channel, djpeg's mean code is the 16-bit mean's share of 65535 times 255,
// within 0.3 of a code, and over all of them within 0.08 on average. A code of 255 and a sample
// of 65535 are full scale alike, so a colour lands on its nearest code, and JPEG at quality 95
// without chroma subsampling moves a 40-pixel box's mean by a few tenths at most (its steps are 2
// levels for the blocks' means, a few more for their detail, which a box across blocks keeps in
// part). An output that took each sample's high byte put the patches 0.35 to 0.6 of a code low,
// 0.35 on average. Channels within 5 codes of either end are left out: there the coder's ringing
// is clipped, which raises the mean.
TEST_F(RawDevelopTest, TheCorpusDngsJpegHoldsTheNearestCodesOfItsSixteenBitDevelop)
{
    if (!lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not found";
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    pipetest::ensureWorkers();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("codes.dng"), dng);
    ASSERT_FALSE(version.isNull());
    AssetPtr<outputtest::LineCapture> wide(new outputtest::LineCapture);
    wide->setImage(version->tileStack(0));
    wide->set16Bit(true);
    ASSERT_EQ(histogramtest::waitOnThread(wide), 0);
    ASSERT_EQ(wide->lines.size(), 1156u);
    AssetPtr<JpegOutputAsset> jpeg(new JpegOutputAsset(BaseAssetPtr()));
    jpeg->setImage(version->tileStack(0));
    jpeg->setQuality(95);
    ASSERT_EQ(histogramtest::waitOnThread(jpeg), 0);
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    QFile file(files.filePath(QStringLiteral("codes.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char *>(jpeg->data()), qint64(jpeg->size())), qint64(jpeg->size()));
    file.close();
    const rendertest::RgbImage decoded = rendertest::djpegDecode(file.fileName());
    ASSERT_EQ(decoded.width, 1734);
    ASSERT_EQ(decoded.height, 1156);

    const auto codes = patchMeans(wide->lines, 0);
    const auto coded = charttest::patchMeans([&](int x, int y, int c) { return double(decoded.at(x, y, c)); }, 0);
    double sum = 0, worst = 0;
    int counted = 0;
    for (std::size_t b = 0; b < codes.size(); ++b)
        for (int c = 0; c < 3; ++c) {
            const double expected = codes[b][std::size_t(c)] * 255.0;
            if (expected < 5.0 || expected > 250.0)
                continue;
            const double difference = coded[b][std::size_t(c)] - expected;
            EXPECT_LE(std::abs(difference), 0.3) << "patch " << b << ", channel " << c << ": " << expected;
            sum += difference;
            worst = std::max(worst, std::abs(difference));
            ++counted;
        }
    ASSERT_GT(counted, 60);
    std::cout << "[ figures  ] JPEG codes beside the 16-bit develop's: mean difference " << sum / counted << ", largest "
              << worst << " of " << counted << " patch channels\n";
    EXPECT_LE(std::abs(sum / counted), 0.08);
}

// The corpus DNG's version developed at mips 1 to 3 (the raw data binned per colour, where mip 0
// demosaics it) shows the chart in the colours of its mip-0 develop: per patch the CIEDE2000
// difference of the mean colours, median within 1 and each within 3. A bin that mixes colour
// sites swaps green and blue at once (a median of 15 was seen).
TEST_F(RawDevelopTest, TheCorpusDngHasTheSameColoursAtEveryMip)
{
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    pipetest::ensureWorkers();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("mips.dng"), dng);
    ASSERT_FALSE(version.isNull());
    changeMainOptions(version, [](OptionList &options) { options.setBool(QStringLiteral("sharpenon"), 0, false); });
    const SrgbToLab toLab;
    std::vector<std::vector<cmsCIELab>> labs;
    for (int mip = 0; mip <= 3; ++mip) {
        AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
        output->setImage(version->tileStack(mip));
        output->set16Bit(true);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0) << "mip " << mip;
        ASSERT_EQ(output->lines.size(), std::size_t(1156 >> mip)) << "mip " << mip;
        std::vector<cmsCIELab> patches;
        for (const std::array<double, 3> &mean : patchMeans(output->lines, mip))
            patches.push_back(toLab.lab(mean));
        labs.push_back(patches);
    }
    for (int mip = 1; mip <= 3; ++mip) {
        SCOPED_TRACE(mip);
        std::vector<double> differences;
        for (std::size_t b = 0; b < labs[0].size(); ++b)
            differences.push_back(cmsCIE2000DeltaE(&labs[0][b], &labs[std::size_t(mip)][b], 1, 1, 1));
        std::vector<double> sorted = differences;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::cout << "[ figures  ] mip " << mip << " against mip 0: CIEDE2000 median " << median << ", largest "
                  << sorted.back() << "\n";
        EXPECT_LE(median, 1.0);
        for (std::size_t b = 0; b < differences.size(); ++b)
            EXPECT_LE(differences[b], 3.0) << "patch " << b;
    }
}

// A stack's plan reads the raw reader's geometry and pixel shape as its set-up left it, without
// the reader's lock, which a worker holds for as long as it decodes the raw data: a new stack of
// the corpus DNG is planned while another thread holds that lock.
TEST_F(RawDevelopTest, AStackIsPlannedWhileTheReaderIsBusy)
{
    const QString dng = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    pipetest::ensureWorkers();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("busy.dng"), dng);
    ASSERT_FALSE(version.isNull());
    const AssetPtr<TileStack> full = version->tileStack(0);
    ASSERT_FALSE(full.isNull());
    AutoUser user;
    ASSERT_EQ(full->waitBlock(user), 0);
    const AssetPtr<CameraReaderAsset> reader = version->imageMaster()->cameraReaderAsset();
    ASSERT_TRUE(reader->isSetUp());

    std::promise<void> held;
    std::atomic<bool> planned{false}, gaveUp{false};
    std::thread holder([&] {
        std::lock_guard<TMMutex> lock(reader->readerLock());
        held.set_value();
        const QDeadlineTimer deadline(30000);
        while (!planned.load() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        gaveUp = !planned.load();
    });
    held.get_future().wait();
    const AssetPtr<TileStack> quarter = version->tileStack(2);
    planned = true;
    holder.join();
    EXPECT_FALSE(gaveUp.load()) << "the plan waited for the reader's lock";
    ASSERT_FALSE(quarter.isNull());
    EXPECT_EQ(quarter->size(), QSize(1734 >> 2, 1156 >> 2));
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


// Settings that ask for noise reduction where its library is missing (a preset, a sidecar from
// another machine) still give a JPEG: the noise step stands aside, so the file holds the
// picture of the same settings without it, as well after the option was switched off and on.
TEST_F(RawDevelopTest, NoiseReductionWithoutItsLibraryOutputsWithoutTheStep)
{
    if (!lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not found";
    librarytest::NoiseLibraryScope none(nullptr);
    VersionChildMakers::installed().jpegRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new JpegRenderer(stack);
    };
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString source = files.filePath(QStringLiteral("pattern.jpg"));
    QImage pattern(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(x * 255 / 299, y * 255 / 199, (x * y) % 256));
    ASSERT_TRUE(pattern.save(source, "JPEG", 95));
    pipetest::ensureWorkers();

    // The JPEG of a version's developed picture, decoded.
    const auto output = [&files](const AssetPtr<VersionAsset> &version, const QString &name) {
        AssetPtr<JpegOutputAsset> jpeg(new JpegOutputAsset(BaseAssetPtr()));
        jpeg->setImage(version->tileStack(0));
        jpeg->setQuality(90);
        EXPECT_EQ(histogramtest::waitOnThread(jpeg), 0);
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(jpeg->size() > 0 && file.write(reinterpret_cast<const char *>(jpeg->data()), qint64(jpeg->size())) ==
                                            qint64(jpeg->size()));
        file.close();
        return rendertest::djpegDecode(file.fileName());
    };
    const AssetPtr<VersionAsset> plain = versionOf(QStringLiteral("plain.jpg"), source);
    const AssetPtr<VersionAsset> noisy = versionOf(QStringLiteral("noisy.jpg"), source);
    ASSERT_FALSE(plain.isNull() || noisy.isNull());
    const rendertest::RgbImage reference = output(plain, QStringLiteral("plain-out.jpg"));
    ASSERT_EQ(reference.width, 300);
    ASSERT_EQ(reference.height, 200);
    int n = 0;
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        changeMainOptions(noisy, [on](OptionList &options) { options.setBool(QStringLiteral("mqz_enabled"), 0, on); });
        const rendertest::RgbImage developed = output(noisy, QStringLiteral("noisy-out%1.jpg").arg(n++));
        ASSERT_EQ(developed.width, reference.width);
        ASSERT_EQ(developed.height, reference.height);
        EXPECT_TRUE(developed.samples == reference.samples);
    }
}

// A 16-bit grey ramp developed through master curves of several shapes comes out on the curve
// the curves tool draws through their points, on the encoded scale, within one level of 255;
// with curves off it comes out as it went in. NumPy draws the curve (the sRGB-encoded spline) and
// measures the output lines.
TEST_F(RawDevelopTest, AGreyRampFollowsTheDrawnCurve)
{
    VersionChildMakers::installed().tiffRenderer = [](const AssetPtr<TileStack> &stack) -> Asset * {
        return new TiffRenderer(stack);
    };
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString source = files.filePath(QStringLiteral("ramp.tif"));
    constexpr int kWidth = 1024;
    std::vector<std::vector<uint16_t>> lines(4, std::vector<uint16_t>(kWidth * 3));
    for (auto &line : lines)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                line[std::size_t(x) * 3 + c] = uint16_t(x * 64 + 32);
    writeTiff16(source, lines);
    pipetest::ensureWorkers();

    struct Shape
    {
        const char *name;
        std::vector<int> xs, ys;
        int high = 65535, low = 0, outHigh = 65535, outLow = 0;
    };
    const Shape shapes[] = {
        {"curves off", {}, {}},
        {"one point 60 to 90", {0, 60 * 257, 65535}, {0, 90 * 257, 65535}},
        {"s-curve", {0, 16000, 40000, 65535}, {0, 9000, 50000, 65535}},
        {"five points and levels", {0, 9000, 30000, 47000, 65535}, {3000, 14000, 26000, 52000, 60000}, 60000, 4000, 62000, 1000},
    };
    QByteArray input;
    int n = 0;
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("ramp%1.tif").arg(n++), source);
        ASSERT_FALSE(version.isNull());
        changeMainOptions(version, [&shape](OptionList &options) {
            options.setBool(QStringLiteral("sharpenon"), 0, false);
            if (shape.xs.empty())
                return;
            options.setBool(QStringLiteral("curveson"), 0, true);
            int2Array xs, ys, counts, high, low, outHigh, outLow;
            xs.resize(4, 20);
            ys.resize(4, 20);
            for (int2Array *one : {&counts, &high, &low, &outHigh, &outLow})
                one->resize(4, 1);
            float2Array gammas;
            gammas.resize(4, 1);
            for (int c = 0; c < 4; ++c) {
                counts.set(0, c, 2);
                xs.set(1, c, 65535);
                ys.set(1, c, 65535);
                high.set(0, c, 65535);
                outHigh.set(0, c, 65535);
                gammas.set(0, c, 1.0);
            }
            for (std::size_t i = 0; i < shape.xs.size(); ++i) {
                xs.set(int(i), 0, uint16_t(shape.xs[i]));
                ys.set(int(i), 0, uint16_t(shape.ys[i]));
            }
            counts.set(0, 0, uint16_t(shape.xs.size()));
            high.set(0, 0, uint16_t(shape.high));
            low.set(0, 0, uint16_t(shape.low));
            outHigh.set(0, 0, uint16_t(shape.outHigh));
            outLow.set(0, 0, uint16_t(shape.outLow));
            const std::pair<int, QVariant> values[] = {
                {160, QVariant::fromValue(xs)},      {161, QVariant::fromValue(ys)},    {162, QVariant::fromValue(counts)},
                {163, QVariant::fromValue(high)},    {164, QVariant::fromValue(low)},   {165, QVariant::fromValue(outHigh)},
                {166, QVariant::fromValue(outLow)},  {167, QVariant::fromValue(gammas)}};
            for (const auto &[id, value] : values)
                EXPECT_TRUE(options.setVariant(id, 0, value, false)) << id;
        });
        AssetPtr<outputtest::LineCapture> output(new outputtest::LineCapture);
        output->setImage(version->tileStack(0));
        output->set16Bit(true);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        ASSERT_EQ(output->lines.size(), lines.size());
        ASSERT_EQ(output->lines[2].size(), std::size_t(kWidth) * 3);
        QStringList fields{QString::number(shape.xs.size())};
        for (int x : shape.xs)
            fields << QString::number(x);
        for (int y : shape.ys)
            fields << QString::number(y);
        if (!shape.xs.empty())
            fields << QString::number(shape.high) << QString::number(shape.low) << QString::number(shape.outHigh)
                   << QString::number(shape.outLow) << QStringLiteral("1");
        input += fields.join(u' ').toLatin1() + '|';
        for (int c = 0; c < 3; ++c) {
            QByteArray ins, outs;
            for (int x = 0; x < kWidth; ++x) {
                ins += QByteArray::number(lines[2][std::size_t(x) * 3 + c]) + ' ';
                outs += QByteArray::number(output->lines[2][std::size_t(x) * 3 + c]) + ' ';
            }
            if (c == 0)
                input += ins + '|' + outs + '\n';
            else
                input += fields.join(u' ').toLatin1() + '|' + ins + '|' + outs + '\n';
        }
    }
    const QStringList distances = lumoratest::numpyScriptLines(QStringLiteral("curves_ramp_reference.py"), input);
    if (distances.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(distances.size(), qsizetype(std::size(shapes)) * 3);
    for (qsizetype i = 0; i < distances.size(); ++i) {
        SCOPED_TRACE(testing::Message() << shapes[i / 3].name << ", channel " << i % 3);
        std::cout << "[ figures  ] " << shapes[i / 3].name << ", channel " << i % 3 << ": largest distance from the drawn curve "
                  << distances[i].section(u' ', 0, 0).toStdString() << " levels of 255\n";
        EXPECT_LE(distances[i].section(u' ', 0, 0).toDouble(), 1.0);
    }
}

