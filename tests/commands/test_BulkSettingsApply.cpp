// The bulk apply on versions made of rows: the resets, applied layers with regions, hostile texts,
// a statement failing at each write, the progress indicator and the sidecars.

#include "BulkSettingsTestSupport.h"

#include "DbManager.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "MSqlQuery.h"
#include "MasterTable.h"
#include "NewSettingsTable.h"
#include "CatalogTables.h"
#include "RevisionTable.h"
#include "SettingsAsset.h"
#include "VersionAsset.h"
#include "WorkQueueCatalogs.h"
#include "XmpExportTable.h"
#include "XmpWriterAsset.h"

#include <condition_variable>
#include <mutex>
#include <thread>

using bulktest::BulkSettingsTest;
using bulktest::Row;
using bulktest::RowVersion;
using bulktest::kMainRows;
using bulktest::sorted;

namespace {

// The command without its push: the apply's answer is the test's to read.
class BulkApply : public BulkSettingsChangedCmd
{
public:
    bool apply(const QList<DbID> &who, const Settings *settings, const QString &text, const QStringList &purge = {})
    {
        init(who, settings, text);
        return doSetttingsWork(m_who, m_settings.get(), text, purge, -2, nullptr);
    }
};

} // namespace

// Resets: to the initial settings (no change, the reset's text) every row the initial settings
// share takes its initial value; to the defaults the change's values. Either way the layers above
// the main one go, the white balance comes from the camera's as-shot one (okelvin, otint), which
// itself stays, and the Version columns follow the rows.
TEST_F(BulkSettingsTest, ResetsToTheInitialSettingsAndToTheDefaults)
{
    const QList<Row> current = kMainRows + QList<Row>{"0|kelvin|6000", "0|lkelvin|6100", "0|tint|12", "0|okelvin|5300",
                                                      "0|otint|4",     "0|rating|4",    "0|exposureval|1.5",
                                                      "1|-layerID|1",  "1|-layerPos|1", "1|tint|5"};
    const QList<Row> initial = kMainRows + QList<Row>{"0|kelvin|5100", "0|tint|3", "0|okelvin|5100", "0|otint|3", "0|rating|0"};
    struct Case
    {
        const char *name;
        bool defaults;
        QList<Row> rows;
        QString rating;
    };
    const Case cases[] = {
        {"the initial settings", false,
         kMainRows + QList<Row>{"0|kelvin|5300", "0|lkelvin|6100", "0|tint|4", "0|okelvin|5300", "0|otint|4", "0|rating|0",
                                "0|exposureval|1.5"},
         QStringLiteral("0")},
        {"the defaults", true,
         kMainRows + QList<Row>{"0|kelvin|5300", "0|lkelvin|5300", "0|ckelvin|5300", "0|tint|4", "0|okelvin|5300",
                                "0|otint|4", "0|rating|4", "0|exposureval|0"},
         QStringLiteral("4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RowVersion v = rowVersion(db(), current, initial);
        if (c.defaults) {
            Settings defaults = mainChange({{"kelvin", 5000}, {"lkelvin", 5000}, {"ckelvin", 5000}, {"tint", 0}, {"okelvin", 5000},
                                            {"otint", 0}});
            defaults.mainLayer()->options()->setDouble(QStringLiteral("exposureval"), 0, 0);
            ASSERT_TRUE(Commander::the()->push(
                new BulkSettingsChangedCmd({v.version}, &defaults, QStringLiteral("Apply default: Neutral"))));
        } else {
            ASSERT_TRUE(Commander::the()->push(
                new BulkSettingsChangedCmd({v.version}, nullptr, QStringLiteral("Apply initial settings"))));
        }
        EXPECT_EQ(rowsOf(v.settings), sorted(c.rows));
        EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), QStringLiteral("SELECT rating FROM Version WHERE id = %1").arg(v.version.id())),
                  c.rating);
        Commander::the()->undo();
        EXPECT_EQ(rowsOf(v.settings), sorted(current));
    }
}

