/*
 * Gives catalog tests real catalogs to work on and outside ways to look at them. At process start
 * a global test environment sets up a temporary home with its settings and then starts the catalog
 * manager, which the code here goes on sharing as one instance. Catalogs enter the manager's table
 * directly, under its open lock, while their contents are checked with the sqlite3 program, so
 * results do not rest on the code under test. Older catalogs are made by copying a fresh schema
 * and rewriting it in SQL. Work that needs a separate process runs in a child, which reports back
 * through prefixed lines on standard output.
 */
#include "CatalogTestSupport.h"

#include "AssetDB.h"
#include "AssetHub.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "ChildProcess.h"
#include "Database.h"
#include "DbManager.h"
#include "GlobalsTestSupport.h"
#include "MSqlQuery.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "ScriptedPrompter.h"
#include "SpawnedTool.h"
#include "TMMangler.h"
#include "TestSupport.h"
#include "ThreadedDbConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSqlDriver>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

// The order matters: the connection made by openCatalog needs the files, and the schema step needs
// the entry's index. An index of 0 means failure, so callers compare with 0 instead of catching
// anything.
DbIndex DbManagerTestAccess::createCatalog(const QString &folder, const QString &name)
{
    QString error;
    if (!Database::createCatalogFiles(folder, &error)) {
        ADD_FAILURE() << qPrintable(error);
        return 0;
    }
    const DbIndex index = openCatalog(folder, name);
    const DbSpec spec = DbManager::instance()->spec(index);
    return AssetDB::initializeDb(index, spec) ? index : 0;
}

DbIndex DbManagerTestAccess::openCatalog(const QString &folder, const QString &name, const QUuid &guid)
{
    DbManager *manager = DbManager::instance();
    // Held over all three steps, so that a thread taking the same lock finds either no entry or
    // one that has its connection and is confirmed.
    std::lock_guard<std::mutex> lock(manager->m_openLock);
    const DbIndex index =
        manager->addEntry(DbSpec(0, 0, name, name, guid.isNull() ? QUuid::createUuid() : guid, folder));
    manager->setEntryConnection(index, std::make_unique<ThreadedDbConnection>(index, false));
    manager->confirmEntry(index);
    return index;
}

bool DbManagerTestAccess::mount(DbIndex index)
{
    return DbManager::instance()->addMounted(index);
}

bool DbManagerTestAccess::unmount(DbIndex index)
{
    return DbManager::instance()->removeMounted(index);
}

void DbManagerTestAccess::setTmpDb(DbIndex index)
{
    DbManager::s_tmpDb = index;
}

// The lock is a plain std::mutex, which its owner cannot take again: the function must not call
// openCatalog or createCatalog on this thread, as both lock it too.
void DbManagerTestAccess::withOpenLock(const std::function<void()> &function)
{
    std::lock_guard<std::mutex> lock(DbManager::instance()->m_openLock);
    function();
}

