#include "MessageCapture.h"
#include "NoiseTestSupport.h"
#include "StandInStepSupport.h"
#include "Watchdog.h"
#include "VersionTestSupport.h"

#include "AutoNoiseProfileAsset.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CameraReaderFactory.h"
#include "ExifAsset.h"
#include "ExifList.h"
#include "GenericJpegReader.h"
#include "Globals.h"
#include "NoiseEngineAllocator.h"
#include "NoiseEngineAsset.h"
#include "NoiseProfileContainer.h"
#include "OptionList.h"
#include "SettingsAsset.h"
#include "StackTile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>

using namespace librarytest;

namespace {

// A JPEG reader of a camera with a noise-profile name, for files named "*.qxjpg".
class NoiseNamedJpegReader : public GenericJpegReader
{
public:
    using GenericJpegReader::GenericJpegReader;
    MString quietrixName() const override { return MString("testcam"); }
};

class NoiseNamedJpegFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new NoiseNamedJpegReader(fileName); }
    MString extension() const override { return MString(".QXJPG"); }
    MString qualName() const override { return MString("NoiseNamedJpeg"); }
};

// The main-layer options of the noise profile choice, as a processing-settings snapshot.
std::unique_ptr<ProcessingSettings> noiseSettings(bool automatic, const QString &profile)
{
    Settings settings(false);
    auto *layer = new SettingsLayer;
    layer->setLayerID(0);
    layer->setLayerPos(0);
    layer->setOptions(new OptionList(true));
    layer->options()->setBool(QStringLiteral("mqz_auto"), 0, automatic);
    layer->options()->setString(QStringLiteral("mqz_profile"), 0, profile);
    settings.addLayer(layer);
    return std::make_unique<ProcessingSettings>(&settings);
}

// Versions of a camera with a noise-profile name, over temporary user and built-in profile
// folders.
class VersionNoiseTest : public VersionOnImagesTest
{
protected:
    void SetUp() override
    {
        VersionOnImagesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_home.isValid() && m_builtIn.isValid());
        m_savedHome = globals->getUserHome();
        m_savedSystem = globals->getSystemHome();
        globals->setFolders(MString(m_home.path()), m_savedSystem);
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("Quietrix")));
        Globals::setQuietrixHome(MString(m_builtIn.path() + u'/'));
    }
    void TearDown() override
    {
        if (!m_savedHome.isEmpty() || !m_savedSystem.isEmpty())
            globals->setFolders(m_savedHome, m_savedSystem);
        Globals::setQuietrixHome(MString());
        VersionOnImagesTest::TearDown();
    }

    QString userFolder() const { return m_home.path() + QStringLiteral("/Quietrix/"); }
    QString builtInFolder() const { return m_builtIn.path() + u'/'; }
    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    // A new version of the named camera's file whose master, reader, EXIF and settings are
    // ready, with the shot's ISO and white balance set as given (no white balance for kelvin 0).
    AssetPtr<VersionAsset> shot(int iso, int kelvin)
    {
        if (!m_copied) {
            copyInto(corpusJpeg(), QStringLiteral("shot.qxjpg"));
            m_copied = true;
        }
        const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("shot.qxjpg"));
        if (version.isNull())
            return version;
        const AssetPtr<ImageMasterAsset> master = version->imageMaster();
        EXPECT_EQ(waitFor(master->cameraReaderAsset()), 0);
        EXPECT_EQ(waitFor(master->exifAsset()), 0);
        EXPECT_EQ(waitFor(version->settingsAsset()), 0);
        master->exifAsset()->exifList()->setInt(QStringLiteral("TIFFTAG_ISO"), 0, iso);
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        QMutexLocker<AssetMutex> locker(settings->assetMutex());
        OptionList *options = settings->settings()->mainLayer()->options();
        if (kelvin > 0)
            options->setInt(QStringLiteral("okelvin"), 0, kelvin);
        else
            options->clear(QStringLiteral("okelvin"), 0);
        return version;
    }

    NoiseNamedJpegFactory m_factory;
    QTemporaryDir m_home;
    QTemporaryDir m_builtIn;
    MString m_savedHome;
    MString m_savedSystem;
    bool m_copied = false;
};

} // namespace