// Versions whose sets are stored against the defaults they were made from take a paste and a reset
// to their initial settings as versions of whole sets do, and their undo gives the rows back: the
// rows after each, as sqlite3 reads them, are the whole rows.
TEST_F(BulkSettingsTest, SetsStoredAgainstTheirDefaultsTakeChangesAsWholeSetsDo)
{
    const QList<Row> current = kMainRows + QList<Row>{"0|kelvin|6000", "0|tint|12", "0|okelvin|5300", "0|otint|4",
                                                      "0|rating|4", "0|exposureval|1.5"};
    const QList<Row> initial = kMainRows + QList<Row>{"0|kelvin|5300", "0|tint|4", "0|okelvin|5300", "0|otint|4", "0|rating|0"};
    struct Case
    {
        const char *name;
        bool reset;
        QList<Row> rows;
    };
    const Case cases[] = {
        {"a paste", false,
         kMainRows + QList<Row>{"0|kelvin|5600", "0|tint|12", "0|okelvin|5300", "0|otint|4", "0|rating|4",
                                "0|exposureval|1.5"}},
        {"the initial settings", true,
         kMainRows + QList<Row>{"0|kelvin|5300", "0|tint|4", "0|okelvin|5300", "0|otint|4", "0|rating|0",
                                "0|exposureval|1.5"}},
    };
    NewSettingsTable &table = *CatalogTables::instance().newSettingsTable();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RowVersion v = rowVersion(db(), current, initial);
        // Both sets stored again against the initial rows, as an import stores them.
        QMultiMap<int, NewSettingsItem> defaults;
        ASSERT_TRUE(table.getItems(defaults, v.initial, -1));
        const std::shared_ptr<const NewSettingsTable::Base> base = NewSettingsTable::makeBase(defaults);
        for (const DbID &set : {v.settings, v.initial}) {
            QMultiMap<int, NewSettingsItem> whole;
            ASSERT_TRUE(table.getItems(whole, set, -1));
            ASSERT_TRUE(table.addOrUpdate(whole, db(), false, base.get()));
        }
        ASSERT_NE(rowsOf(v.settings), sorted(current));
        ASSERT_TRUE(rowsOf(v.settings).contains("-1|-base|" + lumoratest::cli(m_catalog.file("settings"),
                                                                             "SELECT max(id) FROM SettingsBase;")));
        if (c.reset) {
            ASSERT_TRUE(Commander::the()->push(
                new BulkSettingsChangedCmd({v.version}, nullptr, QStringLiteral("Apply initial settings"))));
        } else {
            Settings paste = mainChange({{"kelvin", 5600}});
            ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &paste, QStringLiteral("Paste"))));
        }
        EXPECT_EQ(rowsOf(v.settings), sorted(c.rows));
        Commander::the()->undo();
        EXPECT_EQ(rowsOf(v.settings), sorted(current));
        Commander::the()->redo();
        EXPECT_EQ(rowsOf(v.settings), sorted(c.rows));
    }
}

// A version without the camera's as-shot white balance (no okelvin or otint row) takes the
// defaults' temperature and tint: its missing as-shot value once set every kelvin to 0, which no
// control takes.
TEST_F(BulkSettingsTest, ResetToTheDefaultsWithoutAnAsShotWhiteBalance)
{
    const QList<Row> current = kMainRows + QList<Row>{"0|kelvin|6000", "0|lkelvin|6100", "0|tint|12", "0|rating|4"};
    const RowVersion v = rowVersion(db(), current, current);
    Settings defaults = mainChange({{"kelvin", 5000}, {"lkelvin", 5000}, {"ckelvin", 5000}, {"tint", 0}, {"okelvin", 5000},
                                    {"otint", 0}});
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &defaults, QStringLiteral("Apply default: Neutral"))));
    EXPECT_EQ(rowsOf(v.settings),
              sorted(kMainRows + QList<Row>{"0|kelvin|5000", "0|lkelvin|5000", "0|ckelvin|5000", "0|tint|0", "0|rating|4"}));
    Commander::the()->undo();
    EXPECT_EQ(rowsOf(v.settings), sorted(current));
}

