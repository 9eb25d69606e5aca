#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "Database.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"
#include "NewSettingsTable.h"
#include "SettingsRowsWriter.h"
#include "SettingsTable.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

using lumoratest::cli;

namespace {

NewSettingsItem row(int layer, const QString &name, const QString &value, bool multi = false)
{
    NewSettingsItem item;
    item.setLayer(layer);
    item.setName(name);
    item.setValue(value);
    item.setMulti(multi);
    return item;
}

// Rows of two layers, a list option of three elements out of order, and texts that are not
// ASCII: what a first version's settings hold.
QMultiMap<int, NewSettingsItem> someRows()
{
    QMultiMap<int, NewSettingsItem> rows;
    for (const NewSettingsItem &item :
         {row(0, "exposure", "0.5"), row(0, "Date", "2026:12:28 10:00:00"), row(0, "keyword", "zebra", true),
          row(0, "keyword", "apple", true), row(0, "keyword", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), true),
          row(2, "exposure", "-1"), row(-1, "name", QString::fromUtf8("caf\xc3\xa9 \xe2\x98\x95"))})
        rows.insert(item.layer(), item);
    return rows;
}

// The set's rows in both tables in their stored order, without the id: "layer name value remove".
QString setRows(const QString &file, quint64 id)
{
    return cli(file, QStringLiteral("SELECT layer, name, value, quote(remove) FROM NewSettings WHERE settingsID = %1 "
                                    "ORDER BY name, layer; SELECT '--'; SELECT layer, name, value, quote(remove) FROM "
                                    "NewSettingsMulti WHERE settingsID = %1 ORDER BY rowid;")
                         .arg(id));
}

QString settingsRow(const QString &file, quint64 id)
{
    return cli(file, QStringLiteral("SELECT currentHistory, quote(modifiedDate), remove FROM Settings WHERE id = %1;").arg(id));
}

// A new catalog and its settings file, read with the sqlite3 program.
class SettingsRowsWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LUMORA_REQUIRE_SQLITE3();
        ASSERT_TRUE(m_catalog.isValid());
    }
    DbIndex db() const { return m_catalog.index(); }
    QString file() const { return m_catalog.file("settings"); }
    // someRows() stored under the id by the catalog's own writer, for the writer's sets to match.
    void storeReference(quint64 id) const
    {
        QMultiMap<int, NewSettingsItem> reference = someRows();
        for (NewSettingsItem &item : reference)
            item.setSettingsID(id);
        ASSERT_TRUE(CatalogTables::instance().newSettingsTable()->addOrUpdate(reference, db(), true));
    }
    std::unique_ptr<SettingsRowsWriter> writer() const { return SettingsRowsWriter::forCatalog(db()); }

    lumoratest::TestCatalog m_catalog;
};

} // namespace

// A set goes in under each of its ids exactly as the catalog's own writer stores it (the same
// rows, values and order), each id with a fresh Settings row.
TEST_F(SettingsRowsWriterTest, WritesEachSetUnderItsIdsAsTheCatalogsWriterWould)
{
    const DbIndex db = this->db();
    const QString file = this->file();
    storeReference(3000);

    std::unique_ptr<SettingsRowsWriter> writer = this->writer();
    ASSERT_TRUE(writer);
    writer->add({{DbID(db, 3001), DbID(db, 3002)}, someRows(), nullptr});
    writer->add({{DbID(db, 3003)}, someRows(), nullptr});
    ASSERT_TRUE(writer->sync());
    writer->kept();
    EXPECT_EQ(writer->added(), 2);
    writer.reset();

    const QString expected = setRows(file, 3000);
    ASSERT_FALSE(expected.isEmpty());
    for (quint64 id : {3001, 3002, 3003}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(setRows(file, id), expected);
        EXPECT_EQ(settingsRow(file, id), "-1|''|0");
    }
    EXPECT_EQ(cli(file, "PRAGMA integrity_check;"), "ok");
}

