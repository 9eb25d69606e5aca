/*
 * Keeps the table of catalogs as parallel lists that share one index, and hooks each SQLite
 * connection up to the busy handler. An open adds a tentative last entry, gives it a connection,
 * then confirms or drops it. The next index moves on only at the confirmation, so a dropped
 * entry's index is used again. The guid maps know confirmed entries only, while the lists show the
 * tentative one too.
 */
#include "DbManager.h"

#include "DbConnection.h"
#include "MAssert.h"
#include "MSqlQueryBusyHandler.h"
#include "SqlCaseFold.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

DbIndex DbManager::s_tmpDb = 0;

namespace {

// Never deleted, so a statement that meets a lock while the process's statics are destroyed still
// finds a handler.
MSqlQueryBusyHandler &busyHandler()
{
    static MSqlQueryBusyHandler *const s_busy = new MSqlQueryBusyHandler;
    return *s_busy;
}

} // namespace

DbManager::DbManager()
{
    // Entry 0 stands for no catalog.
    m_specs.append(DbSpec());
    // The null keeps the lists equally long; idle() skips it.
    m_connections.append(nullptr);
    m_remappings.append(QList<QPair<QString, QString>>());
    // Catalogs take their indexes from 1.
    m_nextId = 1;
    m_idleTimer.setInterval(10000);
    m_idleTimer.setSingleShot(false);
    connect(&m_idleTimer, &QTimer::timeout, this, &DbManager::idle);
}

DbManager *DbManager::instance()
{
    static DbManager *const s_manager = new DbManager;
    // Calls made from inside the start-up (through rootDb(), the table objects) find it begun
    // and get the manager as it is.
    if (!s_manager->m_started.load(std::memory_order_acquire) && !s_manager->m_started.exchange(true)) {
        s_manager->init();
        // Pairs with the acquire in startUpDone(): a thread that reads true also sees what init()
        // wrote.
        s_manager->m_startUpDone.store(true, std::memory_order_release);
    }
    return s_manager;
}

bool DbManager::startUpDone()
{
    // Going through instance() means that the first question itself runs the start-up.
    return instance()->m_startUpDone.load(std::memory_order_acquire);
}

SimpleDbConnection &DbManager::rootDb()
{
    return instance()->m_root;
}

DbIndex DbManager::tmpDb()
{
    return s_tmpDb;
}

MSqlQueryBusyHandler *DbManager::busy()
{
    return &busyHandler();
}

int DbManager::busyCallback(void *, int attempt)
{
    // SQLite passes the number of earlier calls for the same lock, so a wait is logged once, not
    // at each retry.
    if (attempt == 0)
        qDebug("LAMENESS");
    return busyHandler().tryBlock(attempt) ? 1 : 0;
}

void DbManager::setupConnection(QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    M_ASSERT(handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0, "Catalogs are SQLite databases");
    // The variant holds the pointer itself, so constData() is a pointer to that pointer; the type
    // name checked above makes the cast valid.
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (connection)
        sqlite3_busy_handler(connection, &DbManager::busyCallback, nullptr);
    // The text searches' conditions call it; without it they fail rather than miss.
    if (connection && !sqlcasefold::registerOn(connection))
        qDebug().noquote() << "The case fold function could not be registered:" << sqlite3_errmsg(connection);
}

// With two catalogs open the list holds three entries: 0 to 2 answer, 3 gives Invalid.
DbSpec DbManager::spec(DbIndex index) const
{
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    return index < DbIndex(m_specs.size()) ? m_specs[qsizetype(index)] : DbSpec::Invalid;
}

// Scans the list instead of the guid map, so unlike indexOf() it also finds a catalog still being
// opened.
DbSpec DbManager::spec(const QUuid &guid) const
{
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    for (const DbSpec &candidate : m_specs) {
        if (candidate.guid() == guid)
            return candidate;
    }
    return DbSpec::Invalid;
}

DbSpec DbManager::firstSpec() const
{
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    // first() must not be called on an empty list.
    if (m_mounted.isEmpty())
        return DbSpec::Invalid;
    return m_specs[qsizetype(m_mounted.first())];
}

DbIndex DbManager::indexOf(const QUuid &guid)
{
    const DbManager *manager = instance();
    std::shared_lock<std::shared_mutex> lock(manager->m_tableLock);
    return manager->m_indexes.value(guid, 0);
}

QUuid DbManager::guidOf(DbIndex index)
{
    const DbManager *manager = instance();
    std::shared_lock<std::shared_mutex> lock(manager->m_tableLock);
    return manager->m_guids.value(index);
}