namespace lumoratest {

// The result goes into a local item first, so on a miss the caller's node keeps its old contents.
bool TableNodes::load(const QString &path, DbIndex db, MetaTableItem &node)
{
    MetaTableItem found;
    found.setPath(MString(path));
    if (!CatalogTables::instance().metaDataTable()->getItem(found, db))
        return false;
    node = found;
    return true;
}

// The parent must already carry its ID, for that gives both the link and the database that the new
// node goes into. The counter rises before the insert, so it counts calls, whatever addItem
// answers.
bool TableNodes::create(const MetaTableItem &parent, MetaTableItem &node)
{
    node.setParent(parent.getID());
    ++created;
    return CatalogTables::instance().metaDataTable()->addItem(node, parent.getID().database());
}

bool TableNodes::addVersions(const MetaTableItem &node, QList<BrowseTableItem> &rows)
{
    return CatalogTables::instance().browseTable()->addVersions(node.getID(), rows);
}

// With an empty argument the home is a QTemporaryDir, deleted with this object; a folder passed in
// leaves m_dir null and stays on disk. As m_dir is declared before m_globals, it is destroyed
// after it, so the globals are gone before their folder is.
CatalogHome::CatalogHome(const QString &folder)
{
    if (folder.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->path();
    } else {
        m_path = folder;
        QDir().mkpath(folder);
    }
    const QString settingsFile = QDir(m_path).filePath(QStringLiteral("settings.ini"));
    {
        // The inner scope is needed: QSettings writes its pending values when destroyed, so the
        // file is complete before its path is handed to ScopedGlobals.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("/Preferences/General/CatalogFolder"), catalogFolder());
    }
    m_globals = std::make_unique<ScopedGlobals>(settingsFile);
    (*m_globals)->setFolders(m_path, defaultSystemHome());
}

CatalogHome::~CatalogHome()
{
    // A test may end while workers still run what it started (a request it let go, a step whose
    // waiters were already told): they read the globals, so those go only once every worker is
    // idle.
    QDeadlineTimer deadline(120000);
    while (!TMMangler::instance().workersIdle() && !deadline.hasExpired())
        QThread::msleep(2);
    // The loop ends either on idle workers or on the deadline, so idleness is asked once more to
    // tell the two apart.
    if (!TMMangler::instance().workersIdle())
        std::fprintf(stderr, "warning: workers still busy after 120 s; the test home goes anyway\n");
}

QString CatalogHome::catalogFolder() const
{
    return QDir(m_path).filePath(QStringLiteral("Catalogs"));
}

Globals &CatalogHome::globals() const
{
    return **m_globals;
}

namespace {

// Every catalog test process starts the catalog manager as the program does, in a home of its
// own, before its first test; the catalogs' lock files go at the end.
class CatalogStartUp : public ::testing::Environment
{
public:
    // The home comes first, because the first call of instance() starts the manager and the
    // globals must be installed by then. The call's result is not needed here.
    void SetUp() override
    {
        m_home = std::make_unique<CatalogHome>();
        DbManager::instance();
    }
    // Locks are let go while the home and its globals still exist; resetting the home first would
    // take both away under the manager.
    void TearDown() override
    {
        DbManager::instance()->unlockAllCatalogs();
        m_home.reset();
    }

private:
    std::unique_ptr<CatalogHome> m_home;
};

::testing::Environment *const s_catalogStartUp = ::testing::AddGlobalTestEnvironment(new CatalogStartUp);

} // namespace

namespace {

// Line ends inside the message become a backslash and an "n", since linesStartingWith splits on
// real ones and would otherwise lose all but the message's first line.
void printReported(const char *kind, const QString &title, const QString &text)
{
    QString line = title + QStringLiteral(": ") + text;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s: %s\n", kind, line.toUtf8().constData());
    // Standard output to a pipe is buffered in blocks, so without the flush a child that ends
    // abruptly would lose the line.
    std::fflush(stdout);
}

} // namespace

void ReportingPrompter::tellWarning(const QString &title, const QString &text)
{
    printReported("warning", title, text);
    ScriptedPrompter::tellWarning(title, text);
}

void ReportingPrompter::tellCritical(const QString &title, const QString &text)
{
    printReported("critical", title, text);
    ScriptedPrompter::tellCritical(title, text);
}

QString lockFileIn(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("lumora.lock"));
}

// The match is case-sensitive and at the very start of a line. For the prefix "guid ", the output
// "guid {a}\nother\nguid {b}" gives "{a}" and "{b}", in output order.
QStringList linesStartingWith(const QByteArray &output, const QString &prefix)
{
    QStringList found;
    for (const QString &line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            found << line.mid(prefix.size());
    }
    return found;
}

// The home is declared before the child, so on an early return the QProcess is destroyed first,
// which kills a child still running, and the folder it uses is removed after that.
QStringList makeCatalogsElsewhere(const QStringList &folders)
{
    QTemporaryDir home;
    QProcess child;
    startChild(child, "makeCatalogs", QStringList{home.path()} + folders);
    // The exit code means something only after a normal exit, so a timeout and a crash are checked
    // ahead of it.
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        ADD_FAILURE() << "making the catalogs failed: " << child.readAllStandardError().toStdString();
        return {};
    }
    const QStringList guids = linesStartingWith(child.readAllStandardOutput(), QStringLiteral("guid "));
    EXPECT_EQ(guids.size(), folders.size());
    return guids;
}

// The prompter is in place before the handler is swapped. The handler captures this object, so the
// destructor must put the previous one back before the object goes.
DiskErrorWatch::DiskErrorWatch() : m_prompter(std::make_unique<ScriptedPrompter>())
{
    m_previous = AssetHub::setShutdown([this](int) { ++m_exits; });
}

