#include "ICCManager.h"

#include "ColourTestSupport.h"
#include "Globals.h"
#include "ICCTestSupport.h"
#include "ICCTypes.h"
#include "LCMSICCProfile.h"
#include "LCMSICCTransform.h"
#include "MError.h"
#include "MImage.h"
#include "MString.h"
#include "MessageCapture.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <functional>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(ICCManagerTest, WorkingSpacesByIndex)
{
    const struct
    {
        int index;
        const char *name;
    } cases[] = {
        {-1, "Lumora Linear RGB.icc"}, {0, "Adobe.icm"},        {1, "srgb.icm"},
        {12, "EktaSpacePS5.icm"},      {13, "rimm.icm"},        {14, "Lumora Linear RGB.icc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ICCManager::workingSpace(c.index), MString(c.name));
    }
}

// Every working space and the fixed-role profiles are shipped, RGB where they should be.
TEST(ICCManagerTest, EveryNamedProfileIsShipped)
{
    for (int i = -1; i < ICCManager::kWorkingSpaceCount; ++i) {
        const QString path = colourtest::shippedProfile(ICCManager::workingSpace(i));
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(ICCManager::isRgbProfile(path));
    }
    EXPECT_TRUE(ICCManager::isRgbProfile(colourtest::shippedProfile(QStringLiteral("DefaultMonitor.icm"))));
    EXPECT_FALSE(ICCManager::isRgbProfile(colourtest::shippedProfile(QStringLiteral("zovid.icm"))));
    EXPECT_TRUE(QFileInfo::exists(colourtest::shippedProfile(QStringLiteral("zovid.icm"))));
}

TEST(ICCManagerTest, ProfilePaths)
{
    QTemporaryDir dir;
    Globals g(std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    g.setFolders(MString("/user"), MString("/system home"));
    Globals *saved = globals;
    globals = &g;

    const struct
    {
        const char *name;
        const char *expected;
    } cases[] = {
        {"/some/where/My Profile.icc", "/some/where/My Profile.icc"},
        {"relative/sub.icc", "relative/sub.icc"},
        {"C:\\Profiles\\win.icm", "C:\\Profiles\\win.icm"},
        {"Test Camera.icc", ":/profiles/cameras/Test Camera.icc"},
        {"test camera.icc", "/system home/Profiles/test camera.icc"},
        {"srgb.icm", "/system home/Profiles/srgb.icm"},
        {"", "unchanged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MString path("unchanged");
        ICCManager::getProfileFullPathName(MString(c.name), path);
        EXPECT_EQ(path, MString(c.expected));
    }
    globals = saved;
}

TEST(ICCManagerTest, RgbTestOfFiles)
{
    EXPECT_FALSE(ICCManager::isRgbProfile(lumoratest::dataFile(QStringLiteral("colour/not-a-profile.txt"))));
    EXPECT_FALSE(ICCManager::isRgbProfile(QStringLiteral("/no/such/profile.icc")));
    EXPECT_FALSE(ICCManager::isRgbProfile(QString()));

    LUMORA_REQUIRE_TEST_IMAGES();
    const struct
    {
        const char *file;
        bool rgb;
    } cases[] = {
        {"iccfree_Gray.icc", false},
        {"iccfree_ITULab.icc", false},
        {"colord_sRGB.icc", true},
        {"rt_RTv2_sRGB.icc", true},
        {"exiftool_ICC_Profile.icc", true},
        {"rt_input_Canon_EOS_550D.icc", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ICCManager::isRgbProfile(colourtest::corpusProfile(QLatin1String(c.file))), c.rgb);
    }
}

TEST(ICCManagerTest, IntentOfFlagsWord)
{
    const struct
    {
        int flags;
        int intent;
    } cases[] = {
        {iccflags::kPipeline, INTENT_PERCEPTUAL},
        {iccflags::kQImage, INTENT_PERCEPTUAL},
        {0xa4, INTENT_RELATIVE_COLORIMETRIC},
        {0x112, INTENT_ABSOLUTE_COLORIMETRIC},
        {0x20, INTENT_PERCEPTUAL},
        {0x27, INTENT_PERCEPTUAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(iccflags::lcmsIntent(c.flags), c.intent);
    }
}

} // namespace

namespace {

using icctest::IccTest;

class ICCManagerCacheTest : public IccTest
{
};

// The seven shipped matrix profiles a test can chain in pairs.
std::vector<QSharedPointer<ICCProfile>> shippedProfiles()
{
    std::vector<QSharedPointer<ICCProfile>> profiles;
    for (const char *name : {"srgb.icm", "Adobe.icm", "ProPhotoRGB.icm", "Apple.icm", "CIE.icm", "ColorMatch.icm",
                             "Lumora Linear RGB.icc"})
        profiles.push_back(ICCManager::instance()->getProfile(MString(name), nullptr, kDefaultColorManager));
    return profiles;
}

TEST_F(ICCManagerCacheTest, Caches)
{
    const QByteArray adobeBytes = lumoratest::readBytes(colourtest::shippedProfile(QStringLiteral("Adobe.icm")));
    const QByteArray srgbBytes = lumoratest::readBytes(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    const struct
    {
        const char *name;
        std::function<void()> check;
    } cases[] = {
        {"the same name twice gives the same object",
         [] {
             QSharedPointer<ICCProfile> first = profile("srgb.icm");
             ASSERT_TRUE(first);
             profile("Adobe.icm");
             EXPECT_EQ(profile("srgb.icm"), first);
             EXPECT_EQ(manager()->cachedProfileCount(), 2);
         }},
        {"the default engine is Little CMS",
         [] {
             QSharedPointer<ICCProfile> byDefault = profile("srgb.icm");
             EXPECT_EQ(manager()->getProfile(MString("srgb.icm"), nullptr, kLittleCMS), byDefault);
             EXPECT_EQ(byDefault->getType(), kLittleCMS);
         }},
        {"one name with other bytes is another profile; the name alone finds the latest",
         [&] {
             QSharedPointer<ICCProfile> adobe = profile(QStringLiteral("embedded"), adobeBytes);
             QSharedPointer<ICCProfile> srgb = profile(QStringLiteral("embedded"), srgbBytes);
             ASSERT_TRUE(adobe && srgb);
             EXPECT_NE(adobe, srgb);
             EXPECT_EQ(profile(QStringLiteral("embedded"), adobeBytes), adobe);
             EXPECT_EQ(profile("embedded"), adobe);
         }},
        {"an empty name gives null and caches nothing",
         [] {
             EXPECT_FALSE(profile(""));
             EXPECT_EQ(manager()->cachedProfileCount(), 0);
         }},
        {"eleven profiles push out the least recently used; its holder keeps it",
         [&] {
             QSharedPointer<ICCProfile> first = profile(QStringLiteral("profile 0"), adobeBytes);
             for (int i = 1; i <= 10; ++i)
                 ASSERT_TRUE(profile(QStringLiteral("profile %1").arg(i), adobeBytes));
             EXPECT_EQ(manager()->cachedProfileCount(), ICCManager::kProfileCacheSize);
             EXPECT_TRUE(first->isRgb());
             EXPECT_FALSE(first->data().isEmpty());
             QSharedPointer<ICCProfile> again = profile(QStringLiteral("profile 0"), adobeBytes);
             EXPECT_NE(again, first);
             // The second one, used since, stayed.
             EXPECT_EQ(manager()->cachedProfileCount(), ICCManager::kProfileCacheSize);
         }},
        {"forty-one transforms push out the least recently used; its holder keeps it",
         [] {
             const std::vector<QSharedPointer<ICCProfile>> profiles = shippedProfiles();
             std::vector<QSharedPointer<ICCTransform>> made;
             for (size_t a = 0; a < profiles.size() && made.size() < 41; ++a)
                 for (size_t b = 0; b < profiles.size() && made.size() < 41; ++b)
                     if (a != b)
                         made.push_back(transform({profiles[a], profiles[b]}, iccflags::kPipeline));
             ASSERT_EQ(made.size(), 41u);
             EXPECT_EQ(manager()->cachedTransformCount(), ICCManager::kTransformCacheSize);
             EXPECT_EQ(transform({profiles[0], profiles[2]}, iccflags::kPipeline), made[1]);
             QSharedPointer<ICCTransform> again = transform({profiles[0], profiles[1]}, iccflags::kPipeline);
             EXPECT_NE(again, made[0]);
             MImage image(1, 8, 2, 3, 2, true, 0);
             colourtest::fillRandom(image, 1);
             volatile bool cancel = false;
             EXPECT_TRUE(made[0]->Apply(&image, cancel, 0, 0, false, 0));
         }},
        {"a changed file is read again only after the clean-up",
         [&] {
             const QString path = m_dir.filePath(QStringLiteral("changing.icc"));
             lumoratest::writeBytes(path, adobeBytes);
             QSharedPointer<ICCProfile> before = profile(path.toUtf8().constData());
             ASSERT_TRUE(before);
             lumoratest::writeBytes(path, srgbBytes);
             EXPECT_EQ(profile(path.toUtf8().constData()), before);
             manager()->cleanUp();
             EXPECT_EQ(manager()->cachedProfileCount(), 0);
             QSharedPointer<ICCProfile> after = profile(path.toUtf8().constData());
             ASSERT_TRUE(after);
             EXPECT_NE(after, before);
             EXPECT_NE(after->data(), before->data());
         }},
        {"a truncated profile is logged and not cached",
         [&] {
             lumoratest::MessageCapture log;
             EXPECT_FALSE(profile(QStringLiteral("truncated"), adobeBytes.left(adobeBytes.size() / 2)));
             EXPECT_TRUE(log.hasLine(QStringLiteral("Load profile fails")));
             EXPECT_EQ(manager()->cachedProfileCount(), 0);
             EXPECT_FALSE(profile("no such profile.icm"));
             EXPECT_EQ(manager()->cachedProfileCount(), 0);
         }},
        {"another engine is refused",
         [] {
             try {
                 manager()->getProfile(MString("srgb.icm"), nullptr, color_managers(2));
                 ADD_FAILURE() << "no exception";
             } catch (const MError &e) {
                 EXPECT_EQ(e.type(), MError::eExternal);
                 EXPECT_EQ(e.message(), QStringLiteral("Unknown color management -  2"));
             }
             EXPECT_EQ(manager()->cachedProfileCount(), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager()->cleanUp();
        c.check();
    }
}

// A damaged profile from the corpus does no harm, whatever it is used for.
TEST_F(ICCManagerCacheTest, DamagedProfileDoesNoHarm)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QSharedPointer<ICCProfile> damaged =
        profile(colourtest::corpusProfile(QStringLiteral("colordtests_corrupt-dict.icc")).toUtf8().constData());
    if (!damaged)
        return;
    damaged->data();
    damaged->isRgb();
    damaged->isMatrixOnly();
    damaged->rgbToXyzParam();
    damaged->initGammaToLinear();
    for (int flags : {iccflags::kPipeline, iccflags::kQImage}) {
        QSharedPointer<ICCTransform> t = transform({damaged, profile("srgb.icm")}, flags);
        if (t)
            t->releaseTransform();
    }
}

class ICCManagerTransformTest : public IccTest
{
};

// Little CMS transforms are lent to one user at a time.
TEST_F(ICCManagerTransformTest, LittleCmsTransformsAreLent)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    QSharedPointer<ICCProfile> camera =
        profile(colourtest::corpusProfile(QStringLiteral("rt_input_Canon_EOS_550D.icc")).toUtf8().constData());
    QSharedPointer<ICCProfile> srgb = profile("srgb.icm");
    ASSERT_TRUE(camera && srgb);
    QSharedPointer<ICCTransform> first = transform({camera, srgb}, iccflags::kPipeline);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getType(), kLittleCMSTransform);
    EXPECT_FALSE(first->sharedTransforms());

    // Still lent: another copy is built and cached beside it.
    QSharedPointer<ICCTransform> second = transform({camera, srgb}, iccflags::kPipeline);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager()->cachedTransformCount(), 2);
    first->releaseTransform();
    EXPECT_EQ(transform({camera, srgb}, iccflags::kPipeline), first);
    EXPECT_NE(transform({camera, srgb}, 0xa4), first);
    EXPECT_EQ(manager()->cachedTransformCount(), 3);
    first->releaseTransform();
    second->releaseTransform();
}

// A version 2 output profile with sRGB's primaries and a D65 media white, which the absolute
// intent follows (Little CMS takes D50 for every version 2 display profile).
QByteArray d65OutputProfileBytes()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    const cmsCIEXYZ d65{0.9505, 1.0, 1.089};
    EXPECT_TRUE(cmsWriteTag(profile, cmsSigMediaWhitePointTag, &d65));
    const QByteArray bytes = icctest::bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// Into the Lab profile: planar 16-bit RGB in, planar 16-bit Lab out, unoptimised; the intents by
// the flags word. Each transform gives the bits of Little CMS's own with those settings.
TEST_F(ICCManagerTransformTest, LabEndsAndIntents)
{
    const QByteArray outputBytes = d65OutputProfileBytes();
    QSharedPointer<ICCProfile> display = profile(QStringLiteral("D65 output.icc"), outputBytes);
    QSharedPointer<ICCProfile> lab = profile(kLabProfileName);
    ASSERT_TRUE(display && lab);
    colourtest::Profile displayLcms(cmsOpenProfileFromMem(outputBytes.constData(), cmsUInt32Number(outputBytes.size())));
    colourtest::Profile labLcms = colourtest::openProfile(colourtest::shippedProfile(QLatin1String(kLabProfileName)));

    const struct
    {
        int flags;
        cmsUInt32Number intent;
    } cases[] = {
        {0xa1, INTENT_PERCEPTUAL},
        {0xa4, INTENT_RELATIVE_COLORIMETRIC},
        {0xa2, INTENT_ABSOLUTE_COLORIMETRIC},
    };
    std::vector<std::vector<uint16_t>> results;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        QSharedPointer<ICCTransform> t = transform({display, lab}, c.flags);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->getType(), kLittleCMSTransform);
        void *handle = static_cast<LCMSICCTransform *>(t.data())->transformHandle();
        ASSERT_TRUE(handle);
        EXPECT_EQ(cmsGetTransformInputFormat(handle), cmsUInt32Number(TYPE_RGB_16_PLANAR));
        EXPECT_EQ(cmsGetTransformOutputFormat(handle), cmsUInt32Number(TYPE_LabV2_16 | PLANAR_SH(1)));

        MImage image(1, 40, 10, 3, 2, true, 0);
        colourtest::fillRandom(image, 12);
        const cmsUInt32Number count = cmsUInt32Number(image.planeWords());
        // The reference runs on interleaved samples: Little CMS's planar Lab formats write the
        // version 4 encoding, its interleaved ones the version 2 encoding asked for.
        std::vector<uint16_t> pixels(3 * count);
        for (cmsUInt32Number i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                pixels[3 * i + k] = image.data16()[k * count + i];
        cmsHTRANSFORM reference = cmsCreateTransform(displayLcms.get(), TYPE_RGB_16, labLcms.get(), TYPE_LabV2_16,
                                                     c.intent, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOOPTIMIZE);
        cmsDoTransform(reference, pixels.data(), pixels.data(), count);
        cmsDeleteTransform(reference);
        std::vector<uint16_t> expected(3 * count);
        for (cmsUInt32Number i = 0; i < count; ++i)
            for (int k = 0; k < 3; ++k)
                expected[k * count + i] = pixels[3 * i + k];
        volatile bool cancel = false;
        ASSERT_TRUE(t->Apply(&image, cancel, 0, 0, false, 0));
        t->releaseTransform();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.data16()));
        results.emplace_back(image.data16(), image.data16() + 3 * count);
    }
    // The media white is not D50, so the absolute intent moves the colours.
    EXPECT_NE(results[1], results[2]);
}

// Planar Lab into RGB reads the version 2 encoding: L 100 at 0xFF00 is white, and every pixel is
// within two codes of Little CMS's double-precision conversion of the decoded Lab.
TEST_F(ICCManagerTransformTest, PlanarLabInputReadsVersion2)
{
    QSharedPointer<ICCProfile> lab = profile(kLabProfileName);
    QSharedPointer<ICCProfile> srgb = profile("srgb.icm");
    ASSERT_TRUE(lab && srgb);
    colourtest::Profile labLcms = colourtest::openProfile(colourtest::shippedProfile(QLatin1String(kLabProfileName)));
    colourtest::Profile srgbLcms = colourtest::openProfile(colourtest::shippedProfile(QStringLiteral("srgb.icm")));
    QSharedPointer<ICCTransform> t = transform({lab, srgb}, iccflags::kPipeline);
    ASSERT_TRUE(t);
    MImage image(1, 40, 10, 3, 2, true, 0);
    colourtest::fillRandom(image, 21);
    const cmsUInt32Number count = cmsUInt32Number(image.planeWords());
    // L within 0..100 (the version 4 encoding stops at 100), a and b below 127 for the same reason.
    for (cmsUInt32Number i = 0; i < 3 * count; ++i)
        image.data16()[i] = uint16_t(image.data16()[i] * 65024u / 65535u);
    image.data16()[0] = 65280;
    image.data16()[count] = image.data16()[2 * count] = 32768;
    std::vector<double> lab64(3 * count), rgb64(3 * count);
    for (cmsUInt32Number i = 0; i < count; ++i) {
        lab64[3 * i] = image.data16()[i] / 652.8;
        lab64[3 * i + 1] = image.data16()[count + i] / 256.0 - 128.0;
        lab64[3 * i + 2] = image.data16()[2 * count + i] / 256.0 - 128.0;
    }
    cmsHTRANSFORM reference = cmsCreateTransform(labLcms.get(), TYPE_Lab_DBL, srgbLcms.get(), TYPE_RGB_DBL,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOOPTIMIZE);
    cmsDoTransform(reference, lab64.data(), rgb64.data(), count);
    cmsDeleteTransform(reference);
    volatile bool cancel = false;
    ASSERT_TRUE(t->Apply(&image, cancel, 0, 0, false, 0));
    t->releaseTransform();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(image.data16()[k * count], 65535) << k;
    double worst = 0;
    for (cmsUInt32Number i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(image.data16()[k * count + i] - std::clamp(rgb64[3 * i + k], 0.0, 1.0) * 65535.0));
    EXPECT_LE(worst, 2.0);
}

TEST_F(ICCManagerTransformTest, OwnTransformIsSharedAndCached)
{
    QSharedPointer<ICCProfile> srgb = profile("srgb.icm");
    QSharedPointer<ICCProfile> adobe = profile("Adobe.icm");
    QSharedPointer<ICCTransform> first = transform({srgb, adobe}, iccflags::kPipeline);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getType(), kOwnMatrixTransform);
    EXPECT_TRUE(first->sharedTransforms());
    // Not released, and still the same object for the next user.
    EXPECT_EQ(transform({srgb, adobe}, iccflags::kPipeline), first);
    const MString names[] = {MString("srgb.icm"), MString("Adobe.icm")};
    EXPECT_EQ(manager()->getTransform(2, names, true, iccflags::kPipeline, nullptr), first);
    EXPECT_EQ(manager()->cachedTransformCount(), 1);
}

