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

// The rows of many nodes go in as the same rows stored one statement a row would (sqlite3 giving
// the hids): after rows already there, over a removed top row, across statement sizes, and at the
// largest hid, where SQLite picks free hids itself. Each item learns the hid of its own row.
TEST_F(BrowseTableTest, ManyNodesStoreWhatRowAfterRowWould)
{
    const struct
    {
        const char *name;
        const char *before;
        bool sameHids;
    } cases[] = {
        {"empty table", "", true},
        {"rows there", "INSERT INTO Browse VALUES (3, 9, 1, 'x', 0, 0, 0, 0), (8, 9, 2, 'y', 0, 0, 0, 1);", true},
        {"top row deleted", "INSERT INTO Browse VALUES (3, 9, 1, 'x', 0, 0, 0, 0), (8, 9, 2, 'y', 0, 0, 0, 0); "
                            "DELETE FROM Browse WHERE hid = 8;", true},
        {"largest hid", "INSERT INTO Browse VALUES (9223372036854775807, 9, 1, 'x', 0, 0, 0, 0);", false},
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
        if (c.sameHids) {
            EXPECT_EQ(cliLines(meta(), all + QStringLiteral(" ORDER BY hid;")), cliLines(expected, all + QStringLiteral(" ORDER BY hid;")));
        }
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
    QList<BrowseTableItem> first = {row(9, "a"), row(9, "b", true), row(8, "c")};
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
    EXPECT_EQ(rows(), QStringList({"50|9|a|0|1", "50|9|b|1|1", "50|8|c|0|0", "51|9|d|0|1"}));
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
              QStringList({"Browse_Big_Idx", "Browse_remove_Idx", "ChildId_Id_Idx"}));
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

// A new version gets the source's live rows under the same nodes, in one transaction; a row whose
// node has no path is left out; a failure part-way copies nothing.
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
    QList<BrowseTableItem> rows = {row(1, "Dog"), row(1, "Dog", true)};
    ASSERT_TRUE(m_browse.addVersions(dogID, rows));
    QList<BrowseTableItem> implied = {row(1, "Dog", true), row(1, "gone")};
    ASSERT_TRUE(m_browse.addVersions(keywords, implied));
    ASSERT_TRUE(m_browse.setRemoved(implied.at(1).hid(), true));
    QList<BrowseTableItem> orphan = {row(1, "orphan")};
    ASSERT_TRUE(m_browse.addVersions(DbID(db(), 777777), orphan));

    {
        lumoratest::MessageCapture capture;
        ASSERT_TRUE(m_browse.copyToNewVersion(DbID(db(), 1), DbID(db(), 2), nodes));
        EXPECT_TRUE(capture.contains(QStringLiteral("node 777777 has no path")));
    }
    const QString copied = QStringLiteral("SELECT id, value, implied FROM Browse WHERE childID = %1 AND remove = 0 "
                                          "AND id != 777777 ORDER BY id, value, implied;");
    EXPECT_EQ(cliLines(meta(), copied.arg(2)), cliLines(meta(), copied.arg(1)));
    EXPECT_EQ(cli(meta(), QStringLiteral("SELECT count(*) FROM Browse WHERE childID = 2;")), "3");
    EXPECT_TRUE(m_browse.copyToNewVersion(DbID(db(), 99), DbID(db(), 3), nodes)) << "nothing to copy";

    failWritesOf("Dog");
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

// The catalog's statements over Browse each find their rows by an index, by node (and value), by
// version and node or by row, as sqlite3 plans them on a new catalog's file; the one scan is the
// organize search's over every node's rows, as before.
TEST_F(BrowseTableTest, EveryLookUpGoesByAnIndex)
{
    const struct
    {
        const char *statement;
        const char *index; // the plan's index for Browse
    } cases[] = {
        {"UPDATE Browse SET remove = 1 WHERE id = 7", "Browse_Big_Idx"},
        {"SELECT count(*) FROM Browse WHERE id = 7 AND remove = 0", "Browse_Big_Idx"},
        {"UPDATE Browse SET id = 8 WHERE id = 7", "Browse_Big_Idx"},
        {"UPDATE Browse SET remove = 1 WHERE childID = 4", "ChildId_Id_Idx"},
        {"SELECT hid, private, implied, id, childid, value FROM Browse WHERE id = 7 AND childid = 4 AND remove = 0",
         "ChildId_Id_Idx"},
        {"SELECT hid FROM Browse WHERE id = 7 AND childID = 4 AND value = 'x' AND remove = 0 ORDER BY hid LIMIT 1",
         "Browse_Big_Idx"},
        {"SELECT id, value, master, private, implied FROM Browse WHERE childid = 4 AND remove = 0", "ChildId_Id_Idx"},
        {"DELETE FROM Browse WHERE childid IN (1, 2, 3)", "ChildId_Id_Idx"},
        {"SELECT childid FROM Browse WHERE id = 7 AND remove = 0 AND (value = 'x' OR value = 'y')", "Browse_Big_Idx"},
        {"SELECT value, count(DISTINCT childID) FROM Browse WHERE id = 7 AND remove = 0 GROUP BY value", "Browse_Big_Idx"},
        {"SELECT value, count(DISTINCT childID) FROM Browse INDEXED BY ChildId_Id_Idx WHERE id = 7 AND remove = 0 AND "
         "childID IN (1, 2, 3) GROUP BY value",
         "ChildId_Id_Idx (childID=? AND id=?)"},
        {"SELECT B.childID, M.path, B.value FROM Browse B INDEXED BY ChildId_Id_Idx JOIN MetaData M ON M.id = B.id WHERE "
         "M.path IN ('a', 'b') AND B.remove = 0 AND B.implied = 0 AND B.childID IN (1, 2, 3) ORDER BY B.hid",
         "ChildId_Id_Idx (childID=? AND id=?)"},
        {"DELETE FROM Browse WHERE hid IN (SELECT (SELECT b.hid FROM Browse b WHERE b.id = 7 AND b.childID = g.v AND "
         "b.value = 'x' AND b.implied = 0 ORDER BY b.remove + 0, b.hid DESC LIMIT 1) FROM (SELECT 1 AS v) g)",
         "ChildId_Id_Idx (childID=? AND id=?)"},
        {"SELECT Browse.childID FROM Browse, MetaData WHERE MetaData.id = Browse.id AND Browse.remove = 0 AND "
         "(MetaData.path LIKE '%x%')",
         "SCAN Browse USING COVERING INDEX Browse_Big_Idx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        const QString plan = cli(meta(), QStringLiteral("EXPLAIN QUERY PLAN %1;").arg(QLatin1String(c.statement)));
        EXPECT_TRUE(plan.contains(QLatin1String(c.index))) << plan.toStdString();
        if (!QByteArray(c.index).startsWith("SCAN")) {
            EXPECT_FALSE(plan.contains(QRegularExpression(QStringLiteral("SCAN (Browse|B|b)\\b")))) << plan.toStdString();
        }
    }
}