DiskErrorWatch::~DiskErrorWatch()
{
    AssetHub::setShutdown(m_previous);
}

// Must be called on the thread that the hub's events are posted to, as processEvents serves the
// calling thread. The repeated passes let events that were posted by other events run too.
int DiskErrorWatch::shown()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The box names what could not be written after its first sentence.
    const QString heading = QStringLiteral("Disk error: Lumora encountered an error writing to the disk and will now close");
    int shown = 0;
    for (const QString &critical : m_prompter->criticals())
        shown += critical.startsWith(heading) ? 1 : 0;
    return shown;
}

// Relies on the members' order: m_dir has made the folder before m_folder copies its path, and
// createCatalog needs a folder that exists. A failed creation leaves m_index at 0, which isValid
// reports.
TestCatalog::TestCatalog() : m_folder(m_dir.path())
{
    m_index = DbManagerTestAccess::createCatalog(m_folder);
}

QString TestCatalog::file(const char *name) const
{
    return QDir(m_folder).filePath(QString::fromLatin1(name));
}

ScratchDatabase::ScratchDatabase() : m_file(QDir(m_dir.path()).filePath(QStringLiteral("db")))
{
    m_open = m_connection.open(m_file);
}

StatementTrace::StatementTrace(MSqlQuery &query)
{
    start(query);
}

// The query is there to reach the connection and ends with this constructor; the trace stays on
// the connection, not on the query.
StatementTrace::StatementTrace(DbIndex db)
{
    MSqlQuery query(db, false);
    start(query);
}

// SQLite keeps one trace callback per connection, so a second trace on the same connection
// replaces the first, and ending either one stops the recording.
void StatementTrace::start(MSqlQuery &query)
{
    const QVariant handle = query.driver()->handle();
    // The driver's handle is a QVariant holding a sqlite3 pointer, so constData points to that
    // pointer and needs one more dereference.
    m_handle = *static_cast<sqlite3 *const *>(handle.constData());
    sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementTrace::record, this);
}

// An empty mask with no callback ends the tracing; otherwise SQLite would go on calling record
// with a destroyed object.
StatementTrace::~StatementTrace()
{
    sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
}

// For a statement event, SQLite passes the unexpanded SQL as the last argument, and the context is
// the object given in start.
int StatementTrace::record(unsigned, void *context, void *, void *text)
{
    static_cast<StatementTrace *>(context)->m_statements << QString::fromUtf8(static_cast<const char *>(text));
    return 0;
}

// BEGIN is matched as a prefix to take in forms such as "BEGIN IMMEDIATE". The other two must
// match whole, so a "ROLLBACK TO" of a savepoint is left out.
QStringList StatementTrace::transactionStatements() const
{
    QStringList found;
    for (const QString &statement : m_statements) {
        if (statement.startsWith(QLatin1String("BEGIN")) || statement == QLatin1String("COMMIT")
            || statement == QLatin1String("ROLLBACK"))
            found << statement;
    }
    return found;
}

bool haveSqlite3()
{
    return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty();
}

namespace {

// Text on standard error counts as a failure even with exit code 0. The test then fails but still
// gets the output; an empty string comes back at once when the program did not start.
QString runSqlite3(const QString &file, const QString &sql)
{
    // The newline ends the last input line, which a dot command needs, as it has no semicolon to
    // close it.
    const lumoratest::ToolResult run = lumoratest::spawnTool(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file},
                                                             sql.toUtf8() + '\n', 60000);
    if (!run.started) {
        ADD_FAILURE() << "sqlite3 did not start";
        return QString();
    }
    const QString error = QString::fromUtf8(run.err);
    if (!run.finished || run.exitCode != 0 || !error.isEmpty())
        ADD_FAILURE() << "sqlite3 " << qPrintable(file) << " failed on " << qPrintable(sql) << ": " << qPrintable(error);
    return QString::fromUtf8(run.out).trimmed();
}

} // namespace

QString cli(const QString &file, const QString &sql)
{
    return runSqlite3(file, sql);
}

