/*
 * Brings a database's schema up to the current version in one transaction and reports how far the
 * work has come. Update reads the stored version and hands runSteps the range of steps owed, with
 * two callbacks that write the version record inside the same transaction. runSteps adds up the
 * expected work, runs the tables' steps and commits or rolls back. Meanwhile a WorkMeter sits on
 * the connection's progress handler, where it turns instruction counts into a figure and
 * interrupts SQLite when a stop is asked for.
 */
#include "DBUpdate.h"

#include "AssetDB.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "Database.h"
#include "DbManager.h"
#include "MSqlQuery.h"
#include "SimpleDbConnection.h"

#include <QDebug>

#include <sqlite3.h>

#include <algorithm>

namespace {

const QString kReadVersion = QStringLiteral("SELECT value FROM info WHERE key = 'SchemaVersion'");

// How many instructions SQLite runs between two calls of the meter: a call costs a few additions,
// and a million instructions take a few milliseconds.
constexpr int kInstructionsPerCount = 4096;
// The share of the figure the work's instructions fill; the commit fills the rest.
constexpr int kCountedShare = WorkMeter::kMaximum - WorkMeter::kMaximum / 50;

} // namespace

// The estimate is raised to at least 1 because moveTo divides by it. With neither a progress
// function nor a stop flag no handler is installed, and detach then has nothing to undo. Otherwise
// moveTo(0) tells a first figure of 0, which passes since m_told starts at -1.
WorkMeter::WorkMeter(MSqlQuery &query, qint64 expected, std::function<void(int value, int maximum)> progress,
                     const std::atomic<bool> *stop)
    : m_stop(stop), m_expected(std::max<qint64>(expected, 1)), m_progress(std::move(progress))
{
    if (!m_progress && !m_stop)
        return;
    m_connection = Database::sqliteHandle(query.driver());
    if (m_connection)
        sqlite3_progress_handler(m_connection, kInstructionsPerCount, &WorkMeter::counted, this);
    moveTo(0);
}

// SQLite holds a bare pointer to this meter, so the handler must be gone before the object is.
WorkMeter::~WorkMeter()
{
    detach();
}

// Clearing m_connection makes a second call harmless: runSteps detaches before a rollback and the
// destructor does so again.
void WorkMeter::detach()
{
    if (m_connection)
        sqlite3_progress_handler(m_connection, 0, nullptr, nullptr);
    m_connection = nullptr;
}

// The end is measured from m_done, which endPart has moved to the end of the part before, so the
// parts join without gaps. A negative estimate counts as an empty part.
void WorkMeter::beginPart(qint64 instructions)
{
    m_partEnd = m_done + std::max<qint64>(instructions, 0);
}

void WorkMeter::endPart()
{
    moveTo(m_partEnd);
}

void WorkMeter::finish()
{
    // What the estimates are held against when they are measured again.
    if (m_counted > 0)
        qDebug() << "  The work ran" << m_counted << "instructions against" << m_expected << "expected";
    if (m_progress && m_told < kMaximum) {
        m_told = kMaximum;
        m_progress(kMaximum, kMaximum);
    }
}

// Called by SQLite in the middle of a statement; a return other than 0 interrupts that statement.
// m_counted keeps the true count while m_done stops at the part's end: in a first part of 10000
// instructions, three calls bring m_done to 4096, 8192 and 10000, and m_counted to 12288. Before
// the first part m_partEnd is 0, so the figure stays put.
int WorkMeter::counted(void *meter)
{
    auto *self = static_cast<WorkMeter *>(meter);
    self->m_counted += kInstructionsPerCount;
    self->moveTo(std::min(self->m_done + kInstructionsPerCount, self->m_partEnd));
    return self->m_stop && self->m_stop->load(std::memory_order_relaxed) ? 1 : 0;
}

void WorkMeter::moveTo(qint64 done)
{
    m_done = std::max(m_done, done);
    if (!m_progress)
        return;
    // The counted share is 1000 - 1000 / 50 = 980, so 4096 instructions done of 8192 expected give
    // 4096 * 980 / 8192 = 490. Work beyond the estimate stays at 980 until finish.
    const int value = int(std::min<qint64>(m_done, m_expected) * kCountedShare / m_expected);
    if (value > m_told) {
        m_told = value;
        m_progress(value, kMaximum);
    }
}

DBUpdate *DBUpdate::instance()
{
    static DBUpdate *const s_update = new DBUpdate;
    return s_update;
}

int DBUpdate::NeedsToUpdate(DbIndex db)
{
    SimpleDbConnection file;
    if (!file.open(CatalogSchema::mainFile(DbManager::instance()->spec(db).url()), Database::FileMode::ReadOnly))
        return Incompatible;
    MSqlQuery query(file, false);
    return NeedsToUpdate(query, db);
}

int DBUpdate::NeedsToUpdate(MSqlQuery &query, DbIndex db)
{
    // A missing or unreadable record counts as version 0, which falls below kLowestUpdatable and
    // so comes out as Incompatible.
    const unsigned stored = query.run(kReadVersion) && query.next() ? query.value(0).toUInt() : 0;
    query.finish();
    if (stored < kLowestUpdatable)
        return Incompatible;
    if (stored < CatalogSchema::kVersion)
        return CanUpdate;
    if (stored > CatalogSchema::kVersion)
        return Newer;
    qDebug() << "  DB" << db << "is already up to date";
    return UpToDate;
}

