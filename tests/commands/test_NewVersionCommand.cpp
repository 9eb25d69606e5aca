// The new-version command over copies of the corpus JPEG: the four modes on a loose and a stacked
// version, the version and stack rows it writes as sqlite3 reads them, its undo and redo, the
// default settings of mode 7 and a failure part way through.

#include "VersionCommandTestSupport.h"

#include "BulkSettingsChangedCmd.h"
#include "CameraReader.h"
#include "CameraReaderAsset.h"
#include "Defaults.h"
#include "Globals.h"
#include "NewVersionCommand.h"
#include "OptionList.h"
#include "PreviewManager.h"
#include "SelectionCommand.h"
#include "SelectionList.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <optional>
#include <thread>

namespace {

using versioncmdtest::Placed;

class NewVersionCommandTest : public versioncmdtest::VersionCommandTest
{
public:
    void SetUp() override
    {
        VersionCommandTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        BulkSettingsChangedCmd::setPreviewWake([this] { ++m_previewWakes; });
        BulkSettingsChangedCmd::setSidecarWake([this] { ++m_sidecarWakes; });
    }
    void TearDown() override
    {
        BulkSettingsChangedCmd::setPreviewWake(nullptr);
        BulkSettingsChangedCmd::setSidecarWake(nullptr);
        VersionCommandTest::TearDown();
    }

    // Makes the command over the placements, finalizes and pushes it as the thumbnail view does.
    NewVersionCommand *push(SelectionList &live, const QList<Placed> &placements, int mode)
    {
        select(live, placements);
        auto *command = new NewVersionCommand(live, mode);
        command->finalize();
        EXPECT_TRUE(Commander::the()->push(command));
        return command;
    }

    QString column(const char *name, const DbID &version) const
    {
        return value("base", QStringLiteral("SELECT %1 FROM Version WHERE id = %2;").arg(QLatin1String(name)).arg(version.id()));
    }
    DbID settingsOf(const DbID &version, const char *name = "settingID") const
    {
        return DbID(version.database(), column(name, version).toULongLong());
    }
    QString thumbOf(const DbID &version) const
    {
        return value("thumbs", QStringLiteral("SELECT hex(thumb) FROM Thumb WHERE id = %1;").arg(column("thumbID", version)));
    }
    QString parentOf(const HID &hid) const
    {
        return value("base", QStringLiteral("SELECT id FROM Container WHERE hid = %1 AND remove = 0;").arg(hid.id()));
    }

    int m_previewWakes = 0;
    int m_sidecarWakes = 0;
};

TEST_F(NewVersionCommandTest, EveryModeOnALooseAndAStackedVersionAndItsUndoAndRedo)
{
    struct Case
    {
        int mode;
        bool stacked;
    };
    for (const Case &c : {Case{4, false}, Case{4, true}, Case{5, false}, Case{5, true}, Case{6, false}, Case{6, true},
                          Case{7, false}, Case{7, true}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.stacked ? " stacked" : " loose"));
        const QString name = QStringLiteral("m%1%2.jpg").arg(c.mode).arg(c.stacked ? "s" : "l");
        DbID container = m_folder;
        QPair<DbID, HID> stack;
        if (c.stacked) {
            stack = stackInFolder(m_folder);
            container = stack.first;
        }
        const Placed principalVersion = principal(name, container);
        ASSERT_FALSE(principalVersion.version.isNull());
        const Placed selected = c.stacked ? derived(principalVersion, container) : principalVersion;
        const DbID chosen = selected.version->getID();
        const QString before = liveRows();

        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, c.mode);
        ASSERT_EQ(command->records().size(), 1);
        const NvRecord record = command->records().first();
        const DbID made = record.newEntry.id();
        ASSERT_TRUE(made.isValid());
        EXPECT_EQ(command->createdEntries(), QList<HID>{record.newEntry.hid()});

