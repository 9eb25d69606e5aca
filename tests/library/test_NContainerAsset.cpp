// Query containers over catalogs written with the sqlite3 program: the set-up forms, the
// statements, the members they find, the changes they follow and the notices they send.

#include "MasterTestSupport.h"

#include "AssetHub.h"
#include "AssetRequestor.h"
#include "ContainerAsset.h"
#include "DbManager.h"
#include "NContainerAsset.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "SnooperHub.h"
#include "VersionAsset.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using librarytest::MasterTest;

namespace {

// The folder tree of the test catalog. Container ids: 12 a folder and 15 a stack whose
// descriptions read like SQL, 17 a folder with a removed entry, 50 a folder holding the folder 20 and the
// container 21 (no folder), 30 a query container, 31 a container with an empty description, 40
// a folder holding the query container. Entries are the Container rows' hids.
const char *const kTree =
    "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, viewed) VALUES "
    "(12, 5, 0, 0, 0, 0, '1=1; DROP TABLE Version', 0, 0), (15, 0, 0, 104, 0, 0, 'C.type = 4', 0, 0), "
    "(17, 6, 0, 0, 0, 0, NULL, 0, 0), (50, 8, 0, 0, 0, 0, '', 0, 0), (20, 7, 0, 0, 50, 0, '', 0, 0), "
    "(21, 0, 0, 0, 50, 0, NULL, 0, 0), "
    "(30, 0, 0, 0, 0, 0, 'C.childID in (select id from Version where rating >= 4)', 0, 0), "
    "(31, 0, 0, 0, 0, 0, '', 0, 0), (40, 9, 0, 0, 0, 0, '', 0, 0);"
    "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) VALUES "
    "(1, 12, 100, 0, '', 2, 0, 0, 0), (2, 12, 101, 0, '', 2, 0, 0, 0), (3, 50, 20, 0, '', 4, 0, 0, 0), "
    "(4, 50, 21, 0, '', 4, 0, 0, 0), (5, 20, 102, 0, '', 2, 0, 0, 0), (6, 21, 103, 0, '', 2, 0, 0, 0), "
    "(7, 15, 104, 0, '', 2, 0, 0, 0), (8, 15, 100, 0, '', 2, 0, 0, 0), (9, 17, 105, 0, '', 2, 0, 0, 0), "
    "(10, 17, 106, 0, '', 2, 0, 0, 1), (11, 31, 101, 0, '', 2, 0, 0, 0), (12, 40, 30, 0, '', 4, 0, 0, 0), "
    "(13, 50, 107, 0, '', 2, 0, 0, 0);"
    "INSERT INTO Version (id, masterID, name, rating, label, remove) VALUES "
    "(100, 1, 'a', 5, 0, 0), (101, 1, 'b', 1, 0, 0), (102, 1, 'c', 4, 0, 0), (103, 1, 'd', 2, 0, 0), "
    "(104, 1, 'e', 5, 0, 0), (105, 1, 'f', 0, 0, 0), (106, 1, 'g', 5, 0, 0), (107, 1, 'h', 3, 0, 0);";

// Hears the query containers' notices, in order: "-" for removed, "+" for added, then the hids.
class NoticeLog : public AssetRequestor
{
public:
    void containerChildrenAdded(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &children) override
    {
        log.append(line(u'+', children));
    }
    void containerChildrenRemoved(const AssetPtr<NContainerAsset> &, const QList<QPair<HID, DbID>> &children) override
    {
        log.append(line(u'-', children));
    }
    QStringList log;

private:
    static QString line(QChar sign, const QList<QPair<HID, DbID>> &children)
    {
        QStringList parts;
        for (const auto &[entry, object] : children)
            parts.append(QStringLiteral("%1:%2").arg(entry.id()).arg(object.id()));
        return sign + parts.join(u' ');
    }
};

// Counts its runs, and the containers alive.
class TestContainer : public NContainerAsset
{
public:
    TestContainer() { s_live.fetch_add(1); }
    ~TestContainer() override { s_live.fetch_sub(1); }
    TMReturnStatus run() override
    {
        runs.fetch_add(1);
        return NContainerAsset::run();
    }
    std::atomic<int> runs{0};
    static inline std::atomic<int> s_live{0};
};

// The file-system cleaner's stand-in: valid once it has run.
class CleanerDouble : public IoAsset
{
public:
    CleanerDouble() : IoAsset(BaseAssetPtr(), Asset::s_allocator) {}
    bool valid() override { return m_done.load(); }
    TMReturnStatus run() override
    {
        s_runs.fetch_add(1);
        m_done.store(true);
        return complete(0);
    }
    static inline std::atomic<int> s_runs{0};

private:
    std::atomic<bool> m_done{false};
};

class NContainerAssetTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AssetHub::instance(); // lives on this, the GUI, thread
        sql(QString::fromLatin1(kTree));
    }
    void TearDown() override
    {
        // The notices still in the hub hold their containers, and a worker lets its container go
        // just after waking its waiters: once both are done, the containers of this test are gone
        // before its catalog, and no later change reaches them.
        QDeadlineTimer deadline(10000);
        do
            deliver();
        while (TestContainer::s_live.load() != 0 && !deadline.hasExpired());
        EXPECT_EQ(TestContainer::s_live.load(), 0) << "every container of the test is gone";
        MasterTest::TearDown();
    }

    QString sql(const QString &statement) { return lumoratest::cli(m_catalog.file("base"), statement); }

    static AssetPtr<NContainerAsset> make() { return AssetPtr<NContainerAsset>(new TestContainer); }
    static int runs(const AssetPtr<NContainerAsset> &container)
    {
        return static_cast<TestContainer *>(container.get())->runs.load();
    }

    // The members as "hid:object" in entry order, after a run.
    QStringList members(const AssetPtr<NContainerAsset> &container)
    {
        EXPECT_EQ(waitFor(container), 0);
        QStringList out;
        const QMap<HID, DbID> entries = container->entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            EXPECT_EQ(it.key().database(), db());
            out.append(QStringLiteral("%1:%2").arg(it.key().id()).arg(it.value().id()));
        }
        return out;
    }
    // What sqlite3 selects from Container, as "hid:childID" in hid order.
    QStringList selected(const QString &where)
    {
        QStringList out;
        for (const QString &line : lumoratest::cliLines(
                 m_catalog.file("base"),
                 QStringLiteral("SELECT hid || ':' || childID FROM Container WHERE %1 ORDER BY hid;").arg(where)))
            out.append(line);
        return out;
    }
    // Runs the events of this thread: timers and the asset hub's notices.
    static void deliver()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    static ContainerChildItem child(const HID &hid, quint64 id, int type)
    {
        ContainerChildItem item;
        item.setHid(hid);
        item.setID(DbID(hid.database(), id));
        item.setType(type);
        return item;
    }
    AssetPtr<ContainerAsset> folderAsset(quint64 id)
    {
        return AssetPtr<ContainerAsset>(new ContainerAsset(DbID(db(), id), AssetPtr<ContainerAsset>()));
    }
    DbID id(quint64 row) const { return DbID(db(), row); }
    HID hid(quint64 row) const { return HID(db(), row); }
};

