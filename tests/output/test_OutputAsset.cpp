// The output assets over stacks of filter doubles: the orientation walk, the errors, the JPEG
// stream against cjpeg and djpeg, the TIFF file against tiffinfo and libtiff, file placement.

#include "OutputTestSupport.h"

#include "ColourTestSupport.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTypes.h"
#include "MemoryManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

using namespace outputtest;

namespace {

class OutputAssetTest : public pipetest::RunningStackTest
{
protected:
    void SetUp() override
    {
        RunningStackTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
    }
    QString pathOf(const QString &name) const { return m_files.path() + u'/' + name; }
    QStringList filesHere() const { return QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden); }

    // A JPEG of the pattern, in memory.
    AssetPtr<JpegOutputAsset> jpegOf(DoublePipe &pipe, int quality, int rotate = 0)
    {
        AssetPtr<JpegOutputAsset> output(new JpegOutputAsset(BaseAssetPtr()));
        output->setImage(stackOver(pipe));
        output->setQuality(quality);
        output->setRotate(rotate);
        return output;
    }

    QTemporaryDir m_files;
};

struct OrientationCase
{
    int w, h, tileW, tileH, rotate;
    bool out16;
    // The tiles hold the pattern's nearest 8-bit codes in 8-bit planes, as an 8-bit output's
    // post step leaves them.
    bool eightBitTiles = false;
};

// A planar 8-bit tile image, pads included, each sample code(x, y, channel) at its picture
// coordinates.
template <typename Code> void fillEightBitPlanes(StackTile &tile, Code code)
{
    const QSize size = tile.pipeSettings().tileSize();
    const int pad = tile.pipeSettings().tilePad();
    MImage image(1, size.width(), size.height(), 3, 1, true, pad);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                image.data8()[c * image.planeBytes() + std::ptrdiff_t(y) * image.rowBytes() + x] =
                    uint8_t(code(tile.x() + x - pad, tile.y() + y - pad, c));
    tile.setImage(&image, false);
}

// The pattern's nearest 8-bit codes.
void makeEightBitPattern(StackTile &tile)
{
    fillEightBitPlanes(tile, [](int x, int y, int c) { return std::lround(sourceSample(x, y, c) * 255.0 / 65535.0); });
}

} // namespace

// Every output pixel is the source pixel the orientation names, lines come in increasing order,
// and the encoder is set up and cleaned up once: single pixels, the 3 x 2 example, images whose
// last tile row and column are partial, and runs of many pixels, in every orientation and both
// sample widths, from 16-bit tiles and from 8-bit ones.
TEST_F(OutputAssetTest, LinesFollowTheOrientation)
{
    std::vector<OrientationCase> cases;
    for (int rotate = 0; rotate < 4; ++rotate) {
        cases.push_back({1, 1, 256, 256, rotate, true});
        cases.push_back({3, 2, 256, 256, rotate, true});
        cases.push_back({10, 7, 4, 3, rotate, true});
        cases.push_back({10, 7, 4, 3, rotate, false});
        cases.push_back({9, 13, 8, 5, rotate, true});
        // Runs of 16 pixels and more, which 8-bit lines take 16 at a time.
        cases.push_back({70, 5, 32, 4, rotate, false});
        cases.push_back({70, 5, 32, 4, rotate, false, true});
        cases.push_back({10, 7, 4, 3, rotate, false, true});
    }
    for (const OrientationCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2, tiles %3 x %4, rotate %5, %6 bits")
                         .arg(c.w).arg(c.h).arg(c.tileW).arg(c.tileH).arg(c.rotate).arg(c.out16 ? 16 : 8)
                         .toStdString() + (c.eightBitTiles ? ", 8-bit tiles" : ""));
        pipetest::ScopedTileSize tiles(unsigned(c.tileW), unsigned(c.tileH), 4);
        DoublePipe pipe = patternPipe(c.w, c.h);
        if (c.eightBitTiles)
            pipe[0].onRun = makeEightBitPattern;
        AssetPtr<LineCapture> output(new LineCapture);
        output->setImage(stackOver(pipe));
        output->setRotate(c.rotate);
        output->set16Bit(c.out16);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        const bool turned = c.rotate & 1;
        const int outW = turned ? c.h : c.w;
        const int outH = turned ? c.w : c.h;
        ASSERT_EQ(int(output->lines.size()), outH);
        EXPECT_EQ(output->setups, 1);
        EXPECT_EQ(output->cleanups, 1);
        for (int r = 0; r < outH; ++r) {
            ASSERT_EQ(output->lineNumbers[std::size_t(r)], r);
            for (int col = 0; col < outW; ++col) {
                const QPoint s = sourceOf(c.rotate, c.w, c.h, col, r);
                for (int k = 0; k < 3; ++k) {
                    const uint16_t expected = sourceSample(s.x(), s.y(), k);
                    ASSERT_EQ(output->lines[std::size_t(r)][std::size_t(col * 3 + k)],
                              c.out16 ? expected : uint16_t(std::lround(expected * 255.0 / 65535.0)))
                        << "output pixel " << col << ", " << r << ", channel " << k;
                }
            }
        }
    }
}

// The worked example: orientation 1 of 3 x 2 gives line 0 = source column 2 top to bottom.
TEST_F(OutputAssetTest, QuarterTurnOfThreeByTwo)
{
    DoublePipe pipe = patternPipe(3, 2);
    AssetPtr<LineCapture> output(new LineCapture);
    output->setImage(stackOver(pipe));
    output->setRotate(1);
    output->set16Bit(true);
    ASSERT_EQ(histogramtest::waitOnThread(output), 0);
    ASSERT_EQ(output->lines.size(), 3u);
    EXPECT_EQ(output->lines[0][0], sourceSample(2, 0, 0));
    EXPECT_EQ(output->lines[0][3], sourceSample(2, 1, 0));
    EXPECT_EQ(output->lines[2][0], sourceSample(0, 0, 0));
}