// Applied layers with regions replace the versions' layers. With a heal and clone layer too, every
// layer above the main one is the change's; without, a version's heal and clone layer stays
// below the applied layers; a heal and clone layer alone replaces the version's, or goes below
// the version's layers where it had none.
TEST_F(BulkSettingsTest, AppliedLayersAndTheHealAndCloneLayer)
{
    const QString clone = QString::number(Settings::kCloneLayerID);
    const QList<Row> healed = kMainRows + QList<Row>{"2|-layerID|2", "2|-layerPos|2", "2|-name|P1", "2|-enabled|true", "2|tint|2",
                                                     clone + "|-layerID|" + clone, clone + "|-layerPos|1",
                                                     clone + "|-name|Heal", clone + "|-enabled|true", clone + "|kelvin|4000",
                                                     clone + "|-region-1-Circular|" + regionRowText(4)};
    const QList<Row> plain = kMainRows + QList<Row>{"1|-layerID|1", "1|-layerPos|1", "1|-name|Q1", "1|-enabled|true", "1|tint|3"};
    auto appliedLayer = [&](int position) {
        return QList<Row>{"1|-layerID|1", QStringLiteral("1|-layerPos|%1").arg(position), "1|-name|Applied",
                          "1|-enabled|true", "1|tint|7", "1|-region-1-Circular|" + discText()};
    };
    auto appliedClone = [&](int position) {
        return QList<Row>{clone + "|-layerID|" + clone, clone + QStringLiteral("|-layerPos|%1").arg(position),
                          clone + "|-name|Healing", clone + "|-enabled|true", clone + "|-region-1-Circular|" + discText()};
    };
    auto oneLine = [](QList<Row> rows) {
        for (Row &row : rows)
            row.replace(u'\n', u' ');
        return rows;
    };
    struct Case
    {
        const char *name;
        bool layer;
        bool heal;
        QList<Row> healedAfter;
        QList<Row> plainAfter;
    };
    const Case cases[] = {
        {"layers and a heal and clone layer", true, true, kMainRows + appliedLayer(2) + appliedClone(1),
         kMainRows + appliedLayer(2) + appliedClone(1)},
        {"layers alone", true, false, oneLine(healed.mid(0, 3) + healed.mid(8)) + appliedLayer(3), kMainRows + appliedLayer(2)},
        {"a heal and clone layer alone", false, true, oneLine(healed.mid(0, 8)) + appliedClone(1),
         kMainRows + QList<Row>{"1|-layerID|1", "1|-layerPos|2", "1|-name|Q1", "1|-enabled|true", "1|tint|3"} + appliedClone(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RowVersion p = rowVersion(db(), healed);
        const RowVersion q = rowVersion(db(), plain);
        Settings change(false);
        change.setCurrentLayer(-1);
        if (c.heal)
            change.addLayer(regionLayer(Settings::kCloneLayerID, 1, "Healing"));
        if (c.layer) {
            SettingsLayer *layer = regionLayer(1, 2, "Applied");
            layer->options()->setInt(QStringLiteral("tint"), 0, 7);
            change.addLayer(layer);
        }
        ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({p.version, q.version}, &change, QStringLiteral("Paste"))));
        EXPECT_EQ(rowsOf(p.settings), sorted(c.healedAfter));
        EXPECT_EQ(rowsOf(q.settings), sorted(c.plainAfter));
        Commander::the()->undo();
        EXPECT_EQ(rowsOf(p.settings), sorted(oneLine(healed)));
        EXPECT_EQ(rowsOf(q.settings), sorted(plain));
    }
}

