/*
 * Gives the table classes their shared row statements and the defaults they override. Removal is a
 * flag: removeID and unRemoveID both go through setRemoved, while deleteRows takes the row out for
 * good. Each statement gets its table from m_name and its database from the id.
 */
#include "AssetDB.h"

#include "MSqlQuery.h"

#include <QDebug>

bool AssetDB::s_removeImports = false;
QString AssetDB::s_cacheAside;

AssetDB::AssetDB(const char *name) : m_name(name) {}

AssetDB::~AssetDB() = default;

bool AssetDB::removeID(DbID id)
{
    if (id.isNull())
        return true;
    return setRemoved(id, true);
}

bool AssetDB::unRemoveID(DbID id)
{
    if (id.isNull())
        return false;
    return setRemoved(id, false);
}

bool AssetDB::setRemoved(DbID id, bool removed)
{
    MSqlQuery query(id.database(), true);
    // True means the statement ran, not that a row matched: an id without a row succeeds too.
    return query.run(QStringLiteral("UPDATE %1 SET remove = ? WHERE id = ?").arg(m_name.qstring()),
                     {removed ? 1 : 0, rowValue(id)});
}

bool AssetDB::deleteRows(DbID id)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), true);
    return query.run(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_name.qstring()), {rowValue(id)});
}

bool AssetDB::hasRow(DbID id, Rows rows)
{
    if (id.isNull())
        return false;
    MSqlQuery query(id.database(), false);
    // Rows::Live needs a table with a remove column, Rows::Any does not. A failed query answers
    // false, just like a missing row.
    return query.run(QStringLiteral("SELECT id FROM %1 WHERE id = ?%2 LIMIT 1")
                         .arg(m_name.qstring(), rows == Rows::Live ? QStringLiteral(" AND remove = 0") : QString()),
                     {rowValue(id)})
        && query.next();
}

bool AssetDB::isRootDbTable() const
{
    return false;
}

bool AssetDB::upgrade(unsigned, DbIndex, MSqlQuery &)
{
    return true;
}

qint64 AssetDB::upgradeWork(unsigned, DbIndex, MSqlQuery &)
{
    return 10000;
}

bool AssetDB::compactCatalogFile(DbIndex db, const QString &schema)
{
    MSqlQuery query(db, true);
    if (query.run(QStringLiteral("PRAGMA %1.auto_vacuum=INCREMENTAL").arg(schema)) && query.run(QStringLiteral("VACUUM %1").arg(schema)))
        return true;
    qDebug() << "The catalog" << db << "keeps the free pages of its file" << schema << ": it could not be compacted";
    return false;
}

bool AssetDB::runStatements(MSqlQuery &query, const QStringList &statements)
{
    for (const QString &statement : statements) {
        // Nothing is rolled back here: when the third of four statements fails, the first two stay
        // in the caller's transaction, which the caller has to undo.
        if (!query.run(statement))
            return false;
    }
    return true;
}

void AssetDB::logUpgrade(unsigned step, DbIndex db, bool ok) const
{
    qDebug().noquote().nospace() << "upgrade " << m_name.qstring() << " on DB " << db << " to version " << step
                                 << " was " << (ok ? "true" : "false");
}
