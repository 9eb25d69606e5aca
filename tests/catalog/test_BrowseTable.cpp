#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogTables.h"
#include "MSqlQuery.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "MetaVersionList.h"

#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

class BrowseTableTest : public lumoratest::CatalogTest
{
protected:
    QString meta() const { return m_catalog.file("meta"); }
    MetaTableItem node(quint64 id) const
    {
        MetaTableItem item;
        item.setID(DbID(db(), id));
        return item;
    }
    BrowseTableItem row(quint64 version, const QString &value, bool implied = false) const
    {
        return BrowseTableItem(DbID(db(), version), DbID(), MString(value), false, false, implied);
    }
    // The table's rows as "id|childID|value|implied|remove", by hid.
    QStringList rows() const
    {
        return cliLines(meta(), QStringLiteral("SELECT id, childID, value, implied, remove FROM Browse ORDER BY hid;"));
    }
    // Makes every write of the value fail, as a full disk or a lost file would.
    void failWritesOf(const char *value) const
    {
        cli(meta(), QStringLiteral("CREATE TRIGGER fail_insert BEFORE INSERT ON Browse WHEN NEW.value = '%1' "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END; "
                                   "CREATE TRIGGER fail_update BEFORE UPDATE ON Browse WHEN OLD.value = '%1' "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END;")
                        .arg(QLatin1String(value)));
    }

    BrowseTable &m_browse = *CatalogTables::instance().browseTable();
};

} // namespace

// A single row goes in with its value as given (quotes included), is found by hid and by node and
// version, moves to another node with a new value, and is flagged removed and back.
TEST_F(BrowseTableTest, SingleRows)
{
    BrowseTableItem item = row(7, QStringLiteral("O'Brien's \"dog\""));
    item.setPrivate(true);
    ASSERT_TRUE(m_browse.addChildItem(node(50), item, db(), false));
    ASSERT_TRUE(item.hid().isValid());
    EXPECT_EQ(item.hid().database(), db());
    EXPECT_EQ(item.parentID(), DbID(db(), 50));
    EXPECT_EQ(rows(), QStringList({"50|7|O'Brien's \"dog\"|0|0"}));
    EXPECT_TRUE(m_browse.isIDValid(item.hid()));

    BrowseTableItem byNode;
    byNode.setID(DbID(db(), 7));
    byNode.setParentID(DbID(db(), 50));
    ASSERT_TRUE(m_browse.getChildItem(byNode));
    EXPECT_EQ(byNode.hid(), item.hid());
    EXPECT_EQ(byNode.value(), item.value());
    EXPECT_TRUE(byNode.isPrivate());

    // Lookups that cannot name a row find none.
    BrowseTableItem noVersion;
    noVersion.setParentID(DbID(db(), 50));
    EXPECT_FALSE(m_browse.getChildItem(noVersion));
    BrowseTableItem twoCatalogs;
    twoCatalogs.setID(DbID(db(), 7));
    twoCatalogs.setParentID(DbID(db() + 100, 50));
    EXPECT_FALSE(m_browse.getChildItem(twoCatalogs));
    EXPECT_FALSE(m_browse.isIDValid(HID(0, item.hid().id())));
    EXPECT_FALSE(m_browse.isIDValid(HID(db(), 0)));

    ASSERT_TRUE(m_browse.moveItem(byNode, DbID(db(), 60), MString("it's moved")));
    EXPECT_EQ(rows(), QStringList({"60|7|it's moved|0|0"}));

    ASSERT_TRUE(m_browse.setRemoved(item.hid(), true));
    EXPECT_FALSE(m_browse.isIDValid(item.hid()));
    BrowseTableItem gone = item;
    EXPECT_FALSE(m_browse.getChildItem(gone));
    {
        lumoratest::MessageCapture capture;
        BrowseTableItem moved = row(7, QString());
        moved.setParentID(DbID(db(), 60));
        EXPECT_FALSE(m_browse.moveItem(moved, DbID(db(), 70), MString("x")));
        EXPECT_TRUE(capture.contains(QStringLiteral("BrowseTable::moveItem() - 60 doesn't have child 7")));
    }
    ASSERT_TRUE(m_browse.setRemoved(item.hid(), false));
    EXPECT_TRUE(m_browse.isIDValid(item.hid()));
}

// Batches are all or nothing: a write failing part-way through leaves the table as it was and the
// items without hids; a whole batch gives every item its hid.
TEST_F(BrowseTableTest, BatchesAreAllOrNothing)
{
    QList<BrowseTableItem> batch = {row(1, "a"), row(2, "boom"), row(3, "c")};
    failWritesOf("boom");
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_browse.addVersions(DbID(db(), 50), batch));
        EXPECT_TRUE(capture.contains(QStringLiteral("injected")));
    }
    EXPECT_EQ(rows(), QStringList());
    for (const BrowseTableItem &item : batch)
        EXPECT_TRUE(item.hid().isNull());

    QList<BrowseTableItem> empty;
    EXPECT_FALSE(m_browse.addVersions(DbID(db(), 50), empty));

    cli(meta(), QStringLiteral("DROP TRIGGER fail_insert;"));
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 50), batch));
    EXPECT_EQ(rows(), QStringList({"50|1|a|0|0", "50|2|boom|0|0", "50|3|c|0|0"}));
    for (const BrowseTableItem &item : batch)
        EXPECT_TRUE(m_browse.isIDValid(item.hid()));

    MetaVersionList list;
    list.m_parent = node(50);
    list.m_items = batch;
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_browse.setVersionsRemoved(list, true));
    }
    EXPECT_EQ(rows(), QStringList({"50|1|a|0|0", "50|2|boom|0|0", "50|3|c|0|0"})) << "the first row is not flagged";
    list.m_items.removeAt(1);
    ASSERT_TRUE(m_browse.setVersionsRemoved(list, true));
    EXPECT_EQ(rows(), QStringList({"50|1|a|0|1", "50|2|boom|0|0", "50|3|c|0|1"}));
    list.m_items.clear();
    EXPECT_FALSE(m_browse.setVersionsRemoved(list, false));
}

