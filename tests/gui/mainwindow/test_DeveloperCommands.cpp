// The menu bar's default-settings, noise-chart and correction commands over versions of a
// temporary catalog: what they write, what they tell the user and what they leave alone.

#include "CommandsTestSupport.h"
#include "DefaultsTestSupport.h"
#include "LockedFolder.h"
#include "MessageCapture.h"
#include "NoiseTestSupport.h"
#include "ScriptedPrompter.h"
#include "SpawnedTool.h"
#include "TopToolBarTestSupport.h"

#include "AutoNoiseProfileAsset.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "CameraReaderFactory.h"
#include "ClaravixAsset.h"
#include "DNGReader.h"
#include "Defaults.h"
#include "DeveloperCommandNeighbours.h"
#include "ImageMasterAsset.h"
#include "MarletMenuBar.h"
#include "NoiseProfileContainer.h"
#include "SettingsAsset.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const char *const kChartShot = "raw/MagicLantern_Canon550D_colorchart.dng";

// An option of the version's main layer (-1 when it has none).
int mainOption(const AssetPtr<VersionAsset> &version, const char *name)
{
    const AssetPtr<SettingsAsset> settings = version->settingsAsset();
    AutoUser user;
    MMutexLocker locker;
    if (settings->waitBlock(user, &locker) != 0 || !settings->settings()->mainLayer())
        return -1;
    bool found = false;
    const int value = settings->settings()->mainLayer()->options()->getInt(QString::fromLatin1(name), 0, found);
    return found ? value : -1;
}

int optionOf(const Settings &settings, const char *name)
{
    bool found = false;
    const int value = settings.mainLayer()->options()->getInt(QString::fromLatin1(name), 0, found);
    return found ? value : -1;
}

// The settings selection dialog: keeps a copy of the settings it compares against, answers as
// scripted and hands back the settings the test chose.
struct SettingsDialogScript {
    bool accept = true;
    int made = 0;
    std::unique_ptr<Settings> reference;
    std::function<std::unique_ptr<Settings>()> chosen;
};

class SettingsDialogDouble : public SettingsSelectionDialog
{
public:
    explicit SettingsDialogDouble(SettingsDialogScript &script) : m_script(script) { ++script.made; }
    void showLayerSelection(bool) override {}
    void setReferenceSettings(const Settings *reference) override
    {
        m_script.reference = std::make_unique<Settings>(reference);
    }
    bool exec() override { return m_script.accept; }
    std::unique_ptr<Settings> copyEnabledSettings() override { return m_script.chosen(); }
    void copyEnabledLayers(Settings &) override {}

private:
    SettingsDialogScript &m_script;
};

class DeveloperCommandsTest : public toolbartest::ToolBarCatalogTest
{
protected:
    void SetUp() override
    {
        ToolBarCatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_labels.emplace();
        m_dialog.chosen = [] { return librarytest::settingsWithInt("kelvin", 4321); };
        CommanderNeighbours::installed().makeSettingsDialog = [this] {
            return std::unique_ptr<SettingsSelectionDialog>(new SettingsDialogDouble(m_dialog));
        };
    }
    void TearDown() override
    {
        DeveloperCommandNeighbours::installed() = DeveloperCommandNeighbours();
        m_labels.reset();
        ToolBarCatalogTest::TearDown();
    }

    MarletMenuBar *menuBar() const { return m_window->getMenuBar(); }
    static QString corpus(const char *path) { return lumoratest::testImagesDir() + u'/' + QLatin1String(path); }
    static QString defaultsFile(const QString &name) { return librarytest::DefaultsFiles::folder() + name; }
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    }

    lumoratest::ScriptedPrompter m_prompter;
    std::optional<commandstest::MessageLabels> m_labels;
    SettingsDialogScript m_dialog;
    librarytest::DefaultsFiles m_files;
};

} // namespace

// Without a hot version both commands show the one "No Selection" box (one remember key, so one
// tick silences both) and the large message, and nothing else happens.
TEST_F(DeveloperCommandsTest, DefaultsWithoutAHotVersion)
{
    menuBar()->saveDefaultSettings();
    menuBar()->saveCameraDefaultSettings();
    const QString box = QStringLiteral("No Selection: You must have an image selected. [saveDefaultSettingsNoSelection]");
    EXPECT_EQ(m_prompter.informationBoxes(), QStringList({box, box}));
    const QString message = QStringLiteral("large: No defaults were saved, because there is no image selected (5 s)");
    EXPECT_EQ(m_labels->take(), QStringList({message, message}));
    EXPECT_EQ(m_dialog.made, 0);
}

