#include "CatalogTestSupport.h"
#include "ScriptedPrompter.h"

#include "DbManager.h"
#include "HeldQueries.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"
#include "ThreadedDbConnection.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QSqlError>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <functional>
#include <thread>

using lumoratest::cli;

namespace {

// A script of transaction calls on one query: T opens a level, X opens one at once and
// exclusively, w writes a row, r reads, C commits (answering true) and c commits answering false,
// R rolls back, ! is a write that is refused.
struct ScriptCase {
    const char *script;
    QStringList statements; // the transaction statements SQLite ran
    int rows;               // rows written that stay
};

const QString kBegin = QStringLiteral("BEGIN EXCLUSIVE TRANSACTION");
const QString kCommit = QStringLiteral("COMMIT");
const QString kRollback = QStringLiteral("ROLLBACK");

void runScript(const std::function<std::unique_ptr<MSqlQuery>()> &makeQuery, const ScriptCase &c,
               const std::function<int()> &countRows)
{
    SCOPED_TRACE(c.script);
    const int rowsBefore = countRows();
    auto query = makeQuery();
    lumoratest::StatementTrace trace(*query);
    for (const char *op = c.script; *op; ++op) {
        switch (*op) {
        case 'T': query->transaction(false); break;
        case 'X': query->transaction(true); break;
        case 'w': EXPECT_TRUE(query->exec(QStringLiteral("INSERT INTO Scratch VALUES (1)"))); break;
        case '!': EXPECT_FALSE(query->exec(QStringLiteral("INSERT INTO Scratch VALUES (1)"))); break;
        case 'r': EXPECT_TRUE(query->exec(QStringLiteral("SELECT count(*) FROM Scratch"))); break;
        case 'C': EXPECT_TRUE(query->commit()); break;
        case 'c': EXPECT_FALSE(query->commit()); break;
        case 'R': query->rollback(); break;
        default: break;
        }
    }
    EXPECT_EQ(trace.transactionStatements(), c.statements);
    query.reset();
    EXPECT_EQ(countRows() - rowsBefore, c.rows);
}

} // namespace

// Nested levels issue one BEGIN, just before the first write, and one COMMIT; a transaction that
// only read issues nothing on a catalog; a rollback anywhere rolls everything back, the
// outermost commit answers false and nothing written in between stays.
TEST(MSqlQueryTransactions, CatalogTransactionStatements)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    cli(catalog.file("base"), QStringLiteral("CREATE TABLE Scratch (x);"));
    const ScriptCase cases[] = {
        {"TTwwCC", {kBegin, kCommit}, 2},
        {"TrTrCC", {}, 0},
        {"XC", {kBegin, kCommit}, 0},
        {"TwTwRc", {kBegin, kRollback}, 0},
        {"TTR!c", {}, 0},
        {"TwTRT!cc", {kBegin, kRollback}, 0},
        {"w", {}, 1},
        {"TwCTwC", {kBegin, kCommit, kBegin, kCommit}, 2},
    };
    for (const ScriptCase &c : cases) {
        runScript([&] { return std::make_unique<MSqlQuery>(catalog.index(), true); }, c,
                  [&] { return cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM Scratch;")).toInt(); });
    }
}

// On the root database every statement counts as a write: a read inside a transaction begins it.
TEST(MSqlQueryTransactions, RootDatabaseTransactionStatements)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("rootdb"));
    SimpleDbConnection root;
    ASSERT_TRUE(root.open(file));
    {
        MSqlQuery query(root, true);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE Scratch (x)")));
    }
    const ScriptCase cases[] = {
        {"TrC", {kBegin, kCommit}, 0},
        {"TTwwCC", {kBegin, kCommit}, 2},
        {"TwTwRc", {kBegin, kRollback}, 0},
    };
    for (const ScriptCase &c : cases) {
        runScript([&] { return std::make_unique<MSqlQuery>(root, true); }, c,
                  [&] { return cli(file, QStringLiteral("SELECT count(*) FROM Scratch;")).toInt(); });
    }
}

