#include "SettingsRowsWriter.h"

#include "Database.h"
#include "DbConnection.h"
#include "DbManager.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "NewSettingsTable.h"
#include "SettingsTable.h"
#include "WalCheckpoints.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// The writer thread's own connection to the settings file: one thread, one Database, made and
// closed on that thread as Qt requires, outside the per-thread connections other threads share.
class OwnConnection : public DbConnection
{
public:
    explicit OwnConnection(Database &database) : m_database(database) {}

    bool aquire(bool) override { return true; }
    void release() override {}
    QSqlDatabase &database() override { return m_database.database(); }
    StatementCache &statements() override { return m_database.statements(); }
    void idle() override {}
    bool transaction(bool exclusiveNow) override { return m_database.transaction(exclusiveNow); }
    bool commit() override { return m_database.commit(); }
    bool rollback() override { return m_database.rollback(); }
    bool exec(MSqlQuery &query, const QString &statement) override { return m_database.exec(query, statement, true); }
    bool exec(MSqlQuery &query) override { return m_database.exec(query, QString(), true); }
    int blockedReaderCount() override { return 0; }

private:
    Database &m_database;
};

// Deletes every row a set may have left under the id, in the settings file's tables.
bool clearID(MSqlQuery &query, DbID id)
{
    const QVariant value(qint64(id.id()));
    return query.run(QStringLiteral("DELETE FROM Settings WHERE id = ?"), {value})
           && query.run(QStringLiteral("DELETE FROM NewSettings WHERE settingsID = ?"), {value})
           && query.run(QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID = ?"), {value});
}

// Writes the set under each of its ids. Ids up to clearUpTo may have rows left under them, which
// go first.
bool writeSet(MSqlQuery &query, SettingsRowsWriter::Set &set, quint64 clearUpTo)
{
    for (const DbID &id : std::as_const(set.ids)) {
        for (NewSettingsItem &row : set.rows)
            row.setSettingsID(id.id());
        if ((id.id() <= clearUpTo && !clearID(query, id)) || !SettingsTable::insertRow(query, id, -1)
            || !NewSettingsTable::writeSet(query, set.rows, true, set.base.get()))
            return false;
    }
    return true;
}

} // namespace

// Guarded by lock: everything but the thread, which only the owner touches, and clearUpTo and the
// open transaction, which only the thread does.
struct SettingsRowsWriter::Shared
{
    // How long the writer's transaction stays open without new sets, and at most: a commit per
    // set cost more than the rows themselves, while a transaction left open for long would make
    // a write of the owner's own to the settings file wait.
    static constexpr std::chrono::milliseconds kIdleCommit{10};
    static constexpr std::chrono::milliseconds kLongestTransaction{250};

    QString file;
    std::shared_ptr<WalCheckpoints> checkpoints;
    std::mutex lock;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<Set> queue;
    // Ids of the sets committed and not kept yet, and those the owner asked to delete.
    QList<DbID> unkept;
    QList<DbID> toDelete;
    qint64 added = 0;
    qint64 committed = 0;
    // Sets taken from the queue and not committed yet, and their ids.
    qint64 writing = 0;
    QList<DbID> writingIDs;
    int syncsWaiting = 0;
    // The thread waits for work: only then does a set handed over wake it. A set handed over
    // while it writes is taken when it looks at the queue again, and a wake-up for each of a
    // pass's sets (ten a pass) preempted the pass, whose processor the woken thread took, only
    // for that thread to find the lock still held.
    bool asleep = false;
    bool deleting = false;
    bool failed = false;
    bool stopping = false;
    std::thread thread;
    // Ids up to this may have rows of an earlier writer under them: the largest in the Settings
    // table when the thread began, then the largest this thread wrote (ids given out again after
    // a rollback come below it). Only the thread uses it.
    quint64 clearUpTo = std::numeric_limits<quint64>::max();

