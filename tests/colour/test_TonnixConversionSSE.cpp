#include "TonnixConversion.h"

#include "ColourTestSupport.h"
#include "MImage.h"
#include "SIMDUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Every sample of every strip, padded area and row slack alike.
std::vector<uint16_t> everySample(const MImage &image)
{
    std::vector<uint16_t> out;
    for (int s = 0; s < image.strips(); ++s) {
        const MImage *strip = image.subImages()[s];
        out.insert(out.end(), strip->data16(), strip->data16() + strip->totalBytes() / 2);
    }
    return out;
}

// The samples of the row slack: words past the padded row up to the row stride (chunky rows).
std::vector<uint16_t> rowSlack(const MImage &image)
{
    std::vector<uint16_t> out;
    const int used = image.paddedWidth() * image.nextPixel16();
    for (int y = 0; y < image.paddedHeight(); ++y) {
        const uint16_t *row = image.data16() + std::ptrdiff_t(y) * image.rowWords();
        out.insert(out.end(), row + used, row + image.rowWords());
    }
    return out;
}

// The space of these cases: the given white and matrix (rows R, G, B over X, Y, Z) and gamma 1,
// whose table entry k is floor(0.5 + 65535 k / 65536).
STonnixParam plainSpace(const float white[3], const float matrix[3][3])
{
    STonnixParam p;
    p.fGamma = 1.0f;
    for (int k = 0; k < 3; ++k) {
        p.whiteXYZ[k] = white[k];
        for (int c = 0; c < 3; ++c)
            p.matXYZToRGB.m[k][c] = matrix[k][c];
    }
    return p;
}

uint16_t gammaOneEntry(int index) { return uint16_t(std::floor(0.5 + 65535.0 * index / 65536.0)); }
uint16_t gammaOneCode(float value) { return gammaOneEntry(int(std::nearbyint(value * 65535.0f))); }

// A profile of sRGB's primaries and D65 with a different power curve per channel.
QString threeCurveProfile(const QTemporaryDir &dir)
{
    cmsToneCurve *curves[3] = {cmsBuildGamma(nullptr, 1.8), cmsBuildGamma(nullptr, 2.2), cmsBuildGamma(nullptr, 2.6)};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    for (cmsToneCurve *curve : curves)
        cmsFreeToneCurve(curve);
    const QString path = dir.filePath(QStringLiteral("three-curves.icc"));
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.toLocal8Bit().constData()));
    cmsCloseProfile(profile);
    return path;
}

} // namespace

TEST(SIMDLevel, QueriesAndTheStaticCopies)
{
    EXPECT_EQ(CSIMDUtils::getSIMDVersion(), 2);
    EXPECT_TRUE(CSIMDUtils::checkSIMD());
    EXPECT_TRUE(CTonnixConversion::CheckSIMD(false));
    EXPECT_TRUE(CTonnixConversion::CheckSIMD(true));
    EXPECT_EQ(CTonnixConversion::s_nSIMDVersion, CSIMDUtils::getSIMDVersion());
    EXPECT_EQ(CTonnixConversion::m_sbHasSIMD, CTonnixConversion::CheckSIMD(false));
    EXPECT_EQ(CTonnixConversion::m_sbHasSSE2, CTonnixConversion::CheckSIMD(true));
    EXPECT_EQ(MImage::m_snSIMDVersion, CSIMDUtils::getSIMDVersion());
}

TEST(TonnixLabToRgbSSE, VectorAndScalarFormsGiveTheSameBits)
{
    const STonnixParam srgb = [] {
        STonnixParam p;
        EXPECT_TRUE(p.Init(colourtest::shippedProfile(QStringLiteral("srgb.icm"))));
        return p;
    }();
    uint32_t seed = 0;
    for (const bool planar : {true, false})
        for (int pad = 0; pad <= 4; ++pad)
            for (int width = 1; width <= 17; ++width) {
                const int strips = width % 3 == 0 ? 2 : 1;
                SCOPED_TRACE(testing::Message() << (planar ? "planar" : "chunky") << " width " << width << " pad "
                                                << pad << " strips " << strips);
                MImage vector(strips, width, 3, 3, 2, planar, pad);
                MImage scalar(strips, width, 3, 3, 2, planar, pad);
                for (MImage *image : {&vector, &scalar})
                    for (int s = 0; s < strips; ++s)
                        colourtest::fillRandom(*image->subImages()[s], seed + uint32_t(s));
                ++seed;
                const auto slack = rowSlack(*vector.subImages()[0]);
                CTonnixConversion a, b;
                a.SetParams(srgb);
                b.SetParams(srgb);
                a.ConvertLabToRGBSingle(&vector);
                b.ConvertLabToRGBScalar(&scalar);
                EXPECT_EQ(everySample(vector), everySample(scalar));
                // Nothing past a row's padded width is written, whatever its width.
                EXPECT_EQ(rowSlack(*vector.subImages()[0]), slack);
            }
}

