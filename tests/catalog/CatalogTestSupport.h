#pragma once

#include "DbSpec.h"
#include "MetaNodeStore.h"
#include "QtPrinters.h"
#include "ScriptedPrompter.h"
#include "SimpleDbConnection.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Reaches the catalog manager's table for tests, which open catalogs without the opening code:
// the files are made (for a new catalog), the entry added with a fresh connection and confirmed.
class DbManagerTestAccess
{
public:
    // A new catalog in the folder (which must exist): files, entry, schema. 0 when one step failed.
    static DbIndex createCatalog(const QString &folder, const QString &name = QStringLiteral("Test"));
    // A catalog whose files exist (or not: its connection then fails to open them), under the
    // guid given (a new one when null).
    static DbIndex openCatalog(const QString &folder, const QString &name = QStringLiteral("Test"),
                               const QUuid &guid = QUuid());
    static bool mount(DbIndex index);
    static bool unmount(DbIndex index);
    // Runs the function while holding the manager's open lock.
    static void withOpenLock(const std::function<void()> &function);
    // Makes the catalog the cache catalog, as the start-up makes its own (0: none).
    static void setTmpDb(DbIndex index);
};

class Globals;
class MSqlQuery;
struct sqlite3;

namespace lumoratest {

class ScopedGlobals;

// The metadata tree's nodes reached straight through the tables, as the metadata browser's node
// objects reach them; counts the nodes it makes.
class TableNodes : public MetaNodeStore
{
public:
    bool load(const QString &path, DbIndex db, MetaTableItem &node) override;
    bool create(const MetaTableItem &parent, MetaTableItem &node) override;
    bool addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows) override;
    int created = 0;
};

// A user home for the catalog manager's start-up: a temporary folder (or the one given) with the
// settings file, and the catalog folder "Catalogs" inside it as the catalog preference. Its
// globals object is installed while it lives. The catalog tests start the manager in one of
// these, once per process, before the first test.
class CatalogHome
{
public:
    explicit CatalogHome(const QString &folder = QString());
    ~CatalogHome();
    CatalogHome(const CatalogHome &) = delete;
    CatalogHome &operator=(const CatalogHome &) = delete;

    const QString &path() const { return m_path; }
    QString catalogFolder() const;
    Globals &globals() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<ScopedGlobals> m_globals;
};

// Records the disk error that the asset hub reports, instead of closing the program, for the
// object's lifetime (a scripted prompter answers meanwhile).
class DiskErrorWatch
{
public:
    DiskErrorWatch();
    ~DiskErrorWatch();
    DiskErrorWatch(const DiskErrorWatch &) = delete;
    DiskErrorWatch &operator=(const DiskErrorWatch &) = delete;
    // Delivers what was posted to the hub and answers how many disk errors were shown (at most
    // one: the hub tells the user once).
    int shown();
    ScriptedPrompter &prompter() { return *m_prompter; }

private:
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::function<void(int)> m_previous;
    int m_exits = 0;
};

// A temporary folder holding a new catalog.
class TestCatalog
{
public:
    TestCatalog();
    bool isValid() const { return m_index != 0; }
    DbIndex index() const { return m_index; }
    const QString &folder() const { return m_folder; }
    // One of the four files ("base", "thumbs", "settings", "meta").
    QString file(const char *name) const;

private:
    QTemporaryDir m_dir;
    QString m_folder;
    DbIndex m_index = 0;
};

// For child processes: a scripted prompter that also prints every warning and critical message
// on standard output as it is told, one line each ("warning: <title>: <text>", line ends as
// "\n"), so that the parent reads them even when the child ends the process.
class ReportingPrompter : public ScriptedPrompter
{
public:
    void tellWarning(const QString &title, const QString &text) override;
    void tellCritical(const QString &title, const QString &text) override;
};

// The catalog lock file's path in a folder.
QString lockFileIn(const QString &folder);

// The lines of a child's output that start with the prefix ("warning: "), without it.
QStringList linesStartingWith(const QByteArray &output, const QString &prefix);

// Makes catalogs in the folders (made when missing) in a child process with a station of its own,
// which lets go of them again: catalogs that this process has not opened. Answers their guids in
// braced form, in order; a failure fails the current test.
QStringList makeCatalogsElsewhere(const QStringList &folders);

// Whether the sqlite3 program is there; tests that use it skip without it.
bool haveSqlite3();

