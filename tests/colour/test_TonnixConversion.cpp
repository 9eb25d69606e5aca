/*
 * Tests the conversions between 16-bit Lab and RGB pixels of an MImage against a NumPy script,
 * against Little CMS's transicc and against values worked out by hand. Helpers flatten an image
 * into three codes per pixel, which go to the outside tool as raw bytes or text and come back for
 * a code-by-code comparison. The conversions overwrite the image, so a test that still needs its
 * input copies it with paddedPixels first. A converter gets its parameter set through SetParams
 * before it builds an output table or converts. Checks that depend on Python or transicc are
 * skipped when the tool is not installed.
 */
#include "TonnixConversion.h"

#include "ColourTestSupport.h"
#include "MImage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The padded samples of channels 0 to 2 as pixels, rows from the top pad.
std::vector<uint16_t> paddedPixels(const MImage &image)
{
    std::vector<uint16_t> out;
    // A pixel's three samples lie a whole plane apart in a planar image and side by side in a
    // chunky one, so one offset serves both layouts.
    const std::ptrdiff_t channel = image.planer() ? image.planeWords() : 1;
    for (int y = 0; y < image.paddedHeight(); ++y) {
        // Rows are found by the row stride, not the padded width, so unused words at the end of a
        // row stay out of the list.
        const uint16_t *row = image.data16() + std::ptrdiff_t(y) * image.rowWords();
        for (int x = 0; x < image.paddedWidth(); ++x)
            for (int k = 0; k < 3; ++k)
                out.push_back(row[std::ptrdiff_t(x) * image.nextPixel16() + k * channel]);
    }
    return out;
}