namespace {

// A matrix-and-curve profile of gamma 2.2 that also carries a table (an identity one) for the
// perceptual intent in both directions: its conversion is the table's, whatever its colorants.
QByteArray tableProfileBytes()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(gamma);
    for (cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigBToA0Tag}) {
        cmsPipeline *table = cmsPipelineAlloc(nullptr, 3, 3);
        cmsPipelineInsertStage(table, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        EXPECT_TRUE(cmsWriteTag(profile, tag, table));
        cmsPipelineFree(table);
    }
    const QByteArray bytes = icctest::bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

// A transform between two profiles that convert alike is marked as the identity, whatever their
// names and descriptions (the shipped sRGB and the generated default monitor differ in nothing
// else), and converting through it leaves every sample within a code of where it was; another
// colorant, another curve or a table profile (even to itself) is no identity.
TEST_F(ICCManagerTransformTest, ProfilesThatConvertAlikeMakeTheIdentity)
{
    const QByteArray gamma22 = icctest::gammaProfileBytes(2.2, 2.2, 2.2);
    const QByteArray table = tableProfileBytes();
    const QSharedPointer<ICCProfile> srgb = profile("srgb.icm");
    const QSharedPointer<ICCProfile> monitor = profile("DefaultMonitor.icm");
    const QSharedPointer<ICCProfile> adobe = profile("Adobe.icm");
    const QSharedPointer<ICCProfile> first22 = profile(QStringLiteral("first 2.2.icc"), gamma22);
    const QSharedPointer<ICCProfile> second22 = profile(QStringLiteral("second 2.2.icc"), gamma22);
    const QSharedPointer<ICCProfile> blue23 = profile(QStringLiteral("blue 2.3.icc"), icctest::gammaProfileBytes(2.2, 2.2, 2.3));
    const QSharedPointer<ICCProfile> wide = profile(
        QStringLiteral("wide green.icc"), icctest::gammaProfileBytes(2.2, 2.2, 2.2, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}));
    const QSharedPointer<ICCProfile> tabled = profile(QStringLiteral("table.icc"), table);
    ASSERT_TRUE(srgb && monitor && adobe && first22 && second22 && blue23 && wide && tabled);
    ASSERT_NE(srgb->data(), monitor->data());
    const struct {
        const char *label;
        QSharedPointer<ICCProfile> from, to;
        bool identity;
        // How far the engine's own conversion may leave a sample: a code for sRGB's curve, more
        // on a pure gamma's steep foot (3855 comes back 3859), where the identity is the exact one.
        int codes;
    } cases[] = {
        {"sRGB to the default monitor", srgb, monitor, true, 1},
        {"sRGB to itself", srgb, srgb, true, 1},
        {"gamma 2.2 under two names", first22, second22, true, 4},
        {"sRGB to Adobe RGB", srgb, adobe, false, 0},
        {"another blue curve", first22, blue23, false, 0},
        {"another green colorant", first22, wide, false, 0},
        {"a table profile to itself", tabled, tabled, false, 0},
    };
    // Every channel through the 18 levels 0, 3855, ..., 65535, in all their combinations.
    constexpr int kLevels = 18;
    constexpr int kPixels = kLevels * kLevels * kLevels;
    MImage ramp(1, kPixels, 1, 3, 2, true, 0);
    const std::ptrdiff_t plane = ramp.planeWords();
    for (int i = 0; i < kPixels; ++i) {
        const int levels[3] = {i % kLevels, i / kLevels % kLevels, i / (kLevels * kLevels)};
        for (int k = 0; k < 3; ++k)
            ramp.data16()[k * plane + i] = uint16_t(levels[k] * 3855);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ICCManager::sameColorimetry(*c.from, *c.to), c.identity);
        const QSharedPointer<ICCTransform> t = transform({c.from, c.to}, iccflags::kPipeline);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->isIdentity(), c.identity);
        if (c.identity) {
            MImage image(1, kPixels, 1, 3, 2, true, 0);
            ASSERT_TRUE(image.copy(&ramp));
            volatile bool cancel = false;
            ASSERT_TRUE(t->Apply(&image, cancel, 0, 0, false, 0));
            int worst = 0;
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < kPixels; ++i)
                    worst = std::max(worst, std::abs(int(image.data16()[k * plane + i]) - int(ramp.data16()[k * plane + i])));
            EXPECT_LE(worst, c.codes);

        }
        t->releaseTransform();
    }
}