        // The name continues the master's numbering.
        EXPECT_EQ(column("name", made), QFileInfo(name).completeBaseName() + (c.stacked ? "_v3" : "_v2"));
        // Settings and import settings are copies of the source; the thumbnail and date follow it.
        const DbID source = c.mode == 5   ? settingsOf(principalVersion.version->getID())
                            : c.mode == 6 ? settingsOf(chosen, "importSettingID")
                                          : settingsOf(chosen);
        const QStringList rows = settingsRows(settingsOf(made));
        EXPECT_EQ(settingsRows(settingsOf(made, "importSettingID")), rows);
        const DbID dateSource = c.mode == 5 ? principalVersion.version->getID() : chosen;
        if (c.mode == 7) {
            // The corpus file is turned (EXIF orientation 6) and has no defaults file here.
            EXPECT_TRUE(rows.contains(QStringLiteral("0|autorotate|3"))) << rows.join(u' ').toStdString();
            EXPECT_FALSE(rows.contains(QStringLiteral("0|sat|-7")));
            EXPECT_EQ(column("thumbID", made), QStringLiteral("0"));
            EXPECT_FALSE(column("sortdate", made).isEmpty());
            EXPECT_NE(column("sortdate", made), column("sortdate", dateSource));
        } else {
            EXPECT_EQ(rows, settingsRows(source));
            EXPECT_EQ(column("sortdate", made), column("sortdate", dateSource));
            if (c.mode == 6) {
                EXPECT_EQ(column("thumbID", made), QStringLiteral("0"));
            } else {
                EXPECT_EQ(thumbOf(made), thumbOf(c.mode == 5 ? principalVersion.version->getID() : chosen));
                EXPECT_NE(column("thumbID", made), column("thumbID", chosen));
            }
        }
        // The rating column is the copied settings' own.
        const QStringList rating = rows.filter(QRegularExpression(QStringLiteral("^0\\|rating\\|")));
        EXPECT_EQ(column("rating", made), rating.isEmpty() ? QStringLiteral("0") : rating.first().section(u'|', 2));

        // A loose version moves into a new open stack of its folder, under its own entry.
        if (c.stacked) {
            EXPECT_FALSE(record.stackId.isValid());
            EXPECT_EQ(parentOf(record.newEntry.hid()), QString::number(stack.first.id()));
        } else {
            ASSERT_TRUE(record.stackId.isValid());
            EXPECT_EQ(parentOf(selected.hid), QString::number(record.stackId.id()));
            EXPECT_EQ(parentOf(record.newEntry.hid()), QString::number(record.stackId.id()));
            EXPECT_EQ(value("base", QStringLiteral("SELECT childID || ' ' || type || ' ' || id FROM Container WHERE hid = %1;")
                                        .arg(record.stackHid.id())),
                      QStringLiteral("%1 4 %2").arg(record.stackId.id()).arg(m_folder.id()));
            EXPECT_EQ(value("base", QStringLiteral("SELECT open FROM ContainerInfo WHERE id = %1;").arg(record.stackId.id())),
                      QStringLiteral("1"));
            ASSERT_EQ(live.selected().size(), 1);
            EXPECT_EQ(live.selected().first().stackId(), record.stackId);
        }
        expectFollowsRows(this->container(m_folder));

        // Undo takes it all back, redo gives the same rows again, twice over.
        const QString after = liveRows();
        const QString thumb = column("thumbID", made);
        for (int round = 0; round < 2; ++round) {
            Commander::the()->undo();
            EXPECT_EQ(rowsDiff(liveRows(), before), QString()) << "undo " << round;
            expectFollowsRows(this->container(m_folder));
            if (!c.stacked) {
                ASSERT_EQ(live.selected().size(), 1);
                EXPECT_EQ(live.selected().first().stackId(), m_folder);
            }
            Commander::the()->redo();
            EXPECT_EQ(rowsDiff(liveRows(), after), QString()) << "redo " << round;
            EXPECT_EQ(column("thumbID", made), thumb);
            expectFollowsRows(this->container(m_folder));
            if (record.stackId.isValid())
                expectFollowsRows(this->container(record.stackId));
        }
        Commander::the()->clear();
    }
    EXPECT_EQ(m_previewWakes, 8);
}