bool DBUpdate::Update(DbIndex db, bool rootTables, const Progress &progress, const std::atomic<bool> *stop)
{
    MSqlQuery query(db, true);
    return Update(db, rootTables, query, progress, CatalogTables::instance().tables(), stop);
}

bool DBUpdate::Update(DbConnection &connection, bool rootTables)
{
    MSqlQuery query(connection, true);
    return Update(0, rootTables, query, Progress());
}

bool DBUpdate::Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress)
{
    return Update(db, rootTables, query, progress, CatalogTables::instance().tables());
}

bool DBUpdate::runSteps(DbIndex db, MSqlQuery &query, unsigned first, unsigned last, const QList<AssetDB *> &tables,
                        bool rootTables, const Progress &progress, const std::atomic<bool> *stop,
                        const std::function<bool()> &atStart, const std::function<bool()> &atEnd)
{
    // What each step of each table is expected to take, read before the transaction begins.
    QList<std::pair<unsigned, AssetDB *>> parts;
    QList<qint64> work;
    qint64 expected = 0;
    // Steps are the outer loop: every table finishes one version before any table starts the next,
    // so a step can rely on all the tables having had the one before. parts and work are filled
    // together and share their indexes.
    for (unsigned step = first; step <= last; ++step) {
        for (AssetDB *table : tables) {
            if (table->isRootDbTable() != rootTables)
                continue;
            parts.append({step, table});
            work << table->upgradeWork(step, db, query);
            expected += work.back();
        }
    }
    WorkMeter meter(query, expected, progress, stop);
    const auto stopped = [stop] { return stop && stop->load(); };

    query.transaction(true);
    bool ok = !atStart || atStart();
    for (qsizetype i = 0; ok && i < parts.size(); ++i) {
        meter.beginPart(work[i]);
        // A statement that was interrupted fails its step; one that was nearly done may not be.
        ok = !stopped() && parts[i].second->upgrade(parts[i].first, db, query) && !stopped();
        meter.endPart();
    }
    ok = ok && !stopped() && (!atEnd || atEnd());
    // The last moment a stop is heard: the commit runs to its end.
    ok = ok && !stopped();
    if (!ok) {
        // With the stop flag set, the handler would still answer stop to whatever runs next on the
        // connection.
        meter.detach();
        query.rollback();
        return false;
    }
    if (!query.commit())
        return false;
    meter.finish();
    return true;
}

bool DBUpdate::Update(DbIndex db, bool rootTables, MSqlQuery &query, const Progress &progress,
                      const QList<AssetDB *> &tables, const std::atomic<bool> *stop)
{
    unsigned version = 0;
    const bool hasVersion = query.run(kReadVersion) && query.next();
    if (hasVersion)
        version = query.value(0).toUInt();
    query.finish();
    const unsigned current = CatalogSchema::kVersion;
    // A newer database also returns true here, untouched; NeedsToUpdate is what tells newer from
    // current.
    if (hasVersion && version >= current) {
        qDebug() << "  DB" << db << "at version" << version;
        return true;
    }
    const auto addVersion = [&query, hasVersion, db] {
        if (hasVersion)
            return true;
        // In the upgrade's transaction: a failed upgrade must not leave a version '0' behind,
        // which would pass for a catalog that was upgraded from nothing.
        qDebug() << "  Adding Schema Version to DB" << db;
        return query.run(QStringLiteral("CREATE TABLE IF NOT EXISTS info (key TEXT, value TEXT)"))
               && query.run(QStringLiteral("INSERT INTO info VALUES ('SchemaVersion', '0')"));
    };
    // Runs after the last step, so the new version is recorded only along with the changes it
    // stands for.
    const auto setVersion = [&query, rootTables, version] {
        if (!query.run(QStringLiteral("UPDATE info SET value = ? WHERE key = 'SchemaVersion'"), {QString::number(CatalogSchema::kVersion)}))
            return false;
        if (rootTables)
            return true;
        const QString unfinished = QString::fromLatin1(kUnfinishedKey);
        // The table as created above has no unique key, so an insert alone could leave a second
        // row beside one from an earlier upgrade.
        return query.run(QStringLiteral("DELETE FROM info WHERE key = ?"), {unfinished})
               && query.run(QStringLiteral("INSERT INTO info (key, value) VALUES (?, ?)"), {unfinished, QString::number(version)});
    };
    // The stored version's own step has already run: from version 22 the first step is 23, and
    // without a record it is 1.
    if (runSteps(db, query, version + 1, current, tables, rootTables, progress, stop, addVersion, setVersion)) {
        qDebug() << "  SUCCESSFUL upgrade to schema " << current << " for DB " << db;
        return true;
    }
    qDebug() << (stop && stop->load() ? "  STOPPED upgrade to schema " : "  FAILED upgrade to schema ") << current << " for DB " << db;
    return false;
}