// A catalog container decides the form: the query container covers its catalog under its
// description; every other one covers its own entries (and, in mode 2, those of its child
// containers without a folder), and the description of a folder is never run.
TEST_F(NContainerAssetTest, TheCatalogContainerDecidesTheForm)
{
    const QString byRating = QStringLiteral("remove = 0 AND childID IN (SELECT id FROM Version WHERE rating >= 4)");
    const struct {
        const char *what;
        quint64 container;
        bool singleSource;
        QString where;
    } cases[] = {
        {"a folder whose description reads like SQL", 12, true, QStringLiteral("id = 12 AND remove = 0")},
        {"an empty description", 31, true, QStringLiteral("id = 31 AND remove = 0")},
        {"a stack whose description reads like a condition", 15, true, QStringLiteral("id = 15 AND remove = 0")},
        {"a container without folder or description", 21, true, QStringLiteral("id = 21 AND remove = 0")},
        {"a folder with a container without folder", 50, true, QStringLiteral("id IN (50, 21) AND remove = 0")},
        {"a query container", 30, false, byRating},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AssetPtr<NContainerAsset> container = make();
        container->initialize(id(c.container));
        EXPECT_EQ(container->id(), id(c.container));
        EXPECT_EQ(container->isSingleSource(), c.singleSource);
        EXPECT_EQ(container->singleSourceContainerId(), c.singleSource ? id(c.container) : DbID());
        EXPECT_FALSE(container->containsTheWorld());
        EXPECT_EQ(members(container), selected(c.where));
    }
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Version")), QStringLiteral("8")) << "no description was run";

    // From an entry: the container holding it, the folder 40 for the query container's entry.
    AssetPtr<NContainerAsset> fromEntry = make();
    fromEntry->initialize(hid(12));
    EXPECT_EQ(fromEntry->id(), id(40));
    EXPECT_EQ(members(fromEntry), QStringList{"12:30"});

    // An unknown id leaves the container as it was.
    AssetPtr<NContainerAsset> unknown = make();
    unknown->initialize(id(999));
    EXPECT_EQ(unknown->id(), DbID());
    EXPECT_FALSE(unknown->isSingleSource());
}