TEST(MSqlQueryTransactions, WriteClassification)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    MSqlQuery query(catalog.index(), true);
    const struct {
        const char *statement;
        bool write;
    } cases[] = {
        {"  \n\tINSERT INTO ID (type) VALUES (1)", true}, {"insert or replace into Info VALUES ('a', 'b')", true},
        {"Update ID SET type = 2", true},                 {"DELETE FROM Info", true},
        {"create table T (x)", true},                     {"ALTER TABLE T ADD y", true},
        {"DROP TABLE T", true},                           {"REINDEX", true},
        {"replace into Info VALUES ('a', 'b')", true},    {"SELECT * FROM ID", false},
        {"PRAGMA journal_mode", false},                   {"ATTACH DATABASE 'x' AS y", false},
        {"VACUUM", false},                                {"BEGIN", false},
        {"  select 1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(ThreadedDbConnection::isAWrite(query, QString::fromLatin1(c.statement)), c.write);
        query.prepare(QString::fromLatin1(c.statement));
        EXPECT_EQ(ThreadedDbConnection::isAWrite(query, QString()), c.write) << "classified by the prepared text";
    }
}

// A query on an index without a catalog reports the disk error and throws; it holds nothing.
TEST(MSqlQueryErrors, NoCatalogUnderTheIndex)
{
    lumoratest::DiskErrorWatch watch;
    const DbIndex missing = DbManager::instance()->openDbs().size() + 5;
    for (DbIndex index : {DbIndex(0), missing}) {
        SCOPED_TRACE(index);
        try {
            MSqlQuery query(index, false);
            ADD_FAILURE() << "no error";
        } catch (const MError &error) {
            EXPECT_EQ(error.type(), MError::eDatabase);
            EXPECT_EQ(error.message(), "No connection in MSqlQuery constructor");
        }
        EXPECT_EQ(HeldQueries::count(), 0);
    }
    EXPECT_EQ(watch.shown(), 1);
}

// A query counts as held from construction to destruction, nested ones too; the asset layer
// refuses to wait while any is held.
TEST(MSqlQueryErrors, QueriesCountAsHeldWhileTheyLive)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    {
        MSqlQuery outer(catalog.index(), false);
        EXPECT_EQ(HeldQueries::count(), 1);
        {
            MSqlQuery inner(catalog.index(), false);
            EXPECT_EQ(HeldQueries::count(), 2);
            EXPECT_EQ(inner.driver(), outer.driver()) << "nested queries of a thread share its connection";
        }
    }
    EXPECT_EQ(HeldQueries::count(), 0);
}

// Levels that an exception leaves open are rolled back when their query goes: nothing of them
// stays, and the thread's next transaction begins and commits normally.
TEST(MSqlQueryErrors, LevelsLeftOpenByAnExceptionRollBack)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    cli(catalog.file("base"), QStringLiteral("CREATE TABLE Scratch (x);"));
    try {
        MSqlQuery query(catalog.index(), true);
        query.transaction();
        query.exec(QStringLiteral("INSERT INTO Scratch VALUES (1)"));
        MSqlTransaction inner(catalog.index(), true);
        inner.transaction();
        inner.query()->exec(QStringLiteral("INSERT INTO Scratch VALUES (2)"));
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM Scratch;")), "0");

    MSqlTransaction transaction(catalog.index(), true);
    ASSERT_TRUE(transaction.transaction());
    ASSERT_TRUE(transaction.query()->exec(QStringLiteral("INSERT INTO Scratch VALUES (3)")));
    EXPECT_TRUE(transaction.commit());
    EXPECT_FALSE(transaction.commit()) << "nothing left to commit";
    EXPECT_FALSE(transaction.rollback());
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT x FROM Scratch;")), "3");
}

// Each thread's SQLite connection is its own and closes when the thread ends.
TEST(MSqlQueryErrors, AThreadsConnectionClosesWithTheThread)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const qsizetype before = QSqlDatabase::connectionNames().size();
    qsizetype during = 0;
    std::thread worker([&] {
        MSqlQuery query(catalog.index(), false);
        EXPECT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM ID")));
        during = QSqlDatabase::connectionNames().size();
    });
    worker.join();
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
}

