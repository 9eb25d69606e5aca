/*
 * Gives each thread its own Database on one file and lets one thread at a time use the connection,
 * through a recursive mutex. m_serial is the key under which ThreadDatabases finds a thread's
 * Database; open() and close() retire it and draw a new one, so that other threads open the
 * present path at their next use. aquire() and release() bracket a use and count its nesting in
 * m_depth; the statement and transaction methods take no lock themselves and forward to the
 * calling thread's Database, so they belong between the two.
 */
#include "SimpleDbConnection.h"

#include "MAssert.h"
#include "ThreadDatabases.h"

SimpleDbConnection::SimpleDbConnection() : m_serial(ThreadDatabases::newSerial()) {}

SimpleDbConnection::~SimpleDbConnection()
{
    ThreadDatabases::retire(m_serial);
}

bool SimpleDbConnection::open(const QString &path, Database::FileMode mode)
{
    std::lock_guard<std::recursive_timed_mutex> lock(m_mutex);
    // The lock above does not stop a thread that already holds the recursive mutex; the depth
    // shows that case.
    M_ASSERT(m_depth == 0, "The root database was opened while a query held it");
    ThreadDatabases::retire(m_serial);
    m_serial = ThreadDatabases::newSerial();
    {
        const std::lock_guard<std::mutex> pathLock(m_pathLock);
        m_path = path;
    }
    m_mode = mode;
    return threadDatabase(false)->isOpen();
}

void SimpleDbConnection::close()
{
    std::lock_guard<std::recursive_timed_mutex> lock(m_mutex);
    M_ASSERT(m_depth == 0, "The root database was closed while a query held it");
    ThreadDatabases::retire(m_serial);
    m_serial = ThreadDatabases::newSerial();
    const std::lock_guard<std::mutex> pathLock(m_pathLock);
    m_path.clear();
}

QString SimpleDbConnection::path() const
{
    const std::lock_guard<std::mutex> pathLock(m_pathLock);
    return m_path;
}

bool SimpleDbConnection::writable()
{
    std::lock_guard<std::recursive_timed_mutex> lock(m_mutex);
    Database *database = threadDatabase(false);
    return database->isOpen() && database->readOnlyFile().isEmpty();
}

Database *SimpleDbConnection::threadDatabase(bool retry)
{
    Database *database = ThreadDatabases::find(m_serial);
    // Without retry a Database that failed to open is returned as it is, so the calls within one
    // query all meet the same failure.
    if (database && (database->isOpen() || !retry))
        return database;
    return ThreadDatabases::keep(m_serial, std::make_unique<Database>(m_path, m_mode));
}

bool SimpleDbConnection::aquire(bool)
{
    m_mutex.lock();
    // Only the step from 0 to 1 may reopen a failed Database; a nested query, at depth 2 or more,
    // keeps the one its outer query uses.
    if (++m_depth == 1)
        threadDatabase(!m_path.isEmpty());
    return true;
}

bool SimpleDbConnection::aquireWithin(std::chrono::milliseconds limit)
{
    if (!m_mutex.try_lock_for(limit))
        return false;
    if (++m_depth == 1)
        threadDatabase(!m_path.isEmpty());
    return true;
}

bool SimpleDbConnection::heldByCallingThread()
{
    // The mutex is recursive: taken at once, either this thread held it already or nobody did.
    if (!m_mutex.try_lock())
        return false;
    const bool held = m_depth > 0;
    m_mutex.unlock();
    return held;
}

void SimpleDbConnection::release()
{
    M_ASSERT(m_depth > 0, "Release of the root database by a thread that does not hold it");
    // Lowered before the unlock, because the mutex guards m_depth.
    --m_depth;
    m_mutex.unlock();
}

QSqlDatabase &SimpleDbConnection::database()
{
    return threadDatabase(false)->database();
}

StatementCache &SimpleDbConnection::statements()
{
    return threadDatabase(false)->statements();
}

bool SimpleDbConnection::transaction(bool exclusiveNow)
{
    return threadDatabase(false)->transaction(exclusiveNow);
}

bool SimpleDbConnection::commit()
{
    return threadDatabase(false)->commit();
}

bool SimpleDbConnection::rollback()
{
    return threadDatabase(false)->rollback();
}

bool SimpleDbConnection::exec(MSqlQuery &query, const QString &statement)
{
    return threadDatabase(false)->exec(query, statement, true);
}

bool SimpleDbConnection::exec(MSqlQuery &query)
{
    return exec(query, QString());
}
