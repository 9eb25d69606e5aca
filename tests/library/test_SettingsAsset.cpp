// The settings asset: loading from the catalog, the region conversion, the history, storing in
// one transaction, changes with their notices, and undo and redo after a reload.

#include "AssetTestSupport.h"
#include "LibraryTestSupport.h"
#include "SettingsTestSupport.h"

#include "AssetDB.h"
#include "AssetRequestor.h"
#include "ChildProcess.h"
#include "CatalogTables.h"
#include "FreeRotation.h"
#include "HistoryTable.h"
#include "MSqlQuery.h"
#include "MessageCapture.h"
#include "NewSettingsTable.h"
#include "ResourceManager.h"
#include "SettingsAsset.h"
#include "SettingsHistoryRecord.h"
#include "SettingsTable.h"
#include "SettingsVersion.h"
#include "SnooperHub.h"
#include "SpawnedTool.h"
#include "TestSupport.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <vector>
#include <thread>

using namespace settingstest;

namespace {

// A disc whose centre travels with it, registered as "Circular" for these tests: the region
// conversion moves centres, and a reload must find them where the write left them.
class Spot : public TestDisc
{
public:
    Spot() = default;
    Spot(int id, int position, QPointF centre) : TestDisc(id, position) { m_at = centre; }
    SettingsRegion *duplicate() const override { return new Spot(*this); }
    void update(const SettingsRegion &other) override
    {
        TestDisc::update(other);
        if (const auto *spot = dynamic_cast<const Spot *>(&other))
            m_at = spot->m_at;
    }
    bool operator==(const SettingsRegion &other) const override
    {
        const auto *spot = dynamic_cast<const Spot *>(&other);
        return spot && TestDisc::operator==(other) && spot->m_at == m_at;
    }
    void applyTransform(const QTransform &transform) override { m_at = transform.map(m_at); }
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override
    {
        if (!TestDisc::saveXMP(meta, itemPath, namespaceURI))
            return false;
        const QByteArray ns = namespaceURI.toUtf8();
        settingsxmp::setText(meta, ns, itemPath + "mreg:x", QString::number(m_at.x(), 'g', 17));
        settingsxmp::setText(meta, ns, itemPath + "mreg:y", QString::number(m_at.y(), 'g', 17));
        return true;
    }
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override
    {
        if (!TestDisc::loadXMP(meta, itemPath, namespaceURI))
            return false;
        QString x;
        QString y;
        const QByteArray ns = namespaceURI.toUtf8();
        if (settingsxmp::getText(meta, ns, itemPath + "mreg:x", x) && settingsxmp::getText(meta, ns, itemPath + "mreg:y", y))
            m_at = QPointF(x.toDouble(), y.toDouble());
        return true;
    }
    QPointF at() const { return m_at; }

private:
    Spot(const Spot &) = default;
    QPointF m_at;
};

// The version as the settings asset sees it; its image master is a stand-in that loads at once.
class VersionDouble : public librarytest::KindAsset, public SettingsVersion
{
public:
    explicit VersionDouble(const DbID &settingsID)
        : KindAsset(CatalogKind::Version, librarytest::allocatorNamed("Asset")), m_settingsID(settingsID),
          m_master(new librarytest::KindAsset(CatalogKind::ImageMaster, librarytest::allocatorNamed("Asset")))
    {
    }
    DbID getSettingsID() override { return m_settingsID; }
    AssetPtr<VersionAsset> versionAsset() override { return AssetPtr<VersionAsset>(); }
    BaseAssetPtr masterAsset() override { return m_master; }
    QSize masterFullSize() override { return QSize(4000, 3000); }
    void markMasterDirty() override { ++masterMarked; }
    void settingsChanged(Settings *) override { ++changesTold; }

    int masterMarked = 0;
    int changesTold = 0;

private:
    DbID m_settingsID;
    BaseAssetPtr m_master;
};

// Records what a requestor of the settings asset hears, with the exposure the asset held then.
class SettingsNoticeListener : public AssetRequestor, public SettingsSnooper
{
public:
    explicit SettingsNoticeListener(SettingsAsset *asset) : m_asset(asset) {}
    ~SettingsNoticeListener() override { m_registration.end(); }
    void settingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &, Settings *change,
                         bool before) override
    {
        EXPECT_EQ(settings.asset(), m_asset);
        heard << QStringLiteral("%1 %2 change %3")
                     .arg(before ? "before" : "after")
                     .arg(exposure(m_asset->settings()))
                     .arg(exposure(change));
    }
    void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &,
                                Settings *change) override
    {
        if (settings.asset() == m_asset)
            heard << QStringLiteral("hub %1 change %2").arg(exposure(m_asset->settings())).arg(exposure(change));
    }
    static double exposure(Settings *s)
    {
        bool found = false;
        return s->mainLayer() ? s->mainLayer()->options()->getDouble(QStringLiteral("exposureval"), 0, found) : -1;
    }

    QStringList heard;

private:
    SettingsAsset *m_asset;
    SnooperRegistration m_registration{static_cast<SettingsSnooper *>(this)};
};

using Rows = QMultiMap<int, NewSettingsItem>;

// Settings whose main layer holds only the exposure.
Settings exposureSettings(double value)
{
    Settings settings(false);
    auto *main = new SettingsLayer;
    main->setLayerID(0);
    main->setLayerPos(0);
    main->setOptions(new OptionList(false));
    main->options()->setDouble(QStringLiteral("exposureval"), 0, value);
    settings.addLayer(main);
    return settings;
}

bool storeRows(Settings &settings, DbID set)
{
    Rows rows;
    settings.toSettingsItems(rows, set, true, nullptr);
    return CatalogTables::instance().newSettingsTable()->addOrUpdate(rows, set.database(), false);
}


class SettingsAssetTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        optionxmptest::ensureNamespaces();
        if (!ResourceManager::io())
            lumoratest::keepForProcess(new ResourceManager(2, 2));
        m_spot = SettingsRegion::registerKind("Circular", [] { return static_cast<SettingsRegion *>(new Spot); });
        m_set = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        ASSERT_TRUE(m_set.isValid());
        m_version = new VersionDouble(m_set);
    }
    void TearDown() override { SettingsRegion::registerKind("Circular", m_spot); }

    AssetPtr<SettingsAsset> newAsset() { return AssetPtr<SettingsAsset>(new SettingsAsset(m_version)); }
    // Loads the asset on a thread of its own, as the IO resource would; the wait's error.
    static int load(const AssetPtr<SettingsAsset> &asset) { return assettest::waitOnThread(BaseAssetPtr(asset.get())); }
    // Stores whole settings as the set's rows.
    void store(Settings &s)
    {
        Rows rows;
        s.toSettingsItems(rows, m_set, true, nullptr);
        ASSERT_TRUE(CatalogTables::instance().newSettingsTable()->addOrUpdate(rows, db(), false));
    }
    QStringList sql(const QString &statement) const
    {
        return lumoratest::cliLines(m_catalog.file("settings"), statement);
    }
    // The settings the set's stored rows give.
    std::string storedSettings() const
    {
        Rows rows;
        EXPECT_TRUE(CatalogTables::instance().newSettingsTable()->getItems(rows, m_set, -1));
        Settings s(false);
        s.fromSettingsItems(rows, m_set, true, true);
        return settingstest::describe(s);
    }
    static Settings exposureChange(double value)
    {
        Settings change(false);
        SettingsLayer *l = deltaLayer(0, -1);
        l->setOptions(new OptionList(true));
        l->options()->setDouble(QStringLiteral("exposureval"), 0, value);
        change.addLayer(l);
        return change;
    }
    // A layer that a change puts above the main layer.
    static SettingsLayer *newLayer(int id, const char *name)
    {
        auto *l = new SettingsLayer;
        l->setLayerID(id);
        l->setLayerPos(1);
        l->setOptions(new OptionList(true));
        l->setName(MString(name));
        return l;
    }
    // Records a step and applies it, as the settings-change command does.
    static void applyStep(SettingsAsset &asset, Settings &change, const QString &text)
    {
        SettingsHistoryRecord *record = asset.makeNewSettingsHistoryRecord(&change, text);
        qDeleteAll(asset.pruneHistory());
        asset.addHistory(record);
        asset.lastChange() = change;
        asset.changeSettings(&change);
    }

    FactoryTables m_tables;
    SettingsRegion::Maker m_spot = nullptr;
    DbID m_set;
    AssetPtr<VersionDouble> m_version;
};

} // namespace

TEST_F(SettingsAssetTest, ANewAsset)
{
    AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(DbID(3, 17))));
    EXPECT_EQ(asset->id(), DbID(3, 17));
    EXPECT_EQ(asset->settingsRow().getID(), DbID(3, 17));
    EXPECT_EQ(asset->currentHistory(), -1);
    EXPECT_EQ(asset->numHistory(), 0);
    EXPECT_EQ(asset->settings()->numLayers(), 0);
    EXPECT_FALSE(asset->valid());

    AssetPtr<SettingsAsset> orphan(new SettingsAsset(BaseAssetPtr()));
    EXPECT_FALSE(orphan->id().isValid());
    lumoratest::MessageCapture capture;
    EXPECT_EQ(load(orphan), 1);
    EXPECT_TRUE(capture.contains("SettingsAsset::run() - table item has bad ID"));
}

// A version's settings load on the catalog readers, beside the one IO thread, which an import's
// batches and the photographers' files keep busy: with every slot of the IO resource taken, a
// load asked for through the scheduler still completes, with the stored rows.
TEST_F(SettingsAssetTest, LoadsWhileTheIoResourceIsTaken)
{
    Settings stored = exposureSettings(0.75);
    store(stored);
    AssetPtr<SettingsAsset> asset = newAsset();
    ASSERT_NE(ResourceManager::catalogReading(), nullptr);
    EXPECT_EQ(asset->resource(), ResourceManager::catalogReading());

    TMResource *io = ResourceManager::io();
    ASSERT_TRUE(io->tryStop());
    struct Release {
        TMResource *io;
        ~Release() { io->releaseStop(); }
    } release{io};
    asset->waitRedispatch()->lock()->unlock();
    QElapsedTimer timer;
    timer.start();
    while (asset->isActive() && timer.elapsed() < 30000)
        QThread::msleep(2);
    ASSERT_FALSE(asset->isActive());
    EXPECT_EQ(asset->waitList()->error(), 0);
    ASSERT_TRUE(asset->valid());
    bool found = false;
    ASSERT_NE(asset->settings()->mainLayer(), nullptr);
    EXPECT_EQ(asset->settings()->mainLayer()->options()->getDouble(QStringLiteral("exposureval"), 0, found), 0.75);
    EXPECT_TRUE(found);
}

// The history is read by revision; the row's revision picks the current record.
TEST_F(SettingsAssetTest, LoadsTheHistory)
{
    const struct
    {
        int current;
        int index;
    } cases[] = {{12, 1}, {99, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        sql(QStringLiteral("DELETE FROM History; DELETE FROM Revision;"
                           "INSERT INTO History VALUES (%1, 15, 'exposureval', '3', '2', 0, 0);"
                           "INSERT INTO History VALUES (%1, 10, 'exposureval', '1', '0', 0, 0);"
                           "INSERT INTO History VALUES (%1, 12, 'exposureval', '2', '1', 0, 0);"
                           "INSERT INTO Revision VALUES (10, 'Ten', 0); INSERT INTO Revision VALUES (12, 'Twelve', 0);"
                           "UPDATE Settings SET currentHistory = %2 WHERE id = %1;")
                .arg(m_set.id())
                .arg(c.current));
        AssetPtr<SettingsAsset> asset = newAsset();
        lumoratest::MessageCapture capture;
        ASSERT_EQ(load(asset), 0);
        EXPECT_TRUE(asset->valid());
        // No rows: the main layer from the factory defaults, with a log line.
        EXPECT_NE(asset->settings()->mainLayer(), nullptr);
        EXPECT_TRUE(capture.contains("hold no main layer"));
        ASSERT_EQ(asset->numHistory(), 3);
        EXPECT_EQ(asset->currentHistory(), c.index);
        const QStringList texts{"Ten", "Twelve", ""};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(asset->historyAt(i)->closed());
            EXPECT_FALSE(asset->historyAt(i)->dirty());
            EXPECT_EQ(asset->historyAt(i)->text(), texts[i]);
        }
        EXPECT_EQ(asset->historyAt(2)->revision(), 15);
        EXPECT_EQ(asset->historyAt(0)->redo(), asset->historyAt(0)->redo());
    }
}

