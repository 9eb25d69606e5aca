// The metadata counting asset over two catalogs written with the sqlite3 program: its counts
// against sqlite3's own, as nodes are expanded and collapsed, catalogs mounted, the scope changed
// and versions uncounted and recounted around changes of their Browse rows.

#include "MetaTreeTestSupport.h"

#include "MetaCountingAsset.h"
#include "NContainerAsset.h"
#include "RefinementStrings.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// Version rows 1..15 of the first catalog are in folder 900 (3 twice), 16..40 in folder 901.
const char *const kFolders =
    "INSERT INTO ContainerInfo (id, pathID, open, topItemID, parentID, remove, description, reference, viewed) "
    "VALUES (900, 5, 0, 0, 0, 0, '', 0, 0), (901, 6, 0, 0, 0, 0, '', 0, 0);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
    "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
    "SELECT 5000 + i, CASE WHEN i <= 15 THEN 900 ELSE 901 END, i, 0, '', 2, 0, 0, 0 FROM n;"
    "INSERT INTO Container (hid, id, childID, userOrder, name, type, master, isStack, remove) "
    "VALUES (6003, 900, 3, 0, '', 2, 0, 0, 0);";

QString rowsFromTo(int first, int last)
{
    QStringList rows;
    for (int row = first; row <= last; ++row)
        rows << QString::number(row);
    return rows.join(QLatin1Char(','));
}

class MetaCountingAssetTest : public metatest::TwoCatalogs
{
protected:
    void SetUp() override
    {
        TwoCatalogs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fileVersions(db(), 1, 40, 11);
        fileVersions(second(), 1, 30, 12);
        lumoratest::cli(baseFile(db()), QString::fromLatin1(kFolders));
    }

    static AssetPtr<NContainerAsset> world()
    {
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(RefinementStrings(), QList<quint64>());
        return container;
    }
    AssetPtr<NContainerAsset> folder(quint64 id) const
    {
        AssetPtr<NContainerAsset> container(new NContainerAsset);
        container->initialize(RefinementStrings(), QList<DbID>{DbID(db(), id)}, false);
        return container;
    }
    // An asset as the browse model makes it, with the keys expanded, on this test's clock.
    AssetPtr<MetaCountingAsset> counting(const AssetPtr<NContainerAsset> &container, const QStringList &expanded)
    {
        AssetPtr<MetaCountingAsset> asset(new MetaCountingAsset);
        asset->setClock([this] { return m_now; });
        asset->setContainer(container);
        asset->addPath(QString());
        for (const QString &key : expanded)
            asset->addPath(key);
        settle(asset);
        return asset;
    }
    // Lets the restart delays pass until no restart is left and the asset has counted.
    void settle(const AssetPtr<MetaCountingAsset> &asset) { metatest::settle(asset, m_now); }
    QMap<QString, int> under(const AssetPtr<MetaCountingAsset> &asset, const QString &key)
    {
        return countsUnder(asset->results().counts, key);
    }
    void expectCurrent(const AssetPtr<MetaCountingAsset> &asset, const QStringList &keys,
                       const QMap<DbIndex, QString> *scope = nullptr)
    {
        for (const QString &key : keys) {
            SCOPED_TRACE(key.toStdString());
            const QMap<QString, int> expected = oracle(key, scope);
            EXPECT_FALSE(expected.isEmpty()) << "the fixture counts something here";
            EXPECT_EQ(under(asset, key), expected);
        }
    }
    QList<DbID> versions(DbIndex catalog, int first, int last) const
    {
        QList<DbID> list;
        for (int row = first; row <= last; ++row)
            list << DbID(catalog, row);
        return list;
    }

    qint64 m_now = 0;
};