// Texts that would break spliced SQL are stored as given, byte for byte, in the settings rows,
// the layer names, the History rows and the revision's text; a purge name that is also a column
// name ("value") takes away no row of another name; undo gives every byte back.
TEST_F(BulkSettingsTest, HostileTextsAreDataAndPurgeNamesAreNames)
{
    const QString hostile[] = {QStringLiteral("'"), QStringLiteral("\""), QStringLiteral("%"), QStringLiteral("_"),
                               QStringLiteral("x') OR 1=1 --"), QStringLiteral("a'; DROP TABLE Version; --")};
    const QList<Row> others = kMainRows + QList<Row>{"0|caption|caption", "0|rating|2", "0|headline|value"};
    const RowVersion bystander = rowVersion(db(), others);
    for (const QString &text : hostile) {
        SCOPED_TRACE(text.toStdString());
        const RowVersion v = rowVersion(db(), others);
        Settings change = mainChange({{"label", 1}});
        change.mainLayer()->options()->setString(QStringLiteral("Headline"), 0, text);
        change.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, text);
        SettingsLayer *layer = regionLayer(1, 1, "");
        layer->setName(MString(text));
        change.addLayer(layer);
        ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({v.version}, &change, text,
                                                                      {QStringLiteral("value"), QStringLiteral("rating")})));
        const QString hex = QString::fromLatin1(text.toUtf8().toHex().toUpper());
        const QString file = m_catalog.file("settings");
        EXPECT_EQ(lumoratest::cli(file, QStringLiteral("SELECT hex(value) FROM NewSettings WHERE settingsID = %1 AND name = 'Headline'")
                                            .arg(v.settings.id())),
                  hex);
        EXPECT_EQ(lumoratest::cli(file, QStringLiteral("SELECT hex(value) FROM NewSettings WHERE settingsID = %1 AND name = '-name'")
                                            .arg(v.settings.id())),
                  hex);
        EXPECT_EQ(lumoratest::cli(file, QStringLiteral("SELECT hex(newValue) || ' ' || hex(oldValue) FROM History WHERE "
                                                       "settingsID = %1 AND name = 'keywordlist'")
                                            .arg(v.settings.id())),
                  hex + u' ' + QString::fromLatin1(('-' + text).toUtf8().toHex().toUpper()));
        EXPECT_EQ(lumoratest::cli(file, QStringLiteral("SELECT count(*) FROM Revision WHERE hex(newValue) = '%1'").arg(hex)),
                  QStringLiteral("1"));
        // The rating was purged, the other rows stay; the other version was not touched.
        const QStringList after = rowsOf(v.settings);
        EXPECT_TRUE(after.contains(QStringLiteral("0|caption|caption")));
        EXPECT_TRUE(after.contains(QStringLiteral("0|headline|value")));
        EXPECT_FALSE(after.contains(QStringLiteral("0|rating|2")));
        EXPECT_EQ(rowsOf(bystander.settings), sorted(others));
        EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), QStringLiteral("SELECT count(*) FROM Version")).toInt(), 2 + int(&text - hostile));
        Commander::the()->undo();
        EXPECT_EQ(rowsOf(v.settings), sorted(others));
    }
}

namespace {

using bulktest::InjectedFailure;

// Every kind of write the apply makes in a catalogue, refused by a trigger.
const InjectedFailure kApplyFailures[] = {
    {"settings", "BEFORE INSERT ON Revision"},   {"settings", "BEFORE INSERT ON History"},
    {"settings", "BEFORE UPDATE ON History"},    {"settings", "BEFORE INSERT ON NewSettings"},
    {"settings", "BEFORE UPDATE ON NewSettings"}, {"settings", "BEFORE DELETE ON NewSettings"},
    {"settings", "BEFORE UPDATE ON Settings"},   {"base", "BEFORE UPDATE ON Master"},
    {"base", "BEFORE UPDATE ON Version"},
};

} // namespace

