/*
 * Hands out revision numbers from a counter per catalog and stores and reads their texts.
 * initRevisions has to run before numbers are drawn for a catalog with stored revisions, or
 * counting starts at 0 again.
 */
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
    // An unseen catalog gets a 0 entry here. With 41 the highest stored number, initRevisions sets
    // 42; this call answers 42 and leaves 43. The reference is used only under the lock, as
    // another insert may move the hash's entries.
    qint64 &next = m_next[db];
    return next++;
}

qint64 RevisionTable::newRevision(DbIndex db, const QString &text)
{
    // The number is drawn under the lock but written outside it: a thread holding the catalog's
    // writer transaction may be waiting for the lock to draw a number of its own.
    const qint64 revision = getRevision(db);
    MSqlQuery query(db, true);
    if (!query.run(QStringLiteral("INSERT INTO Revision (revision, newValue, remove) VALUES (?, ?, 0)"),
                   {revision, textValue(text)}))
        return -1;
    return revision;
}

qint64 RevisionTable::writeRevision(DbIndex db, const QString &text, qint64 revision)
{
    MSqlQuery query(db, true);
    // An existing row makes the insert do nothing yet succeed, so the number is answered then too.
    if (!query.run(QStringLiteral("INSERT OR IGNORE INTO Revision (revision, newValue, remove) VALUES (?, ?, 0)"),
                   {revision, textValue(text)}))
        return -1;
    return revision;
}

bool RevisionTable::revisionNames(QMap<qint64, QString> &names, const QList<qint64> &revisions, DbIndex db)
{
    if (revisions.isEmpty())
        return true;
    QStringList numbers;
    for (qint64 revision : revisions)
        numbers << QString::number(revision);
    MSqlQuery query(db, false);
    if (!query.run(QStringLiteral("SELECT revision, newValue FROM Revision WHERE revision IN (%1)")
                       .arg(numbers.join(QLatin1Char(',')))))
        return false;
    while (query.next())
        names.insert(query.value(0).toLongLong(), query.value(1).toString());
    return true;
}