// Whole catalogs without a condition: nothing to compute, and the world; with a condition for
// one of two catalogs, the other selects nothing.
TEST_F(NContainerAssetTest, WholeCatalogs)
{
    AssetPtr<NContainerAsset> world = make();
    QSignalSpy worldSpy(world.get(), &NContainerAsset::containsTheWorldChanged);
    world->initialize(RefinementStrings(), QList<quint64>{db()});
    EXPECT_TRUE(world->containsTheWorld());
    EXPECT_TRUE(members(world).isEmpty());
    ASSERT_EQ(worldSpy.size(), 1);
    EXPECT_TRUE(worldSpy.at(0).at(0).toBool());

    lumoratest::TestCatalog other;
    ASSERT_TRUE(other.isValid());
    lumoratest::cli(other.file("base"), QString::fromLatin1(kTree));
    RefinementStrings refinements;
    refinements.setCondition(db(), QStringLiteral("C.type = 2"));
    AssetPtr<NContainerAsset> two = make();
    QSignalSpy refinementSpy(two.get(), &NContainerAsset::refinementsChanged);
    two->initialize(refinements, QList<quint64>{db(), other.index()});
    EXPECT_FALSE(two->containsTheWorld());
    EXPECT_EQ(refinementSpy.size(), 1);
    EXPECT_EQ(members(two), selected(QStringLiteral("type = 2 AND remove = 0")));
    EXPECT_EQ(two->statementFor(other.index()),
              QStringLiteral("select C.hid, C.childID, C.type from Container C where 0 and C.remove = 0"));
    EXPECT_EQ(two->statementFor(db()),
              QStringLiteral("select C.hid, C.childID, C.type from Container C where (C.type = ?) and C.remove = 0"));
    two->initialize(refinements, QList<quint64>{db()});
    EXPECT_EQ(refinementSpy.size(), 1) << "equal refinements are no change";

    // A change in a catalog the container does not cover finds nothing there, even where the
    // refinements hold a condition for it.
    RefinementStrings both = refinements;
    both.setCondition(other.index(), QStringLiteral("C.type = 2"));
    AssetPtr<NContainerAsset> one = make();
    one->initialize(both, QList<quint64>{db()});
    const QStringList before = members(one);
    one->snoopedContainerChildrenAdded(AssetPtr<ContainerAsset>(), {child(HID(other.index(), 1), 100, 2)});
    deliver();
    EXPECT_EQ(members(one), before);
}

// Mode 2 takes child containers without a folder, mode 3 every child container; the sources'
// row numbers go into the statement as they are collected.
TEST_F(NContainerAssetTest, ExplicitContainersAndTheirChildren)
{
    AssetPtr<NContainerAsset> mode2 = make();
    mode2->initialize(RefinementStrings(), QList<DbID>{id(50)}, false);
    EXPECT_EQ(members(mode2), selected(QStringLiteral("id IN (50, 21) AND remove = 0")));
    AssetPtr<NContainerAsset> mode3 = make();
    mode3->initialize(RefinementStrings(), QList<DbID>{id(50)}, true);
    EXPECT_FALSE(mode3->isSingleSource());
    EXPECT_EQ(members(mode3), selected(QStringLiteral("id IN (50, 20, 21) AND remove = 0")));

    AssetPtr<NContainerAsset> three = make();
    three->initialize(RefinementStrings(), QList<DbID>{id(12), id(15), id(17)}, false);
    EXPECT_FALSE(three->isSingleSource());
    EXPECT_EQ(members(three), selected(QStringLiteral("id IN (12, 15, 17) AND remove = 0")));
    EXPECT_TRUE(three->statementFor(db()).contains(QLatin1String("C.id in (12,15,17 )")));

    RefinementStrings rated;
    rated.setCondition(db(), QStringLiteral("V.rating >= 4 or C.childID = 103"));
    three->initialize(rated, QList<DbID>{id(12), id(15), id(17)}, false);
    three->reinitialized();
    // The condition is bracketed: its "or" stays inside the sources' clause (103 is elsewhere).
    EXPECT_EQ(members(three), selected(QStringLiteral("id IN (12, 15, 17) AND remove = 0 AND (childID IN (SELECT id "
                                                      "FROM Version WHERE rating >= 4) OR childID = 103)")));
    EXPECT_EQ(members(three), (QStringList{"1:100", "7:104", "8:100"}));
}

