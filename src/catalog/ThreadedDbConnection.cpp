/*
 * Shares one catalog among threads: aquire makes the calling thread a reader or the designated
 * writer, exec and the transaction calls act within that role, and the outermost release gives it
 * up. m_lock guards the roles, counts and exclusivity flags, and three conditions signal their
 * changes: the writer role free, the readers gone, the exclusivity ended. Statements run on the
 * thread's own Database with m_lock released. Where readers run beside the writer, m_commitGate
 * keeps commits and the taking of snapshots apart.
 */
#include "ThreadedDbConnection.h"

#include "DamagedFiles.h"
#include "Database.h"
#include "DbManager.h"
#include "MAssert.h"
#include "MSqlQuery.h"
#include "Prompter.h"
#include "ThreadDatabases.h"
#include "WalCheckpoints.h"

#include <QCoreApplication>

#include <array>

// m_readsBesideWrites is worked out from m_folder, so m_folder must stay declared before it:
// members are initialised in the order of their declaration. An empty folder counts as not using
// WAL.
ThreadedDbConnection::ThreadedDbConnection(DbIndex index, bool keepOpen)
    : m_index(index), m_keepOpen(keepOpen), m_serial(ThreadDatabases::newSerial()),
      m_folder(DbManager::instance()->spec(index).url().qstring()),
      m_readsBesideWrites(!m_folder.isEmpty() && Database::usesWal(m_folder))
{
}

ThreadedDbConnection::~ThreadedDbConnection()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto &entry : m_threads)
            M_ASSERT(entry.second.acquisitions == 0, "A catalog connection was destroyed while a thread held it");
    }
    // Before the threads' connections close: the last of them folds the log back and deletes it.
    if (!m_folder.isEmpty())
        WalCheckpoints::stopFor(m_folder);
    ThreadDatabases::retire(m_serial);
}

Database *ThreadedDbConnection::threadDatabase() const
{
    Database *database = ThreadDatabases::find(m_serial);
    M_ASSERT(database != nullptr, "The thread has not acquired the catalog connection");
    return database;
}

// Counts the thread as blocked only when it really has to wait. The count covers waits for the
// writer role too, not just those of readers.
template <typename Predicate>
void ThreadedDbConnection::waitBlocked(std::unique_lock<std::mutex> &lock, std::condition_variable &condition,
                                       Predicate ready)
{
    if (ready())
        return;
    ++m_blockedReaders;
    condition.wait(lock, ready);
    --m_blockedReaders;
}

// Called by the designated writer with m_lock held, and returns with it held, so the caller can
// set m_writeExclusive before another reader gets in. The pending flag stops new outermost readers
// in aquire, or a steady stream of them could keep the count above zero. Clearing it notifies
// nobody: those threads wake when the exclusivity that follows ends.
void ThreadedDbConnection::drainReaders(std::unique_lock<std::mutex> &lock)
{
    if (m_activeReaders == 0)
        return;
    m_exclusivePending = true;
    m_readersGone.wait(lock, [this] { return m_activeReaders == 0; });
    m_exclusivePending = false;
}

bool ThreadedDbConnection::aquire(bool forWrite)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_lock);
    // The reference outlives the waits below, during which other threads may add entries: an
    // unordered_map keeps references to its elements valid when it rehashes.
    ThreadState &state = m_threads[self];
    // A nested query never waits and keeps the role of the outermost one. A reader asking to write
    // here would have to drain itself.
    if (state.acquisitions > 0) {
        M_ASSERT(!forWrite || m_designatedWriter == self,
                 "Only a thread's outermost query on a catalog may ask to write");
        ++state.acquisitions;
        return true;
    }

    if (forWrite) {
        waitBlocked(lock, m_writerFree, [this] { return m_designatedWriter == std::thread::id(); });
        m_designatedWriter = self;
    } else {
        // Only a drain holds a new reader back here. One that arrives during the exclusivity
        // itself gets the catalog, and its statements wait in exec.
        waitBlocked(lock, m_exclusiveEnded, [this] { return !m_exclusivePending; });
    }

    bool missing = false;
    const Database *database = ThreadDatabases::find(m_serial);
    if (!database || !database->isOpen()) {
        openThreadDatabase(lock);
        missing = !ThreadDatabases::find(m_serial)->isOpen();
    }

    // The reader is counted only after its Database is open: openThreadDatabase drains the readers
    // and would otherwise wait for this very thread.
    state.reader = m_designatedWriter != self;
    if (state.reader)
        ++m_activeReaders;
    state.acquisitions = 1;
    lock.unlock();
    // Reported after the unlock, since reportMissing may show a message. The acquisition stands
    // although the file did not open.
    if (missing)
        reportMissing();
    return true;
}