// Two catalogs: each expanded key's values count the distinct versions of both, as sqlite3 sums
// them; the top level comes with its marker, and whether a key has children, with its type, from
// the MetaData rows.
TEST_F(MetaCountingAssetTest, CountsAreSqlitesOverTwoCatalogs)
{
    const AssetPtr<MetaCountingAsset> asset =
        counting(world(), {QStringLiteral(";Rating"), QStringLiteral(";Keywords;Places")});
    expectCurrent(asset, {QStringLiteral(";Rating"), QStringLiteral(";Keywords;Places")});

    const MetaCountingAsset::Results results = asset->results();
    const QMap<QString, int> top = countsUnder(results.counts, QString());
    EXPECT_EQ(top.keys(), (QStringList{";Color Label", ";EXIF", ";IPTC", ";Keywords", ";Rating", ";Tag"}));
    for (const int count : top)
        EXPECT_EQ(count, MetaCountingAsset::kTopLevelMarker);

    // Every counted key has children exactly when a catalog has a live node of its path, whose
    // type is published with it.
    QMap<QString, QString> nodes;
    for (const DbIndex catalog : catalogs()) {
        for (const QString &line :
             lumoratest::cliLines(metaFile(catalog), QStringLiteral("SELECT path || '|' || type FROM MetaData "
                                                                    "WHERE remove = 0;")))
            nodes.insert(MetaDataPathCache::keyOf(line.section(u'|', 0, 0)), line.section(u'|', 1));
    }
    EXPECT_EQ(results.hasChildren.keys(), results.counts.keys());
    for (const auto &[key, hasChildren] : results.hasChildren.asKeyValueRange()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(hasChildren, nodes.contains(key));
        EXPECT_EQ(results.types.value(key), nodes.value(key));
    }
    EXPECT_TRUE(asset->hasChildren(QStringLiteral(";Keywords;Places;Paris")));
    EXPECT_FALSE(asset->hasChildren(QStringLiteral(";Keywords;Places;Rome")));
    EXPECT_EQ(asset->type(QStringLiteral(";Rating")), QStringLiteral("RATING"));
}