// No image gives 1003; an empty image 1022; a failed set-up 1 and, asked again, 1 again; the
// batch item hears of a finished output once.
TEST_F(OutputAssetTest, ErrorsAndTheBatchCallback)
{
    {
        AssetPtr<LineCapture> output(new LineCapture);
        EXPECT_EQ(histogramtest::waitOnThread(output), 1003);
    }
    {
        DoublePipe pipe = patternPipe(640, 0);
        AssetPtr<LineCapture> output(new LineCapture);
        output->setImage(stackOver(pipe));
        EXPECT_EQ(histogramtest::waitOnThread(output), 1022);
    }
    {
        DoublePipe pipe = patternPipe(20, 10);
        AssetPtr<LineCapture> output(new LineCapture);
        output->setImage(stackOver(pipe));
        output->setupResult = false;
        EXPECT_EQ(histogramtest::waitOnThread(output), 1);
        EXPECT_EQ(histogramtest::waitOnThread(output), 1);
        EXPECT_TRUE(output->lines.empty());
        EXPECT_FALSE(output->valid());
    }
    {
        DoublePipe pipe = patternPipe(20, 10);
        AssetPtr<BatchDouble> batch(new BatchDouble);
        AssetPtr<LineCapture> output(new LineCapture);
        output->setImage(stackOver(pipe));
        output->setBatchCallback(BaseAssetPtr(batch.get()));
        EXPECT_EQ(histogramtest::waitOnThread(output), 0);
        EXPECT_EQ(batch->completions.load(), 1);
    }
}