// A write that fails in the second catalogue: that catalogue is left as it was, the first keeps
// the change, and the apply answers false. Once the write works again a second apply starts from
// nothing left behind.
TEST_F(BulkSettingsTest, AFailedWriteLeavesItsCatalogueAsItWas)
{
    for (const InjectedFailure &failure : kApplyFailures) {
        SCOPED_TRACE(failure.trigger);
        const RowVersion a = rowVersion(db(), kMainRows + QList<Row>{"0|rating|1"});
        // Rows to update, insert and take away, and a history step after the current one.
        const RowVersion b = rowVersion(second(), kMainRows + QList<Row>{"0|rating|1", "1|-layerID|1", "1|tint|2"});
        historyStep(b);
        const QString aBefore = state(db());
        inject(second(), failure);
        const QString bBefore = state(second());

        const Settings change = layeredChange();
        BulkApply command;
        EXPECT_FALSE(command.apply({a.version, b.version}, &change, QStringLiteral("Paste")));
        EXPECT_EQ(UndoDataTest::rowsDiff(state(second()), bBefore), QString());
        EXPECT_NE(state(db()), aBefore);
        EXPECT_TRUE(rowsOf(a.settings).contains(QStringLiteral("0|rating|4")));

        lift(second(), failure);
        BulkApply again;
        EXPECT_TRUE(again.apply({b.version}, &change, QStringLiteral("Paste")));
        EXPECT_EQ(rowsOf(b.settings), sorted(kMainRows + QList<Row>{"0|rating|4", "0|kelvin|5600", "3|-layerID|3", "3|-layerPos|1",
                                                                    "3|-name|Applied", "3|-enabled|true",
                                                                    "3|-region-1-Circular|" + discText()}));
    }
}

// The indicator shows for more than 50 versions, both for the change and for its undo.
TEST_F(BulkSettingsTest, TheProgressIndicatorShowsAboveFiftyVersions)
{
    QStringList shown;
    CommanderNeighbours::installed().makeProgress = [&shown](const QString &label) {
        shown << label;
        return std::make_unique<CommandProgress>();
    };
    QList<DbID> versions;
    for (int i = 0; i < 51; ++i)
        versions << rowVersion(db(), kMainRows).version;
    const Settings change = mainChange({{"rating", 2}});
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd(versions.mid(0, 50), &change, QStringLiteral("Fifty"))));
    EXPECT_EQ(shown, QStringList());
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd(versions, &change, QStringLiteral("Fifty-one"))));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Applying settings")});
    Commander::the()->undo();
    EXPECT_EQ(shown.size(), 2);
}

// The product's own sidecars: the temporary catalogue's masters are always queued, with the
// temporary flag; another catalogue's only while catalogue sidecars are allowed. The writer is
// woken once per catalogue that queued some.
TEST_F(BulkSettingsTest, SidecarsOfTheTemporaryCatalogueAreAlwaysQueued)
{
    const DbIndex temporaryBefore = DbManager::tmpDb();
    const bool preference = globals->preferences().allowCatalogXMPCreation;
    DbManagerTestAccess::setTmpDb(second());
    auto queued = [](const DbID &master) {
        MSqlQuery query(DbManager::rootDb(), false);
        EXPECT_TRUE(query.run(QStringLiteral("SELECT group_concat(tmp) FROM MXmpExport WHERE db = ? AND id = ?"),
                              {workqueue::catalogText(master.database()), qint64(master.id())}));
        return query.next() ? query.value(0).toString() : QString();
    };
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        globals->preferences().allowCatalogXMPCreation = allowed;
        const RowVersion a = rowVersion(db(), kMainRows);
        const RowVersion b = rowVersion(second(), kMainRows);
        const int wakes = sidecarWakes;
        const Settings change = mainChange({{"rating", 5}});
        ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({a.version, b.version}, &change, QStringLiteral("Rate"))));
        EXPECT_EQ(queued(a.master), allowed ? QStringLiteral("0") : QString());
        EXPECT_EQ(queued(b.master), QStringLiteral("1"));
        EXPECT_EQ(sidecarWakes, wakes + (allowed ? 2 : 1));
        CatalogTables::instance().mxmpExportTable()->removeMaster(a.master);
        CatalogTables::instance().mxmpExportTable()->removeMaster(b.master);
        // The undo queues them by the same rule.
        Commander::the()->undo();
        EXPECT_EQ(queued(a.master), allowed ? QStringLiteral("0") : QString());
        EXPECT_EQ(queued(b.master), QStringLiteral("1"));
        CatalogTables::instance().mxmpExportTable()->removeMaster(a.master);
        CatalogTables::instance().mxmpExportTable()->removeMaster(b.master);
    }
    DbManagerTestAccess::setTmpDb(temporaryBefore);
    globals->preferences().allowCatalogXMPCreation = preference;
}

