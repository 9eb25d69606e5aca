#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "AssetDB.h"
#include "CatalogTables.h"
#include "HistoryTable.h"
#include "NewSettingsItem.h"

#include <gtest/gtest.h>

namespace {

NewSettingsItem historyRow(qint64 revision, const QString &name, const QString &value, const QString &old, int layer)
{
    NewSettingsItem item;
    item.setSettingsID(999); // not used: rows go under the set given
    item.setRevision(revision);
    item.setName(name);
    item.setValue(value);
    item.setOldValue(old);
    item.setLayer(layer);
    return item;
}

// "revision name value old layer settings" of the items, in map order.
QStringList describe(const QMultiMap<qint64, NewSettingsItem> &history)
{
    QStringList lines;
    for (const NewSettingsItem &item : history)
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(item.revision())
                     .arg(item.name(), item.value(), item.oldValue())
                     .arg(item.layer())
                     .arg(item.settingsID());
    lines.sort();
    return lines;
}

} // namespace

// Each test on a new catalog, with the catalogs' history table.
class HistoryTableTest : public lumoratest::CatalogTest
{
protected:
    HistoryTable &table() { return *CatalogTables::instance().historyTable(); }
};

// A change's rows go under the set, all or none; reading gives the live ones under their
// revisions, several under one revision when a change touched several options.
TEST_F(HistoryTableTest, RowsOfAChange)
{
    const DbID set(db(), 12);

    ASSERT_TRUE(table().addHistory({{0, historyRow(3, "Exposure", "0.5", "0", -1)},
                                    {1, historyRow(3, "Contrast", "10", "", 2)},
                                    {2, historyRow(4, "Exposure", "1", "0.5", -1)}},
                                   set));
    ASSERT_TRUE(table().addHistory({}, set));
    lumoratest::cli(m_catalog.file("settings"),
                    QStringLiteral("INSERT INTO History VALUES (12, 5, 'Gone', '1', '0', 0, 1);"
                                   "INSERT INTO History VALUES (13, 3, 'Other', '1', '0', 0, 0);"
                                   "CREATE TRIGGER fail BEFORE INSERT ON History WHEN NEW.name = 'boom' "
                                   "BEGIN SELECT RAISE(ABORT, 'injected'); END;"));
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(table().addHistory(
            {{0, historyRow(6, "Tint", "1", "0", 0)}, {1, historyRow(6, "boom", "", "", 0)}}, set));
        EXPECT_TRUE(capture.contains(QStringLiteral("injected")));
    }

    QMultiMap<qint64, NewSettingsItem> history;
    history.insert(1, historyRow(1, "kept", "", "", 0));
    ASSERT_TRUE(table().getHistory(history, set));
    EXPECT_EQ(describe(history), QStringList({"1 kept   0 999", "3 Contrast 10  2 12", "3 Exposure 0.5 0 -1 12",
                                              "4 Exposure 1 0.5 -1 12"}));
    EXPECT_EQ(history.count(3), 2);
}

// A settings load reads the history beside an import's pass, which holds the writer mid-transaction.
TEST_F(HistoryTableTest, ReadsBesideAWriter)
{
    const DbID set(db(), 12);
    ASSERT_TRUE(table().addHistory({{0, historyRow(3, "Exposure", "0.5", "0", -1)}}, set));
    int rows = 0;
    EXPECT_TRUE(lumoratest::readsBesideAHeldWriter(
        db(), QStringLiteral("INSERT INTO History VALUES (13, 1, 'Tint', '1', '0', 0, 0)"), [&] {
            QMultiMap<qint64, NewSettingsItem> history;
            const bool read = table().getHistory(history, set);
            rows = int(history.size());
            return read;
        }));
    EXPECT_EQ(rows, 1);
}

// Rows of one revision come back filed as the map that stored them held them.
TEST_F(HistoryTableTest, RowsKeepTheirOrder)
{
    const DbID set(db(), 14);
    QMultiMap<int, NewSettingsItem> rows;
    for (const char *element : {"zebra", "ant", "moth"})
        rows.insert(0, historyRow(7, "keywordlist", element, "", 0));
    rows.insert(-1, historyRow(7, "-curLayer", "0", "", -1));
    ASSERT_TRUE(table().addHistory(rows, set));
    QMultiMap<qint64, NewSettingsItem> history;
    ASSERT_TRUE(table().getHistory(history, set));
    QStringList read;
    for (const NewSettingsItem &item : history.values(7))
        if (item.layer() == 0)
            read << item.value();
    EXPECT_EQ(read, QStringList({"moth", "ant", "zebra"}));
}

// One revision's rows of every version are read through the revision's index, as sqlite3 plans
// it; a catalog made before the index gets it when it is opened.
TEST_F(HistoryTableTest, ARevisionsRowsAreReadThroughItsIndex)
{
    const QString settings = m_catalog.file("settings");
    const QString plan = QStringLiteral("EXPLAIN QUERY PLAN SELECT settingsID, name FROM History WHERE revision = 7;");
    EXPECT_TRUE(lumoratest::cli(settings, plan).contains(QStringLiteral("USING INDEX History_revision_Idx (revision=?)")))
        << lumoratest::cli(settings, plan).toStdString();
    lumoratest::cli(settings, QStringLiteral("DROP INDEX History_revision_Idx;"));
    EXPECT_FALSE(lumoratest::cli(settings, plan).contains(QStringLiteral("History_revision_Idx")));
    ASSERT_TRUE(AssetDB::validateDb(db()));
    EXPECT_TRUE(lumoratest::cli(settings, plan).contains(QStringLiteral("USING INDEX History_revision_Idx")));
}