// A version whose set lost its rows (a crash between the catalog files' commits) loads the last
// settings of the version that committed, its import settings, not the factory defaults; the
// next write stores them under the version's own set. Without import settings either, it starts
// from the factory defaults as before.
TEST_F(SettingsAssetTest, ASetWithoutRowsLoadsTheImportSettings)
{
    const DbID imported = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
    ASSERT_TRUE(imported.isValid());
    Settings committed = exposureSettings(1.5);
    ASSERT_TRUE(storeRows(committed, imported));
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, rating, "
                                   "label, tag, sortdate, remove, uuid) VALUES (5000, 0, 0, %1, %2, 'v', 0, 0, 0, '', 0, '');")
                        .arg(m_set.id())
                        .arg(imported.id()));

    AssetPtr<SettingsAsset> asset = newAsset();
    lumoratest::MessageCapture capture;
    ASSERT_EQ(load(asset), 0);
    EXPECT_TRUE(capture.contains("the version's import settings"));
    EXPECT_FALSE(capture.contains("it starts from the factory defaults"));
    EXPECT_EQ(SettingsNoticeListener::exposure(asset->settings()), 1.5);
    EXPECT_TRUE(asset->getDirty());
    auto *store = dynamic_cast<SettingsWriteBack *>(asset.asset());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->writeToCatalog());
    EXPECT_EQ(storedSettings(), settingstest::describe(*asset->settings()));

    const DbID lone = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
    lumoratest::cli(m_catalog.file("base"),
                    QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, rating, "
                                   "label, tag, sortdate, remove, uuid) VALUES (5001, 0, 0, %1, 0, 'w', 0, 0, 0, '', 0, '');")
                        .arg(lone.id()));
    AssetPtr<SettingsAsset> bare(new SettingsAsset(new VersionDouble(lone)));
    lumoratest::MessageCapture factory;
    ASSERT_EQ(load(bare), 0);
    EXPECT_TRUE(factory.contains("it starts from the factory defaults"));
}

// A catalog made by the program before sets were stored against their defaults (its sets whole,
// schema version 20) is brought up to date as it opens: its sets then keep only what differs
// from the values most of them share, and every version's settings load as they loaded before,
// with their edits, presets, region layers and keywords; an edit after the upgrade is stored
// against the same defaults and loads back.
TEST_F(SettingsAssetTest, AnOldCatalogOpensUpgradedWithEverySetAsBefore)
{
    struct Case
    {
        const char *what;
        std::function<void(Settings &)> edit;
    };
    const auto option = [](const char *name, double value) {
        return [name, value](Settings &s) { s.mainLayer()->options()->setDouble(QLatin1String(name), 0, value); };
    };
    const Case cases[] = {
        {"as imported", [](Settings &) {}},
        {"as imported, its own white balance", [](Settings &s) { s.mainLayer()->options()->setInt("kelvin", 0, 5200); }},
        {"as imported, its own marks", [](Settings &s) {
             s.mainLayer()->options()->setInt("rating", 0, 4);
             s.mainLayer()->options()->setInt("label", 0, 2);
         }},
        {"an exposure edit", option("exposureval", 0.8)},
        {"a preset's tone", [](Settings &s) {
             OptionList *options = s.mainLayer()->options();
             options->setDouble("highlightval", 0, -30);
             options->setDouble("shadowval", 0, 25);
             options->setBool("sharpenon", 0, false);
         }},
        {"a region layer and a region of the main layer", [](Settings &s) {
             auto *layer = new SettingsLayer;
             layer->setLayerID(1);
             layer->setLayerPos(1);
             layer->setName(MString("Dodge"));
             layer->setOptions(new OptionList(true));
             layer->options()->setDouble("exposureval", 0, 0.5);
             layer->addRegion(new Spot(0, 0, QPointF(120, 80)));
             layer->addRegion(new Spot(1, 1, QPointF(10, 20)));
             s.addLayer(layer);
             s.mainLayer()->addRegion(new Spot(0, 0, QPointF(100, 200)));
             s.setCurrentLayer(1);
         }},
        {"keywords", [](Settings &s) { s.mainLayer()->options()->setString("keywordlist", 0, "dog,cat,Animals;Bird"); }},
    };
    QList<DbID> sets;
    QStringList before;
    const auto loaded = [](const DbID &set) {
        AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(set)));
        EXPECT_EQ(load(asset), 0);
        return settingstest::describe(*asset->settings());
    };
    for (const Case &c : cases) {
        // A version's settings as an import makes them: every option of the main layer held.
        Settings s = exposureSettings(0);
        s.setRespectsTransform(true);
        c.edit(s);
        // The program before stored the whole rows, as a store without defaults still does.
        const DbID set = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        ASSERT_TRUE(storeRows(s, set)) << c.what;
        sets << set;
        before << QString::fromStdString(loaded(set));
        EXPECT_EQ(before.last().toStdString(), settingstest::describe(s)) << c.what;
    }
    const int wholeRows = sql("SELECT count(*) FROM NewSettings;").value(0).toInt();
    ASSERT_GT(wholeRows, 100 * int(sets.size()));
    // Its rows in the table with row ids that catalogs of that schema held.
    lumoratest::unkeySettingsRows(m_catalog.file("settings"));
    sql("DROP VIEW SettingsValue; DROP TABLE SettingsBaseRow; DROP TABLE SettingsBase;");
    lumoratest::cli(m_catalog.file("base"), "UPDATE Info SET value = '20' WHERE key = 'SchemaVersion';");

    lumoratest::ScriptedPrompter prompter;
    ASSERT_TRUE(AssetDB::validateDb(db()));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(lumoratest::cli(m_catalog.file("base"), "SELECT value FROM Info WHERE key = 'SchemaVersion';"), "28");
    EXPECT_EQ(sql("SELECT count(*) FROM SettingsBase;"), QStringList({"1"}));
    // A set as imported holds its base and what the others do not share: its marks are its base's.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = %1;").arg(sets[0].id())),
              QStringList({"1"}));
    EXPECT_LT(sql("SELECT count(*) FROM NewSettings;").value(0).toInt(), wholeRows / 5);
    // The pages the whole sets took are given back.
    EXPECT_EQ(sql("PRAGMA freelist_count;"), QStringList({"0"}));
    for (qsizetype i = 0; i < sets.size(); ++i)
        EXPECT_EQ(loaded(sets[i]), before[i].toStdString()) << cases[i].what;

    AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(sets[3])));
    ASSERT_EQ(load(asset), 0);
    asset->settings()->mainLayer()->options()->setDouble("exposureval", 0, -1.25);
    asset->setDirty(true);
    ASSERT_TRUE(asset->write());
    const std::string edited = settingstest::describe(*asset->settings());
    EXPECT_EQ(loaded(sets[3]), edited);
    EXPECT_EQ(sql(QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = %1 AND name IN ('-base', 'exposureval') "
                                 "ORDER BY name;")
                      .arg(sets[3].id())),
              QStringList({"1", "-1.25"}));
}

