#include "ICCManager.h"

#include "ColourTestSupport.h"
#include "Globals.h"
#include "ICCTypes.h"
#include "MString.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <memory>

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
