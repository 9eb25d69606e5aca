#pragma once

#include "AssetDB.h"

#include <QHash>

#include <mutex>

// The history texts of a catalog's revisions (settings file), and the numbers of new revisions:
// each catalog's next number, counted in memory from the highest stored one.
// SQLite compares table names ignoring case, so the name reaches the table whatever its spelling.
class RevisionTable : public AssetDB
{
public:
    RevisionTable() : AssetDB("REVISION") {}

    // Sets the catalog's next revision number to the highest stored one plus 1; with no row
    // stored it stays as it is (0 for a catalog not seen before). False when the read failed
    // (logged), the counter unchanged.
    bool initRevisions(DbIndex db);
    // The catalog's next revision number, which it then advances; it writes no row. Any thread.
    qint64 getRevision(DbIndex db);

private:
    std::mutex m_mutex; // guards m_next
    QHash<DbIndex, qint64> m_next;
};