// The rows of many nodes go in as the same rows stored one statement a row would (sqlite3 and the
// placing trigger giving the hids): after rows already there, over a removed top row of a version,
// across statement sizes, and beside a row of no version at the largest hid. Each item learns the
// hid of its own row.
TEST_F(BrowseTableTest, ManyNodesStoreWhatRowAfterRowWould)
{
    const struct
    {
        const char *name;
        const char *before;
    } cases[] = {
        {"empty table", ""},
        {"rows there", "INSERT INTO Browse VALUES (3, 9, 100, 'x', 0, 0, 0, 0), (8, 9, 102, 'y', 0, 0, 0, 1);"},
        {"top row deleted", "INSERT INTO Browse VALUES (3, 9, 100, 'x', 0, 0, 0, 0), (8, 9, 100, 'y', 0, 0, 0, 0); "
                            "DELETE FROM Browse WHERE value = 'y';"},
        {"largest hid", "INSERT INTO Browse VALUES (9223372036854775807, 9, NULL, 'x', 0, 0, 0, 0);"},
    };
    // 131 rows: statements of 64, 64, 2 and 1 rows.
    const int sizes[] = {70, 1, 60};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = dir.filePath(QStringLiteral("%1.db").arg(&c - cases));
        cli(expected, cli(meta(), QStringLiteral(".schema Browse")) + QLatin1String(c.before));
        cli(meta(), QStringLiteral("DELETE FROM Browse; ") + QLatin1String(c.before));
        QList<QList<BrowseTableItem>> items(std::size(sizes));
        QList<BrowseTable::NodeRows> nodes;
        QString inserts = QStringLiteral("BEGIN;");
        for (int n = 0; n < int(std::size(sizes)); ++n) {
            for (int i = 0; i < sizes[n]; ++i) {
                const QString value = QStringLiteral("it's %1/%2").arg(n).arg(i);
                BrowseTableItem item(DbID(db(), 100 + i), DbID(), MString(value), i % 3 == 0, i % 5 == 0, i % 2 == 0);
                items[n] << item;
                // Implied items are derived where they are read, never stored.
                if (item.isImplied())
                    continue;
                inserts += QStringLiteral("INSERT INTO Browse (id, childID, value, private, implied, master, remove) "
                                          "VALUES (%1, %2, '%3', %4, %5, %6, 0);")
                               .arg(50 + n)
                               .arg(100 + i)
                               .arg(QString(value).replace(u'\'', QStringLiteral("''")))
                               .arg(int(item.isPrivate()))
                               .arg(int(item.isImplied()))
                               .arg(int(item.isMaster()));
            }
            nodes.append({DbID(db(), 50 + n), &items[n]});
        }
        cli(expected, inserts + QStringLiteral("COMMIT;"));
        ASSERT_TRUE(m_browse.addVersions(nodes));

        const QString all = QStringLiteral("SELECT hid, id, childID, value, master, private, implied, remove FROM Browse");
        const QString rowsOnly = QStringLiteral("SELECT id, childID, value, master, private, implied, remove FROM Browse "
                                                "ORDER BY id, childID");
        EXPECT_EQ(cliLines(meta(), all + QStringLiteral(" ORDER BY hid;")), cliLines(expected, all + QStringLiteral(" ORDER BY hid;")));
        EXPECT_EQ(cliLines(meta(), rowsOnly + u';'), cliLines(expected, rowsOnly + u';'));
        QHash<QString, QString> byHid;
        for (const QString &line : cliLines(meta(), QStringLiteral("SELECT hid, id, value FROM Browse;")))
            byHid.insert(line.section(u'|', 0, 0), line.section(u'|', 1));
        for (int n = 0; n < int(std::size(sizes)); ++n) {
            for (const BrowseTableItem &item : std::as_const(items[n]))
                EXPECT_EQ(byHid.value(QString::number(item.hid().id())), QStringLiteral("%1|%2").arg(50 + n).arg(item.value().qstring()));
        }
    }
}

// Rows are flagged under their node by hid or by version and value; rows that are not live under
// the node are left out, and a write failing part-way flags none of them.
TEST_F(BrowseTableTest, RowsAreFlaggedUnderTheirNodeAllOrNothing)
{
    QList<BrowseTableItem> stored = {row(1, "a"), row(2, "a"), row(2, "b"), row(3, "boom")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 50), stored));
    QList<BrowseTableItem> elsewhere = {row(4, "a")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 60), elsewhere));
    ASSERT_TRUE(m_browse.setRemoved(stored.at(0).hid(), true));

    const QList<BrowseTableItem> asked = {
        stored.at(0),   // by hid, no longer live
        row(2, "b"),    // by version and value
        row(2, "c"),    // no such value
        elsewhere.at(0) // under another node
    };
    QList<BrowseTableItem> flagged;
    ASSERT_TRUE(m_browse.removeRowsUnder(DbID(db(), 50), asked, flagged));
    ASSERT_EQ(flagged.size(), 1);
    EXPECT_EQ(flagged.at(0).hid(), stored.at(2).hid());
    EXPECT_EQ(flagged.at(0).parentID(), DbID(db(), 50));
    EXPECT_EQ(rows(), QStringList({"50|1|a|0|1", "50|2|a|0|0", "50|2|b|0|1", "50|3|boom|0|0", "60|4|a|0|0"}));

    failWritesOf("boom");
    flagged = {row(9, "x")};
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_browse.removeRowsUnder(DbID(db(), 50), {stored.at(1), row(3, "boom")}, flagged));
        EXPECT_TRUE(capture.contains(QStringLiteral("injected")));
    }
    EXPECT_TRUE(flagged.isEmpty());
    EXPECT_EQ(rows(), QStringList({"50|1|a|0|1", "50|2|a|0|0", "50|2|b|0|1", "50|3|boom|0|0", "60|4|a|0|0"}))
        << "the first row's flag is rolled back";
}