// The cases of expanding, collapsing and changing the scope, each on an asset of its own.
TEST_F(MetaCountingAssetTest, CountsFollowTheTreeAndTheScope)
{
    const QString keywords = QStringLiteral(";Keywords");
    const QString places = QStringLiteral(";Keywords;Places");
    const QString placesOld = QStringLiteral(";Keywords;PlacesOld");
    const QString rating = QStringLiteral(";Rating");
    const QMap<DbIndex, QString> folder900 = {{db(), rowsFromTo(1, 15)}};
    // Collapses the key, then files twenty new versions and recounts them: Places keeps the
    // counts it had before.
    const auto collapseAndFile = [&](const AssetPtr<MetaCountingAsset> &asset, const QString &collapsed, int first,
                                     quint32 seed) {
        const QMap<QString, int> before = under(asset, places);
        asset->removePath(collapsed);
        settle(asset);
        fileVersions(db(), first, first + 19, seed);
        MetaCountingAsset::recount(versions(db(), first, first + 19));
        ASSERT_NE(oracle(places), before) << "the new versions change the counts";
        EXPECT_EQ(under(asset, places), before) << "a collapsed branch is not kept current";
    };
    using Case = std::pair<const char *, std::function<void()>>;
    const Case cases[] = {
        {"collapsing ;A with ;A;B open, then expanding ;A again",
         [&] {
             const auto asset = counting(world(), {keywords, places});
             collapseAndFile(asset, keywords, 41, 21);
             const int passes = asset->passes();
             asset->addPath(keywords);
             settle(asset);
             EXPECT_EQ(asset->passes(), passes + 1);
             expectCurrent(asset, {keywords, places});
         }},
        {"a key that only begins with the collapsed key's text stays current",
         [&] {
             const auto asset = counting(world(), {places, placesOld});
             collapseAndFile(asset, places, 61, 22);
             expectCurrent(asset, {placesOld});
         }},
        {"expanding and collapsing before a pass counts nothing for the key",
         [&] {
             const auto asset = counting(world(), {rating});
             int statements = asset->statements();
             asset->restartAsset();
             settle(asset);
             const int idle = asset->statements() - statements;
             statements = asset->statements();
             asset->addPath(QStringLiteral(";Keywords;Animals"));
             asset->removePath(QStringLiteral(";Keywords;Animals"));
             settle(asset);
             EXPECT_EQ(asset->statements() - statements, idle);
             EXPECT_TRUE(under(asset, QStringLiteral(";Keywords;Animals")).isEmpty());
         }},
        {"a folder's versions only, each once, following its members",
         [&] {
             const AssetPtr<NContainerAsset> container = folder(900);
             const auto asset = counting(container, {rating, places});
             expectCurrent(asset, {rating, places}, &folder900);
             lumoratest::cli(baseFile(db()), QStringLiteral("UPDATE Container SET id = 900 WHERE childID = 16;"
                                                            "UPDATE Container SET remove = 1 WHERE childID = 2;"));
             const auto rebuilt = [&] {
                 container->reinitialized();
                 AutoUser user;
                 container->waitBlock(user);
                 deliver(); // its notices
                 settle(asset);
             };
             rebuilt();
             const QMap<DbIndex, QString> changed = {{db(), QStringLiteral("1,") + rowsFromTo(3, 16)}};
             expectCurrent(asset, {rating, places}, &changed);
             lumoratest::cli(baseFile(db()), QStringLiteral("UPDATE Container SET id = 901 WHERE childID = 16;"
                                                            "UPDATE Container SET remove = 0 WHERE childID = 2;"));
             rebuilt();
             expectCurrent(asset, {rating, places}, &folder900);
         }},
        {"mounts and unmounts recount every catalog, not a folder",
         [&] {
             const auto all = counting(world(), {rating});
             const auto limited = counting(folder(900), {rating});
             const int limitedPasses = limited->passes();
             DbManagerTestAccess::unmount(second());
             emit DbManager::instance()->databaseUnmounted(second());
             settle(all);
             settle(limited);
             expectCurrent(all, {rating});
             DbManagerTestAccess::mount(second());
             emit DbManager::instance()->databaseMounted(second());
             settle(all);
             settle(limited);
             expectCurrent(all, {rating});
             EXPECT_EQ(limited->passes(), limitedPasses);
             expectCurrent(limited, {rating}, &folder900);
         }},
        {"a refinement of the container recounts within it",
         [&] {
             const AssetPtr<NContainerAsset> container = world();
             const auto asset = counting(container, {rating, places});
             RefinementStrings refinements;
             refinements.setCondition(db(), QStringLiteral("C.childID <= 20"));
             container->initialize(refinements, QList<quint64>());
             container->reinitialized();
             {
                 AutoUser user;
                 container->waitBlock(user);
             }
             deliver();
             settle(asset);
             const QMap<DbIndex, QString> first20 = {{db(), rowsFromTo(1, 20)}};
             expectCurrent(asset, {rating, places}, &first20);
         }},
    };
    for (const auto &[what, body] : cases) {
        SCOPED_TRACE(what);
        body();
        deliver();
    }
}

// Restart requests collected within the delay give one pass, once the last is 20 ms old.
TEST_F(MetaCountingAssetTest, ABurstOfRestartsIsOnePass)
{
    const auto asset = counting(world(), {QStringLiteral(";Rating")});
    const int passes = asset->passes();
    for (int i = 0; i < 30; ++i) {
        asset->restartAsset(i % 7 == 0);
        m_now += 15;
        asset->checkTimers();
    }
    EXPECT_EQ(asset->passes(), passes);
    EXPECT_TRUE(asset->restartPending());
    m_now += 20;
    asset->checkTimers();
    {
        AutoUser user;
        asset->waitBlock(user);
    }
    EXPECT_EQ(asset->passes(), passes + 1);
    EXPECT_FALSE(asset->restartPending());
    m_now += 1000;
    asset->checkTimers();
    EXPECT_EQ(asset->passes(), passes + 1);
}