// A monitor other than sRGB still converts: sRGB's primaries and mid grey in Adobe RGB (1998), from
// the two spaces' published chromaticities (D65) and curves (sRGB's, and gamma 563/256), compared
// in linear light, since the curve's steep foot makes a code near 0 stand for almost nothing. The
// profiles hold D50-adapted colorants rounded to 16 fractional bits: 0.001 of full scale, where
// sRGB's red alone lies 0.28 below Adobe's.
TEST_F(ICCManagerTransformTest, AnAdobeRgbMonitorStillConverts)
{
    const MString names[] = {MString("srgb.icm"), MString("Adobe.icm")};
    const QSharedPointer<ICCTransform> t = manager()->getTransform(2, names, true, iccflags::kPipeline, nullptr);
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->isIdentity());
    const struct {
        uint16_t in[3];
        double linear[3];
    } cases[] = {
        {{65535, 0, 0}, {0.7151, 0, 0}},
        {{0, 65535, 0}, {0.2849, 1, 0.0412}},
        {{0, 0, 65535}, {0, 0, 0.9588}},
        // sRGB's 0.5 is 0.2140 in linear light.
        {{32768, 32768, 32768}, {0.2140, 0.2140, 0.2140}},
        {{65535, 65535, 65535}, {1, 1, 1}},
    };
    constexpr int n = int(std::size(cases));
    MImage image(1, n, 1, 3, 2, true, 0);
    const std::ptrdiff_t count = image.planeWords();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            image.data16()[k * count + i] = cases[i].in[k];
    volatile bool cancel = false;
    ASSERT_TRUE(t->Apply(&image, cancel, 0, 0, false, 0));
    t->releaseTransform();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::pow(image.data16()[k * count + i] / 65535.0, 563.0 / 256.0), cases[i].linear[k], 0.001)
                << i << ", " << k;
}