// The rating and label a change sets reach the sidecars once their writers ran, as exiftool reads
// them: the product's own sidecar (the one the change queues) in the version's settings, and the
// standard sidecar as xmp:Rating and xmp:Label (its writer needs the file's EXIF: the corpus
// JPEG).
TEST_F(BulkSettingsTest, TheWrittenSidecarsHoldTheRatingAndLabel)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    const bool images = !lumoratest::testImagesDir().isEmpty();
    const AssetPtr<VersionAsset> version = images ? versionOf(QStringLiteral("rated.jpg"), librarytest::corpusJpeg())
                                                  : madeVersion(QStringLiteral("rated.jpg"));
    ASSERT_FALSE(version.isNull());
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    master->appendVersion(version->getID());
    makePrincipal(*master.get(), version->getID());
    const Settings change = mainChange({{"rating", 4}, {"label", 3}});
    ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd({version->getID()}, &change, QStringLiteral("Rate"))));
    auto tags = [](const QString &file, const QStringList &names) {
        return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-s")} + names + QStringList{file}));
    };

    ASSERT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(master->getID(), true))), 0);
    const QString own = tags(pathOf(QStringLiteral("rated.jpg.xmp")),
                             {QStringLiteral("-XMP-dmf:VersionsSettingsLayersOptionsRating"),
                              QStringLiteral("-XMP-dmf:VersionsSettingsLayersOptionsLabel")});
    EXPECT_TRUE(own.contains(QRegularExpression(QStringLiteral("OptionsRating\\s*: 4\\b")))) << own.toStdString();
    EXPECT_TRUE(own.contains(QRegularExpression(QStringLiteral("OptionsLabel\\s*: 3\\b")))) << own.toStdString();

    if (!images)
        GTEST_SKIP() << "no test images: the standard sidecar was not written";
    ASSERT_EQ(waitFor(BaseAssetPtr(new XmpWriterAsset(master->getID(), false))), 0);
    const QString standard = tags(pathOf(QStringLiteral("rated.xmp")), {QStringLiteral("-XMP-xmp:Rating"), QStringLiteral("-XMP-xmp:Label")});
    EXPECT_TRUE(standard.contains(QRegularExpression(QStringLiteral("Rating\\s*: 4\\b")))) << standard.toStdString();
    EXPECT_TRUE(standard.contains(QRegularExpression(QStringLiteral("Label\\s*: Green\\b")))) << standard.toStdString();
}