// The engine's key follows the options: automatic whatever the profile name says; a name,
// simplified; no name, the camera's preset profile, else automatic. Mip levels have engines of
// their own, and versions of one master share the automatic one.
TEST_F(VersionNoiseTest, EngineKeys)
{
    const AssetPtr<VersionAsset> version = shot(400, 5000);
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    const CameraReader *reader = master->cameraReaderAsset()->cameraReader();
    ASSERT_NE(reader, nullptr);
    // The camera's preset profile, built when the reader was set up from the file's EXIF.
    const QString preset = builtInFolder() + reader->defaultQuietrixName().qstring();
    ASSERT_FALSE(reader->defaultQuietrixName().isEmpty());
    touch(preset);

    const AssetPtr<VersionAsset> plain = versionOf(QStringLiteral("plain.jpg"), corpusJpeg());
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(waitFor(plain->imageMaster()->cameraReaderAsset()), 0);
    const AssetPtr<VersionAsset> second = versionOf(QStringLiteral("shot.qxjpg"));
    ASSERT_FALSE(second.isNull());
    ASSERT_NE(second.get(), version.get());

    const QString automatic = NoiseEngineAllocator::automaticKey(master->id(), 0);
    const QString plainAutomatic = NoiseEngineAllocator::automaticKey(plain->imageMaster()->id(), 2);
    EXPECT_EQ(automatic, QStringLiteral("auto:%1:%2:0").arg(master->id().database()).arg(master->id().id()));
    const struct {
        const AssetPtr<VersionAsset> &version;
        bool automatic;
        const char *profile;
        int mip;
        QString key;
    } cases[] = {
        {version, true, "/somewhere/p.mzp", 0, automatic},
        {second, true, "", 0, automatic},
        {version, false, "  /somewhere/my \t  p.mzp ", 0, QStringLiteral("/somewhere/my p.mzp:0")},
        {version, false, "/somewhere/my p.mzp", 2, QStringLiteral("/somewhere/my p.mzp:2")},
        {version, false, "   ", 0, preset + QStringLiteral(":0")},
        {version, false, "", 2, preset + QStringLiteral(":2")},
        {plain, false, " ", 2, plainAutomatic},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.toStdString() + " from '" + c.profile + "'");
        const std::unique_ptr<ProcessingSettings> settings = noiseSettings(c.automatic, QString::fromLatin1(c.profile));
        AssetPtr<NoiseEngineAsset> engine;
        EXPECT_EQ(WorkerCall::callOnWorker([&] { engine = c.version->noiseEngineAsset(settings.get(), c.mip); }), 0);
        ASSERT_FALSE(engine.isNull());
        EXPECT_EQ(engine.get(), NoiseEngineAllocator::instance()->findAsset(c.key).asset());
    }
    const std::unique_ptr<ProcessingSettings> named = noiseSettings(false, QStringLiteral("/somewhere/p.mzp"));
    EXPECT_NE(version->noiseEngineAsset(named.get(), 0).get(), version->noiseEngineAsset(named.get(), 2).get());
}

// A profile file that is not there still gives an engine, whose run ends with error 1.
TEST_F(VersionNoiseTest, AMissingProfileFileFailsTheEngine)
{
    NoiseLibraryScope library;
    const AssetPtr<VersionAsset> version = shot(400, 5000);
    ASSERT_FALSE(version.isNull());
    const std::unique_ptr<ProcessingSettings> settings =
        noiseSettings(false, builtInFolder() + QStringLiteral("gone.mzp"));
    const AssetPtr<NoiseEngineAsset> engine = version->noiseEngineAsset(settings.get(), 1);
    ASSERT_FALSE(engine.isNull());
    EXPECT_EQ(waitFor(engine), 1);
}

// The white balance decides the file's letter, 4250 K counting as sunlight; the exact name is
// looked for again at every call.
TEST_F(VersionNoiseTest, DefaultProfileByWhiteBalance)
{
    touch(builtInFolder() + QStringLiteral("testcam_iso400_wbs.mzp"));
    touch(builtInFolder() + QStringLiteral("testcam_iso400_wbi.mzp"));
    const AssetPtr<VersionAsset> version = shot(400, 4250);
    ASSERT_FALSE(version.isNull());
    QString path;
    EXPECT_TRUE(version->defaultQuietrixProfile(path));
    EXPECT_EQ(path, builtInFolder() + QStringLiteral("testcam_iso400_wbs.mzp"));
    {
        const AssetPtr<SettingsAsset> settings = version->settingsAsset();
        QMutexLocker<AssetMutex> locker(settings->assetMutex());
        settings->settings()->mainLayer()->options()->setInt(QStringLiteral("okelvin"), 0, 4249);
    }
    EXPECT_TRUE(version->defaultQuietrixProfile(path));
    EXPECT_EQ(path, builtInFolder() + QStringLiteral("testcam_iso400_wbi.mzp"));
}

