// The gradient demosaicer: equal to a pixel-by-pixel NumPy model of its rules on synthetic mosaics
// of every colour-filter phase, exact on flat colour, the diagonal rule's boundaries, seamless
// tiles, and its fidelity on a zone plate.

#include "Demosaic.h"
#include "DemosaicScenes.h"
#include "FilterHarness.h"
#include "ReaderDoubles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

using filterharness::sample;
using demosaicscenes::kPi;
using demosaicscenes::mosaicOf;
using demosaicscenes::Scene;
using demosaicscenes::siteColour;

std::unique_ptr<MImage> demosaic(const MImage &raw, int outPad, int grx, int gry, CameraReader *reader = nullptr)
{
    auto out = std::make_unique<MImage>(1, raw.width(), raw.height(), 3, 2, true, outPad);
    MImage gradient(1, raw.width(), raw.height(), 2, 2, true, raw.pad());
    CDemosaic demosaicer;
    // rawInterpPlanar takes the reader of the call through an entry point; runDemosaic without a
    // tile stores it and answers false.
    demosaicer.runDemosaic(AssetPtr<UnCompressedRawDataAsset>(), reader, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(demosaicer.calcD(&raw, &gradient));
    EXPECT_TRUE(demosaicer.rawInterpPlanar(out.get(), const_cast<MImage *>(&raw), &gradient, grx, gry));
    return out;
}

struct SceneCase {
    const char *name;
    Scene scene;
};

std::vector<SceneCase> scenes()
{
    static std::mt19937 random(1201);
    static std::vector<int> noise = [] {
        std::uniform_int_distribution<int> value(0, 65535);
        std::vector<int> v(3 * 64 * 64);
        for (int &s : v)
            s = value(random);
        return v;
    }();
    return {
        {"flat", [](int c, int, int) { return c == 0 ? 3000 : c == 1 ? 8000 : 1500; }},
        {"horizontal ramp", [](int c, int x, int) { return 2000 + (c + 1) * 300 * (x + 20); }},
        {"vertical ramp", [](int c, int, int y) { return 1000 + (3 - c) * 250 * (y + 20); }},
        {"edge at 0 degrees", [](int c, int, int y) { return y < 11 ? 900 + c * 100 : 30000 + c * 5000; }},
        {"edge at 90 degrees", [](int c, int x, int) { return x < 13 ? 40000 - c * 3000 : 2000 + c * 700; }},
        {"edge at 45 degrees", [](int c, int x, int y) { return x + y < 24 ? 5000 + c * 2000 : 50000 - c * 9000; }},
        {"zone plate", [](int c, int x, int y) {
             const double r2 = double(x - 12) * (x - 12) + double(y - 12) * (y - 12);
             return int(20000 + 15000 * std::cos(kPi * r2 / 48.0)) + c * 1000;
         }},
        {"noise", [](int c, int x, int y) { return noise[std::size_t(c) * 4096 + std::size_t((y + 16) & 63) * 64 + ((x + 16) & 63)]; }},
    };
}

// Every scene in every phase, and the threshold 0 on some of them, equal the model bit for bit
// over the whole padded output.
TEST(Demosaic, EqualsTheModelOfItsRules)
{
    const int W = 24, H = 24, rawPad = 8, outPad = 4;
    struct Case {
        std::string name;
        int grx, gry, threshold;
        std::unique_ptr<MImage> raw;
    };
    std::vector<Case> cases;
    for (const SceneCase &scene : scenes())
        for (int phase = 0; phase < 4; ++phase)
            for (int threshold : {85, 0}) {
                const std::string name(scene.name);
                if (threshold == 0 && name != "flat" && name != "noise" && name != "zone plate")
                    continue;
                const int grx = phase & 1, gry = phase >> 1;
                cases.push_back({name, grx, gry, threshold, mosaicOf(scene.scene, W, H, rawPad, grx, gry)});
            }
    QByteArray input;
    for (const Case &c : cases) {
        input += QByteArray::number(W) + ' ' + QByteArray::number(H) + ' ' + QByteArray::number(rawPad) + ' '
            + QByteArray::number(outPad) + ' ' + QByteArray::number(c.grx) + ' ' + QByteArray::number(c.gry) + ' '
            + QByteArray::number(c.threshold) + '\n';
        for (int y = 0; y < c.raw->paddedHeight(); ++y)
            input += QByteArray(reinterpret_cast<const char *>(c.raw->data16() + std::ptrdiff_t(y) * c.raw->rowWords()),
                                c.raw->paddedWidth() * 2);
    }
    const QStringList lines = lumoratest::numpyScriptLines(QStringLiteral("demosaic_reference.py"), input);
    if (lines.isEmpty())
        GTEST_SKIP() << "python3 with NumPy not found";
    const int Wo = W + 2 * outPad, Ho = H + 2 * outPad;
    ASSERT_EQ(lines.size(), qsizetype(cases.size() * (1 + 3 * Ho)));
    filtertest::ReaderDouble reader;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case &c = cases[n];
        SCOPED_TRACE(testing::Message() << c.name << ", phase " << c.grx << c.gry << ", threshold " << c.threshold);
        reader.setDemosaicThreshold(c.threshold);
        const std::unique_ptr<MImage> out = demosaic(*c.raw, outPad, c.grx, c.gry, &reader);
        int mismatches = 0;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < Ho; ++y) {
                const QStringList words = lines[qsizetype(n * (1 + 3 * Ho) + 1 + p * Ho + y)].split(' ');
                ASSERT_EQ(words.size(), Wo);
                for (int x = 0; x < Wo; ++x)
                    if (sample(*out, p, x, y) != words[x].toInt() && ++mismatches < 4)
                        ADD_FAILURE() << "plane " << p << " at " << x - outPad << ", " << y - outPad << ": "
                                      << sample(*out, p, x, y) << " not " << words[x].toStdString();
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// A flat colour comes back exactly, everywhere in the padded output, in every phase.
TEST(Demosaic, FlatColourIsExact)
{
    const Scene flat = scenes()[0].scene;
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        const std::unique_ptr<MImage> out = demosaic(*mosaicOf(flat, 30, 18, 8, phase & 1, phase >> 1), 4, phase & 1, phase >> 1);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < out->paddedHeight(); ++y)
                for (int x = 0; x < out->paddedWidth(); ++x)
                    ASSERT_EQ(sample(*out, c, x, y), flat(c, 0, 0)) << c << " at " << x << ", " << y;
    }
}

