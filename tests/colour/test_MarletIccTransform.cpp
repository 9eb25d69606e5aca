#include "MarletIccTransform.h"

#include "ICCTestSupport.h"
#include "MError.h"
#include "MImage.h"
#include "MImageKernels.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using colourtest::Profile;
using colourtest::sample;

class MarletIccTransformTest : public icctest::IccTest
{
protected:
    // Profiles for every kind: linear (one table), one table, three tables, and one whose red
    // curve alone is linear (its estimated gamma is 1.0).
    void SetUp() override
    {
        IccTest::SetUp();
        linear = profile(kLinearWorkingProfileName);
        srgb = profile("srgb.icm");
        adobe = profile("Adobe.icm");
        three = profile(QStringLiteral("three gammas.icc"), icctest::gammaProfileBytes(1.8, 2.2, 2.6));
        threeWide = profile(QStringLiteral("three wide gammas.icc"),
                            icctest::gammaProfileBytes(2.4, 1.6, 2.0, {{0.73, 0.27, 1}, {0.16, 0.84, 1}, {0.04, 0.0001, 1}}));
        redLinear = profile(QStringLiteral("red linear.icc"), icctest::gammaProfileBytes(1.0, 2.2, 2.2));
        ASSERT_TRUE(linear && srgb && adobe && three && threeWide && redLinear);
    }

    QSharedPointer<ICCProfile> linear, srgb, adobe, three, threeWide, redLinear;
};

Profile lcmsProfileOf(const QSharedPointer<ICCProfile> &profile)
{
    const QByteArray bytes = profile->data();
    return Profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

// How far the 16-bit code of channel k may lie from Little CMS's: 2 codes, and beyond that as
// far as the destination's encoding moves within 1.5 linear codes of the reference. The planar
// kernels pass linear values as 16-bit codes between their tables, so where an encoding is steep
// (its linear toe, a pure power curve near black) one linear step is many encoded codes.
int tolerance16(cmsHPROFILE destination, int k, int reference)
{
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(destination, tags[k]));
    cmsToneCurve *reversed = cmsReverseToneCurve(curve);
    const double linearCode = 65535.0 * cmsEvalToneCurveFloat(curve, cmsFloat32Number(reference / 65535.0));
    auto encode = [reversed](double code) {
        return 65535.0 * cmsEvalToneCurveFloat(reversed, cmsFloat32Number(std::clamp(code, 0.0, 65535.0) / 65535.0));
    };
    const double spread = encode(linearCode + 1.5) - encode(linearCode - 1.5);
    cmsFreeToneCurve(reversed);
    return 2 + int(std::ceil(spread));
}

