// The colour-managed Lab steps: the filter's own matrix arithmetic, dcraw's camera-matrix
// conversion against NumPy, the ICC paths against Little CMS's transicc, the dark-tone
// desaturation of ERIMM sources and the errors of both steps.

#include "CMLabToRgbFilter.h"
#include "CMRgbToLabFilter.h"
#include "ColourStepTestSupport.h"
#include "ColourTestSupport.h"
#include "FilterTileTestSupport.h"
#include "Globals.h"
#include "ICCManager.h"
#include "ICCTestSupport.h"
#include "ICCTransform.h"
#include "ICCTypes.h"
#include "MError.h"
#include "MessageCapture.h"
#include "OptionIds.h"
#include "ReaderDoubles.h"
#include "TestSupport.h"
#include "Zezurude.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

using namespace filtertest;

namespace {

const std::vector<std::array<quint16, 3>> kSamples = {
    {65535, 65535, 65535}, {0, 0, 0}, {30000, 20000, 10000}, {5000, 40000, 60000},
    {65535, 0, 0},         {0, 65535, 0}, {1200, 1300, 900}, {50000, 50000, 20000}};

} // namespace

// White onto the white point, black, and the clamps: an index from a negative X is 0 and an a
// beyond 127.996 is stored as 65535.
TEST_F(LabFilterTest, MatrixPathEncodesAndClamps)
{
    CMRgbToLabFilter filter;
    const cmsCIEXYZ white{0.9642, 1.0, 0.8249};
    cmsMAT3 toWhite{};
    toWhite.v[0].n[0] = white.X;
    toWhite.v[1].n[1] = white.Y;
    toWhite.v[2].n[2] = white.Z;
    AssetPtr<StackTile> tile = tileOf({{65535, 65535, 65535}, {0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}});
    for (int c = 0; c < 3; ++c)
        at(*tile->image(), 263, 263, c) = 30000;
    filter.matrixRgbToLab(white, toWhite, *tile.get());
    MImage &image = *tile->image();
    struct Case
    {
        int x;
        quint16 l, a, b;
    };
    // (0, 65535, 0): fx = f(0) = 16/116, fy = 1, so a = -431 and b = 172.4, clamped.
    for (const Case &c : {Case{0, 65280, 32768, 32768}, Case{1, 0, 32768, 32768}, Case{2, 0, 65535, 32768},
                          Case{3, 65280, 0, 65535}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(at(image, c.x, 0, 0), c.l);
        EXPECT_EQ(at(image, c.x, 0, 1), c.a);
        EXPECT_EQ(at(image, c.x, 0, 2), c.b);
    }
    // A matrix that makes X negative: its index is 0, f = 16/116, as for black.
    cmsMAT3 negative = toWhite;
    negative.v[0].n[0] = -white.X;
    AssetPtr<StackTile> red = tileOf({{65535, 0, 0}});
    filter.matrixRgbToLab(white, negative, *red.get());
    EXPECT_EQ(at(*red->image(), 0, 0, 1), 32768);
    // The padded corner is converted too: grey r = g = b stays neutral.
    EXPECT_EQ(at(image, 263, 263, 1), 32768);
    EXPECT_EQ(at(image, 263, 263, 2), 32768);
    AssetPtr<StackTile> empty = m_stack->tileAt(2, 1, -1);
    ASSERT_FALSE(empty->image());
    filter.matrixRgbToLab(white, toWhite, *empty.get()); // nothing happens
}

// rgb_cam of the built-in camera matrix is NumPy's pseudoinverse of the normalised camera-to-sRGB
// matrix, and each of its rows sums to one (white stays white).
TEST(CamXyzCoeff, EqualsNumPyPseudoinverse)
{
    const int coefficients[9] = {6844, -996, -856, -3876, 11761, 2396, -593, 1772, 6198};
    QByteArray input;
    for (int v : coefficients)
        input += QByteArray::number(v) + ' ';
    const QStringList expected = lumoratest::numpyScriptLines(QStringLiteral("cam_xyz_reference.py"), input);
    if (expected.isEmpty())
        GTEST_SKIP() << "Python with NumPy is missing";
    ASSERT_EQ(expected.size(), 9);
    double camXyz[4][3] = {};
    for (int i = 0; i < 9; ++i)
        camXyz[i / 3][i % 3] = double(float(coefficients[i]) * 0.0001f);
    double rgbCam[3][4];
    for (auto &row : rgbCam)
        row[3] = -7.0;
    cam_xyz_coeff(camXyz, rgbCam);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rgbCam[i][0] + rgbCam[i][1] + rgbCam[i][2], 1.0, 1e-12);
        EXPECT_EQ(rgbCam[i][3], -7.0) << "the fourth column stays";
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rgbCam[i][j], expected[i * 3 + j].toDouble(), 1e-9) << j;
    }
}