// The diagonal rule at a red site: a gradient difference of 342 either way takes the four-diagonal
// average, 343 the diagonal along the weaker gradient.
TEST(Demosaic, DiagonalRuleBoundaries)
{
    const int W = 8, H = 8, rawPad = 8, outPad = 4;
    // Phase 0: the red site at (1, 0). Green is 2000 everywhere; blue is 1000 on the site's
    // anti-diagonal (north-east, south-west) and 3000 on its diagonal.
    auto raw = filterharness::makeImage(W, H, 1, rawPad, [](int, int x, int y) {
        const int colour = siteColour(x, y, 0, 0);
        if (colour == 1)
            return uint16_t(2000);
        if (colour == 0)
            return uint16_t(5000);
        return uint16_t((((x + y) % 4) + 4) % 4 == 1 ? 1000 : 3000);
    });
    struct Case {
        int h, v, blue;
    };
    const Case cases[] = {{342, 0, 2000}, {343, 0, 1000}, {0, 342, 2000}, {0, 343, 3000}, {0, 0, 2000}};
    const int x = 1 + outPad, y = 0 + outPad;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.h << " V " << c.v);
        MImage gradient(1, W, H, 2, 2, true, rawPad);
        std::fill(gradient.data16(), gradient.data16() + gradient.totalBytes() / 2, uint16_t(0));
        const int d = rawPad - outPad;
        sample(gradient, 0, x + d, y + d) = uint16_t(c.h);
        sample(gradient, 1, x + d, y + d) = uint16_t(c.v);
        MImage out(1, W, H, 3, 2, true, outPad);
        CDemosaic().rawInterpPlanar(&out, raw.get(), &gradient, 0, 0);
        EXPECT_EQ(sample(out, 2, x, y), c.blue);
        EXPECT_EQ(sample(out, 0, x, y), 5000);
        EXPECT_EQ(sample(out, 1, x, y), 2000);
    }
}

// Overshooting colour differences clamp at 0 and 65535; green never does.
TEST(Demosaic, ColourDifferencesClamp)
{
    // Green spikes on a dark mosaic push the red and blue estimates beside them below 0, and dips
    // on a bright one above 65535.
    for (const bool bright : {false, true}) {
        SCOPED_TRACE(bright ? "bright" : "dark");
        auto raw = filterharness::makeImage(8, 8, 1, 8, [&](int, int x, int y) {
            const bool green = siteColour(x, y, 0, 0) == 1;
            if (bright)
                return uint16_t(green ? ((x + y) % 4 == 0 ? 0 : 65535) : 65535);
            return uint16_t(green ? ((x + y) % 4 == 0 ? 65535 : 0) : 0);
        });
        const std::unique_ptr<MImage> out = demosaic(*raw, 4, 0, 0);
        bool clamped = false;
        for (int c : {0, 2})
            for (int y = 0; y < out->paddedHeight(); ++y)
                for (int x = 0; x < out->paddedWidth(); ++x)
                    clamped = clamped || sample(*out, c, x, y) == (bright ? 65535 : 0);
        EXPECT_TRUE(clamped);
    }
}

// Tiles of 256 and 512 pixels give the one-tile image everywhere, its padding included.
TEST(Demosaic, TilesAreSeamless)
{
    const Scene zone = [](int c, int x, int y) {
        const double r2 = double(x - 300) * (x - 300) + double(y - 260) * (y - 260);
        return int(20000 + 15000 * std::cos(kPi * r2 / 4000.0)) + c * 1500;
    };
    const int grx = 1, gry = 0;
    const std::unique_ptr<MImage> whole = mosaicOf(zone, 600, 520, 8, grx, gry);
    const filterharness::Step step = [&](std::unique_ptr<MImage> raw, int, int) {
        return demosaic(*raw, 4, grx, gry);
    };
    filterharness::expectSeamless(*whole, 256, step);
    filterharness::expectSeamless(*whole, 512, step);
}

// The zone plate's fidelity to the colour scene it was sampled from (PSNR over the image).
TEST(Demosaic, ZonePlateFidelity)
{
    const Scene zone = [](int, int x, int y) {
        const double r2 = double(x - 128) * (x - 128) + double(y - 128) * (y - 128);
        return int(32767.5 + 25000 * std::cos(kPi * r2 / 1024.0));
    };
    const std::unique_ptr<MImage> out = demosaic(*mosaicOf(zone, 256, 256, 8, 0, 0), 4, 0, 0);
    double squares = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const double e = double(sample(*out, c, x + 4, y + 4)) - zone(c, x, y);
                squares += e * e;
            }
    const double psnr = 10 * std::log10(65535.0 * 65535.0 / (squares / (3 * 256 * 256)));
    std::cout << "[ figures  ] zone plate PSNR " << psnr << " dB\n";
    // Grey rings up to half the sampling rate at the corners: well above a nearest-site copy.
    EXPECT_GT(psnr, 25.0);
}

} // namespace