bool DbManager::isMounted(DbIndex index) const
{
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    return m_mounted.contains(index);
}

QList<DbIndex> DbManager::mountedDbs() const
{
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    return m_mounted;
}

QVector<DbSpec> DbManager::openDbs() const
{
    // The copy is made before the lock goes, so the caller can walk it while an open changes the
    // table.
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    return m_specs;
}

DbConnection *DbManager::connection(DbIndex index) const
{
    std::shared_lock<std::shared_mutex> lock(m_tableLock);
    return index < DbIndex(m_connections.size()) ? m_connections[qsizetype(index)] : nullptr;
}

void DbManager::idle()
{
    // Trying instead of waiting keeps the timer's thread from hanging on a long open; the next
    // tick comes ten seconds later. Held through the loop, the lock also keeps a failing open from
    // deleting a connection in the copied list.
    std::unique_lock<std::mutex> openLock(m_openLock, std::try_to_lock);
    if (!openLock.owns_lock())
        return;
    QVector<DbConnection *> connections;
    {
        // Held for the copy only, so the idle calls do not hold up table changes.
        std::shared_lock<std::shared_mutex> lock(m_tableLock);
        connections = m_connections;
    }
    for (DbConnection *connection : connections) {
        if (connection)
            connection->idle();
    }
}

DbIndex DbManager::addEntry(const DbSpec &spec)
{
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    // Between opens the size equals the next index, say 3 and 3. Adding makes the size 4 while the
    // index stays 3, so a second add before confirmEntry() or dropEntry() fails here.
    M_ASSERT(DbIndex(m_specs.size()) == m_nextId, "One open at a time");
    const DbIndex index = m_nextId;
    m_specs.append(DbSpec(index, spec.databaseId(), spec.localName(), spec.name(), spec.guid(), spec.url()));
    m_connections.append(nullptr);
    m_remappings.append(QList<QPair<QString, QString>>());
    return index;
}

void DbManager::setEntrySpec(DbIndex index, const DbSpec &spec)
{
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    M_ASSERT(index > 0 && index < DbIndex(m_specs.size()), "No entry at the index");
    // The index argument wins over whatever id the given description carries.
    m_specs[qsizetype(index)] =
        DbSpec(index, spec.databaseId(), spec.localName(), spec.name(), spec.guid(), spec.url());
}

void DbManager::setEntryConnection(DbIndex index, std::unique_ptr<DbConnection> connection)
{
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    M_ASSERT(index > 0 && index < DbIndex(m_connections.size()), "No entry at the index");
    M_ASSERT(m_connections[qsizetype(index)] == nullptr, "The entry has a connection already");
    // From here the table owns the connection, and dropEntry() is what deletes it if the open
    // fails.
    m_connections[qsizetype(index)] = connection.release();
}

void DbManager::confirmEntry(DbIndex index)
{
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    M_ASSERT(index == m_nextId && index < DbIndex(m_specs.size()), "Only the entry being opened is confirmed");
    const QUuid guid = m_specs[qsizetype(index)].guid();
    // A second insert would replace the first catalog's index in the map, and indexOf() would no
    // longer find it.
    M_ASSERT(!m_indexes.contains(guid), "Two open catalogs with one guid");
    m_indexes.insert(guid, index);
    m_guids.insert(index, guid);
    // Size and next index are equal again, and dropEntry() can no longer take this entry.
    ++m_nextId;
}

void DbManager::dropEntry(DbIndex index)
{
    DbConnection *connection = nullptr;
    {
        std::unique_lock<std::shared_mutex> lock(m_tableLock);
        M_ASSERT(index == m_nextId && index + 1 == DbIndex(m_specs.size()), "Only the entry being opened is dropped");
        // The three lists shrink together, or later indexes would pair one catalog's description
        // with another's connection.
        connection = m_connections.takeLast();
        m_specs.removeLast();
        m_remappings.removeLast();
    }
    // Deleted after the table lock is let go, so closing it blocks no lookup; null when the open
    // failed before making one.
    delete connection;
}

bool DbManager::addMounted(DbIndex index)
{
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    // Test and append share one write lock, so of two callers just one gets true.
    if (m_mounted.contains(index))
        return false;
    m_mounted.append(index);
    return true;
}

bool DbManager::removeMounted(DbIndex index)
{
    std::unique_lock<std::shared_mutex> lock(m_tableLock);
    // One removal is enough, since addMounted() lets no index in twice.
    return m_mounted.removeOne(index);
}