// Arguments: a catalog folder of the older form. Opens the catalog, prints "ready", opens it as the
// program does (which upgrades it), prints "opened" (or "refused") and waits to be killed.
LUMORA_TEST_CHILD(catalogUpgrader)
{
    FactoryTables factory;
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0), QStringLiteral("Old"));
    std::printf("ready\n");
    std::fflush(stdout);
    lumoratest::ScriptedPrompter prompter;
    std::printf(AssetDB::validateDb(db) ? "opened\n" : "refused\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

// A catalog of the older form whose upgrade is killed at any moment opens again with every
// version's settings as before: the upgrade either committed or left the old rows as they were,
// byte for byte.
TEST_F(SettingsAssetTest, AnUpgradeKilledAtAnyMomentLosesNoSettings)
{
    QTemporaryDir made;
    const QString model = QDir(made.path()).filePath(QStringLiteral("model"));
    ASSERT_TRUE(QDir().mkpath(model));
    const DbIndex modelDb = DbManagerTestAccess::createCatalog(model, QStringLiteral("Old"));
    ASSERT_NE(modelDb, DbIndex(0));
    // Sets of a few kinds, every seventh with a region layer, as the older program stored them.
    constexpr int kSets = 1200;
    QList<quint64> ids;
    {
        MSqlQuery query(modelDb, true);
        query.transaction(true);
        for (int i = 0; i < kSets; ++i) {
            Settings s = exposureSettings(0.5 * (i % 4));
            s.setRespectsTransform(true);
            s.mainLayer()->options()->setInt("kelvin", 0, 5000 + 100 * (i % 3));
            if (i % 7 == 0) {
                auto *layer = new SettingsLayer;
                layer->setLayerID(1);
                layer->setLayerPos(1);
                layer->setOptions(new OptionList(true));
                layer->options()->setDouble("exposureval", 0, 0.25);
                layer->addRegion(new Spot(0, 0, QPointF(i, 2 * i)));
                s.addLayer(layer);
            }
            const DbID set = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), modelDb);
            ASSERT_TRUE(storeRows(s, set));
            ids << set.id();
        }
        ASSERT_TRUE(query.commit());
    }
    const auto describeSet = [](const DbID &set) {
        AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(set)));
        EXPECT_EQ(load(asset), 0);
        return settingstest::describe(*asset->settings());
    };
    QMap<quint64, std::string> expected;
    for (qsizetype i = 0; i < ids.size(); i += 29)
        expected.insert(ids[i], describeSet(DbID(modelDb, ids[i])));
    const QString modelSettings = QDir(model).filePath(QStringLiteral("settings"));
    lumoratest::unkeySettingsRows(modelSettings);
    lumoratest::cli(modelSettings, "DROP VIEW SettingsValue; DROP TABLE SettingsBaseRow; DROP TABLE SettingsBase;");
    lumoratest::cli(QDir(model).filePath(QStringLiteral("base")), "UPDATE Info SET value = '20' WHERE key = 'SchemaVersion';");
    const QString allRows = QStringLiteral("SELECT * FROM NewSettings ORDER BY 1, 2, 3;");
    const QByteArray oldRows = QCryptographicHash::hash(lumoratest::cli(modelSettings, allRows).toUtf8(), QCryptographicHash::Sha256);

    // Round 0 runs the upgrade to its end and times it; the others kill it spread over that time.
    constexpr int kRounds = 9;
    qint64 upgradeMs = 0;
    int left = 0;
    int upgraded = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString folder = QDir(made.path()).filePath(QStringLiteral("round%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char *file : {"base", "thumbs", "settings", "meta"})
            lumoratest::cli(QDir(model).filePath(QLatin1String(file)),
                            QStringLiteral("VACUUM INTO '%1';").arg(QDir(folder).filePath(QLatin1String(file))));
        const qint64 killAfter = round == 0 ? -1 : upgradeMs * (round - 1) / (kRounds - 2);
        SCOPED_TRACE(QStringLiteral("round %1, killed %2 ms after ready").arg(round).arg(killAfter).toStdString());
        lumoratest::SpawnedChild child;
        ASSERT_TRUE(child.start("catalogUpgrader", {folder}));
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("ready\n") && child.waitForOutput(20) && waited.elapsed() < 120000)
            output += child.takeOutput();
        ASSERT_TRUE(output.contains("ready\n")) << child.error().toStdString();
        QElapsedTimer since;
        since.start();
        if (round == 0) {
            while (!output.contains("opened\n") && !output.contains("refused\n") && child.waitForOutput(20)
                   && since.elapsed() < 120000)
                output += child.takeOutput();
            ASSERT_TRUE(output.contains("opened\n")) << child.error().toStdString();
            upgradeMs = std::max<qint64>(since.elapsed(), 1);
        } else if (killAfter > 0) {
            QThread::msleep(quint64(killAfter));
        }
        child.kill();
        ASSERT_TRUE(child.waitForEnd(60000));
        EXPECT_EQ(lumoratest::cli(QDir(folder).filePath(QStringLiteral("base")),
                                  QStringLiteral("ATTACH '%1/settings' AS s; PRAGMA main.integrity_check; PRAGMA "
                                                 "s.integrity_check;")
                                      .arg(folder)),
                  QStringLiteral("ok\nok"));
        const QString version = lumoratest::cli(QDir(folder).filePath(QStringLiteral("base")),
                                                "SELECT value FROM Info WHERE key = 'SchemaVersion';");
        const QString settings = QDir(folder).filePath(QStringLiteral("settings"));
        if (version == "20") {
            ++left;
            EXPECT_EQ(QCryptographicHash::hash(lumoratest::cli(settings, allRows).toUtf8(), QCryptographicHash::Sha256), oldRows);
        } else {
            EXPECT_EQ(version, "28");
            ++upgraded;
        }
        // Opened again, as the next start opens it.
        const DbIndex reopened = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Old"));
        lumoratest::ScriptedPrompter prompter;
        ASSERT_TRUE(AssetDB::validateDb(reopened));
        EXPECT_LT(lumoratest::cli(settings, "SELECT count(*) FROM NewSettings;").toInt(), 20 * kSets);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(describeSet(DbID(reopened, it.key())), it.value()) << it.key();
        DbManagerTestAccess::unmount(reopened);
    }
    std::printf("upgrade of %d sets: %lld ms; killed rounds left at the old form: %d, upgraded: %d\n", kSets,
                static_cast<long long>(upgradeMs), left, upgraded);
}