// A version's live rows are listed on the writer, so a caller's open transaction sees its own rows,
// and flagged together in one statement.
TEST_F(BrowseTableTest, VersionDataInsideATransaction)
{
    QList<BrowseTableItem> first = {row(9, "a"), row(9, "b"), row(8, "c")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 50), first));
    ASSERT_TRUE(m_browse.setRemoved(first.at(0).hid(), true));

    MSqlQuery query(db(), true);
    query.transaction();
    QList<BrowseTableItem> more = {row(9, "d")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 51), more));
    QList<HID> hids = {HID(db(), 999)};
    ASSERT_TRUE(m_browse.getVersionData(DbID(db(), 9), hids));
    EXPECT_EQ(hids, QList<HID>({HID(db(), 999), first.at(1).hid(), more.at(0).hid()}));
    hids.removeFirst();
    ASSERT_TRUE(m_browse.setDataRemoved(hids, true));
    ASSERT_TRUE(query.commit());
    EXPECT_EQ(rows(), QStringList({"50|8|c|0|0", "50|9|a|0|1", "50|9|b|0|1", "51|9|d|0|1"}));
    EXPECT_FALSE(m_browse.setDataRemoved({}, false));
}

// Keyword values of versions in two catalogs are counted per value over both, one statement each;
// a single version's come as one text, blanks collapsed, each value followed by ",".
TEST_F(BrowseTableTest, KeywordCountsOverTwoCatalogs)
{
    lumoratest::TestCatalog second;
    ASSERT_TRUE(second.isValid());
    const auto addVersions = [](const lumoratest::TestCatalog &catalog, const QString &keywords) {
        cli(catalog.file("base"), QStringLiteral("INSERT INTO Version (id, settingID) VALUES (1, 11), (2, 12), (3, 13);"));
        cli(catalog.file("settings"), keywords);
    };
    addVersions(m_catalog, QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) VALUES "
                                          "(11, 0, 'Keywords', 'dog', 0), (12, 0, 'Keywords', 'dog', 0), "
                                          "(12, 0, 'Keywords', '  big   cat ', 0), (13, 0, 'Keywords', 'dog', 0), "
                                          "(11, 0, 'Other', 'dog', 0), (12, 0, 'Keywords', NULL, 0);"));
    addVersions(second, QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) VALUES "
                                       "(11, 0, 'Keywords', 'dog', 0), (11, 0, 'Keywords', '100%', 0);"));
    QMap<QString, int> counts = {{QStringLiteral("dog"), 1}};
    ASSERT_TRUE(m_browse.getKeywordsForVersions(
        counts, {DbID(db(), 1), DbID(second.index(), 1), DbID(db(), 2), DbID(db(), 3)}, MString("Keywords")));
    EXPECT_EQ(counts, (QMap<QString, int>{{"dog", 5}, {"  big   cat ", 1}, {"100%", 1}}));

    // The keyword panel counts on the GUI thread beside an import's pass holding the writer.
    EXPECT_TRUE(lumoratest::readsBesideAHeldWriter(
        db(), QStringLiteral("INSERT INTO Version (id, settingID) VALUES (4, 14)"), [&] {
            QMap<QString, int> beside;
            return m_browse.getKeywordsForVersions(beside, {DbID(db(), 1)}, MString("Keywords"))
                   && beside == QMap<QString, int>{{"dog", 1}};
        }));

    MString text("kept");
    ASSERT_TRUE(m_browse.getKeywordsForVersion(text, DbID(db(), 2), MString("Keywords")));
    const QStringList values = text.qstring().split(QLatin1Char(','));
    EXPECT_EQ(QSet<QString>(values.begin(), values.end()), (QSet<QString>{"dog", "big cat", ""}));
    EXPECT_TRUE(text.qstring().endsWith(QLatin1Char(',')));
    ASSERT_TRUE(m_browse.getKeywordsForVersion(text, DbID(db(), 1), MString("None")));
    EXPECT_EQ(text, "");
}