// Versions uncounted, their Browse rows changed as a command changes them, and recounted: every
// asset's counts are sqlite3's again, whatever its scope; 20,000 versions in one call too.
TEST_F(MetaCountingAssetTest, UncountAndRecountFollowChangedRows)
{
    const QStringList keys = {QStringLiteral(";Rating"), QStringLiteral(";Keywords"), QStringLiteral(";Keywords;Places")};
    const auto all = counting(world(), keys);
    const auto limited = counting(folder(900), keys);
    const QMap<DbIndex, QString> folder900 = {{db(), rowsFromTo(1, 15)}};

    const QString change = QStringLiteral(
        "UPDATE Browse SET remove = 1 WHERE childID IN (%1) AND id = %2;"
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
        "SELECT %2, childID, '5', 0, 0, 0, 0 FROM (SELECT DISTINCT childID FROM Browse WHERE childID IN (%1));"
        "DELETE FROM Browse WHERE childID IN (%1) AND id = %3;"
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
        "SELECT %3, childID, 'Oslo', 0, 0, 0, 0 FROM (SELECT DISTINCT childID FROM Browse WHERE childID IN (%1));"
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
        "SELECT %4, childID, 'Places', 0, 0, 1, 0 FROM (SELECT DISTINCT childID FROM Browse WHERE childID IN (%1));");
    const auto changeRows = [&](DbIndex catalog, const QString &rows) {
        sql(catalog, change.arg(rows, metatest::nodeOf(QStringLiteral(";Rating")),
                                metatest::nodeOf(QStringLiteral(";Keywords;Places")),
                                metatest::nodeOf(QStringLiteral(";Keywords"))));
    };

    const QList<DbID> some = {DbID(db(), 2), DbID(db(), 3), DbID(db(), 33), DbID(second(), 4), DbID(second(), 7)};
    MetaCountingAsset::uncount(some);
    changeRows(db(), QStringLiteral("2,3,33"));
    changeRows(second(), QStringLiteral("4,7"));
    MetaCountingAsset::recount(some);
    expectCurrent(all, keys);
    expectCurrent(limited, keys, &folder900);

    QList<DbID> many;
    for (int row = 1; row <= 10000; ++row)
        many << DbID(db(), row) << DbID(second(), row);
    MetaCountingAsset::uncount(many);
    changeRows(db(), rowsFromTo(5, 12));
    changeRows(second(), rowsFromTo(20, 30));
    MetaCountingAsset::recount(many);
    expectCurrent(all, keys);
    expectCurrent(limited, keys, &folder900);
}