// With the file away and no quick thumbnail of the master left (it goes once every version has
// its own), a version from the import settings or the defaults starts with the selected version's
// thumbnail, since the file cannot give one; with the file there it has none (above).
// The preview queue refills inside the command's transaction, after the new version's preview row
// committed in the catalog list and before the catalog committed the version (sqlite3 reads the
// row in the list and no version in the catalog then): the row the refill takes is kept in hand,
// unqueued, and queued once the version is there, so that its item finds it. Before, the refill
// queued it at once and the item's look-up of the version found none ("No version set").
TEST_F(NewVersionCommandTest, APreviewRowTakenBeforeTheVersionCommitsWaitsForTheCommit)
{
    const Placed selected = principal(QStringLiteral("queued.jpg"), m_folder);
    ASSERT_FALSE(selected.version.isNull());
    const QString list = globals->getUserHome().qstring() + QStringLiteral("/rootdb");
    lumoratest::cli(list, QStringLiteral("DELETE FROM ImportPreview;"));
    {
        PreviewManager previews;
        previews.init();
        ASSERT_TRUE(previews.waitForWork(10000));
        ASSERT_EQ(previews.totalCount(), 0);
        NewVersionCommand::setPreviewQueue(&previews);
        struct Inside
        {
            QString listRow, catalogRow;
            int queued = -1, kept = -1;
        };
        std::optional<Inside> inside;
        NewVersionCommand::setBeforeCommitHook([&](const DbID &made) {
            Inside seen;
            seen.listRow = lumoratest::cli(list, QStringLiteral("SELECT id FROM ImportPreview WHERE id = %1;").arg(made.id()));
            seen.catalogRow = column("id", made);
            previews.doPreviewAdded();
            if (previews.waitForWork(10000)) {
                seen.queued = previews.totalCount();
                seen.kept = previews.keptForHolds();
            }
            inside = seen;
        });
        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, 4);
        NewVersionCommand::setBeforeCommitHook(nullptr);
        NewVersionCommand::setPreviewQueue(nullptr);
        ASSERT_EQ(command->records().size(), 1);
        const DbID made = command->records().first().newEntry.id();
        ASSERT_TRUE(inside.has_value()) << "the hook did not run";
        EXPECT_EQ(inside->listRow, QString::number(made.id())) << "the preview row was not in the list yet";
        EXPECT_EQ(inside->catalogRow, QString()) << "the version was committed already";
        EXPECT_EQ(inside->queued, 0) << "the refill queued a version no reader could see";
        EXPECT_EQ(inside->kept, 1);

        ASSERT_TRUE(previews.waitForWork(10000));
        EXPECT_EQ(previews.keptForHolds(), 0);
        EXPECT_EQ(column("id", made), QString::number(made.id()));
        ASSERT_EQ(previews.totalCount(), 1);
        BatchItem *item = previews.getNextRunable();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_versionId, made);
        previews.makeActiveItem(item);
        previews.removeItem(item);
        previews.shutDown();
    }
    lumoratest::cli(list, QStringLiteral("DELETE FROM ImportPreview;"));
    Commander::the()->clear();
}

TEST_F(NewVersionCommandTest, AVersionOfAnImageAwayStartsWithTheSelectedOnesThumbnail)
{
    for (const int mode : {6, 7}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const QString name = QStringLiteral("away%1.jpg").arg(mode);
        const Placed selected = principal(name, m_folder);
        ASSERT_FALSE(selected.version.isNull());
        const AssetPtr<ImageMasterAsset> master = selected.version->imageMaster();
        ASSERT_FALSE(master->getEThumb().isValid());
        const auto settle = [&] {
            for (int i = 0; i < 10000 && master->isActive(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !master->isActive();
        };
        ASSERT_TRUE(settle());
        ASSERT_TRUE(QFile::remove(pathOf(name)));
        master->fileExistsHint(false);
        ASSERT_TRUE(settle());
        ASSERT_FALSE(master->fileExists());

        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, mode);
        ASSERT_EQ(command->records().size(), 1);
        const DbID made = command->records().first().newEntry.id();
        ASSERT_TRUE(made.isValid());
        EXPECT_EQ(thumbOf(made), thumbOf(selected.version->getID()));
        EXPECT_FALSE(thumbOf(made).isEmpty());
        EXPECT_NE(column("thumbID", made), column("thumbID", selected.version->getID()));
        Commander::the()->clear();
    }
}

// A version made from the import settings or the defaults is filed in the metadata browser under
// its own marks alone: none of the selected version's copied marks stays, whatever its value, and
// its rating, colour label and flag of 0 file no row, the version filed (sqlite3 reads the rows).
TEST_F(NewVersionCommandTest, AVersionFromImportOrDefaultsIsFiledUnderItsOwnMarksAlone)
{
    const QString marks = QStringLiteral("'Root of All Meta;Rating', 'Root of All Meta;Color Label', 'Root of All Meta;Tag'");
    for (const int mode : {6, 7}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const Placed selected = principal(QStringLiteral("marks%1.jpg").arg(mode), m_folder);
        ASSERT_FALSE(selected.version.isNull());
        const qint64 source = qint64(selected.version->getID().id());
        // The selected version holds a rating of 4, a colour label of 3 and a flag of 1.
        value("meta", QStringLiteral("UPDATE Browse SET remove = 1 WHERE childID = %1 AND id IN (SELECT id FROM MetaData "
                                     "WHERE path IN (%2)); INSERT INTO Browse (id, childID, value, master, private, implied, "
                                     "remove) SELECT id, %1, CASE value WHEN 'Rating' THEN '4' WHEN 'Color Label' THEN '3' "
                                     "ELSE '1' END, 0, 0, 0, 0 FROM MetaData WHERE path IN (%2);")
                          .arg(source)
                          .arg(marks));
        const QString query = QStringLiteral("SELECT group_concat(mark, ' ') FROM (SELECT m.value || '=' || b.value AS mark "
                                             "FROM Browse b JOIN MetaData m ON m.id = b.id WHERE b.childID = %1 AND "
                                             "b.remove = 0 AND m.path IN (%2) ORDER BY mark);");
        ASSERT_EQ(value("meta", query.arg(source).arg(marks)), QStringLiteral("Color Label=3 Rating=4 Tag=1"));

        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, mode);
        ASSERT_EQ(command->records().size(), 1);
        const DbID made = command->records().first().newEntry.id();
        ASSERT_TRUE(made.isValid());
        // The import settings rate it 1; the defaults 0, which is no row: the new version is filed
        // (its mark, copied from the selected version's) and holds 0 under the rating.
        EXPECT_EQ(value("meta", query.arg(made.id()).arg(marks)), mode == 6 ? QStringLiteral("Rating=1") : QString());
        EXPECT_EQ(value("meta", QStringLiteral("SELECT remove FROM BrowseFiled WHERE id = %1;").arg(made.id())), "0");
        Commander::the()->clear();
    }
}