// The schema steps on an old table: the two indexes, the rebuild that drops removed rows, trims
// leading blanks, merges identical rows and clears the private flags, and the index step 22 drops.
TEST_F(BrowseTableTest, SchemaSteps)
{
    cli(meta(), QStringLiteral("DROP TABLE Browse; "
                               "CREATE TABLE Browse (hid INTEGER PRIMARY KEY, id INTEGER, childID INTEGER, value TEXT, "
                               "master INTEGER, private INTEGER, implied INTEGER, remove INTEGER); "
                               "CREATE INDEX ChildId_Id_Idx ON Browse (childid, id); "
                               "INSERT INTO Browse (hid, id, childID, value, master, private, implied, remove) VALUES "
                               "(5, 50, 1, '  dog', 0, 1, 0, 0), (6, 50, 1, 'dog', 0, 0, 0, 0), "
                               "(7, 50, 2, 'cat', 1, 0, 1, 0), (8, 50, 3, 'gone', 0, 0, 0, 1);"));
    MSqlQuery query(db(), true);
    query.transaction();
    for (unsigned step : {2u, 14u, 16u, 20u})
        EXPECT_TRUE(m_browse.upgrade(step, db(), query));
    EXPECT_TRUE(m_browse.upgrade(1, db(), query));
    EXPECT_TRUE(m_browse.upgrade(7, db(), query));
    EXPECT_TRUE(m_browse.upgrade(15, db(), query));
    ASSERT_TRUE(query.commit());
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT id, childID, value, master, private, implied, remove FROM "
                                              "Browse ORDER BY childID;")),
              QStringList({"50|1|dog|0|0|0|0", "50|2|cat|1|0|1|0"}));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                              "tbl_name = 'Browse' ORDER BY name;")),
              QStringList({"Browse_Big_Idx", "Browse_remove_Idx"}));
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Browse_old';")), "0");

    // Step 22 lets the index by node and version go, its rows untouched.
    cli(meta(), QStringLiteral("CREATE INDEX Browse_Big2_Idx ON Browse (id, remove, childid);"));
    const QStringList rows = cliLines(meta(), QStringLiteral("SELECT * FROM Browse ORDER BY hid;"));
    query.transaction();
    EXPECT_TRUE(m_browse.upgrade(22, db(), query));
    EXPECT_TRUE(m_browse.upgrade(22, db(), query));
    ASSERT_TRUE(query.commit());
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Browse_Big2_Idx';")), "0");
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT * FROM Browse ORDER BY hid;")), rows);
}

// A new version gets the source's live rows under the same nodes, in one transaction, and reads
// its implied rows as the source does: none is stored, not even for a row an older writer stored
// implied; a row whose node has no path is left out; a failure part-way copies nothing.
TEST_F(BrowseTableTest, CopyToNewVersion)
{
    MetaDataTable &tree = *CatalogTables::instance().metaDataTable();
    lumoratest::TableNodes nodes;
    MetaTableItem dog;
    dog.setPath(QStringLiteral("Root of All Meta;Keywords;Dog"));
    dog.setType(MString("KW"));
    ASSERT_TRUE(tree.addPath(dog, db(), nodes, nullptr));
    const DbID dogID = tree.getIDForPath(dog.getPath(), db());
    const DbID keywords = tree.getIDForPath(MString("Root of All Meta;Keywords"), db());
    // The keyword Dog;Puppy as an import files it: Puppy under Dog, Dog under Keywords implied.
    QList<BrowseTableItem> rows = {row(1, "Puppy")};
    QList<BrowseTableItem> implied = {row(1, "Dog", true), row(1, "gone")};
    ASSERT_TRUE(m_browse.addVersions({{dogID, &rows}, {keywords, &implied}}));
    ASSERT_EQ(implied.size(), 1) << "the implied row is not stored";
    ASSERT_TRUE(m_browse.setRemoved(implied.at(0).hid(), true));
    // One an older writer stored.
    cli(meta(), QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                               "(%1, 1, 'Dog', 0, 0, 1, 0);")
                    .arg(keywords.id()));
    QList<BrowseTableItem> orphan = {row(1, "orphan")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 777777), orphan));

    {
        lumoratest::MessageCapture capture;
        ASSERT_TRUE(m_browse.copyToNewVersion(DbID(db(), 1), DbID(db(), 2), nodes));
        EXPECT_TRUE(capture.contains(QStringLiteral("node 777777 has no path")));
    }
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT id, value, implied FROM Browse WHERE childID = 2;")),
              QStringList{QStringLiteral("%1|Puppy|0").arg(dogID.id())});
    // Both read Dog under Keywords and Puppy under Dog, once each.
    const QString derived = QStringLiteral("SELECT id, value FROM %1 WHERE childID = %2 AND remove = 0 AND id != 777777 "
                                           "ORDER BY id, value;");
    const QStringList wanted = {QStringLiteral("%1|Dog").arg(keywords.id()), QStringLiteral("%1|Puppy").arg(dogID.id())};
    EXPECT_EQ(cliLines(meta(), derived.arg(BrowseTable::withDerivedRowsSql()).arg(2)), wanted);
    QStringList source = cliLines(meta(), derived.arg(BrowseTable::withDerivedRowsSql()).arg(1));
    source.removeDuplicates();
    EXPECT_EQ(source, wanted);
    EXPECT_TRUE(m_browse.copyToNewVersion(DbID(db(), 99), DbID(db(), 3), nodes)) << "nothing to copy";
    // The copy of a version's rows in one statement leaves the stored implied one out too.
    ASSERT_TRUE(m_browse.copyRowsToVersion(DbID(db(), 1), DbID(db(), 5)));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT id, value, implied FROM Browse WHERE childID = 5 AND id != 777777;")),
              QStringList{QStringLiteral("%1|Puppy|0").arg(dogID.id())});

    failWritesOf("Puppy");
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_browse.copyToNewVersion(DbID(db(), 1), DbID(db(), 4), nodes));
    }
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*) FROM Browse WHERE childID = 4;")), "0");
}

// A search statement sorts its rows into versions and masters by kind, logging other kinds; it
// empties both lists first. A statement that would write is refused before it runs, and one that
// SQLite cannot compile fails.
TEST_F(BrowseTableTest, RunQuerySortsRowsAndOnlyReads)
{
    BrowseTableItem item = row(7, QStringLiteral("Dog"));
    ASSERT_TRUE(m_browse.addChildItem(node(50), item, db(), false));
    const QStringList before = rows();

    QList<DbID> versions{DbID(db(), 999)};
    QList<DbID> masters{DbID(db(), 998)};
    {
        lumoratest::MessageCapture capture;
        ASSERT_TRUE(m_browse.runQuery(MString(QStringLiteral("SELECT 5 AS dbid, 2 AS dbtype UNION ALL SELECT 6, 1 "
                                                              "UNION ALL SELECT 9, 4 UNION ALL SELECT childID, 2 FROM "
                                                              "Browse")),
                                      versions, masters, db()));
        EXPECT_TRUE(capture.hasLine(QStringLiteral("ID 9 is not a master or version type (4)")));
    }
    EXPECT_EQ(versions, (QList<DbID>{DbID(db(), 5), DbID(db(), 7)}));
    EXPECT_EQ(masters, (QList<DbID>{DbID(db(), 6)}));

    for (const char *statement : {"DELETE FROM Browse", "UPDATE Browse SET remove = 1",
                                  "SELECT 1 AS dbid, 2 AS dbtype; DELETE FROM Browse", "SELEC nothing"}) {
        SCOPED_TRACE(statement);
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_browse.runQuery(MString(QString::fromLatin1(statement)), versions, masters, db()));
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(versions.size(), 2);
}