// Values bound by position on a write are stored as Qt's SQLite driver stores them (the rows
// written before the writes bound them themselves read the same): the types and texts are read
// back by the sqlite3 program from a column without affinity.
TEST(MSqlQueryBinding, WrittenValuesAreStoredAsTheDriverStoresThem)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    cli(catalog.file("base"), QStringLiteral("CREATE TABLE Bound (k INTEGER, x);"));
    const struct {
        QVariant value;
        const char *stored; // typeof(x)|quote(x)
    } cases[] = {
        {QVariant(), "null|NULL"},
        {QString(), "null|NULL"},
        {QStringLiteral(""), "text|''"},
        {QStringLiteral("Café «ü» it's"), "text|'Café «ü» it''s'"},
        {42, "integer|42"},
        {true, "integer|1"},
        {qint64(1) << 40, "integer|1099511627776"},
        {4000000000u, "integer|4000000000"},
        {quint64(5), "text|'5'"},
        {0.5, "real|0.5"},
        {QByteArray("\x01\x02", 2), "blob|X'0102'"},
        {QByteArray(), "null|NULL"},
        {QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC), "text|'2024-05-01T10:00:00.123Z'"},
        {QDateTime(), "null|NULL"},
        {QTime(10, 5, 7, 9), "text|'10:05:07.009'"},
        {QDate(2024, 5, 1), "text|'2024-05-01'"},
    };
    QStringList expected;
    {
        MSqlQuery query(catalog.index(), true);
        for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
            SCOPED_TRACE(cases[i].stored);
            EXPECT_TRUE(query.run(QStringLiteral("INSERT INTO Bound (k, x) VALUES (?, ?)"), {i, cases[i].value}));
            expected << QString::fromUtf8(cases[i].stored);
        }
        // A read with bound values still runs through the driver and gives its rows.
        ASSERT_TRUE(query.run(QStringLiteral("SELECT x FROM Bound WHERE k = ?"), {4}));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toInt(), 42);
    }
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT typeof(x) || '|' || quote(x) FROM Bound ORDER BY k;")),
              expected.join(u'\n'));
}

// A write's errors, rows changed and new row id are answered as the driver answers them; a
// statement kept from an earlier run never lends that run's values to one bound short.
TEST(MSqlQueryBinding, WriteErrorsAndCounts)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    cli(catalog.file("base"), QStringLiteral("CREATE TABLE Keyed (k INTEGER UNIQUE, x);"));
    const QString insert = QStringLiteral("INSERT INTO Keyed (k, x) VALUES (?, ?)");
    MSqlQuery query(catalog.index(), true);
    ASSERT_TRUE(query.run(insert, {1, QStringLiteral("a")}));
    EXPECT_EQ(query.lastInsertId().toLongLong(), 1);
    EXPECT_EQ(query.numRowsAffected(), 1);
    EXPECT_FALSE(query.lastError().isValid());

    EXPECT_FALSE(query.run(insert, {1, QStringLiteral("b")})) << "the key is taken";
    const QSqlError taken = query.lastError();
    EXPECT_TRUE(taken.nativeErrorCode() == QLatin1String("19") || taken.nativeErrorCode() == QLatin1String("2067"))
        << taken.nativeErrorCode().toStdString();
    EXPECT_TRUE(taken.databaseText().contains(QLatin1String("UNIQUE constraint failed"))) << taken.text().toStdString();
    EXPECT_FALSE(query.lastInsertId().isValid());

    ASSERT_TRUE(query.run(insert, {2, QStringLiteral("c")})) << "the statement runs again after a failure";
    EXPECT_FALSE(query.run(insert, {3})) << "one value short";
    EXPECT_EQ(query.lastError().type(), QSqlError::StatementError);
    EXPECT_FALSE(query.run(insert, {3, QStringLiteral("d"), 4})) << "one value too many";

    ASSERT_TRUE(query.run(QStringLiteral("UPDATE Keyed SET x = ? WHERE k < ?"), {QStringLiteral("e"), 10}));
    EXPECT_EQ(query.numRowsAffected(), 2);
    ASSERT_TRUE(query.run(QStringLiteral("DELETE FROM Keyed WHERE k = ?"), {9}));
    EXPECT_EQ(query.numRowsAffected(), 0);
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT k || x FROM Keyed ORDER BY k;")), "1e\n2e");
}