TEST_F(NewVersionCommandTest, RedoGivesBackTheVersionAsFirstMadeWhateverHappenedToItsSource)
{
    const Placed selected = principal(QStringLiteral("edited.jpg"), m_folder);
    SelectionList live;
    NewVersionCommand *command = push(live, {selected}, 4);
    const DbID made = command->records().first().newEntry.id();
    const QStringList first = settingsRows(settingsOf(made));
    Commander::the()->undo();
    lumoratest::cli(file("settings"), QStringLiteral("UPDATE NewSettings SET value = '99' WHERE settingsID = %1 AND name = 'sat';")
                                          .arg(settingsOf(selected.version->getID()).id()));
    Commander::the()->redo();
    EXPECT_EQ(settingsRows(settingsOf(made)), first);
    EXPECT_FALSE(settingsRows(settingsOf(made)).contains(QStringLiteral("0|sat|99")));
}

// The thumbnail view selects the made versions once they are laid out; that selection joins the
// command, so one undo takes back the version and the selection together, and redo gives both.
TEST_F(NewVersionCommandTest, TheViewsFollowUpSelectionOfTheMadeVersionJoinsTheCommand)
{
    const Placed selected = principal(QStringLiteral("followed.jpg"), m_folder);
    const Placed other = principal(QStringLiteral("other.jpg"), m_folder);
    const auto selectAfter = [](SelectionList &live, const SelectionRecord &record, bool followUp) {
        auto *command = new SelectionCommand(live);
        command->setText(QStringLiteral("Select version"));
        if (followUp)
            command->markFollowUp();
        for (const SelectionRecord &was : live.selected())
            command->list()->removeItem(was.hid());
        command->list()->addItem(record);
        command->list()->setLastTouched(record.hid());
        command->finalize();
        return Commander::the()->push(command);
    };
    struct Case
    {
        const char *name;
        bool followUp;
        bool selectsMade; // else it selects another version
        int entries;      // on the stack afterwards
    };
    for (const Case &c : {Case{"a marked follow-up of the made version joins", true, true, 1},
                          Case{"an unmarked selection stays its own step", false, true, 2},
                          Case{"a follow-up of another version stays its own step", true, false, 2}}) {
        SCOPED_TRACE(c.name);
        Commander::the()->clear();
        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, 4);
        ASSERT_EQ(command->records().size(), 1);
        const NvRecord record = command->records().first();
        const QList<SelectionRecord> before = command->afterSelection();
        SelectionRecord made(record.newEntry.hid(), record.stackId, record.newEntry.id());
        SelectionRecord elsewhere(other.hid, other.container, other.version->getID());
        made.setFlag(SelectionRecord::Visible, true);
        elsewhere.setFlag(SelectionRecord::Visible, true);
        const SelectionRecord &target = c.selectsMade ? made : elsewhere;
        ASSERT_TRUE(selectAfter(live, target, c.followUp));
        EXPECT_EQ(Commander::the()->count(), c.entries);
        EXPECT_TRUE(live.hidSelected(target.hid()));
        const QString alive = QStringLiteral("SELECT count(*) FROM Version WHERE id = %1 AND remove = 0;")
                                  .arg(record.newEntry.id().id());
        Commander::the()->undo();
        if (c.entries == 1) {
            // One undo: the version goes and the source is selected again.
            EXPECT_EQ(value("base", alive), QStringLiteral("0"));
            EXPECT_FALSE(live.hidSelected(made.hid()));
            EXPECT_TRUE(live.hidSelected(selected.hid));
            Commander::the()->redo();
            EXPECT_EQ(value("base", alive), QStringLiteral("1"));
            EXPECT_TRUE(live.hidSelected(made.hid()));
            EXPECT_EQ(live.lastTouched(), made.hid());
            EXPECT_EQ(live.selected().size(), 1);
        } else {
            // The selection went back alone; the version is still there.
            EXPECT_EQ(value("base", alive), QStringLiteral("1"));
            EXPECT_EQ(live.selected(), before);
            Commander::the()->undo();
            EXPECT_EQ(value("base", alive), QStringLiteral("0"));
        }
        Commander::the()->clear();
    }
}