// Two-profile chains reach the kinds by their tables, and convert like Little CMS's unoptimised
// transform of the same profiles: planar 16-bit within tolerance16 (most samples within 2 codes),
// QImage pixels within one code with alpha kept; 8-bit planar samples, converted in one pass,
// like Little CMS's 8-to-16-bit transform and with the bits of their 16-bit widening. A red-linear profile has three tables, so it is
// neither a linear source nor a one-table destination.
TEST_F(MarletIccTransformTest, KindsAndAgreementWithLittleCms)
{
    const struct
    {
        const char *name;
        QSharedPointer<ICCProfile> source, destination;
        int kind;
    } cases[] = {
        {"linear to sRGB", linear, srgb, 0},
        {"linear to linear", linear, linear, 0},
        {"linear to three", linear, three, 1},
        {"linear to red-linear", linear, redLinear, 1},
        {"sRGB to Adobe", srgb, adobe, 2},
        {"three to sRGB", three, srgb, 3},
        {"red-linear to sRGB", redLinear, srgb, 3},
        {"Adobe to three", adobe, three, 4},
        {"three to three wide", three, threeWide, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QSharedPointer<ICCTransform> planar = transform({c.source, c.destination}, iccflags::kPipeline);
        const QSharedPointer<ICCTransform> pixels = transform({c.source, c.destination}, iccflags::kQImage);
        ASSERT_TRUE(planar && pixels);
        ASSERT_EQ(planar->getType(), kOwnMatrixTransform);
        ASSERT_EQ(pixels->getType(), kOwnMatrixTransform);
        EXPECT_EQ(static_cast<MarletIccTransform *>(planar.data())->kind(), c.kind);
        EXPECT_EQ(static_cast<MarletIccTransform *>(pixels.data())->kind(), c.kind);
        Profile in = lcmsProfileOf(c.source), out = lcmsProfileOf(c.destination);

        // Every sample of the padded buffer is converted.
        MImage image(1, 61, 23, 3, 2, true, 4);
        colourtest::fillRandom(image, 7);
        std::vector<uint16_t> expected;
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k)
                    expected.push_back(sample(image, k, x, y));
        cmsHTRANSFORM reference16 =
            cmsCreateTransform(in.get(), TYPE_RGB_16, out.get(), TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(reference16);
        cmsDoTransform(reference16, expected.data(), expected.data(), cmsUInt32Number(expected.size() / 3));
        cmsDeleteTransform(reference16);
        volatile bool cancel = false;
        ASSERT_TRUE(planar->Apply(&image, cancel, 0, 0, false, 0));
        size_t i = 0, within2 = 0;
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k, ++i) {
                    const int ours = sample(image, k, x, y), theirs = expected[i];
                    if (std::abs(ours - theirs) <= 2)
                        ++within2;
                    else {
                        ASSERT_LE(std::abs(ours - theirs), tolerance16(out.get(), k, theirs)) << x << "," << y << " " << k;
                    }
                }
        EXPECT_GT(within2, expected.size() * 9 / 10);

        // 8-bit planar samples in one pass: Little CMS's 8-bit to 16-bit conversion within the
        // same tolerance, and the bits Apply gives the source widened (c as 257 c).
        MImage eight(1, 61, 23, 3, 1, true, 4);
        for (std::ptrdiff_t b = 0; b < eight.totalBytes(); ++b)
            eight.data8()[b] = uint8_t((b * 2654435761u) >> 13);
        std::vector<uint8_t> codes8;
        for (int y = 0; y < eight.paddedHeight(); ++y)
            for (int x = 0; x < eight.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k)
                    codes8.push_back(eight.data8()[std::ptrdiff_t(y) * eight.rowBytes() + k * eight.planeBytes() + x]);
        std::vector<uint16_t> expected8(codes8.size());
        cmsHTRANSFORM reference8to16 =
            cmsCreateTransform(in.get(), TYPE_RGB_8, out.get(), TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(reference8to16);
        cmsDoTransform(reference8to16, codes8.data(), expected8.data(), cmsUInt32Number(codes8.size() / 3));
        cmsDeleteTransform(reference8to16);
        MImage onePass(1, 61, 23, 3, 2, true, 4), widened(1, 61, 23, 3, 2, true, 4);
        ASSERT_TRUE(planar->ApplyFrom8(&eight, &onePass));
        widened.copy(&eight);
        ASSERT_TRUE(planar->Apply(&widened, cancel, 0, 0, false, 0));
        i = 0;
        for (int y = 0; y < eight.paddedHeight(); ++y)
            for (int x = 0; x < eight.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k, ++i) {
                    const int ours = sample(onePass, k, x, y), theirs = expected8[i];
                    ASSERT_EQ(ours, sample(widened, k, x, y)) << x << "," << y << " " << k;
                    if (std::abs(ours - theirs) > 2) {
                        ASSERT_LE(std::abs(ours - theirs), tolerance16(out.get(), k, theirs)) << x << "," << y << " " << k;
                    }
                }
        // A linear destination's tables give every code back: the planar forms leave them out.
        EXPECT_EQ(static_cast<MarletIccTransform *>(planar.data())->identityOutput(), c.destination == linear);

        QImage picture = colourtest::randomPicture(64, 16, 5);
        QImage reference(64, 16, QImage::Format_ARGB32);
        cmsHTRANSFORM reference8 = cmsCreateTransform(in.get(), TYPE_BGRA_8, out.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                      cmsFLAGS_NOOPTIMIZE | cmsFLAGS_COPY_ALPHA);
        ASSERT_TRUE(reference8);
        for (int y = 0; y < 16; ++y)
            cmsDoTransform(reference8, picture.constScanLine(y), reference.scanLine(y), 64);
        cmsDeleteTransform(reference8);
        ASSERT_TRUE(pixels->ApplyToQImage(&picture, cancel, 0, 0, false, 0));
        for (int y = 0; y < 16; ++y)
            for (int b = 0; b < 64 * 4; ++b)
                ASSERT_LE(std::abs(picture.constScanLine(y)[b] - reference.constScanLine(y)[b]), b % 4 == 3 ? 0 : 1)
                    << b / 4 << "," << y << " byte " << b % 4;
    }
}

// How far an 8-bit code of channel k may lie from Little CMS's exact one: a level, and beyond
// that as far as the destination's encoding moves within 1.5 linear 16-bit codes of the
// reference's linear value (the kernels pass linear values as 16-bit codes).
int tolerance8(cmsHPROFILE destination, int k, double reference)
{
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    const auto *curve = static_cast<const cmsToneCurve *>(cmsReadTag(destination, tags[k]));
    cmsToneCurve *reversed = cmsReverseToneCurve(curve);
    const double linearCode = 65535.0 * cmsEvalToneCurveFloat(curve, cmsFloat32Number(std::clamp(reference, 0.0, 1.0)));
    auto encode = [reversed](double code) {
        return 255.0 * cmsEvalToneCurveFloat(reversed, cmsFloat32Number(std::clamp(code, 0.0, 65535.0) / 65535.0));
    };
    const double spread = encode(linearCode + 1.5) - encode(linearCode - 1.5);
    cmsFreeToneCurve(reversed);
    return 1 + int(std::ceil(spread));
}

// 16-bit samples into 8-bit codes in one pass (ApplyTo8), for every kind: Little CMS's
// unoptimised transform of the same profiles in double precision, rounded once to 8 bits, within
// tolerance8 and most samples exactly; and the nearest 8-bit codes of Apply's 16-bit result. The
// source is left as it is; images of another form are refused.
TEST_F(MarletIccTransformTest, SixteenBitSamplesIntoEightBitCodes)
{
    const struct
    {
        const char *name;
        QSharedPointer<ICCProfile> source, destination;
        int exactPercent;
    } cases[] = {
        {"linear to sRGB", linear, srgb, 99},
        {"linear to three", linear, three, 99},
        {"sRGB to Adobe", srgb, adobe, 95},
        {"three to sRGB", three, srgb, 95},
        {"Adobe to three", adobe, three, 95},
        {"three to three wide", three, threeWide, 95},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QSharedPointer<ICCTransform> planar = transform({c.source, c.destination}, iccflags::kPipeline);
        ASSERT_TRUE(planar);
        Profile in = lcmsProfileOf(c.source), out = lcmsProfileOf(c.destination);
        MImage image(1, 61, 23, 3, 2, true, 4);
        colourtest::fillRandom(image, 9);
        MImage original(1, 61, 23, 3, 2, true, 4), applied(1, 61, 23, 3, 2, true, 4);
        ASSERT_TRUE(original.copy(&image));
        ASSERT_TRUE(applied.copy(&image));
        MImage eight(1, 61, 23, 3, 1, true, 4);
        ASSERT_TRUE(planar->ApplyTo8(&image, &eight));
        volatile bool cancel = false;
        ASSERT_TRUE(planar->Apply(&applied, cancel, 0, 0, false, 0));

        std::vector<uint16_t> samples;
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k)
                    samples.push_back(sample(original, k, x, y));
        std::vector<double> expected(samples.size());
        cmsHTRANSFORM reference =
            cmsCreateTransform(in.get(), TYPE_RGB_16, out.get(), TYPE_RGB_DBL, INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        ASSERT_TRUE(reference);
        cmsDoTransform(reference, samples.data(), expected.data(), cmsUInt32Number(samples.size() / 3));
        cmsDeleteTransform(reference);
        size_t i = 0, exact = 0;
        for (int y = 0; y < image.paddedHeight(); ++y)
            for (int x = 0; x < image.paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k, ++i) {
                    ASSERT_EQ(sample(image, k, x, y), sample(original, k, x, y));
                    const int ours = eight.data8()[std::ptrdiff_t(y) * eight.rowBytes() + k * eight.planeBytes() + x];
                    const double theirs = 255.0 * std::clamp(expected[i], 0.0, 1.0);
                    const int nearest = int(std::lround(theirs));
                    exact += ours == nearest;
                    // The curve's spread is worked out only where it is needed: reversing a
                    // tabulated curve is dear.
                    if (std::abs(ours - nearest) > 1) {
                        ASSERT_LE(std::abs(ours - nearest), tolerance8(out.get(), k, expected[i]))
                            << x << "," << y << " " << k;
                    }
                    ASSERT_EQ(ours, mimagekernels::nearest8(sample(applied, k, x, y))) << x << "," << y << " " << k;
                }
        EXPECT_GE(exact * 100, samples.size() * size_t(c.exactPercent));

        MImage wrongDepth(1, 61, 23, 3, 2, true, 4), wrongSize(1, 60, 23, 3, 1, true, 4);
        EXPECT_FALSE(planar->ApplyTo8(&image, &wrongDepth));
        EXPECT_FALSE(planar->ApplyTo8(&image, &wrongSize));
        EXPECT_FALSE(planar->ApplyTo8(&eight, &eight));
    }
}

TEST_F(MarletIccTransformTest, RefusesWhatItCannotServe)
{
    QSharedPointer<ICCProfile> lab = profile(kLabProfileName);
    ASSERT_TRUE(lab);
    const QSharedPointer<ICCProfile> pair[] = {srgb, adobe, {}};
    const QSharedPointer<ICCProfile> triple[] = {srgb, adobe, srgb, {}};
    const QSharedPointer<ICCProfile> toLab[] = {srgb, lab, {}};
    const struct
    {
        const char *name;
        const QSharedPointer<ICCProfile> *chain;
        int count;
        int flags;
    } cases[] = {
        {"absolute intent", pair, 2, 0xa2},
        {"8-bit without QImage pixels", pair, 2, 0x10},
        {"16-bit interleaved", pair, 2, 0x20},
        {"QImage pixels, planar", pair, 2, 0x191},
        {"three profiles", triple, 3, iccflags::kPipeline},
        {"one profile", pair, 1, iccflags::kPipeline},
        {"Lab destination", toLab, 2, iccflags::kPipeline},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            MarletIccTransform refused(c.chain, c.count, c.flags);
            ADD_FAILURE() << "accepted, kind " << refused.kind();
        } catch (const MError &e) {
            EXPECT_EQ(e.type(), MError::eUnsupported);
            EXPECT_EQ(e.message(), QStringLiteral("MarletCMS: Unsupported Transform"));
        }
    }
    // Relative colorimetric is served.
    EXPECT_NO_THROW(MarletIccTransform(pair, 2, 0xa4));

    // The 8-bit form takes a planar 8-bit source of three channels into a 16-bit target of its
    // size and pad, and nothing else; a refused target keeps its samples.
    MarletIccTransform served(pair, 2, iccflags::kPipeline);
    MImage target(1, 16, 8, 3, 2, true, 2);
    target.clear(4242, 4242, 4242);
    const struct
    {
        const char *name;
        MImage source;
    } sources[] = {
        {"16-bit source", MImage(1, 16, 8, 3, 2, true, 2)},
        {"interleaved source", MImage(1, 16, 8, 3, 1, false, 2)},
        {"four channels", MImage(1, 16, 8, 4, 1, true, 2)},
        {"another pad", MImage(1, 16, 8, 3, 1, true, 1)},
        {"another width", MImage(1, 15, 8, 3, 1, true, 2)},
    };
    for (const auto &c : sources) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(served.ApplyFrom8(&c.source, &target));
        EXPECT_EQ(sample(target, 1, 5, 5), 4242);
    }
    MImage fits(1, 16, 8, 3, 1, true, 2);
    fits.clear(255, 255, 255);
    EXPECT_TRUE(served.ApplyFrom8(&fits, &target));
}