// What the own transform refuses, Little CMS serves.
TEST_F(ICCManagerTransformTest, FallsBackToLittleCms)
{
    QSharedPointer<ICCProfile> srgb = profile("srgb.icm");
    QSharedPointer<ICCProfile> adobe = profile("Adobe.icm");
    QSharedPointer<ICCProfile> prophoto = profile("ProPhotoRGB.icm");
    QSharedPointer<ICCProfile> camera;
    if (!lumoratest::testImagesDir().isEmpty())
        camera = profile(colourtest::corpusProfile(QStringLiteral("rt_input_Canon_EOS_550D.icc")).toUtf8().constData());
    const struct
    {
        const char *name;
        std::vector<QSharedPointer<ICCProfile>> chain;
        int flags;
    } cases[] = {
        {"absolute intent", {srgb, adobe}, 0xa2},
        {"four profiles", {srgb, adobe, prophoto, srgb}, iccflags::kPipeline},
        {"a lookup-table profile", {camera, srgb}, iccflags::kPipeline},
        {"8-bit alone", {srgb, adobe}, 0x10},
        {"16-bit alone", {srgb, adobe}, 0x20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.chain[0])
            continue;
        std::vector<QSharedPointer<ICCProfile>> chain = c.chain;
        chain.emplace_back();
        QSharedPointer<ICCTransform> t = manager()->getTransform(int(c.chain.size()), chain.data(), true, c.flags, nullptr);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->getType(), kLittleCMSTransform);
        t->releaseTransform();
    }
}