TEST_F(NewVersionCommandTest, DefaultsFollowTheOrientationAndTheDefaultsFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    const QString defaults = globals->getDefaultsPath().qstring();
    ASSERT_FALSE(defaults.isEmpty());
    ASSERT_TRUE(QDir().mkpath(defaults));
    const QString rendered = defaults + QStringLiteral("DefaultRendered.xmp");
    struct Case
    {
        int orientation;
        int autorotate;
        bool withFile;
    };
    for (const Case &c : {Case{6, 3, false}, Case{3, 2, true}, Case{8, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        const QString name = QStringLiteral("turned%1.jpg").arg(c.orientation);
        const QString source = QStringLiteral("source%1.jpg").arg(c.orientation);
        copyInto(librarytest::corpusJpeg(), source);
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                                    QStringLiteral("-Orientation=%1").arg(c.orientation), pathOf(source)});
        ASSERT_TRUE(exiftool.waitForFinished(60000));
        ASSERT_EQ(exiftool.exitCode(), 0);
        QFile::remove(rendered);
        if (c.withFile) {
            Settings file(true);
            file.mainLayer()->options()->setInt(QStringLiteral("sat"), 0, 33);
            ASSERT_EQ(saveDefaults(&file, MString(QStringLiteral("DefaultRendered.xmp"))), 0);
        }
        const Placed selected = principal(name, m_folder, pathOf(source));
        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, 7);
        ASSERT_EQ(command->records().size(), 1);
        const QStringList rows = settingsRows(settingsOf(command->records().first().newEntry.id()));
        EXPECT_TRUE(rows.contains(QStringLiteral("0|autorotate|%1").arg(c.autorotate))) << rows.join(u' ').toStdString();
        EXPECT_EQ(rows.contains(QStringLiteral("0|sat|33")), c.withFile) << rows.join(u' ').toStdString();
        // The white balance is the reader's, the same in each of its four options.
        QStringList kelvins;
        for (const QString &row : rows)
            if (row.contains(QRegularExpression(QStringLiteral("^0\\|[olc]?kelvin\\|"))))
                kelvins << row.section(u'|', 2);
        EXPECT_EQ(kelvins.size(), 4);
        EXPECT_EQ(kelvins.count(kelvins.value(0)), 4) << kelvins.join(u' ').toStdString();
        Commander::the()->clear();
    }
    QFile::remove(rendered);
}