// The values the arithmetic must reach at its edges; each case reads one channel, which the
// matrix row and the white bring out. The identity table of gamma 1 turns values into codes.
TEST(TonnixLabToRgbSSE, EdgesOfTheArithmetic)
{
    const struct {
        const char *name;
        uint16_t L, a, b;
        float white[3];
        float matrix[3][3];
        uint16_t expected[3];
    } cases[] = {
        // L 0, a = b = 0: X = Y = Z = 0 whatever the matrix.
        {"black", 0, 32768, 32768, {0.9642f, 1.0f, 0.8249f}, {{3, -1, -0.5f}, {-1, 2, 0.04f}, {0.05f, -0.2f, 1.1f}}, {0, 0, 0}},
        // L 100 exactly: X, Y, Z are the white itself.
        {"white", 65280, 32768, 32768, {0.3f, 0.5f, 0.7f}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {gammaOneCode(0.3f), gammaOneCode(0.5f), gammaOneCode(0.7f)}},
        // L above 100 is not limited: y_r = 1.0101364.
        {"L 65535", 65535, 32768, 32768, {1, 0.5f, 1}, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}},
         {0, gammaOneCode(1.0101364f * 0.5f), 0}},
        // a = -128 at L 0: the linear branch gives x_r = -0.032875016.
        {"a -128", 0, 0, 32768, {1, 1, 1}, {{-1, 0, 0}, {1, 0, 0}, {0, 0, 0}}, {gammaOneCode(0.032875016f), 0, 0}},
        // b = 127.99609375 at L 0: z_r = -0.082185030.
        {"b 127.996", 0, 32768, 65535, {1, 1, 1}, {{0, 0, 0}, {0, 0, 1}, {0, 0, -1}}, {0, 0, gammaOneCode(0.082185030f)}},
        // The largest float below 1 rounds to the last index; 1 and above take it too.
        {"below one", 65280, 32768, 32768, {0.99999994f, 1, 1}, {{1, 0, 0}, {0, 2, 0}, {0, 0, 0}},
         {gammaOneEntry(65535), gammaOneEntry(65535), 0}},
    };
    for (const auto &c : cases)
        for (const bool planar : {true, false})
            for (const bool vectors : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.name << (planar ? " planar" : " chunky") << (vectors ? " SSE" : " scalar"));
                // Eleven pixels: one group of eight and three alone.
                MImage image(1, 11, 1, 3, 2, planar, 0);
                image.clear(c.L, c.a, c.b);
                CTonnixConversion converter;
                converter.SetParams(plainSpace(c.white, c.matrix));
                vectors ? converter.ConvertLabToRGBSingle(&image) : converter.ConvertLabToRGBScalar(&image);
                for (int x = 0; x < 11; ++x)
                    for (int k = 0; k < 3; ++k)
                        ASSERT_EQ(image.scanLine16(0)[std::ptrdiff_t(x) * image.nextPixel16() + k * image.planeWords()],
                                  c.expected[k])
                            << "pixel " << x << " channel " << k;
            }
}

