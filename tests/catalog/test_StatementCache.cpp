#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "MSqlQuery.h"
#include "StatementCache.h"

#include <gtest/gtest.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

using lumoratest::cli;

namespace {

// The statements compiled on the calling thread's connection to the catalog, as SQLite lists them.
int compiledStatements(MSqlQuery &query)
{
    sqlite3 *handle = *static_cast<sqlite3 *const *>(query.driver()->handle().constData());
    int count = 0;
    for (sqlite3_stmt *statement = sqlite3_next_stmt(handle, nullptr); statement;
         statement = sqlite3_next_stmt(handle, statement))
        ++count;
    return count;
}

class StatementCacheTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        cli(m_catalog.file("base"), QStringLiteral("CREATE TABLE T (k INTEGER, v TEXT); INSERT INTO T VALUES (1, 'one');"
                                                   "INSERT INTO T VALUES (2, 'two');"));
    }
    QString valueOf(int key)
    {
        MSqlQuery query(m_catalog.index(), false);
        if (!query.run(QStringLiteral("SELECT v FROM T WHERE k = ?"), {key}) || !query.next())
            return QStringLiteral("(none)");
        return query.value(0).toString();
    }
};

} // namespace

// A statement is compiled once per connection: the same text again reuses it, with the new values.
// Two queries using one text at once each have their own, and both stay correct.
TEST_F(StatementCacheTest, TheSameTextRunsTheSameCompiledStatement)
{
    EXPECT_EQ(valueOf(1), "one");
    MSqlQuery probe(m_catalog.index(), false);
    const int compiled = compiledStatements(probe);
    EXPECT_EQ(valueOf(2), "two");
    EXPECT_EQ(valueOf(3), "(none)");
    EXPECT_EQ(compiledStatements(probe), compiled);

    MSqlQuery outer(m_catalog.index(), false);
    ASSERT_TRUE(outer.run(QStringLiteral("SELECT v FROM T WHERE k = ?"), {1}));
    EXPECT_EQ(valueOf(2), "two") << "a nested query with the same text";
    ASSERT_TRUE(outer.next());
    EXPECT_EQ(outer.value(0).toString(), "one");
    EXPECT_FALSE(outer.next());
}

// A kept statement never runs with values of its last use: one bound with too few values fails as
// a new statement does. Kept statements the catalog's schema changed under (another program added
// and renamed columns) answer by the new schema.
TEST_F(StatementCacheTest, KeptStatementsHoldNothingStale)
{
    EXPECT_EQ(valueOf(1), "one");
    {
        MSqlQuery query(m_catalog.index(), false);
        query.prepare(QStringLiteral("SELECT v FROM T WHERE k = ?"));
        EXPECT_FALSE(query.exec());
        EXPECT_TRUE(query.lastError().isValid());
    }
    EXPECT_EQ(valueOf(2), "two");

    const QString columns = QStringLiteral("SELECT k, v FROM T WHERE k = 1");
    {
        MSqlQuery query(m_catalog.index(), false);
        ASSERT_TRUE(query.exec(columns));
    }
    cli(m_catalog.file("base"), QStringLiteral("ALTER TABLE T ADD COLUMN w TEXT DEFAULT 'new';"));
    {
        MSqlQuery query(m_catalog.index(), false);
        ASSERT_TRUE(query.exec(columns));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.record().count(), 2);
        EXPECT_EQ(query.value(1).toString(), "one");
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT w FROM T WHERE k = 1")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), "new");
    }
    EXPECT_EQ(valueOf(1), "one");
    cli(m_catalog.file("base"), QStringLiteral("ALTER TABLE T RENAME COLUMN v TO x;"));
    lumoratest::MessageCapture capture;
    EXPECT_EQ(valueOf(1), "(none)");
    EXPECT_TRUE(capture.contains(QStringLiteral("no such column: v")));
}

// Only so many statements are kept; the one kept longest ago goes first.
TEST(StatementCache, KeepsABoundedNumber)
{
    StatementCache cache;
    for (int i = 0; i < StatementCache::kCapacity + 5; ++i)
        cache.keep(QStringLiteral("SELECT %1").arg(i), std::make_unique<QSqlQuery>());
    EXPECT_EQ(cache.size(), StatementCache::kCapacity);
    EXPECT_EQ(cache.take(QStringLiteral("SELECT 4")), nullptr);
    EXPECT_NE(cache.take(QStringLiteral("SELECT 5")), nullptr);
    EXPECT_EQ(cache.take(QStringLiteral("SELECT 5")), nullptr) << "taken out while in use";
}