// The catalog's statements over Browse each find their rows by an index or by their versions'
// ranges of hids, as sqlite3 plans them on a new catalog's files, none by an index SQLite would
// build for the statement; the one scan is the organize search's over every node's rows, as before.
TEST_F(BrowseTableTest, EveryLookUpGoesByAnIndex)
{
    const auto version = [](const char *row, const char *id) {
        return BrowseTable::versionRowsSql(QLatin1String(row), QLatin1String(id));
    };
    const QString byHids = QStringLiteral("INTEGER PRIMARY KEY (rowid>? AND rowid<?)");
    const struct
    {
        QString statement;
        QString index; // the plan's index for Browse
    } cases[] = {
        {"UPDATE Browse SET remove = 1 WHERE id = 7", "Browse_Big_Idx"},
        {"SELECT count(*) FROM Browse WHERE id = 7 AND remove = 0", "Browse_Big_Idx"},
        {"UPDATE Browse SET id = 8 WHERE id = 7", "Browse_Big_Idx"},
        {"UPDATE Browse SET remove = 1 WHERE " + version("Browse", "4"), byHids},
        {"SELECT hid, private, implied, id, childid, value FROM Browse NOT INDEXED WHERE +id = 7 AND " + version("Browse", "4")
             + " AND remove = 0 ORDER BY hid LIMIT 1",
         byHids},
        {"SELECT hid FROM Browse WHERE id = 7 AND childID = 4 AND value = 'x' AND remove = 0 ORDER BY hid LIMIT 1",
         "Browse_Big_Idx"},
        {"SELECT id, value, master, private, implied FROM Browse WHERE " + version("Browse", "4")
             + " AND remove = 0 ORDER BY hid",
         byHids},
        {"INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT id, 5, value, master, "
         "private, implied, 0 FROM Browse WHERE " + version("Browse", "4") + " AND remove = 0 ORDER BY hid",
         byHids},
        {"DELETE FROM Browse WHERE hid IN (SELECT B.hid FROM (VALUES (1), (2), (3)) V CROSS JOIN Browse B NOT INDEXED ON "
             + version("B", "V.column1") + ")",
         byHids},
        {"DELETE FROM Browse WHERE hid IN (SELECT B.hid FROM temp.reducerVersions r CROSS JOIN Browse B NOT INDEXED "
         "ON " + version("B", "r.id") + ")",
         byHids},
        {"SELECT childid FROM Browse WHERE id = 7 AND remove = 0 AND (value = 'x' OR value = 'y')", "Browse_Big_Idx"},
        {"SELECT value, count(DISTINCT childID) FROM Browse WHERE id = 7 AND remove = 0 GROUP BY value", "Browse_Big_Idx"},
        {"SELECT B.value, count(DISTINCT B.childID) FROM (VALUES (1), (2), (3)) V CROSS JOIN Browse B NOT INDEXED ON "
             + version("B", "V.column1") + " WHERE +B.id = 7 AND B.remove = 0 GROUP BY B.value",
         byHids},
        {"SELECT B.childID, M.path, B.value FROM (SELECT id, path FROM MetaData WHERE path IN ('a', 'b')) M CROSS JOIN "
         "(VALUES (1), (2), (3)) V CROSS JOIN Browse B NOT INDEXED ON " + version("B", "V.column1")
             + " AND +B.id = M.id WHERE B.remove = 0 AND B.implied = 0 ORDER BY B.hid",
         byHids},
        {"DELETE FROM Browse WHERE hid IN (SELECT (SELECT b.hid FROM Browse b NOT INDEXED WHERE +b.id = 7 AND " + version("b", "g.v")
             + " AND b.value = 'x' AND b.implied = 0 ORDER BY b.remove + 0, b.hid DESC LIMIT 1) FROM (SELECT 1 AS v) g)",
         byHids},
        {"SELECT S.id FROM base.Container C LEFT JOIN Browse S NOT INDEXED ON (" + version("S", "C.childid")
             + " AND +S.id = 7) ORDER BY S.value",
         byHids},
        {"SELECT Browse.childID FROM Browse, MetaData WHERE MetaData.id = Browse.id AND Browse.remove = 0 AND "
         "(MetaData.path LIKE '%x%')",
         "SCAN Browse USING COVERING INDEX Browse_Big_Idx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        // The cache cleaning's list of versions, as it makes it.
        const QString plan = cli(meta(), QStringLiteral("ATTACH '%1' AS base; CREATE TEMP TABLE reducerVersions (id INTEGER "
                                                        "PRIMARY KEY); EXPLAIN QUERY PLAN %2;")
                                             .arg(m_catalog.file("base"), c.statement));
        EXPECT_TRUE(plan.contains(c.index)) << plan.toStdString();
        // An automatic index is the whole table's rows sorted again for each statement.
        EXPECT_FALSE(plan.contains(QLatin1String("AUTOMATIC"))) << plan.toStdString();
        if (!c.index.startsWith(QLatin1String("SCAN"))) {
            EXPECT_FALSE(plan.contains(QRegularExpression(QStringLiteral("SCAN (Browse|B|b)\\b")))) << plan.toStdString();
        }
    }
}

// Whoever writes a row, it lands among its version's rows: sqlite3's rows without a hid, or with
// one outside their version's range, and rows moved to another version take the first free hid
// after the version's largest; a hid in range is kept; rows of no version (NULL, negative, text)
// stay where SQLite put them. A version whose last hid is taken is refused another row, by the
// trigger and by the program's writes alike.
TEST_F(BrowseTableTest, EveryRowLandsAmongItsVersionsRows)
{
    const qint64 seven = 7 * BrowseTable::kRowsPerVersion;
    const qint64 eight = 8 * BrowseTable::kRowsPerVersion;
    cli(meta(), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (50, 7, 'a', 0), (50, 7, 'b', 0);"
                               "INSERT INTO Browse VALUES (5, 50, 7, 'c', 0, 0, 0, 0);"
                               "INSERT INTO Browse VALUES (%1, 51, 7, 'd', 0, 0, 0, 0);"
                               "INSERT INTO Browse (id, childID, value, remove) VALUES (50, 7, 'e', 0);"
                               "INSERT INTO Browse VALUES (3, 50, NULL, 'none', 0, 0, 0, 0), (4, 50, -2, 'negative', 0, 0, 0, 0), "
                               "(6, 50, 'text', 'text', 0, 0, 0, 0);"
                               "INSERT INTO Browse (id, childID, value, remove) VALUES (52, 8, 'f', 0);"
                               "UPDATE Browse SET childID = 8 WHERE value = 'b';")
                    .arg(seven + 100));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid, childID, value FROM Browse ORDER BY hid;")),
              QStringList({"3||none", "4|-2|negative", "6|text|text", QStringLiteral("%1|7|a").arg(seven),
                           QStringLiteral("%1|7|c").arg(seven + 2), QStringLiteral("%1|7|d").arg(seven + 100),
                           QStringLiteral("%1|7|e").arg(seven + 101), QStringLiteral("%1|8|f").arg(eight),
                           QStringLiteral("%1|8|b").arg(eight + 1)}));

    // The program's writes give the same places, and learn them.
    BrowseTableItem single = row(8, QStringLiteral("g"));
    ASSERT_TRUE(m_browse.addChildItem(node(50), single, db(), false));
    EXPECT_EQ(single.hid().id(), quint64(eight + 2));
    QList<BrowseTableItem> batch = {row(7, "h"), row(9, "i"), row(7, "j")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 50), batch));
    EXPECT_EQ(batch.at(0).hid().id(), quint64(seven + 102));
    EXPECT_EQ(batch.at(1).hid().id(), quint64(9 * BrowseTable::kRowsPerVersion));
    EXPECT_EQ(batch.at(2).hid().id(), quint64(seven + 103));
    // A version's copy goes after the target's rows, in the source's order.
    ASSERT_TRUE(m_browse.copyRowsToVersion(DbID(db(), 7), DbID(db(), 9)));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid - 9 * 65536, value FROM Browse WHERE childID = 9 ORDER BY hid;")),
              QStringList({"0|i", "1|a", "2|c", "3|d", "4|e", "5|h", "6|j"}));

    // Version 10's last hid taken: no more rows for it, whoever writes them.
    const qint64 tenLast = 11 * BrowseTable::kRowsPerVersion - 1;
    cli(meta(), QStringLiteral("INSERT INTO Browse VALUES (%1, 50, 10, 'last', 0, 0, 0, 0);").arg(tenLast));
    const QStringList before = rows();
    {
        lumoratest::MessageCapture capture;
        MSqlQuery query(db(), true);
        EXPECT_FALSE(query.run(QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (50, 10, 'more', 0)")));
        EXPECT_TRUE(capture.contains(QStringLiteral("a version holds at most 65536 metadata rows")));
        BrowseTableItem more = row(10, QStringLiteral("more"));
        EXPECT_FALSE(m_browse.addChildItem(node(50), more, db(), false));
        QList<BrowseTableItem> many = {row(7, "k"), row(10, "more")};
        EXPECT_FALSE(m_browse.addVersions(DbID(db(), 50), many));
        EXPECT_TRUE(capture.contains(QStringLiteral("holds 65536 metadata rows already")));
        EXPECT_TRUE(many.at(0).hid().isNull());
    }
    EXPECT_EQ(rows(), before);
}

// A row given a hid outside its version's range (sqlite3's UPDATE of the hid: into another
// version's range, below every version's, far past them, also by another name of the rowid) goes
// back among its version's rows, at
// the first free hid after its largest; a hid moved inside the range is kept. A version whose last
// hid is taken refuses to take a row back, the row left where it was.
TEST_F(BrowseTableTest, AHidMovedOutOfItsVersionsRangeComesBack)
{
    const qint64 seven = 7 * BrowseTable::kRowsPerVersion;
    const qint64 eight = 8 * BrowseTable::kRowsPerVersion;
    const qint64 tenFirst = 10 * BrowseTable::kRowsPerVersion;
    cli(meta(), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (50, 7, 'a', 0), (50, 7, 'b', 0), "
                               "(50, 7, 'c', 0), (50, 7, 'd', 0), (50, 8, 'e', 0), (50, 8, 'f', 0);"
                               "INSERT INTO Browse VALUES (%1, 50, 10, 'first', 0, 0, 0, 0), (%2, 50, 10, 'last', 0, 0, 0, 0);"
                               "UPDATE Browse SET hid = %3 WHERE value = 'a';"
                               "UPDATE Browse SET hid = -5 WHERE value = 'b';"
                               "UPDATE Browse SET hid = %4 WHERE value = 'd';"
                               "UPDATE Browse SET hid = 4611686018427387904 WHERE value = 'c';"
                               "UPDATE Browse SET _rowid_ = -9 WHERE value = 'f';")
                    .arg(tenFirst)
                    .arg(tenFirst + BrowseTable::kRowsPerVersion - 1)
                    .arg(eight + 500)
                    .arg(seven + 300));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid, childID, value FROM Browse ORDER BY hid;")),
              QStringList({QStringLiteral("%1|7|a").arg(seven + 4), QStringLiteral("%1|7|b").arg(seven + 5),
                           QStringLiteral("%1|7|d").arg(seven + 300), QStringLiteral("%1|7|c").arg(seven + 301),
                           QStringLiteral("%1|8|e").arg(eight), QStringLiteral("%1|8|f").arg(eight + 1),
                           QStringLiteral("%1|10|first").arg(tenFirst),
                           QStringLiteral("%1|10|last").arg(tenFirst + BrowseTable::kRowsPerVersion - 1)}));
    const QStringList before = rows();
    {
        lumoratest::MessageCapture capture;
        MSqlQuery query(db(), true);
        EXPECT_FALSE(query.run(QStringLiteral("UPDATE Browse SET hid = %1 WHERE value = 'first'").arg(eight + 9)));
        EXPECT_TRUE(capture.contains(QStringLiteral("a version holds at most 65536 metadata rows")));
    }
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid FROM Browse WHERE value = 'first';")),
              QStringList({QString::number(tenFirst)}));
}