    void run();
    // Writes the sets in the open transaction, opening one first; false when a statement failed
    // (the transaction is rolled back then).
    bool write(OwnConnection &connection, std::unique_ptr<MSqlQuery> &open, std::deque<Set> &sets);
    bool commit(std::unique_ptr<MSqlQuery> &open);
    // From the owner's side, under the lock: has the thread delete the sets committed and not
    // kept, and waits until it did.
    void deleteUnkept(std::unique_lock<std::mutex> &locked);
    bool deleteSets(OwnConnection &connection, const QList<DbID> &ids);
};

bool SettingsRowsWriter::Shared::write(OwnConnection &connection, std::unique_ptr<MSqlQuery> &open,
                                       std::deque<Set> &sets)
{
    try {
        if (!open) {
            open = std::make_unique<MSqlQuery>(connection, true);
            open->transaction();
        }
        for (Set &set : sets) {
            if (!writeSet(*open, set, clearUpTo)) {
                open->rollback();
                open.reset();
                return false;
            }
            for (const DbID &id : std::as_const(set.ids))
                clearUpTo = std::max(clearUpTo, id.id());
        }
        return true;
    } catch (const MError &error) {
        qDebug().noquote() << "The settings of new versions could not be written:" << error.message();
        open.reset();
        return false;
    }
}

bool SettingsRowsWriter::Shared::commit(std::unique_ptr<MSqlQuery> &open)
{
    try {
        const bool committed = open->commit();
        open.reset();
        return committed;
    } catch (const MError &error) {
        qDebug().noquote() << "The settings of new versions could not be written:" << error.message();
        open.reset();
        return false;
    }
}

void SettingsRowsWriter::Shared::deleteUnkept(std::unique_lock<std::mutex> &locked)
{
    if (unkept.isEmpty())
        return;
    toDelete << unkept;
    unkept.clear();
    deleting = true;
    work.notify_all();
    done.wait(locked, [this] { return !deleting; });
}

bool SettingsRowsWriter::Shared::deleteSets(OwnConnection &connection, const QList<DbID> &ids)
{
    try {
        MSqlQuery query(connection, true);
        query.transaction();
        for (const DbID &id : ids) {
            if (!clearID(query, id)) {
                query.rollback();
                return false;
            }
        }
        return query.commit();
    } catch (const MError &error) {
        qDebug().noquote() << "Settings written for rolled-back versions could not be deleted:" << error.message();
        return false;
    }
}

void SettingsRowsWriter::Shared::run()
{
    Database database(file, Database::FileMode::MustExist);
    OwnConnection connection(database);
    if (database.isOpen()) {
        // Its commits' logs are folded back by the catalog's checkpoint thread, as every other
        // connection's, not inside the commit the owner waits for.
        database.foldLogsWith(checkpoints, "settingsDb");
        // Only rows under ids of a set that is still in the file can be left: the rows of a set
        // and its Settings row are written together by every writer.
        try {
            MSqlQuery query(connection, false);
            query.run(QStringLiteral("PRAGMA cache_size=-16384"));
            if (query.run(QStringLiteral("SELECT max(id) FROM Settings")) && query.next())
                clearUpTo = quint64(query.value(0).toLongLong());
        } catch (const MError &) {
        }
    }
    std::unique_ptr<MSqlQuery> open;
    std::chrono::steady_clock::time_point openedAt;
    std::unique_lock<std::mutex> locked(lock);
    if (!database.isOpen()) {
        qDebug().noquote() << "The settings of new versions cannot be written to" << file << ":" << database.openError();
        failed = true;
        done.notify_all();
    }
    // A waiting owner is work only while there is a transaction to commit: the thread holds the
    // lock for as long as this answers true.
    const auto hasWork = [this, &open] {
        return stopping || deleting || (syncsWaiting > 0 && open) || (!failed && !queue.empty());
    };
    for (;;) {
        bool idle = false;
        asleep = true;
        if (open)
            idle = !work.wait_for(locked, kIdleCommit, hasWork);
        else
            work.wait(locked, hasWork);
        asleep = false;
        if (!failed && !queue.empty()) {
            std::deque<Set> sets;
            sets.swap(queue);
            writing += qint64(sets.size());
            for (const Set &set : sets)
                writingIDs << set.ids;
            locked.unlock();
            if (!open)
                openedAt = std::chrono::steady_clock::now();
            const bool written = write(connection, open, sets);
            locked.lock();
            if (!written) {
                failed = true;
                writing = 0;
                writingIDs.clear();
                done.notify_all();
            }
        }
        // Committed whenever the owner waits, the writer goes, the sets stop coming for a moment
        // or the transaction has been open long.
        if (open
            && (idle || syncsWaiting > 0 || deleting || stopping
                || std::chrono::steady_clock::now() - openedAt > kLongestTransaction)) {
            locked.unlock();
            const bool kept = commit(open);
            locked.lock();
            if (kept) {
                committed += writing;
                unkept << writingIDs;
            } else {
                failed = true;
            }
            writing = 0;
            writingIDs.clear();
            done.notify_all();
        }
        if (deleting) {
            QList<DbID> ids;
            ids.swap(toDelete);
            locked.unlock();
            const bool deleted = database.isOpen() && deleteSets(connection, ids);
            locked.lock();
            deleting = false;
            failed = failed || !deleted;
            done.notify_all();
        }
        if (stopping && !open)
            break;
    }
}

