// The directional demosaicer: its streamed result against a whole-tile NumPy model of its stage
// rules on random mosaics (every phase, windows clipped at every sensor edge), its window, flat
// colour, and its fidelity on synthetic scenes beside the gradient demosaicer.

#include "DirectionalDemosaic.h"

#include "DemosaicScenes.h"
#include "FilterHarness.h"
#include "FilterTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace {

using filterharness::sample;

TBufferedPointer<unsigned short> bufferOf(const std::vector<uint16_t> &samples, int span)
{
    TBufferedPointer<unsigned short> data;
    data.allocate(samples.size(), span);
    data.copy(samples.data(), samples.size());
    return data;
}

// The sensor's samples of a scene under the phase, row by row.
std::vector<uint16_t> sensorOf(const demosaicscenes::Scene &scene, int width, int height, int grx, int gry)
{
    std::vector<uint16_t> samples(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                uint16_t(std::clamp(scene(demosaicscenes::siteColour(x, y, grx, gry), x, y), 0, 65535));
    return samples;
}

std::unique_ptr<MImage> directional(const std::vector<uint16_t> &samples, const DirectionalSensor &sensor, int x, int y,
                                    const QSize &size, int pad)
{
    auto image = std::make_unique<MImage>(1, size.width(), size.height(), 3, 2, true, pad);
    CDirectionalDemosaic demosaicer;
    EXPECT_TRUE(demosaicer.runDemosaic(bufferOf(samples, sensor.rawWidth), sensor, *image, x, y, size));
    return image;
}

double psnr(const MImage &ours, const demosaicscenes::Scene &scene, int border)
{
    double squares = 0;
    long count = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = border; y < ours.height() - border; ++y)
            for (int x = border; x < ours.width() - border; ++x) {
                const double e = double(sample(ours, c, x + ours.pad(), y + ours.pad())) -
                                 std::clamp(scene(c, x, y), 0, 65535);
                squares += e * e;
                ++count;
            }
    return 10 * std::log10(65535.0 * 65535.0 / (squares / double(count)));
}

} // namespace

// A tile whose padded corner is not a red column starts its window a column later; one whose
// corner row is not a red row starts it a row later.
TEST(DirectionalDemosaic, WindowStartsOnARedSite)
{
    struct Case
    {
        int x, y, clipX, clipY, grx, gry;
        int startColumn, startRow;
    };
    const Case cases[] = {
        {256, 256, 0, 0, 1, 0, 252, 252}, // red at odd x + grx: column 252 red, row 252 red
        {256, 256, 0, 0, 0, 0, 253, 252}, // o = 0: a column later
        {256, 256, 0, 0, 1, 1, 252, 253}, // u = 1: a row later
        {256, 256, 1, 1, 1, 0, 254, 254}, // odd clip origin: X = 257, o = 0; Y = 257, u = 1
        {0, 0, 3, 2, 0, 1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " clip " << c.clipX << "," << c.clipY << " phase "
                                        << c.grx << c.gry);
        DirectionalSensor sensor;
        sensor.rawWidth = sensor.rawHeight = 1000;
        sensor.clipX = c.clipX;
        sensor.clipY = c.clipY;
        sensor.grx = c.grx;
        sensor.gry = c.gry;
        const auto window = CDirectionalDemosaic::windowOf(sensor, c.x, c.y, QSize(256, 256), 4);
        EXPECT_EQ(window.startColumn, c.startColumn);
        EXPECT_EQ(window.startRow, c.startRow);
        EXPECT_EQ(window.endColumn - window.startColumn, 264);
        EXPECT_EQ(window.endRow - window.startRow, 264);
        EXPECT_EQ(demosaicscenes::siteColour(window.startColumn, window.startRow, c.grx, c.gry), 0) << "a red site";
    }
}