// A version whose range is full is refused another row with the range's message whoever writes it,
// also when the next version's first hid, one past the range, is taken: a single row, a version's
// copy into a full range, and a copy that fills the range part way (nothing of it stored).
TEST_F(BrowseTableTest, AFullRangeBesideATakenNextOneIsRefusedByItsRange)
{
    const qint64 range = BrowseTable::kRowsPerVersion;
    cli(meta(), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (50, 7, 'a', 0), (50, 7, 'b', 0), "
                               "(50, 7, 'c', 0);"
                               "INSERT INTO Browse VALUES (%1, 50, 10, 'last', 0, 0, 0, 0), (%2, 50, 11, 'next', 0, 0, 0, 0), "
                               "(%3, 50, 12, 'almost', 0, 0, 0, 0), (%4, 50, 13, 'next', 0, 0, 0, 0);")
                    .arg(11 * range - 1)
                    .arg(11 * range)
                    .arg(13 * range - 2)
                    .arg(13 * range));
    const QStringList before = rows();
    const QString message = QStringLiteral("a version holds at most 65536 metadata rows");
    {
        lumoratest::MessageCapture capture;
        BrowseTableItem more = row(10, QStringLiteral("more"));
        EXPECT_FALSE(m_browse.addChildItem(node(50), more, db(), false));
        EXPECT_TRUE(capture.contains(message));
        EXPECT_FALSE(capture.contains(QStringLiteral("UNIQUE")));
    }
    for (const quint64 target : {10, 12}) {
        SCOPED_TRACE(target);
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_browse.copyRowsToVersion(DbID(db(), 7), DbID(db(), target)));
        EXPECT_TRUE(capture.contains(message));
        EXPECT_FALSE(capture.contains(QStringLiteral("UNIQUE")));
    }
    EXPECT_EQ(rows(), before);
    // With room, a copy goes on from the target's largest row as before.
    ASSERT_TRUE(m_browse.copyRowsToVersion(DbID(db(), 7), DbID(db(), 11)));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid - 11 * 65536, value FROM Browse WHERE childID = 11 ORDER BY hid;")),
              QStringList({"0|next", "1|a", "2|b", "3|c"}));
}