TEST_F(ICCManagerTransformTest, RequestsThatGiveNothing)
{
    QSharedPointer<ICCProfile> srgb = profile("srgb.icm");
    const QSharedPointer<ICCProfile> gap[] = {srgb, {}, srgb, {}};
    const MString names[] = {MString("srgb.icm"), MString("no such profile.icm")};
    EXPECT_FALSE(manager()->getTransform(0, gap, true, iccflags::kPipeline, nullptr));
    EXPECT_FALSE(manager()->getTransform(2, static_cast<const QSharedPointer<ICCProfile> *>(nullptr), true,
                                         iccflags::kPipeline, nullptr));
    EXPECT_FALSE(manager()->getTransform(3, gap, true, iccflags::kPipeline, nullptr)) << "a missing profile";
    EXPECT_FALSE(manager()->getTransform(2, names, true, iccflags::kPipeline, nullptr));
    EXPECT_FALSE(manager()->getTransform(1, static_cast<const MString *>(nullptr), true, iccflags::kPipeline, nullptr));
    // Little CMS cannot end three RGB profiles in RGB.
    lumoratest::MessageCapture log;
    EXPECT_FALSE(transform({srgb, srgb, srgb}, iccflags::kPipeline));
    EXPECT_TRUE(log.hasLine(QStringLiteral("cmsCreateMultiprofileTransform failed")));
    EXPECT_EQ(manager()->cachedTransformCount(), 0);
    // The profile that loaded stays.
    EXPECT_EQ(manager()->cachedProfileCount(), 1);
}