// The colour label's and the flag's rows of 0 as older catalogs hold them (beside live rows of the
// other values, a removed version's flagged rows, a changed mark's flagged row), counted by sqlite3,
// then let go of: a filed version (one with a live rating row) without a row under the node counts
// as holding 0, over the whole catalogs and a folder's members, and a change of a mark to 0 and back
// to 1, uncounted and recounted, counts as the rows say.
TEST_F(MetaCountingAssetTest, ColourLabelsAndFlagsOfZeroCountWithoutTheirRows)
{
    const QString label = QStringLiteral(";Color Label");
    const QString flag = QStringLiteral(";Tag");
    const QString rating = QStringLiteral(";Rating");
    const QString marks = QStringLiteral(
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT %1, childID, "
        "CAST(childID % 4 AS TEXT), 0, 0, 0, 0 FROM (SELECT DISTINCT childID FROM Browse WHERE id = %3 AND remove = 0);"
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT %2, childID, "
        "CAST(childID % 3 - 1 AS TEXT), 0, 0, 0, 0 FROM (SELECT DISTINCT childID FROM Browse WHERE id = %3 AND remove = 0);"
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT n, childID, '0', 0, 0, 0, 1 "
        "FROM (SELECT %1 AS n UNION ALL SELECT %2), (SELECT DISTINCT childID FROM Browse WHERE id = %3 AND childID NOT IN "
        "(SELECT childID FROM Browse WHERE id = %3 AND remove = 0));"
        "UPDATE Browse SET remove = 1 WHERE id = %1 AND childID IN (4, 5);"
        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES (%1, 4, '2', 0, 0, 0, 0), "
        "(%1, 5, '0', 0, 0, 0, 0);")
                              .arg(metatest::nodeOf(label), metatest::nodeOf(flag), metatest::nodeOf(rating));
    // Versions 4 and 5, whose marks change below, are filed.
    sql(db(), QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT %1, v, '3', "
                             "0, 0, 0, 0 FROM (SELECT 4 AS v UNION ALL SELECT 5) WHERE NOT EXISTS (SELECT 1 FROM Browse "
                             "WHERE id = %1 AND childID = v AND remove = 0);")
                  .arg(metatest::nodeOf(rating)));
    // The versions with a live rating row are the filed ones: each has its mark.
    const QString filed = QStringLiteral("INSERT OR IGNORE INTO BrowseFiled (id, remove) SELECT DISTINCT childID, 0 FROM "
                                         "Browse WHERE id = %1 AND remove = 0 AND childID IS NOT NULL;")
                              .arg(metatest::nodeOf(rating));
    for (const DbIndex catalog : catalogs())
        sql(catalog, marks + filed);
    const QStringList keys = {label, flag};
    const QMap<DbIndex, QString> folder900 = {{db(), rowsFromTo(1, 15)}};
    QMap<QString, QMap<QString, int>> before;
    for (const QString &key : keys) {
        before[key] = oracle(key);
        before[key + QStringLiteral(" in 900")] = oracle(key, &folder900);
        ASSERT_GT(before[key].value(key + QStringLiteral(";0")), 0);
    }
    const QString zeroRows = QStringLiteral("FROM Browse WHERE id IN (%1, %2) AND value = '0';")
                                 .arg(metatest::nodeOf(label), metatest::nodeOf(flag));
    ASSERT_NE(sql(db(), QStringLiteral("SELECT count(*) ") + zeroRows), QStringLiteral("0"));
    for (const DbIndex catalog : catalogs())
        sql(catalog, QStringLiteral("DELETE ") + zeroRows);
    // sqlite3 reads the same from both forms, a filed version without a row holding 0.
    ASSERT_EQ(oracle(label), before[label]);

    const auto all = counting(world(), keys);
    const auto limited = counting(folder(900), keys);
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(under(all, key), before[key]);
        EXPECT_EQ(under(limited, key), before[key + QStringLiteral(" in 900")]);
    }

    // Version 4's label 2 goes to 0 (no row), version 5's 0 (no row) to 1.
    const QList<DbID> changed = {DbID(db(), 4), DbID(db(), 5)};
    MetaCountingAsset::uncount(changed);
    sql(db(), QStringLiteral("UPDATE Browse SET remove = 1 WHERE id = %1 AND childID = 4 AND remove = 0;"
                             "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                             "(%1, 5, '1', 0, 0, 0, 0);")
                  .arg(metatest::nodeOf(label)));
    MetaCountingAsset::recount(changed);
    QMap<QString, int> after = before[label];
    after[label + QStringLiteral(";2")] -= 1;
    after[label + QStringLiteral(";1")] += 1;
    EXPECT_EQ(under(all, label), after);
    QMap<QString, int> afterIn900 = before[label + QStringLiteral(" in 900")];
    afterIn900[label + QStringLiteral(";2")] -= 1;
    afterIn900[label + QStringLiteral(";1")] += 1;
    EXPECT_EQ(under(limited, label), afterIn900);
}