// Opens the thread's Database as a write: a thread that is not the writer borrows the role and
// hands it back afterwards, while the writer keeps it. m_lock is held on entry and on return but
// released during the opening.
void ThreadedDbConnection::openThreadDatabase(std::unique_lock<std::mutex> &lock)
{
    const std::thread::id self = std::this_thread::get_id();
    const bool wasWriter = m_designatedWriter == self;
    if (!wasWriter) {
        waitBlocked(lock, m_writerFree, [this] { return m_designatedWriter == std::thread::id(); });
        m_designatedWriter = self;
    }
    drainReaders(lock);
    m_writeExclusive = true;
    // Needed on top of m_writeExclusive where readers run beside writes, as that flag alone does
    // not stop their statements there.
    m_readersLockedOut = true;
    lock.unlock();

    // A Database that failed before is tried again: the folder may be back.
    ThreadDatabases::keep(m_serial, std::make_unique<Database>(m_index));

    lock.lock();
    if (!wasWriter)
        m_designatedWriter = std::thread::id();
    m_writeExclusive = false;
    m_readersLockedOut = false;
    m_writerFree.notify_all();
    m_readersGone.notify_all();
    m_exclusiveEnded.notify_all();
}

void ThreadedDbConnection::reportMissing()
{
    const DbSpec spec = DbManager::instance()->spec(m_index);
    // The exchange lets one thread through per connection, however many find the file missing. The
    // spec is tested first, so an invalid one does not use up the single report.
    if (spec == DbSpec::Invalid || m_missingReported.exchange(true))
        return;
    // A file that is there but damaged is no missing catalog.
    if (damagedfiles::tellIfUnreadable(spec.localName().qstring(), spec.url().qstring()))
        return;
    const QString title = QCoreApplication::translate("DbManager", "Catalog Missing");
    const QString text = QCoreApplication::translate("DbManager", "Could not locate the catalog: %1 (%2:%3)")
                             .arg(spec.localName(), spec.name(), spec.url());
    // Shown later from the GUI thread's event loop, never while this thread holds the catalog: a
    // thread waiting for the answer could keep a writer waiting that the GUI thread waits for.
    auto tell = [title, text] { Prompter::current()->tellWarning(title, text); };
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, tell, Qt::QueuedConnection);
    else
        tell();
}

void ThreadedDbConnection::release()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_lock);
    const auto it = m_threads.find(self);
    M_ASSERT(it != m_threads.end() && it->second.acquisitions > 0, "Release of a catalog the thread does not hold");
    if (--it->second.acquisitions > 0)
        return;
    // The role noted when the thread acquired the catalog decides what is given back: a place
    // among the active readers or the writer role.
    if (it->second.reader) {
        if (--m_activeReaders == 0)
            m_readersGone.notify_all();
        lock.unlock();
        // The thread's own connection: its snapshot ends outside the lock, and holds back
        // nobody but the log's checkpoints meanwhile.
        if (Database *database = ThreadDatabases::find(m_serial))
            database->endSnapshot();
    } else {
        // The exclusivity must have ended before the role is free, or the next writer would find
        // m_writeExclusive set and skip its drain.
        M_ASSERT(!m_writeExclusive, "The writer let go of the catalog while keeping the readers out");
        m_designatedWriter = std::thread::id();
        m_writerFree.notify_all();
    }
}

QSqlDatabase &ThreadedDbConnection::database()
{
    return threadDatabase()->database();
}

StatementCache &ThreadedDbConnection::statements()
{
    return threadDatabase()->statements();
}

void ThreadedDbConnection::idle()
{
    // Each thread's Database belongs to that thread; none is closed from here.
}