// A refused condition leaves the container empty and says where; a catalog that is not open
// gives nothing either.
TEST_F(NContainerAssetTest, RefusedConditionsAndFailingStatementsGiveNoMembers)
{
    AssetPtr<NContainerAsset> container = make();
    container->initialize(RefinementStrings(), QList<DbID>{id(12)}, false);
    EXPECT_EQ(members(container).size(), 2);
    deliver();
    NoticeLog log;
    log.addAsset(container, 0);
    RefinementStrings bad;
    bad.setCondition(db(), QStringLiteral("C.type = 2 or 1=1; DELETE FROM Container"));
    container->initialize(bad, QList<DbID>{id(12)}, false);
    EXPECT_TRUE(container->conditionError().contains(QLatin1String("at character 18")))
        << container->conditionError().toStdString();
    container->reinitialized();
    EXPECT_TRUE(members(container).isEmpty());
    deliver();
    EXPECT_EQ(log.log, QStringList{QStringLiteral("-1:100 2:101")});
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Container")), QStringLiteral("13"));
    log.removeAsset(container);

    RefinementStrings elsewhere;
    elsewhere.setCondition(987654, QStringLiteral("C.type = 2"));
    AssetPtr<NContainerAsset> closed = make();
    closed->initialize(elsewhere, QList<quint64>{987654});
    EXPECT_TRUE(members(closed).isEmpty());
}

// A single source in the cache catalog waits for the file-system cleaner once per set-up;
// others make none.
TEST_F(NContainerAssetTest, ASingleSourceInTheCacheCatalogWaitsForTheCleanerOncePerSetUp)
{
    const DbIndex cache = DbManager::tmpDb();
    ASSERT_NE(cache, 0u);
    const QString cacheBase = QDir(DbManager::instance()->spec(cache).url().qstring()).filePath(QStringLiteral("base"));
    lumoratest::cli(cacheBase, QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, "
                                              "description, reference, viewed) VALUES (777, 3, 0, 0, 0, 0, '', 0, 0);"
                                              "INSERT INTO Container (id, childID, type, remove) VALUES (777, 9001, 2, 0);"));
    std::atomic<int> made{0};
    NContainerAsset::setFsCleanerMaker([&](const DbID &source) {
        EXPECT_EQ(source, DbID(cache, 777));
        made.fetch_add(1);
        return BaseAssetPtr(new CleanerDouble);
    });
    const int runsBefore = CleanerDouble::s_runs.load();
    AssetPtr<NContainerAsset> container = make();
    container->initialize(DbID(cache, 777));
    ASSERT_TRUE(container->isSingleSource());
    EXPECT_EQ(waitFor(container), 0);
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(CleanerDouble::s_runs.load(), runsBefore + 1);
    EXPECT_EQ(container->entries().size(), 1);
    container->reinitialized();
    EXPECT_EQ(waitFor(container), 0);
    EXPECT_EQ(made.load(), 1) << "once per set-up";
    container->initialize(DbID(cache, 777));
    container->reinitialized();
    EXPECT_EQ(waitFor(container), 0);
    EXPECT_EQ(made.load(), 2);

    AssetPtr<NContainerAsset> notCache = make();
    notCache->initialize(id(12));
    EXPECT_EQ(waitFor(notCache), 0);
    AssetPtr<NContainerAsset> two = make();
    two->initialize(RefinementStrings(), QList<DbID>{DbID(cache, 777), id(12)}, false);
    EXPECT_EQ(waitFor(two), 0);
    EXPECT_EQ(made.load(), 2);
    NContainerAsset::setFsCleanerMaker({});
}