// The stream decodes to what cjpeg makes of the same lines at the same quality and sampling;
// quality 85 samples every component 1 x 1, 84 keeps libjpeg's 2 x 2; data() twice is one
// buffer and the stream writer gives the same bytes. Its bands of 16 lines are encoded side by
// side and joined at restart markers, which djpeg reads without a warning.
TEST_F(OutputAssetTest, JpegMatchesCjpeg)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")) ||
        !lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "cjpeg, djpeg or exiftool not installed";
    constexpr int w = 70, h = 45;
    pipetest::ScopedTileSize tiles(32, 16, 4);
    const QByteArray ppm = patternPpm(w, h);
    const struct
    {
        int quality;
        const char *sampling;
        const char *exifSampling;
    } cases[] = {{90, "1x1", "1 1"}, {85, "1x1", "1 1"}, {84, "2x2", "2 2"}, {50, "2x2", "2 2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.quality);
        DoublePipe pipe = patternPipe(w, h);
        AssetPtr<JpegOutputAsset> output = jpegOf(pipe, c.quality);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        QByteArray streamed;
        {
            QDataStream stream(&streamed, QIODevice::WriteOnly);
            ASSERT_TRUE(output->writeOutput(stream));
        }
        const std::size_t size = output->size();
        unsigned char *bytes = output->data();
        EXPECT_EQ(output->data(), bytes);
        EXPECT_EQ(output->size(), size);
        const QByteArray jpeg(reinterpret_cast<const char *>(bytes), qsizetype(size));
        EXPECT_EQ(streamed, jpeg);
        const QByteArray reference = cjpegOf(ppm, c.quality, c.sampling);
        ASSERT_FALSE(reference.isEmpty());
        EXPECT_EQ(djpegPpm(jpeg), djpegPpm(reference));
        EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xDD", 2))) << "no restart interval";
        EXPECT_TRUE(lumoratest::spawnTool(QStringLiteral("djpeg"), {}, jpeg).err.isEmpty());
        QFile file(pathOf(QStringLiteral("q.jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        file.close();
        EXPECT_EQ(exiftool(file.fileName(), {QStringLiteral("-n"), QStringLiteral("-YCbCrSubSampling")})
                      .value(QStringLiteral("YCbCrSubSampling")).toString(),
                  QLatin1String(c.exifSampling));
    }
}

// The entropy-coded data of a JPEG: from the end of its SOS segment to its EOI; empty when the
// stream has no such parts.
namespace {
QByteArray entropyOf(const QByteArray &jpeg)
{
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const uchar marker = uchar(jpeg[pos + 1]);
        pos += 2 + ((qsizetype(uchar(jpeg[pos + 2])) << 8) | uchar(jpeg[pos + 3]));
        if (marker == 0xDA)
            return jpeg.size() >= pos + 2 && jpeg.endsWith("\xFF\xD9") ? jpeg.mid(pos, jpeg.size() - 2 - pos) : QByteArray();
    }
    return QByteArray();
}
} // namespace

// An image in bands is coded with a restart marker after every MCU row whichever thread encodes
// its bands: side by side (the default) or on the output's own thread as it takes the lines
// (previews, made many at once). Both streams are the same bytes, and their entropy-coded data is
// cjpeg's with a restart every row (-restart 1) byte for byte, at 1 x 1 and 2 x 2 sampling, with
// tile bands of 16 lines (three bands and a short last one) and of 48 (one band: no restarts).
TEST_F(OutputAssetTest, JpegBandsOnTheOutputsOwnThreadAreTheSameBytes)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not installed";
    constexpr int w = 70, h = 45;
    const QByteArray ppm = patternPpm(w, h);
    const struct {
        int quality;
        const char *sampling;
        int tileHeight;
        bool restarts;
    } cases[] = {{90, "1x1", 16, true}, {84, "2x2", 16, true}, {90, "1x1", 48, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.quality << ", tiles of " << c.tileHeight << " lines");
        pipetest::ScopedTileSize tiles(32, c.tileHeight, 4);
        QByteArray streams[2];
        for (const bool aside : {true, false}) {
            DoublePipe pipe = patternPipe(w, h);
            AssetPtr<JpegOutputAsset> output = jpegOf(pipe, c.quality);
            output->setBandsAside(aside);
            ASSERT_EQ(histogramtest::waitOnThread(output), 0);
            streams[aside ? 0 : 1] = QByteArray(reinterpret_cast<const char *>(output->data()), qsizetype(output->size()));
        }
        EXPECT_EQ(streams[1], streams[0]);
        EXPECT_EQ(streams[1].contains(QByteArray("\xFF\xDD", 2)), c.restarts) << "restart interval";
        QStringList arguments{QStringLiteral("-quality"), QString::number(c.quality), QStringLiteral("-sample"),
                              QString::fromLatin1(c.sampling)};
        if (c.restarts)
            arguments << QStringLiteral("-restart") << QStringLiteral("1");
        const QByteArray reference = lumoratest::spawnTool(QStringLiteral("cjpeg"), arguments, ppm).out;
        ASSERT_FALSE(reference.isEmpty());
        const QByteArray entropy = entropyOf(streams[1]);
        ASSERT_FALSE(entropy.isEmpty());
        EXPECT_EQ(entropy, entropyOf(reference));
        EXPECT_EQ(djpegPpm(streams[1]), djpegPpm(reference));
        EXPECT_TRUE(lumoratest::spawnTool(QStringLiteral("djpeg"), {}, streams[1]).err.isEmpty());
    }
}

// Subsampled chroma at quality 90 decodes as cjpeg's 2 x 2 at 90; optimised coding gives the same
// pixels in a stream jpegtran's own optimisation cannot shorten (the plain coding it shortens by
// more than a twentieth), coded as one encoding with no restarts although the bands are 16 lines.
TEST_F(OutputAssetTest, JpegOfSubsampledChromaAndOptimisedCoding)
{
    for (const char *tool : {"cjpeg", "djpeg", "jpegtran", "exiftool"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " not installed";
    constexpr int w = 70, h = 45;
    pipetest::ScopedTileSize tiles(32, 16, 4);
    const QByteArray ppm = patternPpm(w, h);
    const QByteArray reference = cjpegOf(ppm, 90, "2x2");
    ASSERT_FALSE(reference.isEmpty());
    // jpegtran's Huffman tables made for the same coefficients, every marker kept.
    const auto retabled = [](const QByteArray &jpeg) {
        return lumoratest::spawnTool(QStringLiteral("jpegtran"), {QStringLiteral("-optimize"), QStringLiteral("-copy"),
                                                                  QStringLiteral("all")},
                                     jpeg)
            .out;
    };
    for (const bool optimise : {false, true}) {
        SCOPED_TRACE(optimise);
        DoublePipe pipe = patternPipe(w, h);
        AssetPtr<JpegOutputAsset> output = jpegOf(pipe, 90);
        output->setSubsampleChroma(true);
        output->setOptimizeCoding(optimise);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        const QByteArray jpeg(reinterpret_cast<const char *>(output->data()), qsizetype(output->size()));
        EXPECT_EQ(djpegPpm(jpeg), djpegPpm(reference));
        EXPECT_EQ(jpeg.contains(QByteArray("\xFF\xDD", 2)), !optimise) << "restart interval";
        const QByteArray tighter = retabled(jpeg);
        ASSERT_FALSE(tighter.isEmpty());
        if (optimise)
            EXPECT_LE(jpeg.size(), tighter.size() + 8);
        else
            EXPECT_LT(double(tighter.size()), 0.95 * double(jpeg.size()));
        QFile file(pathOf(QStringLiteral("s.jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        file.close();
        EXPECT_EQ(exiftool(file.fileName(), {QStringLiteral("-n"), QStringLiteral("-YCbCrSubSampling")})
                      .value(QStringLiteral("YCbCrSubSampling")).toString(),
                  QLatin1String("2 2"));
    }
}

namespace {

// An 8-bit RGB picture as a PPM's lines: (x, y, channel) to its code.
using Picture = std::function<uint8_t(int x, int y, int c)>;

QByteArray ppmOf(int w, int h, const Picture &picture)
{
    QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ppm.append(char(picture(x, y, c)));
    return ppm;
}

// The picture in a tile's 8-bit planes, pads included (clamped to the picture there).
void fillEightBit(StackTile &tile, int w, int h, const Picture &picture)
{
    fillEightBitPlanes(tile, [&](int x, int y, int c) { return picture(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), c); });
}

// A camera JPEG of the shared test images as djpeg decodes it: its size and its codes.
struct Photograph
{
    int w = 0, h = 0;
    QByteArray codes;
};

Photograph photographOf(const QString &file)
{
    QFile jpeg(lumoratest::testImagesDir() + QStringLiteral("/jpeg/camera/") + file);
    if (!jpeg.open(QIODevice::ReadOnly))
        return {};
    const QByteArray ppm = djpegPpm(jpeg.readAll());
    // "P6\n<w> <h>\n255\n" as djpeg writes it.
    const QList<QByteArray> header = ppm.left(32).split('\n');
    if (header.size() < 3)
        return {};
    const QList<QByteArray> dims = header[1].split(' ');
    Photograph made;
    made.w = dims.value(0).toInt();
    made.h = dims.value(1).toInt();
    const qsizetype start = header[0].size() + header[1].size() + header[2].size() + 3;
    made.codes = ppm.mid(start);
    if (made.codes.size() != qsizetype(made.w) * made.h * 3)
        return {};
    return made;
}

} // namespace

// The preset Huffman tables code any picture: at both samplings, on a smooth pattern, on noise and
// on black and white blocks of 8 x 8 (the largest DC steps and AC amplitudes quality 90 leaves),
// the stream decodes with no warning to cjpeg's pixels at the same quality and sampling (the same
// coefficients: a Huffman code loses nothing), side by side in bands or on the output's own thread
// alike. On photographs (two camera JPEGs of the corpus decoded as they are: the tables were made
// from the program's developed thumbnails and previews of such pictures, not from these codes) the
// stream is shorter than the standard tables' coding of the same coefficients (jpegtran's plain
// coding: 7-9 % longer here) and at most 15 % longer than tables made for the picture (jpegtran
// -optimize: 2.5-5 % for the Canon, 11-12 % for the Olympus's quality-67 blocks, the farthest
// from a developed picture's).
TEST_F(OutputAssetTest, JpegPresetTablesCodeAnyPicture)
{
    for (const char *tool : {"cjpeg", "djpeg", "jpegtran"})
        if (!lumoratest::haveTool(QString::fromLatin1(tool)))
            GTEST_SKIP() << tool << " not installed";
    const auto hash = [](int x, int y, int c) {
        std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ std::uint32_t(c + 1) * 83492791u;
        v ^= v >> 13;
        v *= 0x5bd1e995u;
        return uint8_t(v >> 24);
    };
    struct Case
    {
        const char *name;
        int w, h;
        Picture picture;
        bool photograph;
    };
    std::vector<Case> cases{
        {"pattern", 70, 45, [](int x, int y, int c) { return uint8_t(std::lround(sourceSample(x, y, c) * 255.0 / 65535.0)); }, false},
        {"noise", 64, 48, hash, false},
        {"blocks", 64, 48, [](int x, int y, int c) { return uint8_t((((x >> 3) + (y >> 3) + c) & 1) ? 255 : 0); }, false},
    };
    std::vector<Photograph> photographs;
    for (const char *file : {"Canon_PowerShot_G2_IMG_0308.JPG", "Olympus_C-3000_PA250004.JPG"}) {
        photographs.push_back(photographOf(QString::fromLatin1(file)));
        if (photographs.back().codes.isEmpty())
            GTEST_SKIP() << file << " is not among the shared test images";
    }
    for (std::size_t i = 0; i < photographs.size(); ++i) {
        const Photograph &photo = photographs[i];
        cases.push_back({i == 0 ? "Canon PowerShot G2" : "Olympus C-3000", photo.w, photo.h,
                         [&photo](int x, int y, int c) { return uint8_t(photo.codes[(qsizetype(y) * photo.w + x) * 3 + c]); },
                         true});
    }
    const auto jpegtran = [](const QByteArray &jpeg, bool optimise) {
        QStringList arguments{QStringLiteral("-copy"), QStringLiteral("none")};
        if (optimise)
            arguments << QStringLiteral("-optimize");
        return lumoratest::spawnTool(QStringLiteral("jpegtran"), arguments, jpeg).out;
    };
    for (const Case &c : cases)
        for (const char *sampling : {"1x1", "2x2"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + sampling);
            const QByteArray reference = cjpegOf(ppmOf(c.w, c.h, c.picture), 90, sampling);
            ASSERT_FALSE(reference.isEmpty());
            // Tile bands of 16 lines: the image is coded in bands with restarts.
            pipetest::ScopedTileSize tiles(32, 16, 4);
            QByteArray streams[2];
            for (const bool aside : {true, false}) {
                DoublePipe pipe = patternPipe(c.w, c.h);
                pipe[0].onRun = [&c](StackTile &tile) { fillEightBit(tile, c.w, c.h, c.picture); };
                AssetPtr<JpegOutputAsset> output = jpegOf(pipe, 90);
                output->setSubsampleChroma(std::strcmp(sampling, "2x2") == 0);
                output->setPresetTables(true);
                output->setBandsAside(aside);
                ASSERT_EQ(histogramtest::waitOnThread(output), 0);
                streams[aside ? 0 : 1] = QByteArray(reinterpret_cast<const char *>(output->data()), qsizetype(output->size()));
            }
            const QByteArray &jpeg = streams[0];
            EXPECT_EQ(streams[1], jpeg);
            const lumoratest::ToolResult decoded = lumoratest::spawnTool(QStringLiteral("djpeg"), {QStringLiteral("-ppm")}, jpeg);
            EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.toStdString();
            EXPECT_EQ(decoded.out, djpegPpm(reference));
            if (!c.photograph)
                continue;
            const QByteArray standard = jpegtran(jpeg, false), optimised = jpegtran(jpeg, true);
            ASSERT_FALSE(standard.isEmpty());
            ASSERT_FALSE(optimised.isEmpty());
            // jpegtran keeps no restart markers: the stream's own (two bytes an MCU row) are left out.
            const qsizetype restarts = 2 * ((c.h + (sampling[0] == '2' ? 15 : 7)) / (sampling[0] == '2' ? 16 : 8) - 1);
            const double size = double(jpeg.size() - restarts);
            EXPECT_LT(size, double(standard.size()));
            EXPECT_LE(size, 1.15 * double(optimised.size()));
        }
}

// A JPEG encoded in bands, whose lines after the first band the writer puts straight into the
// band they belong to: in every orientation, from 16-bit and from 8-bit tiles, the stream decodes
// to cjpeg's of the turned pattern, with tile bands of 16 lines (each an encoder band) and with a
// last band shorter than the others.
TEST_F(OutputAssetTest, JpegInBandsMatchesCjpegInEveryOrientation)
{
    if (!lumoratest::haveTool(QStringLiteral("cjpeg")) || !lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "cjpeg or djpeg not installed";
    constexpr int w = 70, h = 45;
    pipetest::ScopedTileSize tiles(16, 16, 4);
    for (int rotate = 0; rotate < 4; ++rotate) {
        for (const bool eightBitTiles : {false, true}) {
            SCOPED_TRACE(QStringLiteral("rotate %1, %2-bit tiles").arg(rotate).arg(eightBitTiles ? 8 : 16).toStdString());
            const bool turned = rotate & 1;
            const int outW = turned ? h : w, outH = turned ? w : h;
            QByteArray ppm = QStringLiteral("P6\n%1 %2\n255\n").arg(outW).arg(outH).toLatin1();
            for (int r = 0; r < outH; ++r)
                for (int col = 0; col < outW; ++col) {
                    const QPoint at = sourceOf(rotate, w, h, col, r);
                    for (int k = 0; k < 3; ++k)
                        ppm.append(char(std::lround(sourceSample(at.x(), at.y(), k) * 255.0 / 65535.0)));
                }
            DoublePipe pipe = patternPipe(w, h);
            if (eightBitTiles)
                pipe[0].onRun = makeEightBitPattern;
            AssetPtr<JpegOutputAsset> output = jpegOf(pipe, 90, rotate);
            ASSERT_EQ(histogramtest::waitOnThread(output), 0);
            const QByteArray jpeg(reinterpret_cast<const char *>(output->data()), qsizetype(output->size()));
            EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xDD", 2))) << "not encoded in bands";
            const QByteArray reference = cjpegOf(ppm, 90, "1x1");
            ASSERT_FALSE(reference.isEmpty());
            EXPECT_EQ(djpegPpm(jpeg), djpegPpm(reference));
        }
    }
}

// The reduced copy's pixels are their blocks' means in linear light, through the output profile's
// curves: a checkerboard of two codes a channel reduces to one flat colour, which djpeg gives as
// the nearest code to the mean of the two codes' linear values (Adobe RGB's exponent 563/256,
// sRGB's formula when the output has no profile), embedded or not; the mean of the codes
// themselves, which the copy took before, is up to 59 codes darker. The output's own stream
// keeps the checkerboard.
TEST_F(OutputAssetTest, JpegReducedCopyAveragesInLinearLight)
{
    if (!lumoratest::haveTool(QStringLiteral("djpeg")))
        GTEST_SKIP() << "djpeg not installed";
    constexpr int w = 64, h = 48;
    pipetest::ScopedTileSize tiles(32, 16, 4);
    const int low[3] = {40, 0, 100}, high[3] = {200, 250, 110};
    const double adobe = 563.0 / 256.0;
    const auto srgbDecode = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const auto srgbEncode = [](double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; };
    struct Case {
        const char *profile;
        bool embed;
        int shift;
    };
    const Case cases[] = {{"Adobe.icm", true, 1}, {"Adobe.icm", false, 3}, {nullptr, false, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shift);
        DoublePipe pipe = patternPipe(w, h);
        pipe[0].onRun = [&](StackTile &tile) {
            pipetest::fillTile(tile, [&](int x, int y, int ch) {
                return uint16_t(257 * (((x + y) & 1) ? high[ch] : low[ch]));
            });
        };
        AssetPtr<JpegOutputAsset> output = jpegOf(pipe, 90);
        if (c.profile)
            output->setOutputProfilePath(MString(colourtest::shippedProfile(QString::fromLatin1(c.profile))));
        output->setEmbedProfile(c.embed);
        output->setReducedCopy(c.shift, JpegEncoding{90, true, true});
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        const QByteArray ppm = djpegPpm(output->reducedCopy());
        const QByteArray header = QStringLiteral("P6\n%1 %2\n255\n").arg(w >> c.shift).arg(h >> c.shift).toLatin1();
        ASSERT_TRUE(ppm.startsWith(header)) << ppm.left(20).toStdString();
        ASSERT_EQ(ppm.size(), header.size() + (w >> c.shift) * (h >> c.shift) * 3);
        for (int ch = 0; ch < 3; ++ch) {
            const double a = low[ch] / 255.0, b = high[ch] / 255.0;
            const double mean = c.profile ? std::pow((std::pow(a, adobe) + std::pow(b, adobe)) / 2, 1.0 / adobe)
                                          : srgbEncode((srgbDecode(a) + srgbDecode(b)) / 2);
            const int expected = int(std::lround(mean * 255.0));
            for (qsizetype i = header.size() + ch; i < ppm.size(); i += 3)
                ASSERT_LE(std::abs(int(static_cast<unsigned char>(ppm[i])) - expected), 1)
                    << "channel " << ch << ", expected " << expected << ", the codes' mean " << (low[ch] + high[ch]) / 2.0;
        }
        // The full-size stream: neighbours a channel's two codes apart, as the pattern.
        const QByteArray full = djpegPpm(QByteArray(reinterpret_cast<const char *>(output->data()), qsizetype(output->size())));
        ASSERT_GT(full.size(), w * h * 3);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(full.constData() + full.size() - w * h * 3);
        EXPECT_GT(std::abs(int(p[(w * 20 + 30) * 3 + 1]) - int(p[(w * 20 + 31) * 3 + 1])), 200);
    }
}

// A 4000 x 3000 image turned a quarter gives a JPEG 3000 wide and 4000 high.
TEST_F(OutputAssetTest, JpegOfATurnedImage)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool not installed";
    for (int rotate : {1, 3}) {
        DoublePipe pipe = patternPipe(4000, 3000);
        AssetPtr<JpegOutputAsset> output = jpegOf(pipe, 70, rotate);
        output->setFilename(MString(pathOf(QStringLiteral("turned.jpg"))));
        output->setOverwrite(true);
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        const QJsonObject info = exiftool(pathOf(QStringLiteral("turned.jpg")),
                                          {QStringLiteral("-ImageWidth"), QStringLiteral("-ImageHeight")});
        EXPECT_EQ(info.value(QStringLiteral("ImageWidth")).toInt(), 3000);
        EXPECT_EQ(info.value(QStringLiteral("ImageHeight")).toInt(), 4000);
    }
}

// Without overwrite a taken name moves on to the next free one and the old file stays; with it
// the file is replaced. Either way no temporary file is left, for the JPEG and the TIFF output.
TEST_F(OutputAssetTest, NameCollisions)
{
    const QString target = pathOf(QStringLiteral("out.img"));
    for (bool tiff : {false, true}) {
        for (bool overwrite : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, overwrite %2").arg(tiff ? "TIFF" : "JPEG").arg(overwrite).toStdString());
            QDir(m_files.path()).removeRecursively();
            QDir().mkpath(m_files.path());
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            DoublePipe pipe = patternPipe(12, 8);
            AssetPtr<OutputAsset> output(tiff ? static_cast<OutputAsset *>(new TiffOutputAsset(BaseAssetPtr()))
                                              : new JpegOutputAsset(BaseAssetPtr()));
            output->setImage(stackOver(pipe));
            output->setFilename(MString(target));
            output->setOverwrite(overwrite);
            ASSERT_EQ(histogramtest::waitOnThread(output), 0);
            const QString expected = overwrite ? target : pathOf(QStringLiteral("out_1.img"));
            EXPECT_EQ(output->filename().qstring(), expected);
            if (!tiff) {
                EXPECT_EQ(output->outputFilename().qstring(), expected);
            }
            QFile written(expected);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_GT(written.size(), 100);
            QFile kept(target);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            if (!overwrite) {
                EXPECT_EQ(kept.readAll(), QByteArray("old"));
            }
            EXPECT_EQ(filesHere().size(), overwrite ? 1 : 2) << filesHere().join(u' ').toStdString();
        }
    }
}

// tiffinfo shows the tags: a 16-bit 2 x 1 image in strips of 12 bytes, one line per strip,
// uncompressed RGB; orientation 3 of 30 x 20 is 20 wide, 30 long, orientation 1; the 16-bit
// samples are the tiles' and the ICC profile's bytes are the profile's.
TEST_F(OutputAssetTest, TiffTagsAndPixels)
{
    if (!lumoratest::haveTool(QStringLiteral("tiffinfo")))
        GTEST_SKIP() << "tiffinfo not installed";
    pipetest::ScopedTileSize tiles(16, 8, 4);
    const struct
    {
        int w, h, rotate;
        bool out16;
        int dpi;
        QStringList shown;
    } cases[] = {
        {2, 1, 0, true, 0, {"Image Width: 2 Image Length: 1", "Bits/Sample: 16", "Rows/Strip: 1", "Samples/Pixel: 3",
                            "Compression Scheme: None", "Photometric Interpretation: RGB color",
                            "Orientation: row 0 top, col 0 lhs", "Planar Configuration: single image plane",
                            "0: [ 8, 12]"}},
        {30, 20, 3, true, 300, {"Image Width: 20 Image Length: 30", "Orientation: row 0 top, col 0 lhs",
                                "Resolution: 300, 300 pixels/inch", "ICC Profile: <present>"}},
        {30, 20, 2, false, 0, {"Image Width: 30 Image Length: 20", "Bits/Sample: 8"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 rotate %3").arg(c.w).arg(c.h).arg(c.rotate).toStdString());
        DoublePipe pipe = patternPipe(c.w, c.h);
        AssetPtr<TiffOutputAsset> output(new TiffOutputAsset(BaseAssetPtr()));
        output->setImage(stackOver(pipe));
        output->setRotate(c.rotate);
        output->set16Bit(c.out16);
        output->setOutputDPI(c.dpi);
        output->setEmbedProfile(c.dpi != 0);
        output->setOutputProfilePath(MString(colourtest::shippedProfile(QStringLiteral("srgb.icm"))));
        const QString path = pathOf(QStringLiteral("t%1.tif").arg(c.rotate));
        output->setFilename(MString(path));
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        const QString info = QString::fromLatin1(
            lumoratest::spawnTool(QStringLiteral("tiffinfo"), {QStringLiteral("-s"), path}).out).simplified();
        for (const QString &line : c.shown)
            EXPECT_TRUE(info.contains(QString(line).simplified())) << line.toStdString() << "\n" << info.toStdString();
        QSize size;
        const auto lines = readTiff16(path, size);
        if (c.out16) {
            ASSERT_EQ(int(lines.size()), size.height());
            for (int r = 0; r < size.height(); ++r)
                for (int col = 0; col < size.width(); ++col) {
                    const QPoint s = sourceOf(c.rotate, c.w, c.h, col, r);
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(lines[std::size_t(r)][std::size_t(col * 3 + k)], sourceSample(s.x(), s.y(), k));
                }
        }
        if (c.dpi != 0) {
            TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
            ASSERT_NE(tiff, nullptr);
            uint32_t count = 0;
            const void *bytes = nullptr;
            ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &count, &bytes));
            const QByteArray embedded(static_cast<const char *>(bytes), qsizetype(count));
            TIFFClose(tiff);
            const QSharedPointer<ICCProfile> profile =
                ICCManager::instance()->getProfile(MString(colourtest::shippedProfile(QStringLiteral("srgb.icm"))), nullptr, kDefaultColorManager);
            ASSERT_FALSE(profile.isNull());
            EXPECT_EQ(embedded, profile->data());
        }
    }
}

// Whether the test's pointer is, or soon becomes, the only one (the scheduler lets go of a
// finished asset a little after its run). Once an earlier test of the process has made the asset
// hub, the run's completion notice is posted to it and holds the asset until the GUI thread
// delivers it: the wait delivers the posted notices as it goes.
bool heldOnlyHere(const AssetPtr<OutputAsset> &output)
{
    QElapsedTimer timer;
    timer.start();
    while (output->refs() != 1) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

// A folder that is gone, a tile that fails, a read-only folder and a full disk end the output
// with an error, the system's reason and no file, temporary or final, for JPEG and TIFF alike.
TEST_F(OutputAssetTest, WriteFailuresLeaveNothing)
{
    {
        DoublePipe pipe = patternPipe(12, 8);
        for (bool tiff : {false, true}) {
            AssetPtr<OutputAsset> output(tiff ? static_cast<OutputAsset *>(new TiffOutputAsset(BaseAssetPtr()))
                                              : new JpegOutputAsset(BaseAssetPtr()));
            output->setImage(stackOver(pipe));
            output->setFilename(MString(pathOf(QStringLiteral("gone/out.img"))));
            EXPECT_EQ(histogramtest::waitOnThread(output), 1);
            EXPECT_TRUE(filesHere().isEmpty());
        }
    }
    {
        // A tile that fails after the first bands went out.
        pipetest::ScopedTileSize tiles(8, 4, 4);
        DoublePipe pipe = patternPipe(12, 12);
        pipe[0].onRun = [](StackTile &tile) {
            if (tile.row() == 2)
                THROW_MERROR(QStringLiteral("the step failed"), 1);
            pipetest::makePattern(tile, 65535);
        };
        for (bool tiff : {false, true}) {
            AssetPtr<OutputAsset> output(tiff ? static_cast<OutputAsset *>(new TiffOutputAsset(BaseAssetPtr()))
                                              : new JpegOutputAsset(BaseAssetPtr()));
            output->setImage(stackOver(pipe));
            output->setFilename(MString(pathOf(QStringLiteral("failed.img"))));
            EXPECT_EQ(histogramtest::waitOnThread(output), StackTile::kFailed);
            EXPECT_TRUE(filesHere().isEmpty());
        }
    }
    const QString mount = pathOf(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(mount));
    if (!mountTmpfs(mount, QStringLiteral("size=512k")))
        GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
    struct Unmount
    {
        QString folder;
        ~Unmount() { unmount(folder); }
    } unmountAtEnd{mount};
    // Noise of 600 x 600: 16-bit RGB is 2 MB, and a JPEG of it at quality 100 about 1 MB, more
    // than the disk holds.
    DoublePipe big = patternPipe(600, 600);
    big[0].onRun = [](StackTile &tile) { histogramtest::fillHashed(tile, 65535); };
    for (bool tiff : {true, false}) {
        SCOPED_TRACE(tiff ? "TIFF" : "JPEG");
        AssetPtr<OutputAsset> output(tiff ? static_cast<OutputAsset *>(new TiffOutputAsset(BaseAssetPtr()))
                                          : new JpegOutputAsset(BaseAssetPtr()));
        output->setImage(stackOver(big));
        output->set16Bit(tiff);
        if (!tiff)
            static_cast<JpegOutputAsset *>(output.get())->setQuality(100);
        output->setFilename(MString(mount + QStringLiteral("/full.img")));
        EXPECT_EQ(histogramtest::waitOnThread(output), 1);
        EXPECT_TRUE(QDir(mount).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The system's reason, not the unbuffered file's "Unknown error".
        EXPECT_EQ(output->failureReason(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        // The failed writer let go of its output: nothing else holds it.
        EXPECT_TRUE(heldOnlyHere(output)) << output->refs();
    }
    ASSERT_TRUE(lumoratest::spawnTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), mount})
                    .exitCode == 0);
    DoublePipe small = patternPipe(12, 8);
    for (bool tiff : {true, false}) {
        SCOPED_TRACE(tiff ? "read-only TIFF" : "read-only JPEG");
        AssetPtr<OutputAsset> output(tiff ? static_cast<OutputAsset *>(new TiffOutputAsset(BaseAssetPtr()))
                                          : new JpegOutputAsset(BaseAssetPtr()));
        output->setImage(stackOver(small));
        output->setFilename(MString(mount + QStringLiteral("/ro.img")));
        EXPECT_EQ(histogramtest::waitOnThread(output), 1);
        EXPECT_TRUE(QDir(mount).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(output->failureReason(), QString::fromLocal8Bit(std::strerror(EROFS)));
        EXPECT_TRUE(heldOnlyHere(output)) << output->refs();
    }
}

namespace {

// The lines of an output that may be started again, with a look at every line as it goes out.
class WatchedCapture : public LineCapture
{
public:
    std::function<void(int)> onLine;

protected:
    bool outputScanline(int line) override
    {
        const bool kept = LineCapture::outputScanline(line);
        if (onLine)
            onLine(line);
        return kept;
    }
};

} // namespace

// Settings that change while the output is half written never reach the file beside the old
// ones: the output starts again from its first band and holds the new state whole, the same
// lines as a full render of the new settings.
TEST_F(OutputAssetTest, ASettingsChangeDuringTheOutputHoldsOneState)
{
    pipetest::ScopedTileSize tiles(8, 4, 4);
    std::atomic<int> state{1};
    DoublePipe pipe = patternPipe(12, 12);
    pipe[0].onRun = [&state](StackTile &tile) {
        const bool inverted = state.load() == 2;
        pipetest::fillTile(tile, [inverted](int x, int y, int c) {
            const uint16_t sample = sourceSample(x, y, c);
            return inverted ? uint16_t(65535 - sample) : sample;
        });
    };
    const auto fullRender = [&pipe](int rotate) {
        AssetPtr<LineCapture> output(new LineCapture);
        output->setImage(stackOver(pipe));
        output->setRotate(rotate);
        output->set16Bit(true);
        EXPECT_EQ(histogramtest::waitOnThread(output), 0);
        return output->lines;
    };
    for (int rotate : {0, 1}) {
        SCOPED_TRACE(rotate);
        state = 1;
        const std::vector<std::vector<uint16_t>> before = fullRender(rotate);
        state = 2;
        const std::vector<std::vector<uint16_t>> after = fullRender(rotate);
        ASSERT_NE(before, after);

        state = 1;
        const AssetPtr<TileStack> stack = stackOver(pipe);
        AssetPtr<WatchedCapture> output(new WatchedCapture);
        output->setImage(stack);
        output->setRotate(rotate);
        output->set16Bit(true);
        // The settings change as the first band's last line goes out.
        output->onLine = [&](int line) {
            if (line == 3 && state.exchange(2) == 1)
                stack->versionSettingsChanged(0);
        };
        ASSERT_EQ(histogramtest::waitOnThread(output), 0);
        EXPECT_EQ(output->abandons, 1);
        EXPECT_EQ(output->setups, 2);
        EXPECT_EQ(output->cleanups, 1);
        EXPECT_TRUE(output->lines == after) << "the file holds the new settings whole";
    }
}

namespace {

// A TIFF output that says when it is destroyed.
class WatchedTiffOutput : public TiffOutputAsset
{
public:
    explicit WatchedTiffOutput(std::shared_ptr<assettest::Gate> gone) : TiffOutputAsset(BaseAssetPtr()), m_gone(std::move(gone)) {}
    ~WatchedTiffOutput() override { m_gone->open(); }

private:
    std::shared_ptr<assettest::Gate> m_gone;
};

} // namespace

// An output nobody wants any more, waiting for a tile that never comes, closes and removes its
// temporary file at once and lets go of its tiles; woken later it ends with 1042 and writes
// nothing.
TEST_F(OutputAssetTest, AnAbandonedOutputLeavesNoFile)
{
    pipetest::ScopedTileSize tiles(8, 4, 4);
    // The tiles the latch holds back run when it opens, whenever their workers get to them, and
    // nothing here waits for them: their filters stay for the process, as the program's
    // pipelines do.
    DoublePipe &pipe = *lumoratest::keepForProcess(new DoublePipe(patternPipe(12, 12)));
    AssetPtr<pipetest::Latch> latch(new pipetest::Latch);
    pipe[0].onRun = [latch](StackTile &tile) {
        if (tile.row() >= 1)
            pipetest::waitFor(*latch.get());
        pipetest::makePattern(tile, 65535);
    };
    const AssetPtr<TileStack> stack = stackOver(pipe);
    auto *waiter = lumoratest::keepForProcess(new pipetest::ListWaiter(3000));
    const auto outputGone = std::make_shared<assettest::Gate>();
    {
        AssetPtr<TiffOutputAsset> output(new WatchedTiffOutput(outputGone));
        output->setImage(stack);
        output->setFilename(MString(pathOf(QStringLiteral("abandoned.tif"))));
        TMWaitList *list = output->waitRedispatch();
        waiter->standOn(list);
        list->lock()->unlock();
        latch->waitStarted();
        // The first band is out, so the temporary file exists, and the output waits for the second.
        QElapsedTimer clock;
        clock.start();
        while (filesHere().isEmpty() && clock.elapsed() < 20000)
            QThread::msleep(5);
        ASSERT_EQ(filesHere().size(), 1);
        EXPECT_TRUE(filesHere().constFirst().endsWith(QLatin1String(".part")));
        pipetest::waitParked(*output.get());
    }
    EXPECT_TRUE(filesHere().isEmpty()) << filesHere().join(u' ').toStdString();
    latch->open(0);
    EXPECT_EQ(waiter->waitWoken(), StackTile::kAbandoned);
    // The scheduler wakes an ended task's waiters before it lets go of the task: the output goes
    // on a worker afterwards, and must not go while the test's stack and catalogs are taken down.
    QElapsedTimer clock;
    clock.start();
    while (!outputGone->isOpen() && clock.elapsed() < 20000)
        QThread::msleep(1);
    EXPECT_TRUE(outputGone->isOpen()) << "the scheduler let go of the ended output";
    EXPECT_TRUE(filesHere().isEmpty());
}