// Settings stored before region coordinates referred to the unrotated image have the regions of
// their layers mapped back once; the clone layer and the main layer keep theirs.
TEST_F(SettingsAssetTest, RegionsOfRotatedSettingsAreMappedOnce)
{
    const struct
    {
        double degrees;
        bool secondLayer;
        bool mapped;
    } cases[] = {{2, true, true}, {0, true, false}, {2, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " " << c.secondLayer);
        Settings s(true);
        s.mainLayer()->options()->setDouble(QStringLiteral("rotateangle"), 0, c.degrees);
        s.mainLayer()->addRegion(new Spot(0, 0, QPointF(100, 200)));
        s.setRespectsTransform(false);
        if (c.secondLayer) {
            for (int id : {1, Settings::kCloneLayerID}) {
                auto *l = new SettingsLayer;
                l->setLayerID(id);
                l->setOptions(new OptionList(true));
                l->addRegion(new Spot(0, 0, QPointF(100, 200)));
                s.addLayer(l);
            }
        }
        sql(QStringLiteral("DELETE FROM NewSettings; DELETE FROM NewSettingsMulti;"));
        store(s);

        AssetPtr<SettingsAsset> asset = newAsset();
        ASSERT_EQ(load(asset), 0);
        Settings *loaded = asset->settings();
        EXPECT_TRUE(loaded->respectsTransform());
        const auto at = [&](int layer) { return dynamic_cast<Spot *>(loaded->layerByID(layer)->regionByID(0))->at(); };
        EXPECT_EQ(at(0), QPointF(100, 200));
        if (!c.secondLayer)
            continue;
        EXPECT_EQ(at(Settings::kCloneLayerID), QPointF(100, 200));
        const QTransform inverse =
            freerotation::createTransform(c.degrees * M_PI / 180, QSize(4000, 3000)).inverted();
        const QPointF expected = c.mapped ? inverse.map(QPointF(100, 200)) : QPointF(100, 200);
        EXPECT_NEAR(at(1).x(), expected.x(), 1e-9);
        EXPECT_NEAR(at(1).y(), expected.y(), 1e-9);

        // Written and loaded again, the regions stay where they are.
        asset->setDirty(true);
        ASSERT_TRUE(asset->write());
        asset->invalidate();
        ASSERT_EQ(load(asset), 0);
        EXPECT_NEAR(at(1).x(), expected.x(), 1e-9);
        EXPECT_NEAR(at(1).y(), expected.y(), 1e-9);
    }
}

TEST(FreeRotation, RotationHelpers)
{
    FactoryTables tables;
    OptionList options(true);
    EXPECT_EQ(freerotation::angleRadians(&options), 0);
    EXPECT_EQ(freerotation::angleRadians(nullptr), 0);
    options.setDouble(QStringLiteral("rotateangle"), 0, 90);
    EXPECT_DOUBLE_EQ(freerotation::angleRadians(&options), M_PI / 2);

    // A quarter turn of a 400 x 300 image: its corners land on the box 300 x 400 from (0, 0).
    const QTransform t = freerotation::createTransform(M_PI / 2, QSize(400, 300));
    const QRectF box = t.mapRect(QRectF(0, 0, 400, 300));
    EXPECT_NEAR(box.left(), 0, 1e-9);
    EXPECT_NEAR(box.top(), 0, 1e-9);
    EXPECT_NEAR(box.width(), 300, 1e-9);
    EXPECT_NEAR(box.height(), 400, 1e-9);
    const QPointF centre = t.map(QPointF(200, 150));
    EXPECT_NEAR(centre.x(), 150, 1e-9);
    EXPECT_NEAR(centre.y(), 200, 1e-9);
}

TEST_F(SettingsAssetTest, HistoryList)
{
    AssetPtr<SettingsAsset> asset = newAsset();
    SettingsHistoryRecord *a = new SettingsHistoryRecord(asset.get());
    SettingsHistoryRecord *b = new SettingsHistoryRecord(asset.get());
    SettingsHistoryRecord *c = new SettingsHistoryRecord(asset.get());
    for (SettingsHistoryRecord *r : {a, b, c})
        asset->addHistory(r);
    asset->setCurrentHistory(0);

    QList<SettingsHistoryRecord *> pruned = asset->pruneHistory();
    EXPECT_EQ(pruned, QList<SettingsHistoryRecord *>({b, c}));
    EXPECT_EQ(asset->numHistory(), 1);
    SettingsHistoryRecord *d = new SettingsHistoryRecord(asset.get());
    asset->addHistory(d);
    asset->restoreHistory(pruned);
    EXPECT_EQ(asset->historyAt(0), a);
    EXPECT_EQ(asset->historyAt(1), d);
    EXPECT_EQ(asset->historyAt(2), b);
    EXPECT_EQ(asset->historyAt(3), c);
    EXPECT_EQ(asset->currentHistory(), 1);

    // A new record drops the redo branch.
    asset->setCurrentHistory(0);
    SettingsHistoryRecord *e = new SettingsHistoryRecord(asset.get());
    asset->addHistory(e);
    EXPECT_EQ(asset->numHistory(), 2);
    EXPECT_EQ(asset->currentHistoryRecord(), e);
    EXPECT_EQ(asset->historyAt(5), nullptr);
    EXPECT_EQ(asset->historyAt(-1), nullptr);
    // Records without rows have nothing to apply.
    EXPECT_EQ(e->redo(), nullptr);
    EXPECT_EQ(e->undo(), nullptr);
    EXPECT_THROW(SettingsHistoryRecord(asset.get(), nullptr, QString()), std::invalid_argument);
}