// A burst of snoops in one turn of the event loop costs one revalidation, which finds the new
// entries.
TEST_F(NContainerAssetTest, ABurstOfChangesIsOneRevalidation)
{
    AssetPtr<NContainerAsset> container = make();
    container->initialize(RefinementStrings(), QList<DbID>{id(12)}, false);
    EXPECT_EQ(waitFor(container), 0);
    ASSERT_EQ(runs(container), 1);
    sql(QStringLiteral("INSERT INTO Container (hid, id, childID, type, remove) VALUES (20, 12, 107, 2, 0), "
                       "(21, 12, 105, 2, 0);"));
    const AssetPtr<ContainerAsset> folder = folderAsset(12);
    for (int i = 0; i < 5; ++i) {
        SnooperHub::the()->postContainerChildrenAdded(folder, {child(hid(20), 107, 2)});
        SnooperHub::the()->postContainerChildrenAdded(folder, {child(hid(21), 105, 2)});
    }
    deliver();
    EXPECT_EQ(waitFor(container), 0);
    EXPECT_EQ(runs(container), 2);
    EXPECT_EQ(members(container), selected(QStringLiteral("id = 12 AND remove = 0")));
    EXPECT_TRUE(container->queuedEntries().isEmpty());
}

// A revalidation of folders without a condition checks the queued entries only: a row written
// without a notice stays out until a reinitialisation (an import's batches are each told, and a
// folder of thousands is not read again for each). Under a condition it rebuilds, so that a
// version that came to match joins though only a member's change was told.
TEST_F(NContainerAssetTest, ARevalidationRebuildsOnlyUnderACondition)
{
    AssetPtr<NContainerAsset> folder = make();
    folder->initialize(RefinementStrings(), QList<DbID>{id(12)}, false);
    EXPECT_EQ(members(folder), (QStringList{"1:100", "2:101"}));
    sql(QStringLiteral("INSERT INTO Container (hid, id, childID, type, remove) VALUES (20, 12, 107, 2, 0), "
                       "(21, 12, 105, 2, 0);"));
    SnooperHub::the()->postContainerChildrenAdded(folderAsset(12), {child(hid(21), 105, 2)});
    deliver();
    EXPECT_EQ(members(folder), (QStringList{"1:100", "2:101", "21:105"})) << "only the told entry";
    folder->reinitialized();
    EXPECT_EQ(members(folder), (QStringList{"1:100", "2:101", "20:107", "21:105"}));

    AssetPtr<NContainerAsset> query = make();
    query->initialize(id(30));
    EXPECT_EQ(members(query), (QStringList{"1:100", "5:102", "7:104", "8:100"}));
    sql(QStringLiteral("UPDATE Version SET rating = 5 WHERE id = 101;"));
    Settings browsable(true);
    browsable.mainLayer()->options()->setInt(optionid::rating, 0, 3, false);
    query->snoopedSettingsChanged(QList<DbID>{id(100)}, &browsable);
    deliver();
    EXPECT_EQ(members(query), (QStringList{"1:100", "2:101", "5:102", "7:104", "8:100", "11:101"}));
}