// The built-in camera path keeps neutrals neutral: rows of rgb_cam sum to one, and D65 white
// of linear sRGB lands on D50 white.
TEST_F(LabFilterTest, BuiltInCameraMatrixKeepsWhite)
{
    CMRgbToLabFilter filter;
    AssetPtr<StackTile> tile = tileOf({{65535, 65535, 65535}, {0, 0, 0}});
    filter.dcrawRgbToLab(*tile.get());
    EXPECT_NEAR(at(*tile->image(), 0, 0, 0), 65280, 1);
    EXPECT_NEAR(at(*tile->image(), 0, 0, 1), 32768, 2);
    EXPECT_NEAR(at(*tile->image(), 0, 0, 2), 32768, 2);
    EXPECT_EQ(at(*tile->image(), 1, 0, 0), 0);
}

TEST(CMRgbToLabFilter, ToneIndexAndLooks)
{
    const int cases[][2] = {{0, 4}, {1, 0}, {7, 6}, {8, 4}, {-3, 4}, {4, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(CMRgbToLabFilter::toneIndex(c[0]), c[1]) << c[0];
    bool flag = false;
    EXPECT_EQ(CMRgbToLabFilter::lookProfile(9, flag), MString("zovid.icm"));
    EXPECT_FALSE(flag);
    for (int look : {4, 10, -1}) {
        EXPECT_EQ(CMRgbToLabFilter::lookProfile(look, flag), MString("REZEduravoDivaZad.ivu")) << look;
        EXPECT_TRUE(flag);
    }
    EXPECT_EQ(CMRgbToLabFilter::lookProfile(0, flag), MString("DCSPortraitLook.icm"));
}

// A rendered file through its default profile, and a raw file through the fixed-profile chain
// of its reader's own sRGB profile bytes, both into the Lab profile: within two codes of
// transicc's Lab (version 2 encoding).
TEST_F(LabFilterTest, IccPathsMatchTransicc)
{
    if (!lumoratest::haveTool(QStringLiteral("transicc")))
        GTEST_SKIP() << "transicc (liblcms2-utils) is missing";
    std::vector<std::array<double, 3>> rgb;
    for (const auto &p : kSamples)
        rgb.push_back({p[0] * 255.0 / 65535.0, p[1] * 255.0 / 65535.0, p[2] * 255.0 / 65535.0});
    const auto lab = transicc(colourtest::shippedProfile(QStringLiteral("srgb.icm")), QStringLiteral("*Lab2"), rgb);
    ASSERT_EQ(lab.size(), kSamples.size());

    QFile srgb(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    ASSERT_TRUE(srgb.open(QIODevice::ReadOnly));
    const QByteArray srgbBytes = srgb.readAll();
    CMRgbToLabFilter filter;
    struct Case
    {
        const char *name;
        const char *camera;
        bool ghetto;
    };
    for (const Case &c : {Case{"rendered", "GenericTiff", false}, Case{"raw chain", "Canon", true}}) {
        SCOPED_TRACE(c.name);
        m_reader->defaultName = MString("srgb.icm");
        m_reader->bytes = c.ghetto ? srgbBytes : QByteArray();
        auto pipe = pipeFor(c.camera);
        AssetPtr<StackTile> tile = tileOf(kSamples);
        if (c.ghetto)
            filter.doRawRgbToLabGhetto(*m_settings, *pipe, *tile.get());
        else
            filter.run(*m_settings, *pipe, *tile.get());
        for (size_t i = 0; i < kSamples.size(); ++i) {
            SCOPED_TRACE(i);
            const double expected[3] = {lab[i][0] * 652.8, (lab[i][1] + 128.0) * 256.0, (lab[i][2] + 128.0) * 256.0};
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(at(*tile->image(), int(i), 0, ch), expected[ch], 2.0) << ch;
        }
    }
}

// The Lab step back: working space 1 is sRGB, 14 and -1 the built-in linear space, within two
// codes of transicc.
TEST_F(LabFilterTest, LabToRgbMatchesTransiccPerWorkingSpace)
{
    if (!lumoratest::haveTool(QStringLiteral("transicc")))
        GTEST_SKIP() << "transicc (liblcms2-utils) is missing";
    m_reader->defaultName = MString("srgb.icm");
    const std::vector<std::array<quint16, 3>> labCodes = {
        {65280, 32768, 32768}, {0, 32768, 32768}, {32640, 40000, 25000}, {13056, 30000, 36000}, {52224, 20000, 45000}};
    std::vector<std::array<double, 3>> lab;
    for (const auto &p : labCodes)
        lab.push_back({p[0] / 652.8, p[1] / 256.0 - 128.0, p[2] / 256.0 - 128.0});
    CMLabToRgbFilter filter;
    auto pipe = pipeFor("GenericTiff");
    struct Case
    {
        int space;
        const char *file;
    };
    for (const Case &c : {Case{1, "srgb.icm"}, Case{14, "Lumora Linear RGB.icc"}, Case{-1, "Lumora Linear RGB.icc"}}) {
        SCOPED_TRACE(c.space);
        const auto rgb = transicc(QStringLiteral("*Lab2"), colourtest::shippedProfile(QString::fromLatin1(c.file)), lab);
        ASSERT_EQ(rgb.size(), labCodes.size());
        options().setInt(optionid::workingspace, 0, c.space, false);
        AssetPtr<StackTile> tile = tileOf(labCodes);
        filter.run(*m_settings, *pipe, *tile.get());
        for (size_t i = 0; i < labCodes.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(at(*tile->image(), int(i), 0, ch), rgb[i][ch] * 65535.0 / 255.0, 2.0) << i << ", " << ch;
    }
}

// Only a raw source whose input profile carries the ERIMM tag has its darks desaturated first.
TEST_F(LabFilterTest, ErimmRawDarksAreDesaturated)
{
    QTemporaryDir folder;
    const QString erimm = folder.filePath(QStringLiteral("erimm.icc"));
    QFile file(erimm);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(erimmProfileBytes());
    file.close();
    m_reader->cameraProfile = MString(erimm);
    m_reader->defaultName = MString(erimm);
    options().setInt(optionid::workingspace, 0, 1, false);
    const std::vector<std::array<quint16, 3>> darks = {{100, 36000, 30000}, {150, 28000, 38000}, {40000, 36000, 30000}};

    CMLabToRgbFilter filter;
    const MString names[2] = {MString("zovid.icm"), MString("srgb.icm")};
    struct Case
    {
        const char *camera;
        bool desaturated;
    };
    for (const Case &c : {Case{"Canon", true}, Case{"GenericTiff", false}}) {
        SCOPED_TRACE(c.camera);
        AssetPtr<StackTile> tile = tileOf(darks);
        AssetPtr<StackTile> expected = tileOf(darks);
        if (c.desaturated)
            Zezurude::desaturateBlackLab16(expected->image(), 0.3, 1.55);
        auto transform = ICCManager::instance()->getTransform(2, names, true, iccflags::kPipeline, nullptr);
        ASSERT_TRUE(transform);
        volatile bool cancel = false;
        transform->ApplyFast(expected->image(), cancel, 0, 0, true, 0);
        transform->releaseTransform();
        filter.run(*m_settings, *pipeFor(c.camera), *tile.get());
        for (size_t i = 0; i < darks.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(at(*tile->image(), int(i), 0, ch), at(*expected->image(), int(i), 0, ch)) << i << ", " << ch;
    }
    // The two dark pixels really moved toward grey: without the tag they would differ.
    AssetPtr<StackTile> plain = tileOf(darks);
    Zezurude::desaturateBlackLab16(plain->image(), 0.3, 1.55);
    EXPECT_NE(at(*plain->image(), 0, 0, 1), 36000);
}

// A raw source with a matrix-only input profile goes by the profile's matrix and builds no ICC
// transform; the fixed-profile chain asks the reader for tone 4 by default.
TEST_F(LabFilterTest, RawPathsChooseTheirConversion)
{
    ICCManager *manager = ICCManager::instance();
    manager->cleanUp();
    m_reader->cameraProfile = MString("srgb.icm");
    CMRgbToLabFilter filter;
    auto pipe = pipeFor("Canon");
    AssetPtr<StackTile> tile = tileOf(kSamples);
    filter.run(*m_settings, *pipe, *tile.get());
    EXPECT_EQ(manager->cachedTransformCount(), 0);
    EXPECT_EQ(at(*tile->image(), 0, 0, 0), 65280);
    EXPECT_NEAR(at(*tile->image(), 0, 0, 1), 32768, 2);

    // The tone profile: an RGB device link that leaves every channel as it is.
    cmsToneCurve *linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve *curves[3] = {linear, linear, linear};
    cmsHPROFILE link = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
    cmsFreeToneCurve(linear);
    ASSERT_TRUE(cmsSaveProfileToFile(link, profilePath(QStringLiteral("tone.icc")).toLocal8Bit().constData()));
    cmsCloseProfile(link);
    m_reader->toneProfile = MString("tone.icc");
    m_reader->tones = true;
    AssetPtr<StackTile> toned = tileOf(kSamples);
    filter.doRawRgbToLabGhetto(*m_settings, *pipe, *toned.get());
    EXPECT_EQ(m_reader->toneAsked, 4);
    // Through the wide linear space and back around an identity tone: white stays white.
    EXPECT_NEAR(at(*toned->image(), 0, 0, 0), 65280, 2);
    EXPECT_NEAR(at(*toned->image(), 0, 0, 1), 32768, 2);

    // No input profile: the tile stays.
    m_reader->cameraProfile = MString();
    AssetPtr<StackTile> untouched = tileOf(kSamples);
    const auto before = copyOf(*untouched->image());
    filter.run(*m_settings, *pipe, *untouched.get());
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, untouched->image()->data16()));
}

TEST_F(LabFilterTest, ErrorsOfBothSteps)
{
    CMRgbToLabFilter toLab;
    CMLabToRgbFilter toRgb;
    auto raw = pipeFor("Canon");
    auto rendered = pipeFor("GenericTiff");
    AssetPtr<StackTile> tile = tileOf(kSamples);
    const auto expectError = [](const std::function<void()> &call, int type, const QString &message) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const MError &e) {
            EXPECT_EQ(e.type(), type);
            EXPECT_EQ(e.message(), message);
        }
    };
    // Colour management off: nothing runs, nothing changes.
    options().setInt(optionid::colormode, 0, 0, false);
    EXPECT_FALSE(toLab.needsToRun(*m_settings, *raw));
    EXPECT_FALSE(toRgb.needsToRun(*m_settings, *raw));
    const auto before = copyOf(*tile->image());
    toLab.run(*m_settings, *raw, *tile.get());
    toLab.run(*m_settings, *rendered, *tile.get());
    toLab.doRawRgbToLabGhetto(*m_settings, *raw, *tile.get());
    EXPECT_TRUE(std::equal(before->data16(), before->data16() + before->totalBytes() / 2, tile->image()->data16()));
    options().setInt(optionid::colormode, 0, 1, false);
    EXPECT_TRUE(toLab.needsToRun(*m_settings, *raw));

    // No profile at all for a rendered file: one line for the default profile, then the error.
    m_reader->defaultName = MString("no-such-profile.icc");
    {
        lumoratest::MessageCapture log;
        expectError([&] { toLab.run(*m_settings, *rendered, *tile.get()); }, 1006, QStringLiteral("Missing color profile"));
        EXPECT_TRUE(log.hasLine(QStringLiteral("Problem loading default profile no-such-profile.icc")));
    }
    // A working space that does not load; a camera profile whose chain cannot be built.
    options().setInt(optionid::workingspace, 0, 1, false);
    QFile::remove(profilePath(QStringLiteral("srgb.icm")));
    ICCManager::instance()->cleanUp();
    expectError([&] { toRgb.run(*m_settings, *rendered, *tile.get()); }, 1008,
                QStringLiteral("Transform fails for working profile srgb.icm"));
    m_reader->cameraProfile = MString("zovid.icm"); // Lab to Lab through a look that does not exist
    m_reader->chainProfile = MString("zovid.icm");
    expectError([&] { toLab.doRawRgbToLabGhetto(*m_settings, *raw, *tile.get()); }, 1008,
                QStringLiteral("Missing ICC transform"));

    // Tile formats and missing settings.
    AssetPtr<StackTile> small = m_stack->tileAt(0, 0, -1);
    small->setImage(new MImage(1, 128, 128, 3, 2, true, 4), true);
    expectError([&] { toRgb.run(*m_settings, *rendered, *small.get()); }, StackTile::kFailed, QStringLiteral("Bad tile format"));
    AssetPtr<StackTile> noImageTile = m_stack->tileAt(2, 1, -1);
    StackTile &noImage = *noImageTile.get();
    expectError([&] { toLab.run(*m_settings, *raw, noImage); }, 1003, QStringLiteral("StackTile's image is NULL"));
    expectError([&] { toLab.run(*m_settings, *rendered, noImage); }, 1003, QStringLiteral("StackTile's image is NULL"));
    {
        auto noReader = std::make_unique<PipeSettings>(0, false, QSize(256, 256), 4, BaseAssetPtr(), MString("Canon"), nullptr);
        expectError([&] { toLab.doRawRgbToLabGhetto(*m_settings, *noReader, *tile.get()); }, 1004,
                    QStringLiteral("CameraReader is NULL"));
    }
    dropOptions(mainLayer());
    EXPECT_FALSE(toLab.needsToRun(*m_settings, *raw));
    expectError([&] { toLab.run(*m_settings, *raw, *tile.get()); }, 1002, QStringLiteral("Option list is NULL"));
    expectError([&] { toLab.run(*m_settings, *rendered, *tile.get()); }, 1002, QStringLiteral("Option list is NULL"));
    expectError([&] { toRgb.run(*m_settings, *raw, *tile.get()); }, 1002, QStringLiteral("Current option list is NULL"));
    ProcessingSettings empty(nullptr);
    expectError([&] { toLab.run(empty, *raw, *tile.get()); }, 1001, QStringLiteral("Main layer is NULL"));
    expectError([&] { toRgb.run(empty, *raw, *tile.get()); }, 1001, QStringLiteral("Current settings layer is NULL"));
}