TEST_F(SettingsAssetTest, MergeFoldsSimilarChangesIntoAnOpenStep)
{
    AssetPtr<SettingsAsset> asset = newAsset();
    ASSERT_EQ(load(asset), 0);
    Settings first = exposureChange(0.5);
    applyStep(*asset.get(), first, "Exposure");

    Settings second = exposureChange(0.75);
    EXPECT_TRUE(asset->merge(&second));
    asset->changeSettings(&second);
    SettingsHistoryRecord *record = asset->currentHistoryRecord();
    QStringList exposure;
    for (const NewSettingsItem &r : record->items())
        if (r.name() == "exposureval")
            exposure << r.value() + "|" + r.oldValue();
    EXPECT_EQ(exposure, QStringList({"0.75|0"}));
    // The step's undo still goes back to before its first change.
    Settings version(asset->settings());
    version.update(record->undo(), true);
    EXPECT_EQ(SettingsNoticeListener::exposure(&version), 0);

    Settings other = exposureChange(1);
    other.mainLayer()->options()->setDouble(QStringLiteral("fillamount"), 0, 3);
    EXPECT_FALSE(asset->merge(&other)); // not similar
    asset->closeCurrentHistory();
    Settings third = exposureChange(1);
    EXPECT_FALSE(asset->merge(&third)); // closed
    EXPECT_EQ(SettingsNoticeListener::exposure(record->redo()), 0.75);
}

// A clean asset writes nothing: not even a query is opened (the catalog of this id is not open).
TEST_F(SettingsAssetTest, CleanWriteOpensNoTransaction)
{
    AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(DbID(9999, 5))));
    EXPECT_NO_THROW(EXPECT_TRUE(asset->write()));
}

TEST_F(SettingsAssetTest, WriteStoresSettingsHistoryAndRevisions)
{
    AssetPtr<SettingsAsset> asset = newAsset();
    ASSERT_EQ(load(asset), 0);
    Settings first = exposureChange(0.5);
    applyStep(*asset.get(), first, "Brighter");
    Settings second(false);
    second.addLayer(newLayer(1, "Dodge"));
    applyStep(*asset.get(), second, "New layer");
    SettingsHistoryRecord *one = asset->historyAt(0);
    SettingsHistoryRecord *two = asset->historyAt(1);
    EXPECT_EQ(two->revision(), one->revision() + 1);

    // As the settings writers reach it.
    auto *store = dynamic_cast<SettingsWriteBack *>(asset.asset());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->writeToCatalog());
    EXPECT_FALSE(asset->getDirty());
    for (SettingsHistoryRecord *r : {one, two}) {
        EXPECT_FALSE(r->dirty());
        EXPECT_TRUE(r->closed());
    }
    const QString set = QString::number(m_set.id());
    EXPECT_EQ(sql("SELECT revision, newValue FROM Revision ORDER BY revision;"),
              QStringList({QStringLiteral("%1|Brighter").arg(one->revision()), QStringLiteral("%1|New layer").arg(two->revision())}));
    EXPECT_EQ(sql("SELECT DISTINCT revision FROM History WHERE settingsID = " + set + " ORDER BY revision;"),
              QStringList({QString::number(one->revision()), QString::number(two->revision())}));
    EXPECT_EQ(sql("SELECT newValue, oldValue FROM History WHERE name = 'exposureval';"), QStringList({"0.5|0"}));
    const QStringList settingsRow = sql("SELECT currentHistory, modifiedDate != '' FROM Settings WHERE id = " + set + ";");
    EXPECT_EQ(settingsRow, QStringList({QStringLiteral("%1|1").arg(two->revision())}));
    EXPECT_EQ(storedSettings(), settingstest::describe(*asset->settings()));
}

// A table call that fails rolls the whole write back: the catalog keeps what it held, and the
// asset stays dirty with its records unwritten.
TEST_F(SettingsAssetTest, AFailedTableCallWritesNothing)
{
    AssetPtr<SettingsAsset> asset = newAsset();
    ASSERT_EQ(load(asset), 0);
    Settings first = exposureChange(0.5);
    applyStep(*asset.get(), first, "Brighter");
    ASSERT_TRUE(asset->write());
    const QString dump = "SELECT 'S', * FROM NewSettings UNION ALL SELECT 'M', * FROM NewSettingsMulti UNION ALL "
                         "SELECT 'H', settingsID, revision, name, newValue, oldValue FROM History UNION ALL "
                         "SELECT 'R', revision, newValue, '', '', '' FROM Revision UNION ALL "
                         "SELECT 'T', id, currentHistory, modifiedDate, '', '' FROM Settings ORDER BY 1, 2, 3, 4;";
    const QStringList before = sql(dump);

    for (const char *trigger : {"BEFORE INSERT ON History", "BEFORE UPDATE ON Settings", "BEFORE INSERT ON NewSettingsMulti"}) {
        SCOPED_TRACE(trigger);
        sql(QStringLiteral("DROP TRIGGER IF EXISTS fail; CREATE TRIGGER fail %1 BEGIN SELECT RAISE(ABORT, 'injected'); END;")
                .arg(trigger));
        Settings next = exposureChange(0.25);
        next.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("a,b"));
        applyStep(*asset.get(), next, "Darker");
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(asset->write());
        EXPECT_TRUE(capture.contains("could not be stored"));
        EXPECT_EQ(sql(dump), before);
        EXPECT_TRUE(asset->getDirty());
        EXPECT_TRUE(asset->currentHistoryRecord()->dirty());
    }
    sql("DROP TRIGGER fail;");
    ASSERT_TRUE(asset->write());
    EXPECT_EQ(storedSettings(), settingstest::describe(*asset->settings()));
}

// Without a version a change is applied and announced, and the answer is false; requestors hear
// of it before and after, the change hub after them.
TEST_F(SettingsAssetTest, ChangeNotices)
{
    for (bool withVersion : {false, true}) {
        SCOPED_TRACE(withVersion);
        AssetPtr<SettingsAsset> asset = withVersion ? newAsset() : AssetPtr<SettingsAsset>(new SettingsAsset(BaseAssetPtr()));
        {
            std::lock_guard<AssetMutex> lock(*asset->assetMutex());
            *asset->settings() = Settings(true);
        }
        SettingsNoticeListener listener(asset.get());
        listener.addAsset(asset, 0);
        Settings change = exposureChange(0.5);
        EXPECT_EQ(asset->changeSettings(&change), withVersion);
        EXPECT_EQ(SettingsNoticeListener::exposure(asset->settings()), 0.5);
        EXPECT_TRUE(asset->getDirty());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(listener.heard, QStringList({"before 0 change 0.5", "after 0.5 change 0.5", "hub 0.5 change 0.5"}));
        if (withVersion) {
            EXPECT_EQ(m_version->masterMarked, 1);
            EXPECT_EQ(m_version->changesTold, 1);
        }
        // The version allocator's notice of a change written elsewhere.
        listener.heard.clear();
        Settings written = exposureChange(0.5);
        dynamic_cast<SettingsWriteBack *>(asset.asset())->postSettingsChanged(asset->version(), &written, false);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(listener.heard, QStringList({"after 0.5 change 0.5", "hub 0.5 change 0.5"}));
        listener.removeAsset(asset);
    }
}

