/*
 * Checks the values the late part of the start-up works out: the tile size, the preferences held
 * to their limits, the monitor and proofing profiles, and whether a noise library can be bound.
 * StartupPreferences::read takes the stored settings together with a Sources object, which
 * supplies the defaults, the upper limit and the system's profile, so the tests can set these
 * without the real machine. The noise library is shared by the whole process and has to be cleared
 * between attempts.
 */
#include "LateInit.h"

#include "NoiseEngineLibrary.h"
#include "StartupPreferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

TEST(LateInit, TileSizeFollowsBrokenPlugInsAndOpenCL)
{
    // The larger tile needs false for the first argument and true for the second; each of the
    // other three pairs gives 256.
    EXPECT_EQ(startupTileSize(false, true), 512u);
    EXPECT_EQ(startupTileSize(true, true), 256u);
    EXPECT_EQ(startupTileSize(false, false), 256u);
    EXPECT_EQ(startupTileSize(true, false), 256u);
}

TEST(LateInit, PreferencesAreHeldToTheirLimits)
{
    // Each row stores at most one key, so the other column shows that preference's default. Values
    // above a limit are lowered to it: a click size of 5 becomes 2 and a batch flight of 99
    // becomes 8. The limits themselves, 2 and 8, pass unchanged, as does a batch flight of 1.
    const struct {
        const char *key;
        QVariant stored;
        int clickSize;
        int batchFlight;
    } cases[] = {
        {"nothing stored", {}, 0, 3},
        {"/Preferences/General/clicktoolsize", 5, 2, 3},
        {"/Preferences/General/clicktoolsize", 2, 2, 3},
        {"/Preferences/Devel/batchFlight", 99, 0, 8},
        {"/Preferences/Devel/batchFlight", 8, 0, 8},
        {"/Preferences/Devel/batchFlight", 1, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        if (c.stored.isValid())
            settings.setValue(QString::fromLatin1(c.key), c.stored);
        StartupPreferences::Sources sources;
        // The default of 3 is used only when no batch flight is stored.
        sources.defaultBatchFlight = 3;
        sources.maxBatchFlight = 8;
        StartupPreferences preferences;
        preferences.read(settings, sources);
        EXPECT_EQ(preferences.clickSize, c.clickSize);
        EXPECT_EQ(preferences.batchFlight, c.batchFlight);
    }
}

TEST(LateInit, MonitorAndProofingProfiles)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("system/Profiles"));
    QFile srgb(dir.filePath(QStringLiteral("system/Profiles/srgb.icm")));
    // Opening for writing creates the file, and an empty one is enough. It must exist because
    // canonicalFilePath() gives an empty string for a missing file.
    ASSERT_TRUE(srgb.open(QIODevice::WriteOnly));
    srgb.close();
    StartupPreferences::Sources sources;
    sources.systemHome = dir.filePath(QStringLiteral("system"));
    sources.systemMonitorProfile = [] { return MString("system.icc"); };

    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // With no useSystemProfile key stored the system's profile wins, so this name must not show up
    // in the first read.
    settings.setValue(QStringLiteral("/Preferences/Display/monitorProfile"), QStringLiteral("mine.icc"));
    StartupPreferences preferences;
    preferences.read(settings, sources);
    EXPECT_EQ(preferences.monitorProfile.qstring(), QStringLiteral("system.icc"));
    EXPECT_EQ(preferences.softProofingProfile.qstring(), QFileInfo(srgb).canonicalFilePath());
    EXPECT_FALSE(preferences.softProofingReset);

    // The same preferences object is read again, so each read must replace what the one before
    // left. Now the stored monitor profile counts, while the proofing profile names a file that
    // does not exist: the read falls back to srgb.icm, sets softProofingReset and turns proofing
    // off although true is stored.
    settings.setValue(QStringLiteral("/Preferences/Display/useSystemProfile"), false);
    settings.setValue(QStringLiteral("/Preferences/Display/softProofingProfile"), dir.filePath(QStringLiteral("gone.icc")));
    settings.setValue(QStringLiteral("/Preferences/Display/useSoftProofing"), true);
    preferences.read(settings, sources);
    EXPECT_EQ(preferences.monitorProfile.qstring(), QStringLiteral("mine.icc"));
    EXPECT_TRUE(preferences.softProofingReset);
    EXPECT_FALSE(preferences.useSoftProofing);
    EXPECT_EQ(preferences.softProofingProfile.qstring(), QFileInfo(srgb).canonicalFilePath());

    // An empty stored profile stays empty, and proofing keeps its state.
    settings.setValue(QStringLiteral("/Preferences/Display/softProofingProfile"), QString());
    // The stored useSoftProofing is still true from the step before, so proofing comes back on,
    // and the reset flag of the last read is cleared.
    preferences.read(settings, sources);
    EXPECT_TRUE(preferences.softProofingProfile.isEmpty());
    EXPECT_TRUE(preferences.useSoftProofing);
    EXPECT_FALSE(preferences.softProofingReset);
}

TEST(LateInit, NoiseLibraryMissingIncompleteOrReal)
{
    // The middle library exists but has no QxCleanup3, so binding must refuse it and leave nothing
    // loaded.
    const struct {
        const char *what;
        QString path;
        bool bound;
    } cases[] = {
        {"missing", QStringLiteral("/nonexistent/libquietrix.so"), false},
        {"lacking QxCleanup3", QStringLiteral(LUMORA_NOISE_LIBRARY_WITHOUT_CLEANUP), false},
        {"the built library", QStringLiteral(LUMORA_QUIETRIX_LIBRARY), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier test or row installed, so that loaded() answers for this row
        // alone.
        NoiseEngineLibrary::install(nullptr);
        EXPECT_EQ(bindNoiseLibrary(c.path), c.bound);
        EXPECT_EQ(NoiseEngineLibrary::loaded() != nullptr, c.bound);
    }
    // The last row leaves a library installed, which later tests must not find.
    NoiseEngineLibrary::install(nullptr);
}

} // namespace