// A raw image takes its camera's defaults file when there is one, else "DefaultRaw.xmp", never the
// rendered images' file; the white balance is the camera reader's whatever a file says.
TEST_F(NewVersionCommandTest, ARawTakesItsCamerasFileElseTheRawFileAndTheReadersWhiteBalance)
{
    const QString defaults = globals->getDefaultsPath().qstring();
    ASSERT_FALSE(defaults.isEmpty());
    ASSERT_TRUE(QDir().mkpath(defaults));
    // exiftool reads Make "Canon" and Model "Canon EOS 6D" from the file.
    const QString camera = QStringLiteral("DefaultRawCanon_Canon_EOS_6D.xmp");
    const QString raw = QStringLiteral("DefaultRaw.xmp");
    const QString rendered = QStringLiteral("DefaultRendered.xmp");
    const QString source = lumoratest::testImagesDir() + QStringLiteral("/raw/ACR_lossy_Canon_EOS_6D.dng");
    const Placed selected = principal(QStringLiteral("raw.dng"), m_folder, source);
    ASSERT_FALSE(selected.version.isNull());
    const AssetPtr<CameraReaderAsset> reader = selected.version->imageMaster()->cameraReaderAsset();
    ASSERT_EQ(waitFor(BaseAssetPtr(reader.get())), 0);
    ASSERT_NE(reader->cameraReader(), nullptr);
    const int kelvin = reader->cameraReader()->temp();
    const int tint = reader->cameraReader()->tint();
    ASSERT_NE(kelvin, 3100);

    struct Case
    {
        const char *name;
        QStringList files;
        int sat; // the file's value the version takes, 0 for the factory defaults
    };
    const QMap<QString, int> satOf = {{camera, 42}, {raw, 21}, {rendered, 33}};
    const QList<Case> cases = {
        {"no file: the factory defaults", {}, 0},
        {"the rendered file is not a raw's", {rendered}, 0},
        {"the raw file", {raw, rendered}, 21},
        {"the camera's file before the raw file", {camera, raw, rendered}, 42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : satOf.keys())
            QFile::remove(defaults + name);
        for (const QString &name : c.files) {
            Settings file(true);
            file.mainLayer()->options()->setInt(QStringLiteral("sat"), 0, satOf.value(name));
            file.mainLayer()->options()->setInt(QStringLiteral("kelvin"), 0, 3100);
            ASSERT_EQ(saveDefaults(&file, MString(name)), 0);
        }
        SelectionList live;
        NewVersionCommand *command = push(live, {selected}, 7);
        ASSERT_EQ(command->records().size(), 1);
        const QStringList rows = settingsRows(settingsOf(command->records().first().newEntry.id()));
        const QString joined = rows.join(u' ');
        for (const int sat : satOf.values())
            EXPECT_EQ(rows.contains(QStringLiteral("0|sat|%1").arg(sat)), sat == c.sat) << joined.toStdString();
        for (const char *name : {"kelvin", "okelvin", "ckelvin", "lkelvin"})
            EXPECT_TRUE(rows.contains(QStringLiteral("0|%1|%2").arg(QLatin1String(name)).arg(kelvin))) << name << " " << joined.toStdString();
        for (const char *name : {"tint", "otint", "ctint", "ltint"})
            EXPECT_TRUE(rows.contains(QStringLiteral("0|%1|%2").arg(QLatin1String(name)).arg(tint))) << name << " " << joined.toStdString();
        Commander::the()->clear();
    }
    for (const QString &name : satOf.keys())
        QFile::remove(defaults + name);
}

TEST_F(NewVersionCommandTest, AFailureOnTheThirdOfFiveKeepsTheTwoMadeBefore)
{
    QList<Placed> placements;
    for (int i = 1; i <= 5; ++i)
        placements << principal(QStringLiteral("f%1.jpg").arg(i), m_folder);
    const QString settingsBefore = value("settings", QStringLiteral("SELECT count(*) FROM Settings;"));
    // The thumbnail copy of the third version is refused.
    lumoratest::cli(file("thumbs"), QStringLiteral("CREATE TRIGGER injected BEFORE INSERT ON Thumb WHEN NEW.thumb = "
                                                   "CAST('thumb of f3.jpg' AS BLOB) BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    SelectionList live;
    NewVersionCommand *command = push(live, placements, 4);
    EXPECT_EQ(command->records().size(), 2);
    EXPECT_EQ(value("base", QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM Version WHERE name LIKE "
                                           "'f%_v2' ORDER BY name);")),
              QStringLiteral("f1_v2 f2_v2"));
    // The failed version's rows went with its transaction: one Settings row per version made.
    EXPECT_EQ(value("settings", QStringLiteral("SELECT count(*) FROM Settings;")).toInt(), settingsBefore.toInt() + 2);
    EXPECT_EQ(m_previewWakes, 1);
    expectFollowsRows(container(m_folder));
    Commander::the()->undo();
    EXPECT_EQ(value("base", QStringLiteral("SELECT count(*) FROM Version WHERE name LIKE 'f%_v2' AND remove = 0;")),
              QStringLiteral("0"));
}

} // namespace