// Without a sync the writer still writes and commits what it is handed: a set handed over while
// it sleeps with no transaction open (it is woken), sets handed over one after the other while it
// writes (taken when it looks at the queue again), and one after it committed. Each is seen in
// the file by another connection; a set left in the queue would never be.
TEST_F(SettingsRowsWriterTest, SetsHandedOverWithoutASyncAreCommittedAll)
{
    const DbIndex db = this->db();
    const QString file = this->file();
    std::unique_ptr<SettingsRowsWriter> writer = this->writer();
    ASSERT_TRUE(writer);
    const auto committed = [&](quint64 from, quint64 to) {
        const QString want = QString::number(to - from + 1);
        const QString query = QStringLiteral("SELECT count(*) FROM Settings WHERE id BETWEEN %1 AND %2;").arg(from).arg(to);
        // Long enough for any machine: the writer commits 10 ms after its last set.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (cli(file, query) == want)
                return true;
            QThread::msleep(20);
        }
        return false;
    };
    writer->add({{DbID(db, 4001)}, someRows(), nullptr});
    EXPECT_TRUE(committed(4001, 4001));
    for (quint64 id = 4002; id <= 4041; ++id)
        writer->add({{DbID(db, id)}, someRows(), nullptr});
    EXPECT_TRUE(committed(4002, 4041));
    writer->add({{DbID(db, 4042)}, someRows(), nullptr});
    EXPECT_TRUE(committed(4042, 4042));
    EXPECT_EQ(writer->added(), 42);
    ASSERT_TRUE(writer->sync());
    writer->kept();
}

// Ids are given out again after a rollback: rows an earlier writer left under an id give way to
// the set's, while rows of other ids stay.
TEST_F(SettingsRowsWriterTest, RowsLeftUnderAnIdGiveWay)
{
    const DbIndex db = this->db();
    const QString file = this->file();
    for (int id : {3005, 3006}) {
        cli(file, QStringLiteral("INSERT INTO Settings VALUES (%1, 7, 'then', 0);"
                                 "INSERT INTO NewSettings VALUES (%1, 0, 'stale', 'x', 0);"
                                 "INSERT INTO NewSettings VALUES (%1, 0, 'exposure', '9', 0);"
                                 "INSERT INTO NewSettingsMulti VALUES (%1, 0, 'keyword', 'old', 0);")
                      .arg(id));
    }
    storeReference(3000);

    std::unique_ptr<SettingsRowsWriter> writer = this->writer();
    ASSERT_TRUE(writer);
    // Below the largest Settings id when the writer began, and above it twice over.
    writer->add({{DbID(db, 3005), DbID(db, 3010)}, someRows(), nullptr});
    writer->add({{DbID(db, 3010)}, someRows(), nullptr});
    ASSERT_TRUE(writer->sync());
    writer->kept();
    writer.reset();

    EXPECT_EQ(setRows(file, 3005), setRows(file, 3000));
    EXPECT_EQ(setRows(file, 3010), setRows(file, 3000));
    EXPECT_EQ(settingsRow(file, 3005), "-1|''|0");
    EXPECT_EQ(cli(file, "SELECT count(*) FROM Settings WHERE id = 3010;"), "1");
    EXPECT_EQ(settingsRow(file, 3006), "7|'then'|0");
    EXPECT_EQ(cli(file, "SELECT count(*) FROM NewSettings WHERE settingsID = 3006; "
                        "SELECT count(*) FROM NewSettingsMulti WHERE settingsID = 3006;"),
              "2\n1");
}

// Sets whose owner kept its rows stay; sets committed for rows the owner rolled back go again,
// when it says so and when the writer goes without its word.
TEST_F(SettingsRowsWriterTest, SetsNotKeptAreDeletedAgain)
{
    const DbIndex db = this->db();
    const QString file = this->file();
    const QString count = QStringLiteral(
        "SELECT (SELECT count(*) FROM Settings WHERE id = %1) || ' ' || (SELECT count(*) FROM NewSettings WHERE "
        "settingsID = %1) || ' ' || (SELECT count(*) FROM NewSettingsMulti WHERE settingsID = %1);");

    std::unique_ptr<SettingsRowsWriter> writer = this->writer();
    ASSERT_TRUE(writer);
    writer->add({{DbID(db, 3020), DbID(db, 3021)}, someRows(), nullptr});
    ASSERT_TRUE(writer->sync());
    writer->kept();
    writer->add({{DbID(db, 3022), DbID(db, 3023)}, someRows(), nullptr});
    ASSERT_TRUE(writer->sync());
    EXPECT_EQ(cli(file, count.arg(3022)), "1 4 3") << "committed before its owner's rows";
    EXPECT_TRUE(writer->discard());
    // Handed over and not yet synced when the owner rolls back: it goes too.
    writer->add({{DbID(db, 3024)}, someRows(), nullptr});
    EXPECT_TRUE(writer->discard());
    writer->add({{DbID(db, 3025)}, someRows(), nullptr});
    ASSERT_TRUE(writer->sync());
    writer.reset();

    EXPECT_EQ(cli(file, count.arg(3020)), "1 4 3");
    EXPECT_EQ(cli(file, count.arg(3021)), "1 4 3");
    for (int gone : {3022, 3023, 3024, 3025})
        EXPECT_EQ(cli(file, count.arg(gone)), "0 0 0") << gone;
}

