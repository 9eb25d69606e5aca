#include "RevisionTable.h"

#include "MSqlQuery.h"

bool RevisionTable::initRevisions(DbIndex db)
{
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT revision FROM settingsDb.Revision ORDER BY revision DESC LIMIT 1")))
        return false;
    if (query.next()) {
        const qint64 next = query.value(0).toLongLong() + 1;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_next.insert(db, next);
    }
    return true;
}

qint64 RevisionTable::getRevision(DbIndex db)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 &next = m_next[db];
    return next++;
}
