#include "CatalogTestSupport.h"

#include "AssetDB.h"
#include "CatalogSchema.h"
#include "DBUpdate.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// A table whose steps record themselves, make a table of their own through the driver's query
// (so a rollback shows), and fail at one step when told to.
class StepTable : public AssetDB
{
public:
    StepTable(const char *name, bool root, QStringList &log, unsigned failAt = 0, qint64 work = 0)
        : AssetDB(name), m_root(root), m_log(log), m_failAt(failAt), m_work(work)
    {
    }
    bool isRootDbTable() const override { return m_root; }
    qint64 upgradeWork(unsigned step, DbIndex db, MSqlQuery &query) override
    {
        return m_work > 0 ? m_work : AssetDB::upgradeWork(step, db, query);
    }
    bool upgrade(unsigned step, DbIndex, MSqlQuery &query) override
    {
        m_log << QStringLiteral("%1 %2").arg(tableName().qstring()).arg(step);
        if (step == m_failAt)
            return false;
        return query.run(QStringLiteral("CREATE TABLE %1_%2 (a)").arg(tableName().qstring()).arg(step));
    }

private:
    bool m_root;
    QStringList &m_log;
    unsigned m_failAt;
    qint64 m_work;
};

class DBUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        ASSERT_TRUE(m_scratch.isOpen());
    }
    QString version() const
    {
        return cli(m_file, QStringLiteral("SELECT group_concat(value) FROM info WHERE key = 'SchemaVersion';"));
    }
    QStringList madeTables() const
    {
        return cliLines(m_file, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE '%\\_%' ESCAPE '\\' "
                                               "ORDER BY name;"));
    }

    lumoratest::ScratchDatabase m_scratch;
    const QString &m_file = m_scratch.file();
    SimpleDbConnection &m_connection = m_scratch.connection();
    QStringList m_log;
};

} // namespace

// A database without a version record gets one at 0 and is brought through every step from 1 to
// the current version, table by table in list order, only the tables of the kind asked for; the
// progress grows from 0 at each table's step and is at its maximum once the upgrade committed.
TEST_F(DBUpdateTest, RunsEveryStepOnTheTablesAskedFor)
{
    StepTable a("a", true, m_log), b("b", false, m_log), c("c", true, m_log);
    const QList<AssetDB *> tables = {&a, &b, &c};
    int lastValue = -1, maximum = -1, calls = 0;
    QList<int> values;
    const DBUpdate::Progress progress = [&](int value, int max) {
        lastValue = value;
        maximum = max;
        values << value;
        ++calls;
    };
    {
        MSqlQuery query(m_connection, true);
        ASSERT_TRUE(DBUpdate::instance()->Update(0, true, query, progress, tables));
    }
    QStringList expected;
    for (unsigned step = 1; step <= CatalogSchema::kVersion; ++step)
        expected << QStringLiteral("a %1").arg(step) << QStringLiteral("c %1").arg(step);
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(version(), QString::number(CatalogSchema::kVersion));
    EXPECT_EQ(madeTables().size(), 2 * int(CatalogSchema::kVersion));
    EXPECT_EQ(maximum, WorkMeter::kMaximum);
    EXPECT_EQ(lastValue, WorkMeter::kMaximum);
    // The start, each of the two tables' steps that ran, the commit.
    EXPECT_EQ(calls, 2 * int(CatalogSchema::kVersion) + 2);
    EXPECT_EQ(values.value(0), 0);
    EXPECT_EQ(std::adjacent_find(values.begin(), values.end(), std::greater_equal<int>()), values.end())
        << "the figure only grows";

    // At the current version nothing runs.
    m_log.clear();
    MSqlQuery query(m_connection, true);
    EXPECT_TRUE(DBUpdate::instance()->Update(0, false, query, progress, tables));
    EXPECT_TRUE(m_log.isEmpty());
}

// The figure moves by each step's share of the work the tables expect: a step expected to take
// three times another takes three quarters of the figure the instructions fill (the last fiftieth
// is the commit's). One step runs, the last.
TEST_F(DBUpdateTest, TheProgressFollowsTheWorkEachStepExpects)
{
    cli(m_file, QStringLiteral("CREATE TABLE info (key TEXT, value TEXT); INSERT INTO info VALUES ('SchemaVersion', '%1');")
                    .arg(CatalogSchema::kVersion - 1));
    StepTable small("small", false, m_log, 0, 10000), big("big", false, m_log, 0, 30000);
    QList<int> values;
    {
        MSqlQuery query(m_connection, true);
        ASSERT_TRUE(DBUpdate::instance()->Update(0, false, query, [&](int value, int) { values << value; }, {&small, &big}));
    }
    EXPECT_EQ(values, QList<int>({0, 245, 980, 1000}));
}

// A step that fails stops the update at once and takes back everything of it: the steps before
// it, and the version record, which keeps its old value.
TEST_F(DBUpdateTest, AFailingStepLeavesTheDatabaseAsItWas)
{
    cli(m_file, QStringLiteral("CREATE TABLE info (key TEXT, value TEXT); INSERT INTO info VALUES ('SchemaVersion', '17');"));
    StepTable a("a", false, m_log), b("b", false, m_log, 19), c("c", false, m_log);
    {
        MSqlQuery query(m_connection, true);
        EXPECT_FALSE(DBUpdate::instance()->Update(0, false, query, {}, {&a, &b, &c}));
    }
    EXPECT_EQ(m_log, QStringList({"a 18", "b 18", "c 18", "a 19", "b 19"}));
    EXPECT_EQ(version(), "17");
    EXPECT_TRUE(madeTables().isEmpty());
}

// A database without a version record whose upgrade fails keeps no record either: the record at 0
// (and its table) is written in the upgrade's transaction, so a later start does not take the
// database for one upgraded from nothing.
TEST_F(DBUpdateTest, AFailedFirstUpgradeLeavesNoVersionRecord)
{
    StepTable a("a", true, m_log, 3);
    {
        MSqlQuery query(m_connection, true);
        EXPECT_FALSE(DBUpdate::instance()->Update(0, true, query, {}, {&a}));
    }
    EXPECT_EQ(m_log, QStringList({"a 1", "a 2", "a 3"}));
    EXPECT_EQ(cli(m_file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'info';")), "0")
        << "the version record and its table went with the upgrade";
    EXPECT_TRUE(madeTables().isEmpty());
}
