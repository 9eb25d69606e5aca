#pragma once

#include "AssetDB.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class DbConnection;

// Text values under text keys, in a catalog ("guid", "dbname", "SchemaVersion", path remappings)
// and in the root database. The table has no key constraint: a value is replaced by deleting the
// key's rows and inserting one, in one transaction. Every form comes three ways: for a catalog by
// its index, on an explicit connection (the root database), and on a query the caller holds, to
// take part in its transaction.
class InfoTable : public AssetDB
{
public:
    InfoTable() : AssetDB("Info") {}

    bool initialize(DbIndex db);
    bool initialize(DbConnection &connection);
    bool initialize(MSqlQuery &query);

    // Replaces the key's value by the value's text. Atomic: on a failure nothing changes (and
    // the caller's enclosing transaction will not commit); false then.
    bool setProperty(DbIndex db, const QString &key, const QVariant &value);
    bool setProperty(DbConnection &connection, const QString &key, const QVariant &value);
    bool setProperty(MSqlQuery &query, const QString &key, const QVariant &value);

    // The stored text, or an invalid QVariant when the key is absent or the read fails.
    QVariant property(DbIndex db, const QString &key);
    QVariant property(DbConnection &connection, const QString &key);
    QVariant property(MSqlQuery &query, const QString &key);

    // Every (key, value) whose key matches the LIKE pattern, in row order; empty on a failure.
    QList<QPair<QString, QVariant>> properties(DbIndex db, const QString &pattern);
    QList<QPair<QString, QVariant>> properties(DbConnection &connection, const QString &pattern);

    bool removeProperty(DbIndex db, const QString &key);
    bool removeProperty(DbConnection &connection, const QString &key);

private:
    static QList<QPair<QString, QVariant>> readProperties(MSqlQuery &query, const QString &pattern);
    static bool deleteProperty(MSqlQuery &query, const QString &key);
};
