#pragma once

#include "MError.h"
#include "MSqlQuery.h"

#include <QString>

// A named savepoint on a catalog's writer, inside the caller's transaction or one of its own: the
// work between construction and end() is kept or undone as a whole while the transaction around
// it goes on. The query is the calling thread's, so a savepoint belongs to that thread.
class SqlSavepoint
{
public:
    SqlSavepoint(DbIndex db, const QString &name) : m_query(db, true), m_name(name)
    {
        m_query.transaction(true);
        m_open = m_query.exec(QStringLiteral("SAVEPOINT ") + m_name);
    }
    // Undoes the work when it was neither kept nor undone (an exception on its way out), without
    // throwing another.
    ~SqlSavepoint()
    {
        if (!m_open)
            return;
        try {
            end(false);
        } catch (const MError &) {
        }
    }
    SqlSavepoint(const SqlSavepoint &) = delete;
    SqlSavepoint &operator=(const SqlSavepoint &) = delete;

    bool isOpen() const { return m_open; }
    // Keeps the work (keep) or undoes it; false when the savepoint could not be ended.
    bool end(bool keep)
    {
        bool ok = m_open;
        if (m_open && !keep)
            ok = m_query.exec(QStringLiteral("ROLLBACK TO ") + m_name);
        if (m_open)
            ok = m_query.exec(QStringLiteral("RELEASE ") + m_name) && ok;
        m_open = false;
        return m_query.commit() && ok;
    }

private:
    MSqlQuery m_query;
    QString m_name;
    bool m_open = false;
};