// A test on a new catalog, which it reads with the sqlite3 program: skipped without it.
class CatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        ASSERT_TRUE(m_catalog.isValid());
    }
    DbIndex db() const { return m_catalog.index(); }

    TestCatalog m_catalog;
};
// A plain database file in a temporary folder, open on a connection of its own as the root
// database is, for tables that tests build by hand (old schema forms).
class ScratchDatabase
{
public:
    ScratchDatabase();
    bool isOpen() const { return m_open; }
    const QString &file() const { return m_file; }
    SimpleDbConnection &connection() { return m_connection; }

private:
    QTemporaryDir m_dir;
    QString m_file;
    SimpleDbConnection m_connection;
    bool m_open = false;
};

// Records the statements that SQLite runs on a query's SQLite connection (the calling thread's
// connection to the query's database, which outlives the query) while it lives: their texts as
// prepared, "?" where values are bound.
class StatementTrace
{
public:
    explicit StatementTrace(MSqlQuery &query);
    // On the calling thread's connection to the catalog, reached through a query that has ended
    // again, so that the thread may go on to write.
    explicit StatementTrace(DbIndex db);
    ~StatementTrace();
    StatementTrace(const StatementTrace &) = delete;
    StatementTrace &operator=(const StatementTrace &) = delete;
    const QStringList &statements() const { return m_statements; }
    // Only the statements that begin, commit or roll back a transaction.
    QStringList transactionStatements() const;

private:
    void start(MSqlQuery &query);
    static int record(unsigned, void *context, void *, void *text);
    sqlite3 *m_handle = nullptr;
    QStringList m_statements;
};

// Runs sqlite3 on the file with the SQL (or dot command) on its standard input and answers its
// standard output, trimmed. A failure to start or a non-zero exit fails the current test.
QString cli(const QString &file, const QString &sql);
// A folder node's names from the root down, joined by "|", as sqlite3 follows the Paths parent
// links of the catalog's base file.
QString pathChain(const QString &baseFile, quint64 node);
// The lines of sqlite3's answer.
QStringList cliLines(const QString &file, const QString &sql);
// How sqlite3 plans to run the statement on the file ("?" for bound values): its EXPLAIN QUERY
// PLAN lines, joined.
QString queryPlan(const QString &file, const QString &statement);

// Whether `read` answers true on a thread of its own while this thread holds the catalog's
// writer role inside a transaction that has run `write`: the thread reads once before (its
// first query opens its connection, which waits for the writer), then again while it is held.
// False when either read fails, or when the second has not ended after 30 s (it waits for the
// writer); the transaction is rolled back either way.
bool readsBesideAHeldWriter(DbIndex db, const QString &write, const std::function<bool()> &read);

// A catalog of the older form (schema version 20) in the folder, which must exist: the files and
// schema of a catalog made here, without the bases' tables and view, made by the sqlite3 program;
// its Info names it (a new guid, "dbname" the name). It holds the settings of `versions` versions,
// two whole sets each (ids from 2000), as the program before stored them: 122 rows a set, the
// shared defaults but one option of its own in each, a few options edited in a third of them, a
// second layer in every tenth, a keyword in every seventh and every fiftieth set flagged removed.
// The ID table covers the sets, so that none of them reads as unclaimed.
void makeOldFormCatalog(const QString &folder, int versions, const QString &name = QStringLiteral("Old"));
// Turns the catalog in the folder, closed, back into the older form with those sets in place of
// any of ids from 2000: version 20, no bases, the single-valued settings rows in a table with row
// ids, the metadata browser's rows with an index by version and without the triggers that place
// them. Its own sets below 2000 must be whole.
void turnToOldForm(const QString &folder, int versions);
// Makes the NewSettings table of the settings file (closed) the table with row ids that catalogs
// before schema 25 held, its rows and the view over it kept.
void unkeySettingsRows(const QString &settingsFile);
// Every settings row of the catalog in the folder as sqlite3 reads them, one
// "settingsID|layer|name|value|remove" line each, sorted: the single-valued rows from NewSettings
// (the older form) or through the SettingsValue view (the form stored against bases), and the
// list rows.
QStringList settingsRowsOf(const QString &folder, bool throughView);

// How many live versions of the catalog in the folder lack their settings or import settings set
// (its Settings row, or every row of it), as the sqlite3 program counts them.
QString versionsWithoutSettings(const QString &folder);

} // namespace lumoratest

#define LUMORA_REQUIRE_SQLITE3()                                                                   \
    do {                                                                                           \
        if (!lumoratest::haveSqlite3())                                                            \
            GTEST_SKIP() << "the sqlite3 program is not installed";                              \
    } while (0)