// An RGB profile carrying the K063 lookup table, inverting every channel.
QByteArray erimmProfileBytes()
{
    ICCManager::instance(); // the tag plug-in is registered
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsSetProfileVersion(profile, 2.1);
    const cmsUInt16Number invert[2] = {65535, 0};
    cmsToneCurve *inverted = cmsBuildTabulatedToneCurve16(nullptr, 2, invert);
    cmsToneCurve *three[3] = {inverted, inverted, inverted};
    cmsPipeline *table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, three));
    EXPECT_TRUE(cmsWriteTag(profile, cmsTagSignature(kErimmTag), table));
    cmsPipelineFree(table);
    cmsFreeToneCurve(inverted);
    const QByteArray bytes = icctest::bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// An RGB profile whose device-to-PCS table halves every channel.
QByteArray halvingProfileBytes()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    const cmsUInt16Number half[2] = {0, 32768};
    cmsToneCurve *halved = cmsBuildTabulatedToneCurve16(nullptr, 2, half);
    cmsToneCurve *three[3] = {halved, halved, halved};
    cmsPipeline *table = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, three));
    EXPECT_TRUE(cmsWriteTag(profile, cmsSigAToB0Tag, table));
    cmsPipelineFree(table);
    cmsFreeToneCurve(halved);
    const QByteArray bytes = icctest::bytesOf(profile);
    cmsCloseProfile(profile);
    return bytes;
}

