/*
 * Compares the triggers and views of an open database with those the schema's statements produce,
 * and reports the rest together with its virtual tables. knownObjects builds the expected set in a
 * scratch connection, foreignObjects reads the real sqlite_master lists against it, and
 * ForeignObject turns a finding into a message or a DROP statement. The two failures differ: a
 * failed scratch build leaves nothing known, while an unreadable real list gives no answer at all.
 */
#include "CatalogObjects.h"

#include "MSqlQuery.h"
#include "SqliteProcess.h"

#include <QDebug>
#include <QSet>

#include <sqlite3.h>

namespace catalogobjects {

namespace {

// An object as sqlite_master lists it, its names folded as SQLite compares them (ASCII case).
struct Object
{
    QString type;
    QString name;
    QString table;
};

// Both sides of the comparison must build their keys here. Schema, name and table are lowered,
// while the type is left alone because SQLite itself writes it in lower case.
QString key(const QString &schema, const Object &object)
{
    return QStringLiteral("%1|%2|%3|%4").arg(schema.toLower(), object.type, object.name.toLower(), object.table.toLower());
}

QString schemaOf(const CatalogSchema::Table &table)
{
    return QString::fromLatin1(CatalogSchema::files().at(table.file).schemaName);
}

// The triggers and views the statements make, keyed by file, type, name and table: run in a
// database in memory with a file in memory for each schema name. Empty when SQLite refuses the
// statements (logged), which makes every trigger and view foreign, never one known by mistake.
QSet<QString> knownObjects(const QList<CatalogSchema::Table> &tables)
{
    QSet<QString> known;
    sqlite3 *connection = nullptr;
    sqliteprocess::configure();
    bool ok = sqlite3_open_v2(":memory:", &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK
        && sqliteprocess::defend(connection);
    QSet<QString> schemas;
    for (const CatalogSchema::Table &table : tables)
        schemas.insert(schemaOf(table));
    for (const QString &schema : std::as_const(schemas)) {
        // SQLite already calls the opened database "main", so only the other schema names are
        // attached. This has to come before the statements run, as they may name these schemas.
        if (ok && schema != QLatin1String("main"))
            ok = sqlite3_exec(connection, QStringLiteral("ATTACH ':memory:' AS %1").arg(schema).toUtf8().constData(),
                              nullptr, nullptr, nullptr)
                == SQLITE_OK;
    }
    for (const CatalogSchema::Table &table : tables) {
        for (const char *statement : table.statements) {
            // Statements run in list order, so a trigger's table must be made before the trigger.
            // After the first refusal the rest are skipped.
            if (ok && sqlite3_exec(connection, statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
                qDebug().noquote() << "The schema's statement is refused:" << statement << sqlite3_errmsg(connection);
                ok = false;
            }
        }
    }
    for (const QString &schema : std::as_const(schemas)) {
        sqlite3_stmt *statement = nullptr;
        const QByteArray text =
            QStringLiteral("SELECT type, name, tbl_name FROM %1.sqlite_master WHERE type IN ('trigger', 'view')").arg(schema).toUtf8();
        if (!ok || sqlite3_prepare_v2(connection, text.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            ok = false;
            break;
        }
        const auto column = [statement](int i) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
        };
        while (sqlite3_step(statement) == SQLITE_ROW)
            known.insert(key(schema, {column(0), column(1), column(2)}));
        // Finalized before the connection is closed, because sqlite3_close refuses while a
        // statement is still open.
        sqlite3_finalize(statement);
    }
    // Reached after a failed open too: SQLite usually hands out a connection even then, and
    // closing a null one does nothing.
    sqlite3_close(connection);
    if (!ok) {
        qDebug() << "The schema's own triggers and views could not be listed";
        // Drops keys gathered from schemas listed before the failure, so the answer is either the
        // whole set or empty.
        known.clear();
    }
    return known;
}

} // namespace

QString ForeignObject::described() const
{
    return QStringLiteral("%1 %2 on %3 (%4)").arg(type, name, table, schema);
}

QString ForeignObject::dropStatement() const
{
    // The name is quoted as SQLite quotes an identifier: it comes from the file.
    QString quoted = name;
    // Doubling keeps a quote inside the name from ending the identifier: a"b is written as "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QString kind = type == QLatin1String("virtual table") ? QStringLiteral("TABLE") : type.toUpper();
    // IF EXISTS matters when several objects are dropped in turn: dropping a view also removes the
    // triggers on it, so a later statement may find its trigger already gone.
    return QStringLiteral("DROP %1 IF EXISTS %2.\"%3\"").arg(kind, schema, quoted);
}

QString described(const QList<ForeignObject> &objects)
{
    QStringList texts;
    for (const ForeignObject &object : objects)
        texts << object.described();
    return texts.join(QStringLiteral(", "));
}

std::optional<QList<ForeignObject>> foreignObjects(MSqlQuery &query, const QList<CatalogSchema::Table> &tables)
{
    const QSet<QString> known = knownObjects(tables);
    // A list rather than a set, so schemas are read in the order they first appear: tables in
    // main, metaDb, main give main, metaDb.
    QStringList schemas;
    for (const CatalogSchema::Table &table : tables) {
        if (!schemas.contains(schemaOf(table)))
            schemas << schemaOf(table);
    }
    QList<ForeignObject> foreign;
    for (const QString &schema : std::as_const(schemas)) {
        if (!query.run(QStringLiteral("SELECT type, name, tbl_name, sql FROM %1.sqlite_master "
                                      "WHERE type IN ('trigger', 'view') OR sql LIKE 'CREATE VIRTUAL TABLE%' ORDER BY name")
                           .arg(schema))) {
            qDebug().noquote() << "The objects of" << schema << "could not be listed:" << query.lastError().text();
            // Findings from earlier schemas are discarded, so a partial list is never taken for a
            // complete one.
            return std::nullopt;
        }
        while (query.next()) {
            const Object object{query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
            // The query lets a row of type "table" through only by its CREATE VIRTUAL TABLE
            // condition, so the type alone is enough here.
            const bool virtualTable = object.type == QLatin1String("table");
            // The table is part of the key, so a trigger with a known name on a different table is
            // foreign as well. Virtual tables skip the lookup, as knownObjects collects only
            // triggers and views.
            if (virtualTable || !known.contains(key(schema, object)))
                foreign.append({virtualTable ? QStringLiteral("virtual table") : object.type, object.name, object.table, schema});
        }
        query.finish();
    }
    return foreign;
}

QList<CatalogSchema::Table> rootDatabaseTables()
{
    QList<CatalogSchema::Table> tables = CatalogSchema::rootTables();
    // The lookup is dereferenced directly, so the schema must contain a table named Info. Placed
    // first, its statements run before those of the root tables.
    tables.prepend(*CatalogSchema::table("Info"));
    return tables;
}

} // namespace catalogobjects