// A sidecar writer beside a rating, its undo and its redo takes the master's mark off only with a
// sidecar that holds the rating the mark counts (exiftool reads it), in two interleavings: run
// whole between the catalogue's commit and the refresh of the versions in memory, the version's
// settings having been loaded again just before the commit (a progress box's events let a view
// load them); and held at its read of the mark, after it had waited for the settings, while the
// step runs whole. Both wrote the rating of before and took the mark off, so a run ended before
// the command's queued write never put the rating into the sidecar.
TEST_F(BulkSettingsTest, AWriterBesideARatingClearsTheMarkOnlyWithTheRatingWritten)
{
    if (!lumoratest::haveTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool is not installed";
    const bool images = !lumoratest::testImagesDir().isEmpty();
    // More versions than the progress box shows for.
    QList<DbID> others;
    for (int i = 0; i < 51; ++i)
        others << rowVersion(db(), kMainRows).version;
    enum class Interleaving { InTheCommit, HeldAtTheMark };
    int made = 0;
    for (const bool own : {true, false}) {
        if (!own && !images) {
            Commander::the()->clear();
            CatalogTables::instance().mxmpExportTable()->removeAll();
            GTEST_SKIP() << "no test images: the standard sidecar's writer was not tried";
        }
        for (const Interleaving interleaving : {Interleaving::InTheCommit, Interleaving::HeldAtTheMark}) {
            SCOPED_TRACE(QStringLiteral("%1 sidecar, %2")
                             .arg(own ? QStringLiteral("own") : QStringLiteral("standard"),
                                  interleaving == Interleaving::InTheCommit ? QStringLiteral("in the commit")
                                                                            : QStringLiteral("held at the mark"))
                             .toStdString());
            Commander::the()->clear();
            const QString name = QStringLiteral("rated%1.jpg").arg(++made);
            const AssetPtr<VersionAsset> version = images ? versionOf(name, librarytest::corpusJpeg()) : madeVersion(name);
            ASSERT_FALSE(version.isNull());
            const AssetPtr<ImageMasterAsset> master = version->imageMaster();
            master->appendVersion(version->getID());
            makePrincipal(*master.get(), version->getID());
            const DbID id = master->getID();
            const AssetPtr<SettingsAsset> settings = version->settingsAsset();
            const QString sidecar = own ? pathOf(name + QStringLiteral(".xmp"))
                                        : pathOf(QStringLiteral("rated%1.xmp").arg(made));
            const auto sidecarRating = [&] {
                const QString tag = own ? QStringLiteral("-XMP-dmf:VersionsSettingsLayersOptionsRating")
                                        : QStringLiteral("-XMP-xmp:Rating");
                return QString::fromUtf8(lumoratest::runTool(QStringLiteral("exiftool"), {"-s3", tag, sidecar})).trimmed();
            };
            const QList<DbID> targets = others + QList<DbID>{version->getID()};
            const Settings one = mainChange({{"rating", 1}});
            const Settings four = mainChange({{"rating", 4}});
            ASSERT_TRUE(Commander::the()->push(new BulkSettingsChangedCmd(targets, &one, QStringLiteral("Rate"))));

            const struct
            {
                const char *step;
                std::function<void()> run;
                const char *rating;
            } steps[] = {
                {"rate 4", [&] { Commander::the()->push(new BulkSettingsChangedCmd(targets, &four, QStringLiteral("Rate"))); }, "4"},
                {"undo", [] { Commander::the()->undo(); }, "1"},
                {"redo", [] { Commander::the()->redo(); }, "4"},
            };
            for (const auto &step : steps) {
                SCOPED_TRACE(step.step);
                // The settings in memory as a view of the picture holds them.
                ASSERT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
                int written = -1;
                if (interleaving == Interleaving::InTheCommit) {
                    CommanderNeighbours::installed().makeProgress = [&](const QString &) {
                        EXPECT_EQ(waitFor(BaseAssetPtr(settings.get())), 0);
                        return std::make_unique<CommandProgress>();
                    };
                    BulkSettingsChangedCmd::setCommittedHook([&](quint64 committed) {
                        if (committed == id.database())
                            written = waitFor(BaseAssetPtr(new XmpWriterAsset(id, own)));
                    });
                    step.run();
                    BulkSettingsChangedCmd::setCommittedHook(nullptr);
                    CommanderNeighbours::installed().makeProgress = nullptr;
                } else {
                    std::mutex mutex;
                    std::condition_variable changed;
                    bool arrived = false;
                    bool released = false;
                    int reads = 0;
                    XmpWriterAsset::setMarkHook([&](const DbID &master) {
                        std::unique_lock<std::mutex> lock(mutex);
                        if (master != id || reads++ > 0)
                            return;
                        arrived = true;
                        changed.notify_all();
                        changed.wait(lock, [&] { return released; });
                    });
                    std::thread writer([&] {
                        const BaseAssetPtr asset(new XmpWriterAsset(id, own));
                        AutoUser user;
                        written = asset->waitBlock(user);
                        // Also when the writer ended before its mark: the test does not wait for ever.
                        std::lock_guard<std::mutex> lock(mutex);
                        arrived = true;
                        changed.notify_all();
                    });
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        changed.wait(lock, [&] { return arrived; });
                    }
                    step.run();
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        released = true;
                    }
                    changed.notify_all();
                    writer.join();
                    XmpWriterAsset::setMarkHook(nullptr);
                    EXPECT_GE(reads, 1) << "the writer read the mark";
                }
                EXPECT_EQ(written, 0);
                EXPECT_EQ(sidecarRating(), QLatin1String(step.rating));
                EXPECT_EQ(CatalogTables::instance().masterTable()->sidecarMark(id), 0);
            }
        }
    }
    Commander::the()->clear();
    CatalogTables::instance().mxmpExportTable()->removeAll();
}