// What the search needs and lacks is logged, and the path stays as it was.
TEST_F(VersionNoiseTest, DefaultProfileNeedsIsoAndWhiteBalance)
{
    touch(builtInFolder() + QStringLiteral("testcam_iso400_wbs.mzp"));
    const struct {
        int iso;
        int kelvin;
        const char *line;
    } cases[] = {
        {0, 5000, "ISO for quietrix profile invalid"},
        {-100, 5000, "ISO for quietrix profile invalid"},
        {400, 0, "Original WB temperature for quietrix profile invalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const AssetPtr<VersionAsset> version = shot(c.iso, c.kelvin);
        ASSERT_FALSE(version.isNull());
        QString path = QStringLiteral("unchanged");
        lumoratest::MessageCapture messages;
        EXPECT_FALSE(version->defaultQuietrixProfile(path));
        EXPECT_EQ(path, QStringLiteral("unchanged"));
        EXPECT_TRUE(messages.hasLine(QString::fromLatin1(c.line)));
    }
}

// The user's file of the other white balance at the exact ISO comes before the built-in folder.
TEST_F(VersionNoiseTest, DefaultProfilePrefersTheUserFolder)
{
    touch(userFolder() + QStringLiteral("testcam_iso400_wbi.mzp"));
    touch(builtInFolder() + QStringLiteral("testcam_iso400_wbs.mzp"));
    const AssetPtr<VersionAsset> version = shot(400, 5500);
    ASSERT_FALSE(version.isNull());
    QString path;
    EXPECT_TRUE(version->defaultQuietrixProfile(path));
    EXPECT_EQ(path, QFileInfo(userFolder() + QStringLiteral("testcam_iso400_wbi.mzp")).absoluteFilePath());
}

// Without a file at the shot's ISO, the built-in file of the nearest ISO: the earlier listed on
// a tie, the wanted white balance among several, else the first listed. Once found, the answer
// stays, even when the file goes.
TEST_F(VersionNoiseTest, DefaultProfileOfTheNearestIso)
{
    const struct {
        QStringList files;
        const char *expected;
    } cases[] = {
        {{"testcam_iso200_wbs.mzp", "testcam_iso800_wbs.mzp"}, "testcam_iso200_wbs.mzp"},
        {{"testcam_iso600_wbs.mzp", "testcam_iso200_wbs.mzp"}, "testcam_iso200_wbs.mzp"},
        {{"TESTCAM_iso600_wbs.mzp", "testcam_iso200_wbi.mzp"}, "testcam_iso200_wbi.mzp"},
        {{"testcam_iso100_wbi.mzp", "testcam_iso100_wbs.mzp"}, "testcam_iso100_wbs.mzp"},
        {{"testcam_iso100_wbi.mzp", "testcam_iso100_wbi.old.mzp"}, "testcam_iso100_wbi.mzp"},
        {{"testcam_iso1600_wbs.mzp", "othercam_iso400_wbs.mzp"}, "testcam_iso1600_wbs.mzp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        for (const QString &name : QDir(builtInFolder()).entryList(QDir::Files))
            QFile::remove(builtInFolder() + name);
        for (const QString &name : c.files)
            touch(builtInFolder() + name);
        const AssetPtr<VersionAsset> version = shot(400, 5000);
        ASSERT_FALSE(version.isNull());
        QString path;
        EXPECT_TRUE(version->defaultQuietrixProfile(path));
        const QString expected = QFileInfo(builtInFolder() + QString::fromLatin1(c.expected)).absoluteFilePath();
        EXPECT_EQ(path, expected);
        ASSERT_TRUE(QFile::remove(expected));
        QString again;
        EXPECT_TRUE(version->defaultQuietrixProfile(again));
        EXPECT_EQ(again, expected);
    }
    // Nothing of the camera at all.
    for (const QString &name : QDir(builtInFolder()).entryList(QDir::Files))
        QFile::remove(builtInFolder() + name);
    touch(builtInFolder() + QStringLiteral("othercam_iso400_wbs.mzp"));
    const AssetPtr<VersionAsset> version = shot(400, 5000);
    QString path = QStringLiteral("unchanged");
    EXPECT_FALSE(version->defaultQuietrixProfile(path));
    EXPECT_EQ(path, QStringLiteral("unchanged"));
}

// The automatic profile samples the tiles ahead of the noise step of the master's first version;
// a tile that fails ends the profile with its error, and the automatic engine with error 1,
// instead of asking the tile again and again.
TEST_F(VersionNoiseTest, AutomaticProfileEndsWithItsTilesError)
{
    NoiseLibraryScope library;
    // A source that gives the stack its size but no image, as no real source step is built here.
    const StandInStep source("JpegSrc", sourceOf(QSize(300, 200)));
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("auto.jpg"), corpusJpeg());
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    const AssetPtr<AutoNoiseProfileAsset> profile(master->autoNoiseProfileAsset(4));
    ASSERT_FALSE(profile.isNull());
    // Without a listed version there is nothing to sample.
    EXPECT_EQ(waitFor(profile), 1);
    // As the caller of createVersion does.
    master->appendVersion(version->id());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lumoratest::expectEnds(lumoratest::kHangSeconds, [&] {
        EXPECT_EQ(waitFor(profile), int(StackTile::kFailed));
        EXPECT_FALSE(profile->valid());
        const AssetPtr<NoiseEngineAsset> engine(
            NoiseEngineAllocator::instance()->findAsset(NoiseEngineAllocator::automaticKey(master->id(), 4)));
        ASSERT_FALSE(engine.isNull());
        EXPECT_EQ(waitFor(engine), 1);
    });
}