// The dialog compares with the factory defaults plus the version's image-specific options; a
// cancel writes nothing and says nothing; accepted, the chosen settings become the rendered
// default, whichever command was used, and the message names the file only. Neither the undo
// stack nor the version's settings change.
TEST_F(DeveloperCommandsTest, DefaultsOfARenderedImage)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    const AssetPtr<VersionAsset> version = made.first();
    librarytest::changeMainOptions(version, [](OptionList &options) {
        options.setInt(QStringLiteral("kelvin"), 0, 3333);
        options.setInt(QStringLiteral("cvxtintmeta"), 0, 0);
    });
    Commander::the()->setHotness(version);
    const int steps = Commander::the()->count();
    QFile::remove(defaultsFile(QStringLiteral("DefaultRendered.xmp")));

    m_dialog.accept = false;
    menuBar()->saveDefaultSettings();
    EXPECT_EQ(m_dialog.made, 1);
    ASSERT_TRUE(m_dialog.reference);
    EXPECT_EQ(optionOf(*m_dialog.reference, "kelvin"), 3333) << "the image's white balance";
    EXPECT_EQ(optionOf(*m_dialog.reference, "cvxtintmeta"), 2) << "a factory default";
    EXPECT_FALSE(QFile::exists(defaultsFile(QStringLiteral("DefaultRendered.xmp"))));
    EXPECT_TRUE(m_labels->take().isEmpty());

    m_dialog.accept = true;
    for (const bool camera : {false, true}) {
        SCOPED_TRACE(camera ? "camera" : "general");
        if (camera)
            menuBar()->saveCameraDefaultSettings();
        else
            menuBar()->saveDefaultSettings();
        const QString saved = camera ? QStringLiteral("small: Saved camera default settings DefaultRendered.xmp (1 s)")
                                     : QStringLiteral("small: Saved default settings DefaultRendered.xmp (1 s)");
        EXPECT_EQ(m_labels->take(), QStringList{saved});
        Settings loaded(true);
        ASSERT_EQ(loadDefaults(&loaded, MString("DefaultRendered.xmp")), 0);
        EXPECT_EQ(optionOf(loaded, "kelvin"), 4321);
    }
    EXPECT_EQ(Commander::the()->count(), steps);
    EXPECT_EQ(mainOption(version, "kelvin"), 3333);
    QFile::remove(defaultsFile(QStringLiteral("DefaultRendered.xmp")));
}

// A raw image's defaults: "DefaultRaw.xmp", and per camera "DefaultRaw" + the camera's name; the
// files are XMP that exiftool reads.
TEST_F(DeveloperCommandsTest, DefaultsOfARawImageAreXmpFiles)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    const AssetPtr<VersionAsset> version = versionOf(QStringLiteral("raw.dng"), corpus(kChartShot));
    ASSERT_FALSE(version.isNull());
    Commander::the()->setHotness(version);
    const AssetPtr<CameraReaderAsset> reader = version->imageMaster()->cameraReaderAsset();
    ASSERT_TRUE(reader && reader->cameraReader());
    const QString camera = QStringLiteral("DefaultRaw") + reader->cameraReader()->cameraName().qstring() + ".xmp";
    ASSERT_NE(camera, QStringLiteral("DefaultRaw.xmp")) << "the DNG names its camera";
    for (const QString &name : {QStringLiteral("DefaultRaw.xmp"), camera}) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(defaultsFile(name));
        if (name == camera)
            menuBar()->saveCameraDefaultSettings();
        else
            menuBar()->saveDefaultSettings();
        ASSERT_TRUE(QFile::exists(defaultsFile(name)));
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            continue;
        const lumoratest::ToolResult read = lumoratest::spawnTool(QStringLiteral("exiftool"),
                                                                  {QStringLiteral("-xmp:all"), defaultsFile(name)});
        EXPECT_EQ(read.exitCode, 0) << read.err.toStdString();
        EXPECT_TRUE(read.out.contains("Settings")) << read.out.toStdString();
        QFile::remove(defaultsFile(name));
    }
}