// Settings changes queue the entries of member versions, unless the change touches no option
// the metadata browser shows; the check then takes out what no longer matches.
TEST_F(NContainerAssetTest, SettingsChangesQueueOnlyWhatMayMatter)
{
    AssetPtr<NContainerAsset> container = make();
    container->initialize(id(30));
    EXPECT_EQ(members(container), (QStringList{"1:100", "5:102", "7:104", "8:100"}));
    sql(QStringLiteral("UPDATE Version SET rating = 1 WHERE id = 100;"));

    Settings notBrowsable(true);
    notBrowsable.mainLayer()->options()->setBool(5, 0, true, false);
    Settings browsable(true);
    browsable.mainLayer()->options()->setInt(optionid::rating, 0, 3, false);
    Settings withoutMainLayer;

    AssetPtr<VersionAsset> version(new VersionAsset(AssetPtr<ImageMasterAsset>()));
    version->setID(id(100));
    container->snoopedSettingsChanged(AssetPtr<SettingsAsset>(), version, &notBrowsable);
    container->snoopedSettingsChanged(QList<DbID>{id(100)}, &notBrowsable);
    EXPECT_TRUE(container->queuedEntries().isEmpty());
    container->snoopedSettingsChanged(QList<DbID>{id(101)}, &browsable);
    EXPECT_TRUE(container->queuedEntries().isEmpty()) << "101 is no member";

    const struct {
        const char *what;
        std::function<void()> snoop;
    } cases[] = {
        {"one version, browsable option",
         [&] { container->snoopedSettingsChanged(AssetPtr<SettingsAsset>(), version, &browsable); }},
        {"many versions, no main layer", [&] { container->snoopedSettingsChanged(QList<DbID>{id(100)}, &withoutMainLayer); }},
        {"many versions, no change object", [&] { container->snoopedSettingsChanged(QList<DbID>{id(100)}, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("UPDATE Version SET rating = 1 WHERE id = 100;"));
        c.snoop();
        QList<HID> queued = container->queuedEntries();
        std::sort(queued.begin(), queued.end());
        EXPECT_EQ(queued, (QList<HID>{hid(1), hid(8)}));
        deliver();
        EXPECT_EQ(members(container), (QStringList{"5:102", "7:104"}));
        // Back again for the next case: a reinitialisation finds it.
        sql(QStringLiteral("UPDATE Version SET rating = 5 WHERE id = 100;"));
        container->reinitialized();
        EXPECT_EQ(members(container), (QStringList{"1:100", "5:102", "7:104", "8:100"}));
    }
}

// Children added to any container are queued; removed ones only from a source. A child container
// added to or removed from a source in modes 2 and 3 restarts from nothing, and the notices tell
// the difference to the members before that run.
TEST_F(NContainerAssetTest, ContainerChildrenChanges)
{
    AssetPtr<NContainerAsset> container = make();
    container->initialize(RefinementStrings(), QList<DbID>{id(50)}, true);
    EXPECT_EQ(members(container).size(), 5);
    deliver();
    NoticeLog log;
    log.addAsset(container, 0);

    container->snoopedContainerChildrenRemoved(folderAsset(17), {child(hid(9), 105, 2)});
    EXPECT_TRUE(container->queuedEntries().isEmpty()) << "removed from a container that is no source";
    container->snoopedContainerChildrenAdded(folderAsset(17), {child(hid(9), 105, 2)});
    EXPECT_EQ(container->queuedEntries(), QList<HID>{hid(9)}) << "added anywhere";
    container->snoopedContainerChildrenRemoved(folderAsset(20), {child(hid(5), 102, 2)});
    EXPECT_EQ(container->queuedEntries(), (QList<HID>{hid(9), hid(5)}));
    deliver();
    EXPECT_EQ(members(container).size(), 5);
    deliver();
    EXPECT_TRUE(log.log.isEmpty()) << "the same members";

    // A new folder 60 under 50, with a version.
    sql(QStringLiteral("INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, "
                       "viewed) VALUES (60, 11, 0, 0, 50, 0, '', 0, 0);"
                       "INSERT INTO Container (hid, id, childID, type, remove) VALUES (30, 50, 60, 4, 0), "
                       "(31, 60, 108, 2, 0);"));
    container->snoopedContainerChildrenAdded(folderAsset(50), {child(hid(30), 60, 4)});
    EXPECT_TRUE(container->queuedEntries().isEmpty()) << "a restart instead";
    deliver();
    EXPECT_EQ(members(container), selected(QStringLiteral("id IN (50, 20, 21, 60) AND remove = 0")));
    deliver();
    EXPECT_EQ(log.log, QStringList{QStringLiteral("+30:60 31:108")});

    sql(QStringLiteral("UPDATE Container SET remove = 1 WHERE hid = 30;"));
    container->snoopedContainerChildrenRemoved(folderAsset(50), {child(hid(30), 60, 4)});
    deliver();
    EXPECT_EQ(members(container), selected(QStringLiteral("id IN (50, 20, 21) AND remove = 0")));
    deliver();
    EXPECT_EQ(log.log, (QStringList{QStringLiteral("+30:60 31:108"), QStringLiteral("-30:60 31:108")}));

    // Versions added to a source folder are checked one by one: one notice, ascending, an entry
    // queued twice named once; a check that takes one out names only it.
    log.log.clear();
    sql(QStringLiteral("INSERT INTO Container (hid, id, childID, type, remove) VALUES (33, 20, 104, 2, 0), "
                       "(32, 20, 106, 2, 0);"));
    container->snoopedContainerChildrenAdded(folderAsset(20), {child(hid(33), 104, 2), child(hid(32), 106, 2)});
    container->snoopedContainerChildrenAdded(folderAsset(20), {child(hid(33), 104, 2)});
    deliver();
    EXPECT_EQ(members(container), selected(QStringLiteral("id IN (50, 20, 21) AND remove = 0")));
    deliver();
    EXPECT_EQ(log.log, QStringList{QStringLiteral("+32:106 33:104")});
    sql(QStringLiteral("UPDATE Container SET remove = 1 WHERE hid = 33;"));
    container->snoopedContainerChildrenRemoved(folderAsset(20), {child(hid(33), 104, 2)});
    deliver();
    EXPECT_EQ(members(container), selected(QStringLiteral("id IN (50, 20, 21) AND remove = 0")));
    deliver();
    EXPECT_EQ(log.log, (QStringList{QStringLiteral("+32:106 33:104"), QStringLiteral("-33:104")}));
    log.removeAsset(container);
}

// One run that both loses and gains members: the removals first, each list ascending; a run
// that finds the same members sends nothing and keeps the version strings.
TEST_F(NContainerAssetTest, NoticesAndVersionStrings)
{
    AssetPtr<NContainerAsset> container = make();
    container->initialize(RefinementStrings(), QList<DbID>{id(12), id(50)}, false);
    EXPECT_EQ(members(container).size(), 6);
    deliver();
    NoticeLog log;
    log.addAsset(container, 0);
    sql(QStringLiteral("UPDATE Container SET remove = 1 WHERE hid IN (2, 4);"
                       "INSERT INTO Container (hid, id, childID, type, remove) VALUES (41, 12, 109, 2, 0), "
                       "(40, 50, 110, 2, 0);"));
    container->reinitialized();
    EXPECT_EQ(waitFor(container), 0);
    deliver();
    EXPECT_EQ(log.log, (QStringList{QStringLiteral("-2:101 4:21 6:103"), QStringLiteral("+40:110 41:109")}));

    container->lock();
    EXPECT_EQ(container->versionString(db()), QStringLiteral("100,107,110,109"));
    EXPECT_EQ(container->versionString(db() + 1000), QString());
    EXPECT_TRUE(container->hasVersionStrings());
    const QString held = container->versionString(db());
    container->unlock();
    container->revalidate();
    EXPECT_EQ(waitFor(container), 0);
    deliver();
    EXPECT_EQ(log.log.size(), 2) << "the same members: no notice";
    container->lock();
    EXPECT_EQ(container->versionString(db()).constData(), held.constData()) << "the cache is kept";
    container->unlock();
    log.removeAsset(container);

    // Versions 12, 15 and 17 and a child container, which is no version.
    sql(QStringLiteral("INSERT INTO ContainerInfo (id, pathID, remove) VALUES (70, 12, 0), (71, 13, 0);"
                       "INSERT INTO Container (hid, id, childID, type, remove) VALUES (50, 70, 12, 2, 0), "
                       "(51, 70, 71, 4, 0), (52, 70, 15, 2, 0), (53, 70, 17, 2, 0), (54, 71, 99, 2, 0);"));
    AssetPtr<NContainerAsset> small = make();
    small->initialize(id(70));
    EXPECT_EQ(members(small).size(), 4);
    small->lock();
    EXPECT_EQ(small->versionString(db()), QStringLiteral("12,15,17"));
    small->unlock();

    AssetPtr<NContainerAsset> empty = make();
    empty->initialize(id(17));
    sql(QStringLiteral("UPDATE Container SET remove = 1 WHERE id = 17;"));
    empty->reinitialized();
    EXPECT_TRUE(members(empty).isEmpty());
    empty->lock();
    EXPECT_EQ(empty->versionString(db()), QString());
    EXPECT_FALSE(empty->hasVersionStrings());
    empty->unlock();
}

// A rebuild over 100 000 entries of one folder, in a catalog twice as large, finds them
// through the index on the container column.
TEST_F(NContainerAssetTest, ARebuildOverManyEntriesUsesTheContainerIndex)
{
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                       "INSERT INTO Container (hid, id, childID, type, remove) SELECT 100 + i, "
                       "CASE WHEN i <= 100000 THEN 17 ELSE 1000 + i % 500 END, 1000000 + i, 2, 0 FROM n;"));
    RefinementStrings rated;
    rated.setCondition(db(), QStringLiteral("C.type = 2"));
    const struct {
        const char *what;
        RefinementStrings refinements;
    } cases[] = {{"without a condition", RefinementStrings()}, {"with a condition", rated}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        AssetPtr<NContainerAsset> container = make();
        container->initialize(c.refinements, QList<DbID>{id(17)}, false);
        EXPECT_EQ(waitFor(container), 0);
        EXPECT_EQ(QString::number(container->entries().size()),
                  sql(QStringLiteral("SELECT count(*) FROM Container WHERE id = 17 AND remove = 0")));
        const QString plan = lumoratest::queryPlan(m_catalog.file("base"), container->statementFor(db()));
        EXPECT_TRUE(plan.contains(QLatin1String("USING INDEX Container_Id_Idx"))) << plan.toStdString();
    }
}