// Changes on the GUI thread while a worker writes: the stored rows end equal to the settings.
TEST_F(SettingsAssetTest, ChangesWhileAWorkerWrites)
{
    AssetPtr<SettingsAsset> asset = newAsset();
    ASSERT_EQ(load(asset), 0);
    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        while (!done.load()) {
            std::lock_guard<AssetMutex> lock(*asset->assetMutex());
            asset->write();
            writes.fetch_add(1);
        }
    });
    for (int i = 1; i <= 200; ++i) {
        Settings change = exposureChange(i / 100.0);
        change.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0,
                                                 QStringLiteral("k%1,k%2").arg(i % 7).arg(i % 5));
        change.setReplacesLists(true);
        asset->changeSettings(&change);
        QCoreApplication::sendPostedEvents();
        if (i % 50 == 0)
            while (writes.load() < i / 50) // let the writer in now and then
                std::this_thread::yield();
    }
    done.store(true);
    writer.join();
    ASSERT_TRUE(asset->write());
    EXPECT_EQ(storedSettings(), settingstest::describe(*asset->settings()));
}

// After a reload, the records undo and redo each step exactly: keywords and a deleted layer too.
TEST_F(SettingsAssetTest, UndoAndRedoAfterAReload)
{
    std::vector<std::string> states;
    {
        AssetPtr<SettingsAsset> asset = newAsset();
        ASSERT_EQ(load(asset), 0);
        // Start from settings as a reload gives them.
        asset->setDirty(true);
        ASSERT_TRUE(asset->write());
        states.push_back(settingstest::describe(*asset->settings()));

        Settings addLayer(false);
        SettingsLayer *added = newLayer(1, "Dodge");
        added->options()->setDouble(QStringLiteral("exposureval"), 0, 1.5);
        added->addRegion(new Spot(0, 0, QPointF(5, 6)));
        addLayer.addLayer(added);
        Settings keywords = exposureChange(0.5);
        keywords.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("sky,sea;blue"));
        Settings deleteLayer(false);
        deleteLayer.addDeleteLayer(1);
        Settings lessKeywords = exposureChange(0.5);
        lessKeywords.mainLayer()->options()->setString(QStringLiteral("keywordlist"), 0, QStringLiteral("-sky,gull"));
        const std::pair<Settings *, const char *> steps[] = {
            {&addLayer, "Add layer"}, {&keywords, "Keywords"}, {&deleteLayer, "Delete layer"}, {&lessKeywords, "Keywords"}};
        for (const auto &[change, text] : steps) {
            applyStep(*asset.get(), *change, QString::fromLatin1(text));
            asset->closeCurrentHistory();
            states.push_back(settingstest::describe(*asset->settings()));
        }
        ASSERT_TRUE(asset->write());
        for (int i = 1; i < asset->numHistory(); ++i)
            EXPECT_EQ(asset->historyAt(i)->revision(), asset->historyAt(i - 1)->revision() + 1);
    }

    AssetPtr<SettingsAsset> reloaded = newAsset();
    ASSERT_EQ(load(reloaded), 0);
    ASSERT_EQ(reloaded->numHistory(), 4);
    ASSERT_EQ(reloaded->currentHistory(), 3);
    EXPECT_EQ(settingstest::describe(*reloaded->settings()), states[4]);
    for (int i = 3; i >= 0; --i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reloaded->historyAt(i)->doUndo());
        EXPECT_EQ(settingstest::describe(*reloaded->settings()), states[size_t(i)]);
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reloaded->historyAt(i)->doRedo());
        EXPECT_EQ(settingstest::describe(*reloaded->settings()), states[size_t(i) + 1]);
    }
    QCoreApplication::sendPostedEvents();

    // Revision numbers count per catalog.
    lumoratest::TestCatalog other;
    ASSERT_TRUE(other.isValid());
    AssetPtr<SettingsAsset> elsewhere(new SettingsAsset(new VersionDouble(DbID(other.index(), 1100))));
    Settings change = exposureChange(2);
    std::unique_ptr<SettingsHistoryRecord> record(elsewhere->makeNewSettingsHistoryRecord(&change, "x"));
    EXPECT_EQ(record->revision(), 0);
    std::unique_ptr<SettingsHistoryRecord> next(reloaded->makeNewSettingsHistoryRecord(&change, "y"));
    EXPECT_EQ(next->revision(), reloaded->historyAt(3)->revision() + 1);
}


// Arguments: a catalog folder. Opens the catalog and prints "ready"; then, round after round,
// makes a version as an import does (its import and current settings sets and its row, in one
// transaction over the catalog's files) and prints "version <set>", and edits its exposure five
// times through its settings asset, printing "committed <set> <exposure>" after each write. Runs
// until it is killed.
LUMORA_TEST_CHILD(settingsEditor)
{
    FactoryTables factory;
    if (!ResourceManager::io())
        lumoratest::keepForProcess(new ResourceManager(2, 2));
    const DbIndex db = DbManagerTestAccess::openCatalog(arguments.value(0));
    std::printf("ready\n");
    std::fflush(stdout);
    SettingsTable &sets = *CatalogTables::instance().settingsTable();
    for (;;) {
        DbID current;
        {
            MSqlQuery query(db, true);
            query.transaction(true);
            const DbID imported = sets.addSettings(SettingsTableItem(), db);
            current = sets.addSettings(SettingsTableItem(), db);
            Settings start = exposureSettings(0);
            VersionTableItem row;
            row.setSettingsID(current);
            row.setImportSettingsID(imported);
            if (!imported.isValid() || !current.isValid() || !storeRows(start, imported) || !storeRows(start, current)
                || !CatalogTables::instance().versionTable()->addItem(row, db) || !query.commit())
                return 2;
        }
        std::printf("version %llu\n", static_cast<unsigned long long>(current.id()));
        std::fflush(stdout);
        AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(current)));
        if (assettest::waitOnThread(BaseAssetPtr(asset.get())) != 0)
            return 3;
        for (int exposure = 1; exposure <= 5; ++exposure) {
            Settings change(false);
            SettingsLayer *layer = deltaLayer(0, -1);
            layer->setOptions(new OptionList(true));
            layer->options()->setDouble(QStringLiteral("exposureval"), 0, exposure);
            change.addLayer(layer);
            SettingsHistoryRecord *record = asset->makeNewSettingsHistoryRecord(&change, QStringLiteral("Exposure"));
            qDeleteAll(asset->pruneHistory());
            asset->addHistory(record);
            asset->changeSettings(&change);
            if (!dynamic_cast<SettingsWriteBack *>(asset.asset())->writeToCatalog())
                return 4;
            std::printf("committed %llu %d\n", static_cast<unsigned long long>(current.id()), exposure);
            std::fflush(stdout);
        }
    }
}