// A version id no hid range holds (2^47 and above, or one of 2^63 and above, which binds as
// negative) gets no row from any write: a single row, a batch beside a placed version's row (all or
// nothing) or a copy; the largest placed id still takes its rows, at the end of its range.
TEST_F(BrowseTableTest, VersionsOutsideTheHidRangesGetNoRows)
{
    cli(meta(), QStringLiteral("INSERT INTO Browse (id, childID, value, remove) VALUES (50, 7, 'a', 0);"));
    const QStringList before = rows();
    const quint64 last = quint64(BrowseTable::kPlacedVersions) - 1;
    for (const quint64 version : {last + 1, last + 1000, (quint64(1) << 63) | 5}) {
        SCOPED_TRACE(version);
        lumoratest::MessageCapture capture;
        BrowseTableItem single = row(version, QStringLiteral("x"));
        EXPECT_FALSE(m_browse.addChildItem(node(50), single, db(), false));
        QList<BrowseTableItem> batch = {row(8, QStringLiteral("y")), row(version, QStringLiteral("x"))};
        EXPECT_FALSE(m_browse.addVersions(DbID(db(), 50), batch));
        EXPECT_FALSE(m_browse.copyRowsToVersion(DbID(db(), 7), DbID(db(), version)));
        EXPECT_TRUE(capture.contains(QStringLiteral("lies outside the ids whose metadata rows can be read")));
        EXPECT_EQ(rows(), before);
    }
    // (2^47 - 1) * 65536 = 2^63 - 65536.
    BrowseTableItem edge = row(last, QStringLiteral("edge"));
    ASSERT_TRUE(m_browse.addChildItem(node(50), edge, db(), false));
    ASSERT_TRUE(m_browse.copyRowsToVersion(DbID(db(), 7), DbID(db(), last)));
    EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid, value FROM Browse WHERE childID = 140737488355327 ORDER BY hid;")),
              QStringList({"9223372036854710272|edge", "9223372036854710273|a"}));
}