// The ERIMM chain runs through its own pipeline: the K063 table, then the second profile's
// device-to-PCS table. Into the Lab profile it is an ordinary transform; of more than two
// profiles, nothing.
TEST_F(ICCManagerTransformTest, ErimmChains)
{
    QSharedPointer<ICCProfile> erimm = profile(QStringLiteral("ERIMM test.icc"), erimmProfileBytes());
    QSharedPointer<ICCProfile> halving = profile(QStringLiteral("halving.icc"), halvingProfileBytes());
    QSharedPointer<ICCProfile> lab = profile(kLabProfileName);
    ASSERT_TRUE(erimm && halving && lab);
    EXPECT_TRUE(erimm->isErimm());
    EXPECT_FALSE(halving->isErimm());

    QSharedPointer<ICCTransform> piped = transform({erimm, halving}, iccflags::kPipeline);
    ASSERT_TRUE(piped);
    ASSERT_EQ(piped->getType(), kLittleCMSTransform);
    auto *engine = static_cast<LCMSICCTransform *>(piped.data());
    EXPECT_EQ(engine->transformHandle(), nullptr);
    EXPECT_NE(engine->pipeline(), nullptr);
    MImage image(1, 8, 4, 3, 2, true, 1);
    colourtest::fillRandom(image, 13);
    std::vector<uint16_t> before(image.data16(), image.data16() + 3 * image.planeWords());
    volatile bool cancel = false;
    ASSERT_TRUE(piped->Apply(&image, cancel, 0, 0, false, 0));
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_NEAR(image.data16()[i], (65535 - before[i]) / 2.0, 1.0) << i;
    // A pipeline has nothing to convert interleaved pixels with.
    MImage chunky(1, 4, 4, 3, 2, false, 0);
    EXPECT_FALSE(piped->Apply(&chunky, cancel, 0, 0, false, 0));
    piped->releaseTransform();

    QSharedPointer<ICCTransform> toLab = transform({erimm, lab}, iccflags::kPipeline);
    ASSERT_TRUE(toLab);
    EXPECT_NE(static_cast<LCMSICCTransform *>(toLab.data())->transformHandle(), nullptr);
    EXPECT_EQ(static_cast<LCMSICCTransform *>(toLab.data())->pipeline(), nullptr);
    toLab->releaseTransform();

    lumoratest::MessageCapture log;
    EXPECT_FALSE(transform({erimm, halving, halving}, iccflags::kPipeline));
    EXPECT_FALSE(log.lines().isEmpty());
    // A second profile without a device-to-PCS table leaves no pipeline.
    EXPECT_FALSE(transform({erimm, profile("Apple.icm")}, iccflags::kPipeline));
    EXPECT_TRUE(log.hasLine(QStringLiteral("LCMS: Failed to create ERIMM pipeline.")));
}

