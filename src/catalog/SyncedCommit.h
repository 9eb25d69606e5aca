#pragma once

#include "MSqlQuery.h"

#include <QString>

// Makes the commits of a query's transactions, while the object lives, synced ones: the main
// file's synchronous level goes to FULL and back to the level it had. Catalogs and the root
// database otherwise commit without syncing (WAL at NORMAL), so a record that must be on the disk
// before the work it describes (a file's new place, a move in progress) is written inside one.
// Made before the transaction opens and let go after it closed; ok() says whether the level was
// set, and a level that cannot be put back is logged and makes restore() false.
class SyncedCommit
{
public:
    explicit SyncedCommit(MSqlQuery &query) : m_query(query)
    {
        if (!m_query.run(QStringLiteral("PRAGMA main.synchronous")) || !m_query.next())
            return;
        m_level = m_query.value(0).toInt();
        m_query.finish();
        m_ok = m_query.run(QStringLiteral("PRAGMA main.synchronous=FULL"));
    }
    ~SyncedCommit() { restore(); }
    SyncedCommit(const SyncedCommit &) = delete;
    SyncedCommit &operator=(const SyncedCommit &) = delete;

    bool ok() const { return m_ok; }
    bool restore()
    {
        if (!m_ok)
            return false;
        m_ok = false;
        return m_query.run(QStringLiteral("PRAGMA main.synchronous=%1").arg(m_level));
    }

private:
    MSqlQuery &m_query;
    int m_level = 0;
    bool m_ok = false;
};