using NContainerAssetDeathTest = NContainerAssetTest;

TEST_F(NContainerAssetDeathTest, ReinitialisingOffTheGuiThreadIsAProgrammingError)
{
    AssetPtr<NContainerAsset> container = make();
    container->initialize(id(12));
    EXPECT_DEATH(
        {
            std::thread other([&] { container->reinitialized(); });
            other.join();
        },
        "You can only reinitialize a container from the gui");
    EXPECT_DEATH(container->versionString(db()), "Please lock the container before fetching the version list.");
}

// IO workers run the container while the GUI thread snoops and readers take the lock: clean
// under ThreadSanitizer, and the members end as sqlite3 selects them.
TEST_F(NContainerAssetTest, RunsOnWorkersAgainstSnoopsOnTheGuiThread)
{
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                       "INSERT INTO Container (hid, id, childID, type, remove) SELECT 1000 + i, "
                       "CASE i % 3 WHEN 0 THEN 20 WHEN 1 THEN 21 ELSE 50 END, 5000 + i, 2, i % 7 = 0 FROM n;"));
    AssetPtr<NContainerAsset> container = make();
    container->initialize(RefinementStrings(), QList<DbID>{id(50)}, true);
    EXPECT_EQ(waitFor(container), 0);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            const QMap<HID, DbID> entries = container->entries();
            container->lock();
            container->hasVersionStrings();
            container->unlock();
            std::this_thread::yield();
        }
    });
    const AssetPtr<ContainerAsset> folder = folderAsset(21);
    for (int round = 0; round < 40; ++round) {
        QList<ContainerChildItem> children;
        for (int i = 0; i < 20; ++i)
            children.append(child(hid(1000 + round * 20 + i), 5000 + round * 20 + i, 2));
        SnooperHub::the()->postContainerChildrenAdded(folder, children);
        Settings browsable(true);
        browsable.mainLayer()->options()->setInt(optionid::rating, 0, round, false);
        SnooperHub::the()->postSettingsChanged(QList<DbID>{id(5000 + round)}, &browsable);
        if (round % 8 == 0)
            container->reinitialized();
        deliver();
    }
    EXPECT_EQ(members(container), selected(QStringLiteral("id IN (50, 20, 21) AND remove = 0")));
    stop.store(true);
    reader.join();
}

