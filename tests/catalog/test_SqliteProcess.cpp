#include "CatalogTestSupport.h"

#include "MSqlQuery.h"
#include "SimpleDbConnection.h"
#include "SqliteProcess.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <thread>
#include <vector>

namespace {

// SQLite counts the memory it holds only while its memory status is on, and that count is what
// costs every allocation of every connection the library's one mutex. With the catalog layer's
// set-up made before the first catalog opened, the count stays at nought however much the
// connections of several threads allocate (with the count on, one open connection alone holds
// tens of kilobytes by it).
TEST(SqliteProcess, TheCatalogsLeaveSqliteMemoryUncounted)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    EXPECT_TRUE(sqliteprocess::configure()) << "a connection opened before the catalog layer's first";
    EXPECT_TRUE(sqliteprocess::configure()) << "asked again, the answer stays";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<std::thread> writers;
    std::vector<int> codes(3, SQLITE_ERROR);
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            const QByteArray path = folder.filePath(QStringLiteral("scratch%1.db").arg(t)).toLocal8Bit();
            sqlite3 *connection = nullptr;
            int code = sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            if (code == SQLITE_OK)
                code = sqlite3_exec(connection,
                                    "CREATE TABLE t (k INTEGER, v BLOB);"
                                    "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 2000) "
                                    "INSERT INTO t SELECT k, randomblob(300) FROM n;"
                                    "SELECT sum(length(v)) FROM t;",
                                    nullptr, nullptr, nullptr);
            // Read while the connection is open, when a counting library holds its page cache.
            if (code == SQLITE_OK && sqlite3_memory_used() != 0)
                code = SQLITE_MISUSE;
            sqlite3_close(connection);
            codes[t] = code;
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(codes[t], SQLITE_OK) << "thread " << t << " (SQLITE_MISUSE: memory was counted)";
    MSqlQuery query(catalog.index(), false);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM Version")));
    EXPECT_EQ(sqlite3_memory_used(), 0);
    EXPECT_EQ(sqlite3_memory_highwater(0), 0);
}

// Every connection the program opens, a catalog's with its attached files and a single file's,
// holds SQLite's defences before its first statement: the schema is untrusted (SQLite's own
// pragma says so) and defensive mode refuses a schema written by hand, however the file asks.
TEST(SqliteProcess, EveryConnectionIsDefended)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SimpleDbConnection single;
    ASSERT_TRUE(single.open(folder.filePath(QStringLiteral("single.db"))));
    const auto check = [](MSqlQuery &query, const QString &table) {
        ASSERT_TRUE(query.run(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (k)").arg(table)));
        ASSERT_TRUE(query.run(QStringLiteral("PRAGMA trusted_schema")));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 0);
        query.finish();
        ASSERT_TRUE(query.run(QStringLiteral("PRAGMA writable_schema = ON")));
        EXPECT_FALSE(query.run(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE %1 (j)' WHERE name = '%1'").arg(table)));
        ASSERT_TRUE(query.run(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table}));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("CREATE TABLE %1 (k)").arg(table));
    };
    {
        SCOPED_TRACE("a catalog");
        MSqlQuery query(catalog.index(), true);
        check(query, QStringLiteral("Scratch"));
    }
    {
        SCOPED_TRACE("a single file");
        MSqlQuery query(single, true);
        check(query, QStringLiteral("Scratch"));
    }
}

} // namespace