void makeOldFormCatalog(const QString &folder, int versions, const QString &name)
{
    // Made on the first call and shared by later ones in the process, so a model that failed to be
    // made fails each of them. ASSERT_TRUE returns from this function alone, so the caller runs on
    // after a failure.
    static const TestCatalog *const s_model = new TestCatalog;
    ASSERT_TRUE(s_model->isValid());
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        const QString schema = cli(s_model->file(file.fileName), QStringLiteral(".schema --nosys"));
        // A file without any schema still gets a statement, so that sqlite3 has something to run
        // on it.
        cli(QDir(folder).filePath(QString::fromLatin1(file.fileName)), schema.isEmpty() ? QStringLiteral("VACUUM;") : schema);
    }
    // The copied schema brings no rows, so Info is filled here and the version row follows in
    // turnToOldForm. The name is placed between single quotes as it is and must contain none.
    cli(QDir(folder).filePath(QStringLiteral("base")),
        QStringLiteral("INSERT INTO Info VALUES ('guid', '%1'), ('dbname', '%2');").arg(QUuid::createUuid().toString(), name));
    turnToOldForm(folder, versions);
}

// Set ids run from 2000 to 2000 + 2 * versions - 1: three versions give 2000 to 2005. The
// recursive queries yield 2000 before testing the limit, so versions must be at least 1.
void turnToOldForm(const QString &folder, int versions)
{
    const int sets = 2 * versions;
    // Existing ID rows are kept by OR IGNORE, so a catalog that already uses ids in this range can
    // be turned as well.
    cli(QDir(folder).filePath(QStringLiteral("base")),
        QStringLiteral("DELETE FROM Info WHERE key = 'SchemaVersion'; INSERT INTO Info VALUES ('SchemaVersion', '20');"
                       "WITH RECURSIVE s(id) AS (SELECT 2000 UNION ALL SELECT id + 1 FROM s WHERE id < %1) "
                       "INSERT OR IGNORE INTO ID (id, type, remove, refcount) SELECT id, 3, 0, 1 FROM s;")
            .arg(2000 + sets - 1));
    // A set has 2 + 1 + 6 + 113 = 122 rows, plus two on layer 1 when its id divides by 10. Set
    // 2000 has rating 2 (2000 % 6), "2000.5" in opt080 (2000 % 113 + 1 = 80), the second layer,
    // and the removed flag as it divides by 50. Set 2001 divides by 3, so its options 17, 34, 51,
    // 68, 85 and 102 read "edited". A single arg call replaces just the lowest marker, %1; a
    // second one would take the "%03" in the printf format for a marker.
    const QString rows = QStringLiteral(
        "DROP VIEW SettingsValue; DROP TABLE SettingsBaseRow; DROP TABLE SettingsBase;"
        "DELETE FROM NewSettings WHERE settingsID >= 2000; DELETE FROM NewSettingsMulti WHERE settingsID >= 2000;"
        "WITH RECURSIVE s(id) AS (SELECT 2000 UNION ALL SELECT id + 1 FROM s WHERE id < %1), "
        "o(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM o WHERE k < 113), "
        "m(position, name) AS (VALUES (3, 'autorotate'), (4, 'rating'), (5, 'tag'), (6, 'label'), (7, 'hasSettings'), "
        "(8, 'cropon')) "
        "INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT id, layer, name, value, "
        "CASE WHEN id % 50 = 0 THEN 1 END FROM ("
        "SELECT id, -1 AS layer, '-settingsVersion' AS name, '67' AS value, 0 AS position FROM s "
        "UNION ALL SELECT id, -1, '-curLayer', '0', 1 FROM s "
        "UNION ALL SELECT id, 0, '-layerID', '0', 2 FROM s "
        "UNION ALL SELECT id, 0, m.name, CASE WHEN m.name = 'rating' THEN CAST(id % 6 AS TEXT) ELSE '0' END, m.position "
        "FROM s, m "
        "UNION ALL SELECT id, 0, printf('opt%03d', k), CASE WHEN k = id % 113 + 1 THEN printf('%d.5', id) WHEN k % 17 = 0 "
        "AND id % 3 = 0 THEN 'edited' ELSE CAST(k AS TEXT) END, 10 + k FROM s, o "
        "UNION ALL SELECT id, 1, '-layerID', '1', 200 FROM s WHERE id % 10 = 0 "
        "UNION ALL SELECT id, 1, 'Exposure', '0.7', 201 FROM s WHERE id % 10 = 0"
        ") ORDER BY id, position;"
        "INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) SELECT settingsID, 0, 'keywordlist', "
        "'dog', 0 FROM (SELECT DISTINCT settingsID FROM NewSettings WHERE settingsID >= 2000 AND settingsID % 7 = 0);")
                             .arg(2000 + sets - 1);
    // Has to run before the rows go in: they are then inserted into a table with row ids, in the
    // order of the final ORDER BY. It also puts the SettingsValue view back, which the next
    // statements drop without IF EXISTS.
    unkeySettingsRows(QDir(folder).filePath(QStringLiteral("settings")));
    cli(QDir(folder).filePath(QStringLiteral("settings")), rows);
    // The metadata browser's rows looked up by an index by version, none placed by a trigger.
    cli(QDir(folder).filePath(QStringLiteral("meta")),
        QStringLiteral("DROP TRIGGER IF EXISTS Browse_Place_Insert; DROP TRIGGER IF EXISTS Browse_Place_Update; "
                       "CREATE INDEX IF NOT EXISTS ChildId_Id_Idx ON Browse (childid, id);"));
}