// Step 24 on the older table (sqlite3's rows in the order imports wrote them, node by node):
// every row stays as it was but for its hid, a version's rows in their order from its first hid
// on, rows of no version below every version's; the index by version goes, the triggers come.
// Run again (an upgrade a crash cut short), it changes nothing; a version of more rows than its
// range holds leaves the table as it was, the step failed.
TEST_F(BrowseTableTest, StepTwentyFourPlacesEveryVersionsRows)
{
    const QString oldForm = QStringLiteral(
        "DROP TABLE Browse; CREATE TABLE Browse (hid INTEGER PRIMARY KEY, id INTEGER, childID INTEGER, value TEXT, "
        "master INTEGER, private INTEGER, implied INTEGER, remove INTEGER); "
        "CREATE INDEX Browse_Big_Idx ON Browse (id, remove, value, childid); "
        "CREATE INDEX ChildId_Id_Idx ON Browse (childid, id); "
        "CREATE INDEX Browse_remove_Idx ON Browse (remove) WHERE remove <> 0; ");
    // Three marks and two EXIF values (each with its implied row) a version, a keyword with its
    // implied row on every third, flagged rows of every fifth (removed), two rows of no version.
    cli(meta(), oldForm
                    + QStringLiteral(
                        "WITH RECURSIVE v(id) AS (SELECT 2000 UNION ALL SELECT id + 1 FROM v WHERE id < 2199), "
                        "n(node, value, implied) AS (VALUES (1028, 'r', 0), (1029, 'l', 0), (1030, 't', 0), "
                        "(1031, 'Bit Depth', 1), (1031, 'File Type', 1), (1090, '8', 0), (1091, 'JPEG', 0)) "
                        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) SELECT n.node, v.id, "
                        "CASE n.value WHEN 'r' THEN CAST(v.id % 6 AS TEXT) WHEN 'l' THEN CAST(v.id % 3 AS TEXT) WHEN "
                        "'t' THEN '0' ELSE n.value END, 0, 0, n.implied, CASE WHEN v.id % 5 = 0 THEN 1 ELSE 0 END FROM n, "
                        "v ORDER BY n.node, n.value, v.id;"
                        "WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE k < 66) INSERT INTO Browse "
                        "(id, childID, value, master, private, implied, remove) SELECT 1040, 2000 + 3 * k, 'Dog', 0, 1, "
                        "0, 0 FROM k UNION ALL SELECT 1027, 2000 + 3 * k, 'Animals', 0, 0, 1, 0 FROM k;"
                        "INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                        "(1040, NULL, 'nobody', 0, 0, 0, 0), (1040, 2003, 'Cat', 1, 0, 0, 1);"));
    const QString all = QStringLiteral("SELECT quote(id), quote(childID), quote(value), quote(master), quote(private), "
                                       "quote(implied), quote(remove) FROM Browse ORDER BY childID, hid;");
    const QStringList before = cliLines(meta(), all);
    ASSERT_EQ(before.size(), 200 * 7 + 2 * 67 + 2);
    MSqlQuery query(db(), true);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QStringList hidsBefore = cliLines(meta(), QStringLiteral("SELECT hid FROM Browse ORDER BY childID, hid;"));
        query.transaction();
        ASSERT_TRUE(m_browse.upgrade(24, db(), query));
        ASSERT_TRUE(query.commit());
        EXPECT_EQ(cliLines(meta(), all), before);
        if (run == 1) {
            EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT hid FROM Browse ORDER BY childID, hid;")), hidsBefore);
        }
        // Each version's rows from its first hid on, one after another, in their old order.
        EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*) FROM (SELECT hid - childID * 65536 AS place, row_number() "
                                             "OVER (PARTITION BY childID ORDER BY hid) - 1 AS wanted FROM Browse WHERE "
                                             "childID IS NOT NULL) WHERE place <> wanted;")),
                  "0");
        EXPECT_EQ(cli(meta(), QStringLiteral("SELECT group_concat(hid) FROM Browse WHERE childID IS NULL;")), "-1");
        EXPECT_EQ(cliLines(meta(), QStringLiteral("SELECT type, name FROM sqlite_master WHERE tbl_name = 'Browse' "
                                                  "ORDER BY type, name;")),
                  QStringList({"index|Browse_Big_Idx", "index|Browse_remove_Idx", "table|Browse",
                               "trigger|Browse_Place_Insert", "trigger|Browse_Place_Update"}));
        EXPECT_EQ(cli(meta(), QStringLiteral("PRAGMA integrity_check;")), "ok");
    }

    // The row of no version, at a negative hid, is flagged by its hid as any other row is.
    ASSERT_TRUE(m_browse.setDataRemoved({HID(db(), quint64(-1))}, true));
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT value, remove FROM Browse WHERE hid = -1;")), "nobody|1");

    // A version of 65,537 rows: the step fails, and the caller rolls its transaction back.
    cli(meta(), oldForm
                    + QStringLiteral("WITH RECURSIVE k(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM k WHERE k < 65536) "
                                     "INSERT INTO Browse (id, childID, value, remove) SELECT 50, 7, 'v' || k, 0 FROM k;"));
    const QString overFull = cli(meta(), QStringLiteral("SELECT count(*), max(hid), sum(hid) FROM Browse;"));
    lumoratest::MessageCapture capture;
    query.transaction();
    EXPECT_FALSE(m_browse.upgrade(24, db(), query));
    query.rollback();
    EXPECT_TRUE(capture.contains(QStringLiteral("version 7 holds more than 65536 metadata browser rows")));
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*), max(hid), sum(hid) FROM Browse;")), overFull);
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'ChildId_Id_Idx';")), "1");
}