// Edits killed at random moments (1 to 300 ms after the editor was ready), 100 times, four
// editors at a time on four catalogs: after each kill every file of the catalog is whole, and once
// the catalogs are opened again every version an editor had made loads with its last committed
// exposure (or the one written just before the kill), never with the factory defaults.
TEST_F(SettingsAssetTest, KilledEditsLoseNoCommittedSettings)
{
    constexpr int kAtOnce = 4;
    constexpr int kKills = 100;
    struct Catalog {
        QTemporaryDir dir;
        QMap<quint64, int> committed; // set -> last exposure the editor reported
    };
    std::vector<std::unique_ptr<Catalog>> catalogs;
    for (int i = 0; i < kAtOnce; ++i) {
        catalogs.push_back(std::make_unique<Catalog>());
        ASSERT_NE(DbManagerTestAccess::createCatalog(catalogs.back()->dir.path(), QStringLiteral("Edited")), DbIndex(0));
    }
    std::mt19937 random(75);
    std::uniform_int_distribution<int> moment(1, 300);
    // The editors are started with posix_spawn, not QProcess: QProcess starts a child with a
    // vfork-style clone after which ThreadSanitizer no longer sees the starting thread's locks, for
    // the rest of the process (decision 350). They are still killed from a thread of their own, so
    // that the main thread keeps nothing of their handling.
    std::thread editing([&] {
        for (int round = 0; round < kKills / kAtOnce; ++round) {
            std::vector<std::unique_ptr<lumoratest::SpawnedChild>> editors;
            for (const auto &catalog : catalogs) {
                editors.push_back(std::make_unique<lumoratest::SpawnedChild>());
                ASSERT_TRUE(editors.back()->start("settingsEditor", {catalog->dir.path()}));
            }
            std::vector<QByteArray> outputs(kAtOnce);
            std::vector<QElapsedTimer> ready(kAtOnce);
            std::vector<int> after(kAtOnce);
            for (int i = 0; i < kAtOnce; ++i) {
                lumoratest::SpawnedChild &child = *editors[i];
                QElapsedTimer waited;
                waited.start();
                while (!outputs[i].contains("ready\n") && child.waitForOutput(20) && waited.elapsed() < 120000)
                    outputs[i] += child.takeOutput();
                outputs[i] += child.takeOutput();
                ASSERT_TRUE(outputs[i].contains("ready\n")) << child.error().toStdString();
                ready[i].start();
                after[i] = moment(random);
            }
            // Each editor is killed its own moment after it was seen ready, the earliest first.
            std::vector<int> order(kAtOnce);
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&](int a, int b) { return after[a] - ready[a].elapsed() < after[b] - ready[b].elapsed(); });
            for (int i : order) {
                SCOPED_TRACE(QStringLiteral("round %1, catalog %2, killed after %3 ms").arg(round).arg(i).arg(after[i]).toStdString());
                lumoratest::SpawnedChild &child = *editors[i];
                const qint64 left = after[i] - ready[i].elapsed();
                if (left > 0)
                    QThread::msleep(quint64(left));
                child.kill();
                ASSERT_TRUE(child.waitForEnd(60000));
                ASSERT_TRUE(child.crashed()) << "the editor stopped by itself: " << child.error().toStdString();
                outputs[i] += child.takeOutput();
                for (const QByteArray &line : outputs[i].split('\n')) {
                    const QList<QByteArray> words = line.split(' ');
                    if (words.size() == 2 && words[0] == "version")
                        catalogs[i]->committed.insert(words[1].toULongLong(), 0);
                    else if (words.size() == 3 && words[0] == "committed")
                        catalogs[i]->committed.insert(words[1].toULongLong(), words[2].toInt());
                }
                const QString folder = catalogs[i]->dir.path();
                EXPECT_EQ(lumoratest::cli(QDir(folder).filePath(QStringLiteral("base")),
                                          QStringLiteral("ATTACH '%1/thumbs' AS t; ATTACH '%1/settings' AS s; ATTACH "
                                                         "'%1/meta' AS m; PRAGMA main.integrity_check; PRAGMA "
                                                         "t.integrity_check; PRAGMA s.integrity_check; PRAGMA "
                                                         "m.integrity_check;")
                                              .arg(folder)),
                          QStringLiteral("ok\nok\nok\nok"));
            }
        }
    });
    editing.join();
    // The catalogs opened again, as the next start opens them.
    lumoratest::MessageCapture capture;
    qsizetype versions = 0;
    for (const auto &catalog : catalogs) {
        const DbIndex reopened = DbManagerTestAccess::openCatalog(catalog->dir.path(), QStringLiteral("Edited"));
        ASSERT_TRUE(AssetDB::validateDb(reopened));
        versions += catalog->committed.size();
        for (auto it = catalog->committed.cbegin(); it != catalog->committed.cend(); ++it) {
            SCOPED_TRACE(it.key());
            AssetPtr<SettingsAsset> asset(new SettingsAsset(new VersionDouble(DbID(reopened, it.key()))));
            ASSERT_EQ(load(asset), 0);
            const double exposure = SettingsNoticeListener::exposure(asset->settings());
            // A write that committed just before the kill may not have been reported.
            EXPECT_TRUE(exposure == it.value() || exposure == it.value() + 1) << exposure << " after " << it.value();
        }
    }
    EXPECT_GT(versions, 0);
    EXPECT_FALSE(capture.contains("it starts from the factory defaults"));
    std::printf("%lld versions made by the editors, %d kills\n", static_cast<long long>(versions), kKills);
}