// A defaults folder that cannot be written keeps the older file and says so, naming the file
// only.
TEST_F(DeveloperCommandsTest, AFailedSaveKeepsTheOlderFile)
{
    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    Commander::the()->setHotness(made.first());
    m_files.write(QStringLiteral("DefaultRendered.xmp"), QByteArray("older"));
    m_labels->take();
    const lumoratest::LockedFolder locked(librarytest::DefaultsFiles::folder());
    if (!locked.locked())
        GTEST_SKIP() << "the defaults folder cannot be locked here";
    menuBar()->saveDefaultSettings();
    EXPECT_EQ(m_labels->take(),
              QStringList{QStringLiteral("large: Save default settings was unsuccessful for DefaultRendered.xmp (5 s)")});
    menuBar()->saveCameraDefaultSettings();
    EXPECT_EQ(m_labels->take(),
              QStringList{
                  QStringLiteral("large: Save camera default settings was unsuccessful for DefaultRendered.xmp (5 s)")});
    EXPECT_EQ(bytesOf(defaultsFile(QStringLiteral("DefaultRendered.xmp"))), QByteArray("older"));
}

// Accepting the correction dialog hands its variables to the version's correction asset and
// leaves one "Configure Claravix" step storing the tint type (0, 1 or 2); a cancel, or no hot
// version, changes nothing.
TEST_F(DeveloperCommandsTest, CorrectionSettings)
{
    VersionChildMakers::installed().claravix = [](const AssetPtr<VersionAsset> &version, int step, bool crop) {
        return new ClaravixAsset(version, step, crop);
    };
    std::optional<ClaravixVariables> answer;
    int asked = 0;
    DeveloperCommandNeighbours::installed().configureClaravix = [&](QWidget *parent) {
        ++asked;
        EXPECT_EQ(parent, globals->getMainWindow());
        return answer;
    };
    menuBar()->configureClaravix();
    EXPECT_EQ(asked, 0) << "no hot version";

    const QList<AssetPtr<VersionAsset>> made = versions(1);
    ASSERT_EQ(made.size(), 1);
    const AssetPtr<VersionAsset> version = made.first();
    Commander::the()->setHotness(version);
    const AssetPtr<ClaravixAsset> correction(dynamic_cast<ClaravixAsset *>(version->claravix().asset()));
    ASSERT_FALSE(correction.isNull());
    const int steps = Commander::the()->count();
    m_labels->take();

    menuBar()->configureClaravix();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Commander::the()->count(), steps) << "cancelled";
    EXPECT_EQ(correction->claravixVariables(), ClaravixVariables());
    EXPECT_EQ(mainOption(version, "cvxtintmeta"), 2) << "the factory default";

    for (int tintType : {0, 1, 2}) {
        SCOPED_TRACE(tintType);
        ClaravixVariables variables;
        variables.tint = true;
        variables.tintType = tintType;
        variables.vibrancyLevel = 7;
        answer = variables;
        const int before = Commander::the()->count();
        menuBar()->configureClaravix();
        EXPECT_EQ(correction->claravixVariables(), variables);
        EXPECT_EQ(mainOption(version, "cvxtintmeta"), tintType);
        ASSERT_EQ(Commander::the()->count(), before + 1) << "one new step, however the history folds";
        EXPECT_EQ(Commander::the()->text(Commander::the()->count() - 1), QStringLiteral("Configure Claravix"));
        EXPECT_EQ(m_labels->take(), QStringList{QStringLiteral("small: Configure Claravix (1 s)")});
    }
    Commander::the()->undo();
    EXPECT_EQ(mainOption(version, "cvxtintmeta"), 1) << "the step undoes";
}

namespace {

// The program's DNG reader has no noise-profile model name (no camera the noise profiles know),
// so its chart shots are skipped; this one names its camera, for files named "*.qxdng".
class NoiseNamedDngReader : public DNGReader
{
public:
    using DNGReader::DNGReader;
    MString quietrixName() const override { return MString("ChartCam"); }
};

class NoiseNamedDngFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new NoiseNamedDngReader(fileName); }
    MString extension() const override { return MString(".QXDNG"); }
    MString qualName() const override { return MString("NoiseNamedDng"); }
};

// Chart shots of the corpus DNG in the browser's selection, profiled by the counting stand-in
// library, into a temporary user home's "Generated Profiles".
class ChartCommandTest : public DeveloperCommandsTest
{
protected:
    void SetUp() override
    {
        DeveloperCommandsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        LUMORA_REQUIRE_TEST_IMAGES();
        if (!QFileInfo::exists(corpus(kChartShot)))
            GTEST_SKIP() << "the corpus DNG is missing";
        ASSERT_TRUE(m_home.isValid());
        m_savedHome = globals->getUserHome();
        globals->setFolders(MString(m_home.path()), globals->getSystemHome());
        DeveloperCommandNeighbours::installed().today = [] { return QDate(2026, 12, 16); };
    }
    void TearDown() override
    {
        if (!m_savedHome.isEmpty())
            globals->setFolders(m_savedHome, globals->getSystemHome());
        DeveloperCommandsTest::TearDown();
    }