class ICCManagerChecksTest : public IccTest
{
};

// Gray and Lab profiles serve neither as input nor as output, and no transform is built for
// them; RGB profiles serve both ways, their checking transform released in the cache.
TEST_F(ICCManagerChecksTest, ValidProfiles)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const struct
    {
        const char *file;
        bool valid;
    } cases[] = {
        {"iccfree_Gray.icc", false},
        {"iccfree_ITULab.icc", false},
        {"colord_sRGB.icc", true},
        {"rt_RTv2_sRGB.icc", true},
        {"exiftool_ICC_Profile.icc", true},
        {"colordtests_ibm-t61_display.icc", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        manager()->cleanUp();
        const QString path = colourtest::corpusProfile(QLatin1String(c.file));
        EXPECT_EQ(ICCManager::validInputProfile(path), c.valid);
        EXPECT_EQ(ICCManager::validOutputProfile(path), c.valid);
        EXPECT_EQ(ICCManager::validMonitorProfile(path), c.valid);
        if (!c.valid) {
            EXPECT_EQ(manager()->cachedTransformCount(), 0);
            EXPECT_EQ(manager()->cachedProfileCount(), 0);
            continue;
        }
        EXPECT_EQ(manager()->cachedTransformCount(), 2);
        // Released: the same request finds the cached transform.
        const MString names[] = {MString(path), MString(kLinearWorkingProfileName)};
        QSharedPointer<ICCTransform> again = manager()->getTransform(2, names, true, iccflags::kQImage, nullptr);
        ASSERT_TRUE(again);
        EXPECT_EQ(manager()->cachedTransformCount(), 2);
        again->releaseTransform();
    }
    // A Little CMS checking transform (the camera's lookup tables) is released too.
    const QString camera = colourtest::corpusProfile(QStringLiteral("rt_input_Canon_EOS_550D.icc"));
    ASSERT_TRUE(ICCManager::validInputProfile(camera));
    const MString names[] = {MString(camera), MString(kLinearWorkingProfileName)};
    QSharedPointer<ICCTransform> checking = manager()->getTransform(2, names, true, iccflags::kQImage, nullptr);
    ASSERT_TRUE(checking);
    EXPECT_EQ(checking->getType(), kLittleCMSTransform);
    const int cached = manager()->cachedTransformCount();
    EXPECT_TRUE(ICCManager::validInputProfile(camera)) << "in use, so a copy is built";
    EXPECT_EQ(manager()->cachedTransformCount(), cached + 1);
    checking->releaseTransform();
}

// Eight threads request, apply and release the same profiles and transforms while another
// empties the caches; run under ThreadSanitizer by scripts/sanitize.sh.
TEST_F(ICCManagerCacheTest, ConcurrentUseAndCleanUp)
{
    constexpr int kThreads = 8, kRounds = 40;
    std::latch start(kThreads + 1);
    std::atomic<int> running{kThreads};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            start.arrive_and_wait();
            const MString own[] = {MString("srgb.icm"), MString("Adobe.icm")};
            // Lab into sRGB: Little CMS, and the fast path into its second profile.
            const MString engine[] = {MString(kLabProfileName), MString("srgb.icm")};
            MImage image(1, 16, 8, 3, 2, true, 0);
            for (int round = 0; round < kRounds; ++round) {
                colourtest::fillRandom(image, uint32_t(n * 1000 + round));
                volatile bool cancel = false;
                for (const MString *names : {own, engine}) {
                    QSharedPointer<ICCTransform> t = manager()->getTransform(2, names, true, iccflags::kPipeline, nullptr);
                    if (!t || !t->Apply(&image, cancel, 0, 0, false, 0))
                        ++failures;
                    if (t && names == engine && !t->ApplyFast(&image, cancel, 0, 0, true, 0))
                        ++failures;
                    if (t)
                        t->releaseTransform();
                }
                if (!manager()->getProfile(MString("srgb.icm"), nullptr, kDefaultColorManager))
                    ++failures;
            }
            --running;
        });
    }
    start.arrive_and_wait();
    while (running.load() > 0)
        manager()->cleanUp();
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