// The reference script's codes for the pixels, through the parameter set's white and the given
// matrix (and for Lab to RGB the gamma); empty when the script fails.
std::vector<uint16_t> reference(const QString &python, const char *mode, const std::vector<uint16_t> &pixels,
                                const STonnixParam &p, const FMatrixType &matrix, double gamma = 1.0)
{
    QJsonArray rows;
    // Only the 3x3 part of the matrix goes to the script; the fourth entry of each row is left
    // out.
    for (int r = 0; r < 3; ++r)
        rows.append(QJsonArray{double(matrix.m[r][0]), double(matrix.m[r][1]), double(matrix.m[r][2])});
    const QJsonObject parameters{{"white", QJsonArray{double(p.whiteXYZ[0]), double(p.whiteXYZ[1]), double(p.whiteXYZ[2])}},
                                 {"matrix", rows},
                                 {"gamma", gamma}};
    // The folder and both raw files vanish when this object goes out of scope, so the output has
    // to be read before the return.
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.raw")), out = dir.filePath(QStringLiteral("out.raw"));
    lumoratest::writeBytes(in, QByteArray(reinterpret_cast<const char *>(pixels.data()), qsizetype(pixels.size() * 2)));
    colourtest::runTool(python, {lumoratest::dataFile(QStringLiteral("colour/lab_reference.py")), QLatin1String(mode),
                                 in, out, QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
    const QByteArray bytes = lumoratest::readBytes(out);
    // Two bytes make one code. When the script wrote nothing the list is empty, and the size check
    // in worstDifference turns that into a test failure.
    std::vector<uint16_t> result(size_t(bytes.size()) / 2);
    std::memcpy(result.data(), bytes.constData(), result.size() * 2);
    return result;
}

// The largest difference between two lists of codes of the same length.
int worstDifference(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b)
{
    EXPECT_EQ(a.size(), b.size());
    // EXPECT_EQ records a mismatch but runs on, so this return keeps the loop from reading past
    // the shorter list. 65535 is the largest difference two codes can have, so the caller's limit
    // is exceeded as well.
    if (a.size() != b.size())
        return 65535;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// Loads a shipped profile into a parameter set. A failed Init is recorded as a test failure, yet
// the set is still returned, because gtest's ASSERT macros work only in functions that return
// void.
STonnixParam paramsOf(const char *shipped)
{
    STonnixParam p;
    EXPECT_TRUE(p.Init(colourtest::shippedProfile(QLatin1String(shipped))));
    return p;
}

// A profile of sRGB's primaries and white with linear curves, written into the folder; Little
// CMS converts into it without bounds.
QString linearSrgbProfile(const QTemporaryDir &dir)
{
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    // All three channels share one curve object, so it is freed once. That can happen before the
    // profile is saved, as the profile holds its own copy.
    cmsToneCurve *curves[3] = {linear, linear, linear};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(linear);
    // The file lives in the caller's folder, so that QTemporaryDir must outlive every use of the
    // returned path.
    const QString path = dir.filePath(QStringLiteral("linear-srgb.icc"));
    EXPECT_TRUE(cmsSaveProfileToFile(profile, path.toLocal8Bit().constData()));
    cmsCloseProfile(profile);
    return path;
}

// Random 16-bit Lab: L within 0..65280, a and b anywhere, or within +-spread codes of 0.
void fillRandomLab(MImage &image, uint32_t seed, int spread = 0)
{
    colourtest::fillRandom(image, seed);
    const std::ptrdiff_t channel = image.planer() ? image.planeWords() : 1;
    for (int y = 0; y < image.paddedHeight(); ++y) {
        uint16_t *row = image.data16() + std::ptrdiff_t(y) * image.rowWords();
        for (int x = 0; x < image.paddedWidth(); ++x) {
            uint16_t *pixel = row + std::ptrdiff_t(x) * image.nextPixel16();
            // The remainder is at most 65280, the code of L 100.
            pixel[0] = uint16_t(pixel[0] % 65281);
            // With spread 0 the loop does not run and a and b keep their full random range. A
            // spread of 10240 gives codes 22528 to 43008, which is -40 to +40 once divided by 256
            // and lowered by 128.
            for (int k = 1; spread > 0 && k < 3; ++k)
                pixel[k * channel] = uint16_t(32768 - spread + pixel[k * channel] % (2 * spread + 1));
        }
    }
}

TEST(TonnixConversionTest, Lab16Decoding)
{
    // L is the code times 100 / 65280, a and b are the code / 256 - 128. So 32640 gives L 50,
    // 16384 gives -64, and 65535 gives 255.99609375 - 128 = 127.99609375.
    const struct
    {
        UPixel16 in;
        float L, a, b;
    } cases[] = {
        {{{65280, 32768, 32768}}, 100.0f, 0.0f, 0.0f},
        {{{0, 0, 65535}}, 0.0f, -128.0f, 127.99609375f},
        {{{32640, 16384, 49152}}, 50.0f, -64.0f, 64.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.c[0]);
        UPixelF out;
        CTonnixConversion::Lab16ToLabF(c.in, &out);
        EXPECT_FLOAT_EQ(out.c[0], c.L);
        EXPECT_FLOAT_EQ(out.c[1], c.a);
        EXPECT_FLOAT_EQ(out.c[2], c.b);
    }
    // A null output pointer has to be accepted without a crash.
    CTonnixConversion::Lab16ToLabF(cases[0].in, nullptr);
}

TEST(TonnixConversionTest, OutputTables)
{
    CTonnixConversion converter;
    STonnixParam p;
    // With gamma 1 entry i is i * 65535 / 65536, rounded. Entries up to 32768 equal their index
    // and later ones are one less: 40000 holds 39999 and the last entry holds 65534.
    p.fGamma = 1.0f;
    converter.SetParams(p);
    converter.InitGammaLut();
    const uint16_t *lut = converter.outputLut();
    ASSERT_NE(lut, nullptr);
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(lut[i], uint16_t(std::floor(i * 65535.0 / 65536.0 + 0.5))) << i;

    // The gamma is still 1 here, so the flag has to take precedence over the power curve.
    p.bSRGB = true;
    converter.SetParams(p);
    converter.InitGammaLut();
    lut = converter.outputLut();
    // The straight part of the sRGB curve ends at 0.0031308, which is index 205.18 of 65536. Entry
    // 205 is therefore the last on the line (2648.56, rounded to 2649) and 206 the first on the
    // power curve.
    for (int i = 0; i <= 205; ++i)
        EXPECT_EQ(lut[i], uint16_t(std::floor(65535.0 * 12.92 * i / 65536.0 + 0.5))) << i;
    for (int i = 206; i < 65536; i += 331) {
        const double x = i / 65536.0;
        EXPECT_NEAR(lut[i], 65535.0 * (1.055 * std::pow(x, 1 / 2.4) - 0.055), 1.0) << i;
    }
    // The stride of 331 stops at 65413, so the last entry has its own check. The curve gives about
    // 65534.56 there, which rounds up to 65535.
    EXPECT_EQ(lut[65535], 65535);

    // A parameter set with profile tables lends its own first table.
    STonnixParam profile = paramsOf("Adobe.icm");
    converter.SetParams(profile);
    converter.InitGammaLut();
    // This compares addresses, so a copy with equal contents would fail.
    EXPECT_EQ(converter.outputLut(), converter.params().pGammaLut);
}

TEST(TonnixConversionTest, OutputTableRebuiltOnlyOnChange)
{
    MImage image(1, 8, 4, 3, 2, true, 0);
    CTonnixConversion converter;
    STonnixParam p = paramsOf("srgb.icm");
    // Without the profile's tables the converter has to build one from the gamma, and that is the
    // table watched here.
    p.bProfileLut = false;
    p.fGamma = 2.2f;
    converter.SetParams(p);
    image.clear(0, 32768, 32768);
    converter.ConvertLabToRGBSingle(&image);
    // Marks an entry no conversion of this image reads: a rebuild would overwrite it.
    auto *table = const_cast<uint16_t *>(converter.outputLut());
    const uint16_t built = table[40000];
    // The exclusive or changes the value whatever it was, so the mark cannot equal what a rebuild
    // would write.
    table[40000] = uint16_t(built ^ 0x5555);
    // The first conversion left RGB codes in the image, so black is set again as Lab input.
    image.clear(0, 32768, 32768);
    converter.ConvertLabToRGBSingle(&image);
    EXPECT_EQ(converter.outputLut()[40000], uint16_t(built ^ 0x5555));

    const struct
    {
        const char *change;
        float gamma;
        bool srgb;
    } changes[] = {{"gamma", 1.8f, false}, {"sRGB", 1.8f, true}};
    // The second case keeps gamma 1.8 and switches only the sRGB flag, so that flag alone must
    // cause a rebuild.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        table = const_cast<uint16_t *>(converter.outputLut());
        // Either curve puts entry 40000 in the tens of thousands, so 1 survives only if the table
        // was not rebuilt.
        table[40000] = 1;
        p.fGamma = c.gamma;
        p.bSRGB = c.srgb;
        converter.SetParams(p);
        // The image holds the codes of the previous conversion, now read as Lab. The pixels do not
        // matter here, only the table.
        converter.ConvertLabToRGBSingle(&image);
        EXPECT_NE(converter.outputLut()[40000], 1);
    }
}

TEST(TonnixConversionTest, RgbToLabMatchesReference)
{
    const QString python = colourtest::pythonWithNumpy();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with NumPy not installed";
    for (const char *profile : {"srgb.icm", "ProPhotoRGB.icm", "NTSC.icm"}) {
        SCOPED_TRACE(profile);
        const STonnixParam p = paramsOf(profile);
        MImage image(1, 61, 37, 3, 2, true, 3);
        colourtest::fillRandom(image, 7);
        const std::vector<uint16_t> before = paddedPixels(image);
        cmsMAT3 matrix;
        STonnixParam::toCmsMAT3(matrix, p.matRGBToXYZ);
        const cmsCIEXYZ white{p.whiteXYZ[0], p.whiteXYZ[1], p.whiteXYZ[2]};
        // Width and height 0 stand for the whole image, pads included, which is why all padded
        // pixels are compared below.
        CTonnixConversion::ConvertMatrixRgbToLab(&image, white, matrix, 0, 0);
        EXPECT_LE(worstDifference(paddedPixels(image), reference(python, "rgb2lab", before, p, p.matRGBToXYZ)), 1);
    }
}

TEST(TonnixConversionTest, RgbToLabCases)
{
    // White through a matrix whose rows sum to the white: L 100, a and b 0.
    const cmsCIEXYZ white{0.9642, 1.0, 0.8249};
    const cmsMAT3 toWhite{{{{0.4, 0.3, 0.2642}}, {{0.2, 0.7, 0.1}}, {{0.1, 0.1, 0.6249}}}};
    MImage image(1, 9, 3, 3, 2, true, 2);
    image.clear(65535, 65535, 65535);
    CTonnixConversion::ConvertMatrixRgbToLab(&image, white, toWhite, 0, 0);
    for (const int plane : {0, 1, 2}) {
        // Sample 5 of each plane lies in the first padded row, so this reads a pixel of the top
        // pad.
        const uint16_t v = image.data16()[plane * image.planeWords() + 5];
        EXPECT_NEAR(v, plane == 0 ? 65280 : 32768, plane == 0 ? 0 : 2) << plane;
    }

    // Red through an X-only matrix: L 0, b 0 and a far beyond its range, coded as 65535. A
    // positive width and height leave the columns and rows beyond them as they were.
    const cmsMAT3 xOnly{{{{1, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}};
    // Here X is 1 and Y and Z are 0. By the CIE formulas L = 116 * 4/29 - 16 = 0, a = 500 *
    // (1.0122 - 0.1379), about 437 and far above 127.996, and b = 200 * (4/29 - 4/29) = 0.
    image.clear(65535, 0, 0);
    CTonnixConversion::ConvertMatrixRgbToLab(&image, white, xOnly, 3, 1);
    const uint16_t *lab = image.data16();
    const std::ptrdiff_t plane = image.planeWords();
    // The requested size grows by the pad on both sides: width 3 and height 1 with a pad of 2
    // convert 7 columns and 5 rows.
    const int converted = 3 + 2 * image.pad(), rows = 1 + 2 * image.pad();
    for (int y = 0; y < image.paddedHeight(); ++y)
        for (int x = 0; x < image.paddedWidth(); ++x) {
            const std::ptrdiff_t at = std::ptrdiff_t(y) * image.rowWords() + x;
            if (x < converted && y < rows) {
                EXPECT_EQ(lab[at], 0);
                EXPECT_EQ(lab[at + plane], 65535);
                EXPECT_EQ(lab[at + 2 * plane], 32768);
            } else {
                // These samples must still hold the red set before the call.
                EXPECT_EQ(lab[at], 65535) << x << "," << y;
                EXPECT_EQ(lab[at + plane], 0);
            }
        }
    // A null image must be accepted without a crash.
    CTonnixConversion::ConvertMatrixRgbToLab(nullptr, white, xOnly, 0, 0);
}

TEST(TonnixConversionTest, LabToRgbMatchesReference)
{
    const QString python = colourtest::pythonWithNumpy();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with NumPy not installed";
    STonnixParam p = paramsOf("Adobe.icm");
    p.bProfileLut = false;
    // This has to match the gamma 1.0 handed to the reference script below.
    p.fGamma = 1.0f;
    // The SSE and the scalar forms, both to the bit.
    for (const bool planar : {true, false})
        for (const bool vectors : {true, false}) {
            SCOPED_TRACE(testing::Message() << (planar ? "planar" : "chunky") << (vectors ? " SSE" : " scalar"));
            MImage image(1, 45, 29, 3, 2, planar, 4);
            // No spread is given, so a and b cover their full range and many colours fall outside
            // the RGB space. The clipping must then agree with the script too.
            fillRandomLab(image, planar ? 11 : 12);
            const std::vector<uint16_t> before = paddedPixels(image);
            CTonnixConversion converter;
            converter.SetParams(p);
            if (vectors)
                converter.ConvertLabToRGBSingle(&image);
            else
                converter.ConvertLabToRGBScalar(&image);
            EXPECT_EQ(worstDifference(paddedPixels(image), reference(python, "lab2rgb", before, p, p.matXYZToRGB, 1.0)), 0);
        }
}

// Every strip of a striped image converts, pads included.
TEST(TonnixConversionTest, LabToRgbConvertsEveryStripWithItsPads)
{
    STonnixParam p = paramsOf("srgb.icm");
    MImage image(3, 20, 9, 3, 2, true, 2);
    // Lab white should become 65535 in each channel. A skipped sample would keep 65280 or 32768,
    // far outside the tolerance of 2 codes.
    for (int s = 0; s < image.strips(); ++s)
        image.subImages()[s]->clear(65280, 32768, 32768);
    CTonnixConversion converter;
    converter.SetParams(p);
    converter.ConvertLabToRGBSingle(&image);
    for (int s = 0; s < image.strips(); ++s) {
        const MImage *strip = image.subImages()[s];
        for (int y = 0; y < strip->paddedHeight(); ++y)
            for (int x = 0; x < strip->paddedWidth(); ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(strip->data16()[std::ptrdiff_t(y) * strip->rowWords() + k * strip->planeWords() + x],
                                65535, 2)
                        << s << ":" << x << "," << y;
    }
}

TEST(TonnixConversionTest, LabToSrgbNearLittleCms)
{
    if (colourtest::tool("transicc").isEmpty())
        GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
    MImage image(1, 64, 40, 3, 2, true, 0);
    // Keeping a and b within 40 of neutral leaves enough colours inside sRGB to compare.
    fillRandomLab(image, 5, 40 * 256);
    const std::vector<uint16_t> lab = paddedPixels(image);
    QByteArray input;
    // transicc reads Lab as decimal text, one colour per line. Seventeen significant digits carry
    // a double without loss.
    for (size_t i = 0; i < lab.size(); i += 3)
        input += QByteArray::number(lab[i] * 100.0 / 65280.0, 'g', 17) + ' '
            + QByteArray::number(lab[i + 1] / 256.0 - 128.0, 'g', 17) + ' '
            + QByteArray::number(lab[i + 2] / 256.0 - 128.0, 'g', 17) + '\n';
    const QString srgb = colourtest::shippedProfile(QStringLiteral("srgb.icm"));
    QTemporaryDir dir;
    // Runs the Lab lines through transicc with precalculation off and relative colorimetric
    // intent. The terse output has one line per colour, so line i belongs to pixel i.
    auto transicc = [&](const QString &profile, const QStringList &more) {
        return QString::fromLatin1(colourtest::runTool(colourtest::tool("transicc"),
                                                       QStringList{QStringLiteral("-c0"), QStringLiteral("-t1"), QStringLiteral("-i*Lab2"),
                                                                   QStringLiteral("-o") + profile, QStringLiteral("-n")}
                                                           + more,
                                                       input))
            .split(u'\n', Qt::SkipEmptyParts);
    };
    // 16-bit sRGB codes, and unbounded linear values that tell which colours sRGB holds: outside
    // it the two engines clip in different places.
    const QStringList codes = transicc(srgb, {QStringLiteral("-ew")});
    const QStringList floats = transicc(linearSrgbProfile(dir), {});
    // Both lists are indexed by pixel below, so a missing or extra line must stop the test here.
    ASSERT_EQ(size_t(codes.size()) * 3, lab.size());
    ASSERT_EQ(floats.size(), codes.size());

    CTonnixConversion converter;
    converter.SetParams(paramsOf("srgb.icm"));
    converter.ConvertLabToRGBSingle(&image);
    const std::vector<uint16_t> rgb = paddedPixels(image);
    int compared = 0;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QStringList parts = codes[i].simplified().split(u' ');
        const QStringList unbounded = floats[i].simplified().split(u' ');
        ASSERT_EQ(parts.size(), 3);
        ASSERT_EQ(unbounded.size(), 3);
        // The linear values run from 0 to 255, and one component outside that range marks the
        // colour as out of gamut.
        if (std::any_of(unbounded.begin(), unbounded.end(), [](const QString &v) { return v.toDouble() < 0 || v.toDouble() > 255; }))
            continue;
        ++compared;
        for (int k = 0; k < 3; ++k) {
            const int ours = rgb[size_t(i) * 3 + size_t(k)], theirs = parts[k].toInt();
            // The output table is indexed by a 16-bit linear code, so precision falls where the
            // sRGB curve is steep. Near black one index moves the result by about 13 codes, hence
            // an allowance that grows with the step.
            EXPECT_LE(std::abs(ours - theirs), 2 + 2 * colourtest::srgbStep(theirs, 65535)) << "Lab " << lab[size_t(i) * 3] << " "
                                                                     << lab[size_t(i) * 3 + 1] << " " << lab[size_t(i) * 3 + 2]
                                                                     << ", channel " << k;
        }
    }
    // Of the 2560 pixels more than 500 must have been compared, or the test could pass with nearly
    // everything skipped.
    EXPECT_GT(compared, 500);
}

TEST(TonnixConversionTest, RgbToRgbMatrices)
{
    const STonnixParam adobe = paramsOf("Adobe.icm");
    FMatrixType same;
    // From a space to itself, the way to XYZ and back must cancel to the identity, apart from
    // float rounding.
    CTonnixConversion::CreateRgbToRgbMatrix(same, &adobe, &adobe);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(same.m[r][c], r == c ? 1.0 : 0.0, 1e-6);
        EXPECT_EQ(same.m[r][3], 0.0f);
    }

    // Between two linear spaces the matrix is what Little CMS makes of the unit primaries.
    if (colourtest::tool("transicc").isEmpty())
        GTEST_SKIP() << "transicc (liblcms2-utils) not installed";
    QTemporaryDir dir;
    const QString source = linearSrgbProfile(dir);
    const QString destination = colourtest::shippedProfile(QStringLiteral("Lumora Linear RGB.icc"));

    STonnixParam from, to;
    ASSERT_TRUE(from.Init(source));
    ASSERT_TRUE(to.Init(destination));
    FMatrixType m;
    CTonnixConversion::CreateRgbToRgbMatrix(m, &from, &to);
    const QStringList lines = QString::fromLatin1(colourtest::runTool(colourtest::tool("transicc"),
                                                                      {QStringLiteral("-c0"), QStringLiteral("-t1"),
                                                                       QStringLiteral("-i") + source, QStringLiteral("-o") + destination,
                                                                       QStringLiteral("-n")},
                                                                      "255 0 0\n0 255 0\n0 0 255\n"))
                                  .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Input line k is the full primary k, so its output, divided by 255, is column k of the matrix
    // and not row k.
    for (int k = 0; k < 3; ++k) {
        const QStringList parts = lines[k].simplified().split(u' ');
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m.m[r][k], parts[r].toDouble() / 255.0, 1e-4) << r << "," << k;
    }
}

// The DeathTest suffix makes gtest run this suite before the others. EXPECT_DEATH makes each call
// in a child process, so the abort does not end the test run, and the message must appear on
// stderr.
TEST(TonnixConversionDeathTest, NullParametersAreAProgrammingError)
{
    const STonnixParam p;
    FMatrixType m;
    EXPECT_DEATH(CTonnixConversion::CreateRgbToRgbMatrix(m, nullptr, &p), "Parameters must not be NULL");
    EXPECT_DEATH(CTonnixConversion::CreateRgbToRgbMatrix(m, &p, nullptr), "Parameters must not be NULL");
}

} // namespace
