#pragma once

#include "AssetDB.h"

#include <QHash>
#include <QList>
#include <QMap>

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
    // Draws the catalog's next number and writes its row with the text; the number, or -1 when
    // the row could not be written (the number drawn is then a gap).
    qint64 newRevision(DbIndex db, const QString &text);
    // Writes the row of a number drawn before; a number that has a row keeps it, text and all.
    // The number, or -1 when the statement failed. The counter is not touched.
    qint64 writeRevision(DbIndex db, const QString &text, qint64 revision);
    // Sets each listed revision's text in the map (numbers without a row get no entry).
    bool revisionNames(QMap<qint64, QString> &names, const QList<qint64> &revisions, DbIndex db);

private:
    std::mutex m_mutex; // guards m_next only; no statement runs under it
    QHash<DbIndex, qint64> m_next;
};