// A profile whose channels have different curves: each channel goes through its own table, and
// the result is within two codes of Little CMS converting the same Lab into the same profile.
TEST(TonnixLabToRgbSSE, ThreeCurvesNearLittleCms)
{
    QTemporaryDir dir;
    const QString path = threeCurveProfile(dir);
    STonnixParam space;
    ASSERT_TRUE(space.Init(path));
    ASSERT_EQ(space.nGammaLuts, 3);

    cmsHPROFILE rgb = cmsOpenProfileFromFile(path.toLocal8Bit().constData(), "r");
    cmsHPROFILE lab = cmsCreateLab2Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(rgb, TYPE_RGB_16, lab, TYPE_LabV2_16, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE);
    cmsHTRANSFORM toRgb = cmsCreateTransform(lab, TYPE_Lab_DBL, rgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE);
    ASSERT_TRUE(toLab && toRgb);
    // In-gamut colours where no curve moves more than two codes per linear code (the 16-bit linear
    // index limits the precision below that, decision 123): Lab made from RGB codes of 24576 and up.
    const int width = 97, height = 13;
    std::mt19937 random(17);
    std::uniform_int_distribution<int> code(24576, 65535);
    std::vector<uint16_t> rgbCodes(std::size_t(width) * height * 3);
    for (uint16_t &c : rgbCodes)
        c = uint16_t(code(random));
    std::vector<uint16_t> labCodes(rgbCodes.size()), expected(rgbCodes.size());
    cmsDoTransform(toLab, rgbCodes.data(), labCodes.data(), cmsUInt32Number(width * height));
    std::vector<cmsCIELab> labValues(std::size_t(width) * height);
    for (std::size_t i = 0; i < labValues.size(); ++i)
        labValues[i] = {labCodes[3 * i] * 100.0 / 65280.0, labCodes[3 * i + 1] / 256.0 - 128.0,
                        labCodes[3 * i + 2] / 256.0 - 128.0};
    cmsDoTransform(toRgb, labValues.data(), expected.data(), cmsUInt32Number(width * height));
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toRgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(rgb);

    for (const bool planar : {true, false}) {
        SCOPED_TRACE(planar ? "planar" : "chunky");
        MImage image(1, width, height, 3, 2, planar, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    image.scanLine16(y)[std::ptrdiff_t(x) * image.nextPixel16() + k * image.planeWords()] =
                        labCodes[(std::size_t(y) * width + x) * 3 + k];
        CTonnixConversion converter;
        converter.SetParams(space);
        converter.ConvertLabToRGBSingle(&image);
        // Two codes, plus twice the codes one linear code moves the curve there, as for sRGB: the kernels
        // index the output table with a 16-bit linear code.
        const double gammas[3] = {1.8, 2.2, 2.6};
        int within2 = 0, total = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int ours = image.scanLine16(y)[std::ptrdiff_t(x) * image.nextPixel16() + k * image.planeWords()];
                    const int theirs = expected[(std::size_t(y) * width + x) * 3 + k];
                    const double linear = std::pow(theirs / 65535.0, gammas[k]);
                    const double step = std::pow(linear, 1.0 / gammas[k] - 1.0) / gammas[k];
                    EXPECT_LE(std::abs(ours - theirs), 2.0 + 2.0 * step) << "pixel " << x << "," << y << " channel " << k;
                    within2 += std::abs(ours - theirs) <= 2;
                    ++total;
                }
        EXPECT_GE(within2, total * 99 / 100);
    }
}

// Scalar and vector conversions at the same time on two threads: the scalar one no longer
// switches a flag that the other reads.
TEST(TonnixLabToRgbSSE, ScalarAndVectorConversionsSideBySide)
{
    STonnixParam srgb;
    ASSERT_TRUE(srgb.Init(colourtest::shippedProfile(QStringLiteral("srgb.icm"))));
    MImage first(1, 64, 32, 3, 2, true, 2), second(1, 64, 32, 3, 2, true, 2);
    colourtest::fillRandom(first, 3);
    colourtest::fillRandom(second, 3);
    std::thread vectorThread([&] {
        CTonnixConversion converter;
        converter.SetParams(srgb);
        for (int i = 0; i < 20; ++i)
            converter.ConvertLabToRGBSingle(&first);
    });
    std::thread scalarThread([&] {
        CTonnixConversion converter;
        converter.SetParams(srgb);
        for (int i = 0; i < 20; ++i)
            converter.ConvertLabToRGBScalar(&second);
    });
    vectorThread.join();
    scalarThread.join();
    EXPECT_EQ(everySample(first), everySample(second));
    EXPECT_TRUE(CTonnixConversion::m_sbHasSIMD);
}