// Random mosaics through the streamed stages equal the NumPy model of the stages over the whole
// tile, padding included: tiles inside the sensor in every phase, and windows clipped by even and
// odd counts at the left, top, right and bottom edges.
TEST(DirectionalDemosaic, EqualsTheWholeTileModelOfItsStages)
{
    const int rawWidth = 46, rawHeight = 38, pad = 4;
    const QSize size(16, 12);
    struct Case
    {
        const char *name;
        int x, y, clipX, clipY, grx, gry;
    };
    const Case cases[] = {
        {"inside, phase 00", 16, 12, 0, 0, 0, 0},        {"inside, phase 10", 16, 12, 0, 0, 1, 0},
        {"inside, phase 01", 16, 12, 0, 0, 0, 1},        {"inside, phase 11", 15, 13, 0, 0, 1, 1},
        {"left and top, even", 0, 0, 0, 0, 1, 0},        {"left and top, odd", 0, 0, 1, 1, 1, 0},
        {"left and top, shifted start", 0, 0, 0, 0, 0, 1}, {"right and bottom, even", 32, 28, 0, 0, 1, 0},
        {"right and bottom, odd", 31, 27, 0, 0, 0, 1},   {"past the right edge", 40, 8, 0, 0, 1, 1},
    };
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> value(0, 65535), smooth(-1500, 1500);
    QByteArray input;
    std::vector<std::vector<uint16_t>> results;
    for (const Case &c : cases) {
        // Half the sensors are full-range noise; the rest smooth with noise, where the ratio
        // estimates and the direction choices all occur.
        const bool noisy = (&c - cases) % 2 == 0;
        std::vector<uint16_t> samples(std::size_t(rawWidth) * rawHeight);
        for (int y = 0; y < rawHeight; ++y)
            for (int x = 0; x < rawWidth; ++x)
                samples[std::size_t(y) * rawWidth + x] = uint16_t(
                    noisy ? value(random) : std::clamp(8000 + 400 * x + 250 * y * (x % 3) + smooth(random), 0, 65535));
        DirectionalSensor sensor{rawWidth, rawHeight, c.clipX, c.clipY, c.grx, c.gry};
        const auto image = directional(samples, sensor, c.x, c.y, size, pad);
        std::vector<uint16_t> out;
        for (int k = 0; k < 3; ++k)
            for (int y = 0; y < image->paddedHeight(); ++y)
                for (int x = 0; x < image->paddedWidth(); ++x)
                    out.push_back(sample(*image, k, x, y));
        results.push_back(out);
        for (int v : {rawWidth, rawHeight, c.clipX, c.clipY, c.grx, c.gry, c.x, c.y, size.width(), size.height(), pad})
            input += QByteArray::number(v) + ' ';
        for (uint16_t v : samples)
            input += QByteArray::number(v) + ' ';
        input += '\n';
    }
    const QStringList expected = lumoratest::numpyScriptLines(QStringLiteral("directional_reference.py"), input);
    if (expected.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with NumPy not installed";
    ASSERT_EQ(expected.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const filtertest::ModelDifference difference = filtertest::differenceFromModel(expected[qsizetype(i)], results[i]);
        const int plane = size.width() + 2 * pad, area = plane * (size.height() + 2 * pad);
        EXPECT_EQ(difference.count, 0) << "first in plane " << difference.first / area << " at "
                                       << difference.first % area % plane << "," << difference.first % area / plane;
    }
}

// Flat colour comes back exactly away from the sensor's edges, in every phase.
TEST(DirectionalDemosaic, FlatColourIsExact)
{
    const demosaicscenes::Scene flat = [](int c, int, int) { return c == 0 ? 3000 : c == 1 ? 8000 : 1500; };
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        const DirectionalSensor sensor{80, 70, 0, 0, phase & 1, phase >> 1};
        const auto image = directional(sensorOf(flat, 80, 70, phase & 1, phase >> 1), sensor, 32, 24, QSize(24, 20), 4);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < image->paddedHeight(); ++y)
                for (int x = 0; x < image->paddedWidth(); ++x)
                    ASSERT_EQ(sample(*image, c, x, y), flat(c, 0, 0)) << c << " at " << x << "," << y;
    }
}

// Fidelity to synthetic colour scenes beside the gradient demosaicer, one tile over the scene.
TEST(DirectionalDemosaic, SyntheticScenesBesideTheGradientDemosaicer)
{
    using demosaicscenes::kPi;
    struct SceneCase
    {
        const char *name;
        demosaicscenes::Scene scene;
        double floor;
    };
    const SceneCase scenes[] = {
        {"zone plate",
         [](int, int x, int y) {
             const double r2 = double(x - 128) * (x - 128) + double(y - 128) * (y - 128);
             return int(32767.5 + 25000 * std::cos(kPi * r2 / 1024.0));
         },
         25.0},
        {"colour edges and ramps",
         [](int c, int x, int y) {
             const int base = (x / 37 + y / 29) % 2 ? 9000 + 120 * x : 42000 - 90 * y;
             return base + (c - 1) * (x + y < 256 ? 6000 : -4000);
         },
         30.0},
    };
    const int size = 256, grx = 1, gry = 0;
    for (const SceneCase &s : scenes) {
        SCOPED_TRACE(s.name);
        const std::vector<uint16_t> samples = sensorOf(s.scene, size, size, grx, gry);
        const auto ours = directional(samples, DirectionalSensor{size, size, 0, 0, grx, gry}, 0, 0, QSize(size, size), 4);
        auto raw = demosaicscenes::mosaicOf(s.scene, size, size, 8, grx, gry);
        auto gradient = std::make_unique<MImage>(1, size, size, 3, 2, true, 4);
        MImage strengths(1, size, size, 2, 2, true, 8);
        CDemosaic peer;
        peer.calcD(raw.get(), &strengths);
        peer.rawInterpPlanar(gradient.get(), raw.get(), &strengths, grx, gry);
        const double mine = psnr(*ours, s.scene, 8), theirs = psnr(*gradient, s.scene, 8);
        std::cout << "[ figures  ] " << s.name << ": directional " << mine << " dB, gradient " << theirs << " dB\n";
        EXPECT_GT(mine, s.floor);
    }
}

// The former tile-asset entries do nothing, through the camera reader's entry too.
TEST(DirectionalDemosaic, FormerInterfaceAndMissingInput)
{
    filtertest::WbReader reader;
    EXPECT_FALSE(reader.runDemosaic(nullptr, 1));
    EXPECT_FALSE(reader.runDemosaic(nullptr, 0));
    CDirectionalDemosaic demosaicer;
    EXPECT_FALSE(demosaicer.runDemosaic(AssetPtr<UnCompressedRawDataAsset>(), nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr));
    EXPECT_FALSE(demosaicer.runDemosaic(AssetPtr<UnCompressedRawDataAsset>(), nullptr, static_cast<StackTile *>(nullptr)));
    MImage image(1, 8, 8, 3, 2, true, 4);
    EXPECT_FALSE(demosaicer.runDemosaic(TBufferedPointer<unsigned short>(), DirectionalSensor{8, 8, 0, 0, 0, 0}, image, 0,
                                        0, QSize(8, 8)))
        << "no samples";
}