bool ThreadedDbConnection::isAWrite(MSqlQuery &query, const QString &statement)
{
    static const std::array<QLatin1StringView, 8> kWrites = {
        QLatin1StringView("insert"), QLatin1StringView("update"), QLatin1StringView("delete"),
        QLatin1StringView("create"), QLatin1StringView("alter"),  QLatin1StringView("drop"),
        QLatin1StringView("reindex"), QLatin1StringView("replace")};
    const QString &text = statement.isEmpty() ? query.lastQuery() : statement;
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QStringView rest = QStringView(text).mid(start);
    for (QLatin1StringView word : kWrites) {
        if (rest.startsWith(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Needs m_lock held. A write inside a transaction leaves the count at 1 or more, so the
// exclusivity lasts over the following statements; once the outermost level closes, the count is 0
// and the waiting readers are woken. A lock taken by lockExclusive ends here as well.
void ThreadedDbConnection::endExclusivityIfIdle(Database *database)
{
    if (m_designatedWriter == std::this_thread::get_id() && m_writeExclusive && database->transactionCount() == 0) {
        m_writeExclusive = false;
        m_readersLockedOut = false;
        m_exclusiveEnded.notify_all();
    }
}

bool ThreadedDbConnection::isAQuery(MSqlQuery &query, const QString &statement)
{
    const QString &text = statement.isEmpty() ? query.lastQuery() : statement;
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QStringView rest = QStringView(text).mid(start);
    return rest.startsWith(QLatin1StringView("select"), Qt::CaseInsensitive)
           || rest.startsWith(QLatin1StringView("with"), Qt::CaseInsensitive);
}

bool ThreadedDbConnection::runWrite(Database *database, MSqlQuery &query, const QString &statement, bool isWrite)
{
    // A write outside any transaction commits as it ends: no snapshot may be taken across it.
    if (m_readsBesideWrites && isWrite && database->transactionCount() == 0) {
        const std::unique_lock<std::shared_mutex> gate(m_commitGate);
        return database->exec(query, statement, isWrite);
    }
    return database->exec(query, statement, isWrite);
}

bool ThreadedDbConnection::exec(MSqlQuery &query, const QString &statement)
{
    const bool isWrite = isAWrite(query, statement);
    Database *database = threadDatabase();
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_designatedWriter == std::this_thread::get_id()) {
        // The first write of a transaction makes the writer exclusive; later ones find the flag
        // set and need no second drain.
        if (isWrite && !m_writeExclusive) {
            if (!m_readsBesideWrites)
                drainReaders(lock);
            m_writeExclusive = true;
        }
        lock.unlock();
        bool ok = false;
        try {
            ok = runWrite(database, query, statement, isWrite);
        } catch (...) {
            // Without this a statement that throws outside a transaction would leave the flag set
            // and the readers waiting.
            lock.lock();
            endExclusivityIfIdle(database);
            throw;
        }
        lock.lock();
        endExclusivityIfIdle(database);
        return ok;
    }
    M_ASSERT(!isWrite, "Only the catalog's designated writer may write to it");
    // Returns at once on a catalog read beside writes, unless lockExclusive or a Database opening
    // keeps the readers out.
    waitBlocked(lock, m_exclusiveEnded, [this] { return !readersKeptOut(); });
    lock.unlock();
    // Only the first query of the acquisition takes the snapshot; later ones find it open. The
    // gate is shared, so several readers can take theirs together, and it is let go before the
    // statement runs.
    if (m_readsBesideWrites && !database->inSnapshot() && isAQuery(query, statement)) {
        const std::shared_lock<std::shared_mutex> gate(m_commitGate);
        database->beginSnapshot();
    }
    return database->exec(query, statement, false);
}

bool ThreadedDbConnection::exec(MSqlQuery &query)
{
    return exec(query, QString());
}

// Without exclusiveNow the level opens while readers still share the catalog, and the first write
// in it brings the exclusivity. With it, the readers are drained before the transaction begins.
bool ThreadedDbConnection::transaction(bool exclusiveNow)
{
    Database *database = threadDatabase();
    std::unique_lock<std::mutex> lock(m_lock);
    if (exclusiveNow) {
        M_ASSERT(m_designatedWriter == std::this_thread::get_id(),
                 "Only the catalog's designated writer may begin at once");
        if (!m_writeExclusive) {
            if (!m_readsBesideWrites)
                drainReaders(lock);
            m_writeExclusive = true;
        }
    }
    lock.unlock();
    try {
        database->transaction(exclusiveNow);
    } catch (...) {
        lock.lock();
        endExclusivityIfIdle(database);
        throw;
    }
    return true;
}

void ThreadedDbConnection::levelClosed(Database *database)
{
    std::lock_guard<std::mutex> lock(m_lock);
    endExclusivityIfIdle(database);
}

bool ThreadedDbConnection::commit()
{
    Database *database = threadDatabase();
    bool ok = false;
    try {
        // The count is read before the commit changes it. At 2, for example, the outer level is
        // still to be committed, so nothing becomes visible and the gate is left alone.
        if (m_readsBesideWrites && database->transactionCount() == 1 && database->begun()) {
            // The outermost level's COMMIT makes the transaction visible, file after file.
            const std::unique_lock<std::shared_mutex> gate(m_commitGate);
            ok = database->commit();
        } else {
            ok = database->commit();
        }
    } catch (...) {
        levelClosed(database);
        throw;
    }
    levelClosed(database);
    return ok;
}

// Takes no gate, as a rollback makes nothing visible that a snapshot could see half of.
bool ThreadedDbConnection::rollback()
{
    Database *database = threadDatabase();
    const bool ok = database->rollback();
    levelClosed(database);
    return ok;
}

// Drains the readers on either kind of catalog, unlike a write, which does so only where readers
// cannot run beside it.
void ThreadedDbConnection::lockExclusive()
{
    std::unique_lock<std::mutex> lock(m_lock);
    M_ASSERT(m_designatedWriter == std::this_thread::get_id(), "Only the catalog's designated writer may lock it");
    M_ASSERT(!m_writeExclusive, "The catalog is locked already");
    drainReaders(lock);
    m_writeExclusive = true;
    m_readersLockedOut = true;
}

void ThreadedDbConnection::unlockExclusive()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_writeExclusive = false;
    m_readersLockedOut = false;
    // Wakes the readers alone: the caller is still the designated writer until its outermost
    // release.
    m_exclusiveEnded.notify_all();
}

int ThreadedDbConnection::blockedReaderCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_blockedReaders;
}

ThreadedDbConnection::WriterState ThreadedDbConnection::writerState()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_designatedWriter == std::thread::id())
        return WriterState::NoWriter;
    // Tested before m_writeExclusive, which is set only once the drain is over. A thread opening
    // its Database holds the role meanwhile, so it shows up in these states too.
    if (m_exclusivePending)
        return WriterState::Draining;
    return m_writeExclusive ? WriterState::Exclusive : WriterState::Shared;
}