// A set that cannot be written fails the sync, leaves nothing of its transaction behind, and the
// writer takes no more sets.
TEST_F(SettingsRowsWriterTest, AFailedWriteFailsEverySyncAfter)
{
    const DbIndex db = this->db();
    const QString file = this->file();
    cli(file, "CREATE TRIGGER refuse BEFORE INSERT ON Settings WHEN NEW.id = 3032 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    lumoratest::MessageCapture capture;
    std::unique_ptr<SettingsRowsWriter> writer = this->writer();
    ASSERT_TRUE(writer);
    writer->add({{DbID(db, 3031), DbID(db, 3032)}, someRows(), nullptr});
    EXPECT_FALSE(writer->sync());
    writer->add({{DbID(db, 3033)}, someRows(), nullptr});
    EXPECT_FALSE(writer->sync());
    writer.reset();
    EXPECT_EQ(cli(file, "SELECT count(*) FROM Settings; SELECT count(*) FROM NewSettings WHERE settingsID >= 3030;"),
              "0\n0");
}

// The catalog's writer, its transactions begun deferred, writes the other files while the writer
// beside it commits sets; begun exclusive, it would hold the settings file until its commit and the
// writer's sync would wait for it.
TEST_F(SettingsRowsWriterTest, ADeferredTransactionLeavesTheSettingsFileToTheWriter)
{
    const DbIndex db = this->db();
    std::unique_ptr<SettingsRowsWriter> writer = this->writer();
    ASSERT_TRUE(writer);
    Database::setDeferredBegins(true);
    DbID settings;
    {
        MSqlQuery query(db, true);
        query.transaction(true);
        settings = CatalogTables::instance().idTable()->addID(IDTable::SettingsType, db);
        ASSERT_TRUE(settings.isValid());
        EXPECT_FALSE(query.writesTo("settingsDb"));
        EXPECT_TRUE(query.writesTo("main"));
        writer->add({{settings}, someRows(), nullptr});
        EXPECT_TRUE(writer->sync());
        EXPECT_TRUE(query.commit());
    }
    Database::setDeferredBegins(false);
    writer->kept();
    writer.reset();
    EXPECT_EQ(cli(file(), QStringLiteral("SELECT count(*) FROM NewSettings WHERE settingsID = %1;").arg(settings.id())),
              "4");
}

// Folders whose files use a rollback journal (network folders) get no writer beside.
TEST_F(SettingsRowsWriterTest, NoneForACatalogWithoutWriteAheadLogs)
{
    const DbIndex db = this->db();
    Database::setJournalPolicy(Database::JournalPolicy::Delete);
    EXPECT_FALSE(SettingsRowsWriter::forCatalog(db));
    Database::setJournalPolicy(Database::JournalPolicy::ByFileSystem);
    EXPECT_TRUE(SettingsRowsWriter::forCatalog(db));
    EXPECT_FALSE(SettingsRowsWriter::forCatalog(DbIndex(9999)));
}

// Sets above the catalog's last id (written for versions whose rows never reached the base file)
// are deleted; every set at or below it stays.
TEST(NewSettingsTable, SetsAboveTheLastIdAreDeleted)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    const QString file = catalog.file("settings");
    const quint64 last = cli(catalog.file("base"), "SELECT max(id) FROM ID;").toULongLong();
    ASSERT_GE(last, 1023u);
    NewSettingsTable &table = *CatalogTables::instance().newSettingsTable();
    EXPECT_TRUE(table.deleteUnclaimedSets(db)) << "nothing to delete";
    for (quint64 id : {last - 1, last, last + 1, last + 7})
        cli(file, QStringLiteral("INSERT INTO Settings VALUES (%1, -1, '', 0); INSERT INTO NewSettings VALUES (%1, 0, "
                                 "'a', '1', 0); INSERT INTO NewSettingsMulti VALUES (%1, 0, 'k', 'x', 0);")
                      .arg(id));
    // Rows without their Settings row, above the last id too.
    cli(file, QStringLiteral("INSERT INTO NewSettings VALUES (%1, 0, 'a', '1', 0);").arg(last + 9));
    EXPECT_TRUE(table.deleteUnclaimedSets(db));
    EXPECT_EQ(cli(file, "SELECT group_concat(id, ' ') FROM (SELECT id FROM Settings ORDER BY id); "
                        "SELECT group_concat(settingsID, ' ') FROM (SELECT settingsID FROM NewSettings ORDER BY 1); "
                        "SELECT group_concat(settingsID, ' ') FROM (SELECT settingsID FROM NewSettingsMulti ORDER BY 1);"),
              QStringLiteral("%1 %2\n%1 %2\n%1 %2").arg(last - 1).arg(last));
}