// An import's batch files its new versions' rows, then tells the counts of them: each asset,
// expanded before, counts what sqlite3 counts, and a top-level node the batch made comes with its
// expander, its key counted when it was expanded before the node existed.
TEST_F(MetaCountingAssetTest, NewVersionsAreCountedOnceTheirRowsAreFiled)
{
    const QStringList keys = {QStringLiteral(";Rating"), QStringLiteral(";Keywords"), QStringLiteral(";Keywords;Places"),
                              QStringLiteral(";Lens")};
    const auto all = counting(world(), keys);
    const auto limited = counting(folder(900), keys);
    const QMap<DbIndex, QString> folder900 = {{db(), rowsFromTo(1, 15)}};
    EXPECT_FALSE(all->results().counts.contains(QStringLiteral(";Lens")));

    addNode(db(), QStringLiteral(";Lens"), QStringLiteral("LENS"));
    fileVersions(db(), 41, 60, 21);
    fileVersions(second(), 31, 45, 22);
    sql(db(), QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                             "SELECT %1, i, 'Zoom ' || (i % 3), 0, 0, 0, 0 FROM (WITH RECURSIVE n(i) AS (SELECT 41 "
                             "UNION ALL SELECT i + 1 FROM n WHERE i < 60) SELECT i FROM n);")
                      .arg(metatest::nodeOf(QStringLiteral(";Lens"))));
    // What the batch does once its rows committed.
    MetaDataPathCache::metaIdAdded(MetaDataPathCache::pathOf(QStringLiteral(";Lens")), db());
    const QList<DbID> made = versions(db(), 41, 60) + versions(second(), 31, 45);
    MetaCountingAsset::countNew(made);
    settle(all);
    settle(limited);
    expectCurrent(all, keys);
    EXPECT_EQ(all->results().counts.value(QStringLiteral(";Lens")), MetaCountingAsset::kTopLevelMarker);
    EXPECT_TRUE(all->hasChildren(QStringLiteral(";Lens")));
    // Versions 41..60 by their remainder of 3: seven, six and seven.
    EXPECT_EQ(under(all, QStringLiteral(";Lens")),
              (QMap<QString, int>{{";Lens;Zoom 0", 7}, {";Lens;Zoom 1", 6}, {";Lens;Zoom 2", 7}}));
    // The folder holds none of them.
    expectCurrent(limited, {QStringLiteral(";Rating"), QStringLiteral(";Keywords")}, &folder900);
}

// Passes run on workers while the GUI thread makes and drops assets, expands and collapses keys,
// and uncounts and recounts versions, on the system clock: everything ends, and the assets that
// are left count what sqlite3 counts. Run under ThreadSanitizer, nothing is reported.
TEST_F(MetaCountingAssetTest, PassesRunWhileTheGuiThreadChangesEverything)
{
    lumoratest::expectEnds(lumoratest::kHangSeconds, [this] {
        const QStringList keys = {QStringLiteral(";Rating"), QStringLiteral(";Keywords"),
                                  QStringLiteral(";Keywords;Places"), QStringLiteral(";Keywords;Animals")};
        std::mt19937 random(5);
        std::vector<AssetPtr<MetaCountingAsset>> assets;
        const auto make = [&] {
            AssetPtr<MetaCountingAsset> asset(new MetaCountingAsset);
            asset->setContainer(random() % 2 ? world() : folder(900 + random() % 2));
            asset->addPath(QString());
            asset->addPath(keys.at(int(random() % keys.size())));
            assets.push_back(asset);
        };
        for (int round = 0; round < 120; ++round) {
            switch (random() % 6) {
            case 0:
                make();
                break;
            case 1:
                if (!assets.empty())
                    assets.erase(assets.begin() + long(random() % assets.size()));
                break;
            case 2:
            case 3:
                if (!assets.empty()) {
                    const auto &asset = assets.at(random() % assets.size());
                    const QString &key = keys.at(int(random() % keys.size()));
                    if (random() % 2)
                        asset->addPath(key);
                    else
                        asset->removePath(key);
                }
                break;
            default: {
                const QList<DbID> changed = versions(random() % 2 ? db() : second(), 1, 1 + int(random() % 30));
                MetaCountingAsset::uncount(changed);
                MetaCountingAsset::recount(changed);
            }
            }
            QCoreApplication::processEvents();
        }
        assets.clear();
        const auto last = counting(world(), {QStringLiteral(";Rating")});
        expectCurrent(last, {QStringLiteral(";Rating")});
    });
}

} // namespace