std::unique_ptr<SettingsRowsWriter> SettingsRowsWriter::forCatalog(DbIndex db)
{
    DbManager *manager = DbManager::instance();
    const QString folder = manager ? manager->spec(db).url().qstring() : QString();
    if (folder.isEmpty() || !Database::usesWal(folder))
        return nullptr;
    std::shared_ptr<WalCheckpoints> checkpoints = WalCheckpoints::forCatalog(folder);
    const QString settings = checkpoints->filePath(QStringLiteral("settingsDb"));
    if (settings.isEmpty())
        return nullptr;
    return std::unique_ptr<SettingsRowsWriter>(new SettingsRowsWriter(settings, std::move(checkpoints)));
}

SettingsRowsWriter::SettingsRowsWriter(const QString &file, std::shared_ptr<WalCheckpoints> checkpoints)
    : m_shared(std::make_unique<Shared>())
{
    m_shared->file = file;
    m_shared->checkpoints = std::move(checkpoints);
    m_shared->thread = std::thread([shared = m_shared.get()] { shared->run(); });
}

SettingsRowsWriter::~SettingsRowsWriter()
{
    {
        std::unique_lock<std::mutex> locked(m_shared->lock);
        m_shared->queue.clear();
        // The transaction under way ends first (the thread commits it as it stops).
        ++m_shared->syncsWaiting;
        m_shared->work.notify_all();
        m_shared->done.wait(locked, [this] { return m_shared->writing == 0; });
        --m_shared->syncsWaiting;
        // What was committed for rows the owner never kept would be sets no version uses.
        if (!m_shared->failed)
            m_shared->deleteUnkept(locked);
        m_shared->stopping = true;
        m_shared->work.notify_all();
    }
    m_shared->thread.join();
}

void SettingsRowsWriter::add(Set set)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> locked(m_shared->lock);
        if (m_shared->failed)
            return;
        m_shared->queue.push_back(std::move(set));
        ++m_shared->added;
        wake = m_shared->asleep;
    }
    // Told after the lock is let go, so that the woken thread does not wait for it at once.
    if (wake)
        m_shared->work.notify_all();
}

bool SettingsRowsWriter::sync()
{
    std::unique_lock<std::mutex> locked(m_shared->lock);
    ++m_shared->syncsWaiting;
    m_shared->work.notify_all();
    m_shared->done.wait(locked, [this] { return m_shared->failed || m_shared->committed == m_shared->added; });
    --m_shared->syncsWaiting;
    return !m_shared->failed;
}

void SettingsRowsWriter::kept()
{
    std::lock_guard<std::mutex> locked(m_shared->lock);
    m_shared->unkept.clear();
}

bool SettingsRowsWriter::discard()
{
    sync();
    std::unique_lock<std::mutex> locked(m_shared->lock);
    m_shared->queue.clear();
    m_shared->deleteUnkept(locked);
    return !m_shared->failed;
}

qint64 SettingsRowsWriter::added() const
{
    std::lock_guard<std::mutex> locked(m_shared->lock);
    return m_shared->added;
}