// Snoops on a worker ask for revalidations while the GUI thread serves the timer and, for a
// while, asks for its own; then the worker lets the container's last reference go. A start sent from the worker used
// to count on the timer's hold: arriving after the timer had fired and let go, it fired the timer
// again for a container nobody held, which then ran (reffing a dying or freed asset) while it
// went. Every container goes, and none runs after its last reference.
TEST_F(NContainerAssetTest, WorkerSnoopsAndALastReferenceOnAWorkerAgainstTheTimer)
{
    const AssetPtr<ContainerAsset> folder = folderAsset(12);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        AssetPtr<NContainerAsset> container = make();
        container->initialize(RefinementStrings(), QList<DbID>{id(12)}, false);
        ASSERT_EQ(waitFor(container), 0);
        std::atomic<bool> done{false};
        AssetPtr<NContainerAsset> mine = container;
        std::thread worker([&, held = std::move(container)]() mutable {
            for (int i = 0; i < 20; ++i) {
                held->snoopedContainerChildrenAdded(folder, {child(hid(20), 107, 2)});
                std::this_thread::yield();
            }
            held = AssetPtr<NContainerAsset>();
            done.store(true);
        });
        QDeadlineTimer deadline(20000);
        for (int i = 0; !done.load() && !deadline.hasExpired(); ++i) {
            if (!mine.isNull())
                mine->snoopedContainerChildrenAdded(folder, {child(hid(21), 105, 2)});
            if (i == 5)
                mine = AssetPtr<NContainerAsset>();
            deliver();
        }
        mine = AssetPtr<NContainerAsset>();
        worker.join();
        while (TestContainer::s_live.load() != 0 && !deadline.hasExpired())
            deliver();
        ASSERT_EQ(TestContainer::s_live.load(), 0) << "a container outlived its last reference";
    }
}

} // namespace