// The shared image files' camera TIFF from sRGB to Adobe RGB as QImage pixels, against tificc
// unoptimised on the shipped profiles.
TEST_F(MarletIccTransformTest, CameraTiffAgainstTificc)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const QString tificc = colourtest::tool("tificc");
    if (tificc.isEmpty())
        GTEST_SKIP() << "tificc (liblcms2-utils) not installed";
    const QString input = lumoratest::testImagesDir() + QStringLiteral("/tiff/Olympus_D450Z_P3110005.TIF");
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("adobe.tif"));
    colourtest::runTool(tificc, {QStringLiteral("-n"), QStringLiteral("-t0"), QStringLiteral("-c0"),
                                 QStringLiteral("-i") + colourtest::shippedProfile(QStringLiteral("srgb.icm")),
                                 QStringLiteral("-o") + colourtest::shippedProfile(QStringLiteral("Adobe.icm")), input, output});

    // Reads an 8-bit RGB TIFF into QImage pixels with alpha 0x5a.
    auto read = [](const QString &path) {
        QImage picture;
        TIFF *tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        if (!tiff)
            return picture;
        uint32_t width = 0, height = 0;
        uint16_t samples = 0, bits = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        if (samples == 3 && bits == 8) {
            picture = QImage(int(width), int(height), QImage::Format_ARGB32);
            std::vector<uint8_t> row(size_t(TIFFScanlineSize(tiff)));
            for (uint32_t y = 0; y < height; ++y) {
                TIFFReadScanline(tiff, row.data(), y);
                uint8_t *pixel = picture.scanLine(int(y));
                for (uint32_t x = 0; x < width; ++x, pixel += 4) {
                    pixel[2] = row[3 * x];
                    pixel[1] = row[3 * x + 1];
                    pixel[0] = row[3 * x + 2];
                    pixel[3] = 0x5a;
                }
            }
        }
        TIFFClose(tiff);
        return picture;
    };
    QImage picture = read(input);
    const QImage expected = read(output);
    ASSERT_FALSE(picture.isNull());
    ASSERT_EQ(expected.size(), picture.size());

    const QSharedPointer<ICCTransform> t = transform({srgb, adobe}, iccflags::kQImage);
    ASSERT_EQ(t->getType(), kOwnMatrixTransform);
    volatile bool cancel = false;
    ASSERT_TRUE(t->ApplyToQImage(&picture, cancel, 0, 0, false, 0));
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int b = 0; b < picture.width() * 4; ++b)
            worst = std::max(worst, std::abs(picture.constScanLine(y)[b] - expected.constScanLine(y)[b]));
    EXPECT_LE(worst, 1);
}

} // namespace