void unkeySettingsRows(const QString &settingsFile)
{
    // The view's text is saved first, because the view is dropped before the rename, which could
    // otherwise rewrite it to name NewSettings_keyed. The text is stored without a semicolon, so
    // one is added below; with no view the text is empty and nothing is made again.
    const QString view = cli(settingsFile, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'SettingsValue';"));
    // The index goes before its namesake is created, since it would follow the renamed table and
    // index names are unique in a database.
    cli(settingsFile, QStringLiteral("DROP VIEW IF EXISTS SettingsValue;"
                                     "ALTER TABLE NewSettings RENAME TO NewSettings_keyed;"
                                     "DROP INDEX IF EXISTS NewSettings_remove_Idx;"
                                     "CREATE TABLE NewSettings (settingsID INTEGER, layer INTEGER, name TEXT, value TEXT, "
                                     "remove INTEGER, PRIMARY KEY (settingsID, name, layer));"
                                     "CREATE INDEX NewSettings_remove_Idx ON NewSettings (remove) WHERE remove <> 0;"
                                     "INSERT INTO NewSettings SELECT settingsID, layer, name, value, remove FROM "
                                     "NewSettings_keyed;"
                                     "DROP TABLE NewSettings_keyed;")
                          + (view.isEmpty() ? QString() : view + QLatin1Char(';')));
}

// Each line starts with S for a single-valued row or M for a list row, and M sorts first. quote()
// keeps NULL apart from an empty string and text from numbers: the rating of set 2000 reads
// "S|2000|0|rating|'2'|1".
QStringList settingsRowsOf(const QString &folder, bool throughView)
{
    return cliLines(QDir(folder).filePath(QStringLiteral("settings")),
                    QStringLiteral("SELECT 'S', settingsID, layer, name, quote(value), quote(remove) FROM %1 UNION ALL "
                                   "SELECT 'M', settingsID, layer, name, quote(value), quote(remove) FROM NewSettingsMulti "
                                   "ORDER BY 1, 2, 3, 4, 5;")
                        .arg(throughView ? QStringLiteral("SettingsValue") : QStringLiteral("NewSettings")));
}

// Attaching the settings file lets one query compare both files. The conditions are joined by OR,
// so a version lacking both sets counts once, and a NULL id counts as lacking. The answer is text:
// "0" when nothing is missing.
QString versionsWithoutSettings(const QString &folder)
{
    return cli(QDir(folder).filePath(QStringLiteral("base")),
               QStringLiteral("ATTACH '%1' AS s; SELECT count(*) FROM Version v WHERE v.remove = 0 AND (NOT EXISTS "
                              "(SELECT 1 FROM s.Settings WHERE id = v.settingID) OR NOT EXISTS (SELECT 1 FROM s.Settings "
                              "WHERE id = v.importSettingID) OR NOT EXISTS (SELECT 1 FROM s.NewSettings WHERE settingsID "
                              "= v.settingID) OR NOT EXISTS (SELECT 1 FROM s.NewSettings WHERE settingsID = "
                              "v.importSettingID));")
                   .arg(QDir(folder).filePath(QStringLiteral("settings"))));
}

// Splitting an empty string would give one empty line, so no output is turned into an empty list
// here.
QStringList cliLines(const QString &file, const QString &sql)
{
    const QString output = cli(file, sql);
    return output.isEmpty() ? QStringList() : output.split(QLatin1Char('\n'));
}

// The statement comes without its closing semicolon, which is added here.
QString queryPlan(const QString &file, const QString &statement)
{
    return cliLines(file, QStringLiteral("EXPLAIN QUERY PLAN ") + statement + QLatin1Char(';')).join(QLatin1Char(' '));
}

// Three promises set the order: the reader reports its first read, waits for held, then reads
// again. A failed first read skips the writer and the answer is false.
bool readsBesideAHeldWriter(DbIndex db, const QString &write, const std::function<bool()> &read)
{
    // A read or the writer that throws (a catalog gone) answers false rather than leaving the
    // other thread waiting for ever.
    const auto attempt = [&read] {
        try {
            return read();
        } catch (...) {
            return false;
        }
    };
    std::promise<bool> warmed;
    std::promise<void> held;
    std::promise<bool> readBeside;
    // Taken before the thread starts, so this thread can wait on the result with a time limit.
    std::future<bool> readBesideResult = readBeside.get_future();
    std::thread reader([&] {
        warmed.set_value(attempt());
        held.get_future().wait();
        readBeside.set_value(attempt());
    });
    bool ended = false;
    bool letGo = false;
    if (warmed.get_future().get()) {
        try {
            MSqlQuery writer(db, true);
            // Outside a transaction the statement would commit, and nothing would be held.
            const bool begun = writer.transaction();
            if (!begun)
                ADD_FAILURE() << "The held writer's transaction did not begin";
            const bool written = begun && writer.run(write);
            // Lets the reader go even if the write failed, as it would wait for ever otherwise;
            // the failure is added to the test separately from the returned answer. A promise can
            // be set once, hence letGo.
            held.set_value();
            letGo = true;
            if (!written)
                ADD_FAILURE() << "The held writer's statement failed: " << write.toStdString();
            ended = readBesideResult.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            // Comes after the timed wait, so the read really ran against an open transaction. It
            // also frees a reader stuck behind the writer, which the join below depends on.
            writer.rollback();
        } catch (...) {
            ADD_FAILURE() << "The writer role could not be held";
        }
    }
    // Covers the paths that never reached the release above: a failed first read, or a writer that
    // threw early.
    if (!letGo)
        held.set_value();
    // The thread uses this function's locals by reference, so it must end before they do.
    reader.join();
    // A read that succeeds only after the rollback still gives false, because ended was settled at
    // the time limit.
    return ended && readBesideResult.get();
}

// The node has depth 0 and each parent one more, so sorting by falling depth puts the root first:
// node "c" under "b" under "a" gives "a|b|c". The climb stops where no row has the parent's id,
// and an unknown node gives an empty string.
QString pathChain(const QString &baseFile, quint64 node)
{
    return cli(baseFile, QStringLiteral("WITH RECURSIVE up(id, nodeName, parentID, depth) AS ("
                                        "SELECT id, nodeName, parentID, 0 FROM Paths WHERE id = %1 UNION ALL "
                                        "SELECT p.id, p.nodeName, p.parentID, up.depth + 1 FROM Paths p "
                                        "JOIN up ON p.id = up.parentID) "
                                        "SELECT group_concat(nodeName, '|') FROM (SELECT nodeName FROM up "
                                        "ORDER BY depth DESC);")
                             .arg(node));
}

} // namespace lumoratest

// Arguments: a home folder, then catalog folders. Starts the catalog manager there, makes a new
// catalog (named after its folder) in each folder and prints "guid <guid>" for each; its lock
// files go again at the end.
LUMORA_TEST_CHILD(makeCatalogs)
{
    // Stands before the first use of the manager, which starts up with this home's globals.
    lumoratest::CatalogHome home(arguments.value(0));
    lumoratest::ReportingPrompter prompter;
    DbManager *manager = DbManager::instance();
    for (const QString &folder : arguments.mid(1)) {
        QDir().mkpath(folder);
        const QString name = QDir(folder).dirName();
        const QUuid guid = QUuid::createUuid();
        // An index of 0 is a failure; the non-zero exit code makes makeCatalogsElsewhere fail its
        // test.
        if (manager->open(name, name, guid, folder, false, false, true) == 0)
            return 3;
        std::printf("guid %s\n", qPrintable(guid.toString()));
    }
    // Frees the catalogs for the parent process while the home still exists.
    manager->unlockAllCatalogs();
    return 0;
}