    // Versions of one copy of the corpus DNG, listed by its master and put in the selection in
    // this order: shots of one camera at one ISO and white balance.
    QList<AssetPtr<VersionAsset>> shots(int count)
    {
        QList<AssetPtr<VersionAsset>> made;
        QList<SelectionRecord> records;
        made << versionOf(QStringLiteral("chart.qxdng"), corpus(kChartShot));
        if (made.last().isNull())
            return {};
        const AssetPtr<ImageMasterAsset> master = made.last()->imageMaster();
        while (made.size() < count) {
            const DbID settings = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
            made << AssetPtr<VersionAsset>(dynamic_cast<VersionAsset *>(
                VersionAllocator::instance()->findAsset(master->createVersion(settings, DbID())).asset()));
            if (made.last().isNull())
                return {};
        }
        for (const AssetPtr<VersionAsset> &version : made) {
            master->appendVersion(version->id());
            SelectionRecord record(HID(db(), quint64(records.size() + 1)), DbID(db(), 1), version->getID());
            record.setFlag(SelectionRecord::Visible, true);
            records << record;
        }
        m_browser.selection.beginChange();
        m_browser.selection.setList(records);
        m_browser.selection.endChange();
        return made;
    }

    QString dayFolder() const
    {
        return m_home.path() + QStringLiteral("/Generated Profiles/Generated_Wed_Dec_16_2026/");
    }

    NoiseNamedDngFactory m_factory;
    QTemporaryDir m_home;
    MString m_savedHome;
    librarytest::NoiseLibraryScope m_library;
};

} // namespace

// One container per camera, ISO and white-balance kind in the day's folder, each level built as
// a chart and read back by the container reader; an id without an asset is skipped with a log
// line, and a second shot of the same camera, ISO and balance (here a second version of the
// same master, whose profiles are built once) asks before it replaces the first.
TEST_F(ChartCommandTest, ProfilesOfChartShots)
{
    const QList<AssetPtr<VersionAsset>> made = shots(2);
    ASSERT_EQ(made.size(), 2);
    const AssetPtr<ImageMasterAsset> master = made.first()->imageMaster();
    QList<SelectionRecord> records = m_browser.selection.visible();
    SelectionRecord stray(HID(db(), 99), DbID(db(), 1), DbID(db(), 987654));
    stray.setFlag(SelectionRecord::Visible, true);
    records.insert(1, stray);
    m_browser.selection.beginChange();
    m_browser.selection.setList(records);
    m_browser.selection.endChange();

    m_prompter.script(CopyNo);
    lumoratest::MessageCapture log;
    menuBar()->processQuietrixCharts();
    EXPECT_TRUE(log.hasLine(QStringLiteral("No asset for id 987654")));

    const QStringList files = QDir(dayFolder()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << log.lines().join(u'\n').toStdString();
    const QString name = files.first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^chartcam_iso\\d+_wb[is]\\.mzp$")).match(name).hasMatch())
        << name.toStdString();
    AutoUser user;
    const AssetPtr<CameraReaderAsset> reader = master->cameraReaderAsset();
    ASSERT_EQ(reader->waitBlock(user), 0);
    EXPECT_EQ(name, reader->cameraReader()->defaultQuietrixName().qstring());

    const NoiseProfileContainer read = readNoiseProfileContainer(dayFolder() + name);
    for (int level = 0; level < NoiseProfileContainer::LevelCount; ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(read.levels[level].startsWith("profile ")) << read.levels[level].toStdString();
        EXPECT_TRUE(read.levels[level].contains(" chart 1 ")) << "built as a chart";
        const AssetPtr<AutoNoiseProfileAsset> profile(
            dynamic_cast<AutoNoiseProfileAsset *>(master->autoNoiseProfileAsset(level).asset()));
        ASSERT_FALSE(profile.isNull());
        EXPECT_EQ(profile->profile(), read.levels[level]);
        EXPECT_EQ(profile->name().qstring(), name);
    }
    EXPECT_GT(read.levels[0].size(), 0);
    EXPECT_NE(read.levels[0], read.levels[4]) << "each level of its own mip";

    ASSERT_EQ(m_prompter.questions().size(), 1) << "the second shot of the same camera asks";
    EXPECT_TRUE(m_prompter.questions().first().contains(name));
    const QStringList shown = m_labels->take();
    EXPECT_EQ(shown.count(QStringLiteral("small: Saving profile %1 (1 s)").arg(name)), 2);
    EXPECT_EQ(shown.count(QStringLiteral("large: The profile %1 was not saved (5 s)").arg(name)), 1)
        << "the refused replacement shows";
}
