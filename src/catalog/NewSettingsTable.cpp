#include "NewSettingsTable.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// Options older programs stored that no longer exist.
const char *const kObsoleteOptions[] = {"d1color", "nfringe",       "gamma3", "disablegains", "zoomX",
                                        "zoomY",   "ZoomZoom",      "resetrb", "highqinterpon", "dmedge",
                                        "dmdetail", "dmblur",       "kiterations"};

} // namespace

std::shared_mutex &NewSettingsTable::rwLock()
{
    static std::shared_mutex s_lock;
    return s_lock;
}

bool NewSettingsTable::insertRows(MSqlQuery &query, const QString &table, const QList<const NewSettingsItem *> &items)
{
    // Many rows a statement, in the order given: a first version writes some 170 rows twice, and
    // one statement a row cost it more than the rest of its catalogue rows together.
    constexpr qsizetype kRowsPerStatement = 64;
    for (qsizetype first = 0; first < items.size(); first += kRowsPerStatement) {
        const qsizetype count = std::min(kRowsPerStatement, items.size() - first);
        QStringList rows(count, QStringLiteral("(?, ?, ?, ?)"));
        QVariantList values;
        values.reserve(count * 4);
        for (qsizetype i = first; i < first + count; ++i) {
            const NewSettingsItem &item = *items.at(i);
            values << qint64(item.settingsID()) << item.layer() << textValue(item.name()) << textValue(item.value());
        }
        if (!query.run(QStringLiteral("INSERT OR REPLACE INTO %1 (settingsID, layer, name, value) VALUES %2")
                           .arg(table, rows.join(QStringLiteral(", "))),
                       values))
            return false;
    }
    return true;
}

bool NewSettingsTable::addOrUpdate(const QMultiMap<int, NewSettingsItem> &items, DbIndex db, bool keepMulti)
{
    if (items.isEmpty())
        return true;
    const qint64 settingsID = qint64(items.first().settingsID());
    MSqlQuery query(db, true);
    query.transaction();
    const auto fail = [&query] {
        query.rollback();
        return false;
    };
    if (!query.run(QStringLiteral("DELETE FROM NewSettings WHERE settingsID = ?"), {settingsID}))
        return fail();
    QSet<QString> multiNames;
    // The map hands a key's rows out most recent first; they are stored oldest first.
    QList<NewSettingsItem> oldestFirst = items.values();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QList<const NewSettingsItem *> single;
    QList<const NewSettingsItem *> multi;
    for (const NewSettingsItem &item : std::as_const(oldestFirst)) {
        if (item.isMulti()) {
            multiNames.insert(item.name());
            multi << &item;
        } else {
            single << &item;
        }
    }
    if (!insertRows(query, QStringLiteral("NewSettings"), single))
        return fail();
    if (!keepMulti) {
        for (const QString &name : std::as_const(multiNames)) {
            if (!query.run(QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID = ? AND name = ?"),
                           {settingsID, name}))
                return fail();
        }
    }
    if (!insertRows(query, QStringLiteral("NewSettingsMulti"), multi))
        return fail();
    return query.commit();
}

bool NewSettingsTable::deleteListRows(DbID settingsID)
{
    MSqlQuery query(settingsID.database(), true);
    return query.run(QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID = ?"), {rowValue(settingsID)});
}

bool NewSettingsTable::getItems(QMultiMap<int, NewSettingsItem> &items, DbID settingsID, int layer)
{
    QMultiMap<int, NewSettingsItem> found;
    MSqlQuery query(settingsID.database(), false);
    for (const char *table : {"NewSettings", "NewSettingsMulti"}) {
        const QString statement = QStringLiteral("SELECT layer, name, value FROM %1 WHERE settingsID = ?")
                                      .arg(QLatin1String(table))
                                  + (layer == -1 ? QString() : QStringLiteral(" AND layer = ?"))
                                  + QStringLiteral(" ORDER BY rowid");
        QVariantList values{rowValue(settingsID)};
        if (layer != -1)
            values << layer;
        if (!query.run(statement, values))
            return false;
        while (query.next()) {
            NewSettingsItem item;
            item.setSettingsID(settingsID.id());
            item.setLayer(query.value(0).toInt());
            item.setName(query.value(1).toString());
            item.setValue(query.value(2).toString());
            found.insert(item.layer(), item);
        }
    }
    items.unite(found);
    return true;
}

bool NewSettingsTable::copyRows(MSqlQuery &query, DbID source, DbID target)
{
    for (const char *table : {"NewSettings", "NewSettingsMulti"}) {
        if (!query.run(QStringLiteral("INSERT INTO %1 (settingsID, layer, name, value, remove) SELECT ?, layer, name, "
                                      "value, remove FROM %1 WHERE settingsID = ?")
                           .arg(QLatin1String(table)),
                       {rowValue(target), rowValue(source)}))
            return false;
    }
    return true;
}

DbID NewSettingsTable::duplicateSettings(DbID source, DbID target)
{
    if (source.isNull())
        return DbID();
    if (target.isNull())
        return CatalogTables::instance().idTable()->addWithRow(
            IDTable::SettingsType, source.database(),
            [source](MSqlQuery &query, DbID id) { return copyRows(query, source, id); });
    if (!target.isValid() || target.database() != source.database()) {
        qDebug("Invalid ID in NewSettingsTable::duplicateSettings()");
        return DbID();
    }
    MSqlQuery query(source.database(), true);
    query.transaction();
    if (!copyRows(query, source, target)) {
        query.rollback();
        return DbID();
    }
    return query.commit() ? target : DbID();
}

bool NewSettingsTable::deleteSettings(DbID settingsID)
{
    if (settingsID.isNull())
        return false;
    static const char *const kStatements[] = {
        "DELETE FROM NewSettings WHERE settingsID = ?",
        "DELETE FROM NewSettingsMulti WHERE settingsID = ?",
        "DELETE FROM Revision WHERE revision IN (SELECT revision FROM History WHERE settingsID = ?)",
        "DELETE FROM History WHERE settingsID = ?",
    };
    MSqlQuery query(settingsID.database(), true);
    query.transaction();
    for (const char *statement : kStatements) {
        if (!query.run(QString::fromLatin1(statement), {rowValue(settingsID)})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool NewSettingsTable::upgrade(unsigned step, DbIndex db, MSqlQuery &query)
{
    const QStringList multi = CatalogSchema::statements("NewSettingsMulti");
    QStringList statements;
    switch (step) {
    case 8:
        statements << CatalogSchema::statements("NewSettings").value(1);
        break;
    case 9: {
        QStringList names;
        for (const char *name : kObsoleteOptions)
            names << QStringLiteral("'%1'").arg(QLatin1String(name));
        statements << multi.value(1)
                   << QStringLiteral("DELETE FROM NewSettings WHERE name IN (%1)").arg(names.join(QLatin1Char(',')));
        break;
    }
    case 15:
        // Removed rows go, kept ones read 0, and path levels lose the blank after their ";".
        statements << QStringLiteral("DROP INDEX IF EXISTS settingsDb.NewSettingsMulti_remove_Idx")
                   << QStringLiteral("ALTER TABLE settingsDb.NewSettingsMulti RENAME TO NewSettingsMulti_old")
                   << multi.value(0)
                   << QStringLiteral("INSERT INTO settingsDb.NewSettingsMulti (settingsID, layer, name, value, "
                                     "remove) SELECT settingsID, layer, name, replace(value, '; ', ';'), 0 FROM "
                                     "settingsDb.NewSettingsMulti_old WHERE remove != 1 OR remove IS NULL")
                   << QStringLiteral("DROP TABLE settingsDb.NewSettingsMulti_old") << multi.value(1);
        break;
    default:
        return true;
    }
    const bool ok = runStatements(query, statements);
    logUpgrade(step, db, ok);
    return ok;
}

bool NewSettingsTable::removeID(DbID settingsID)
{
    return setSetRemoved(settingsID, true);
}

bool NewSettingsTable::unRemoveID(DbID settingsID)
{
    return setSetRemoved(settingsID, false);
}

bool NewSettingsTable::setSetRemoved(DbID settingsID, bool removed)
{
    if (settingsID.isNull())
        return false;
    // Rows that went with the set carry their own flag, so that restoring the set leaves the rows
    // that were removed before it (cut-off history steps, removed entries) as they were.
    static const char *const kTables[][2] = {
        {"NewSettings", "settingsID"},
        {"NewSettingsMulti", "settingsID"},
        {"History", "settingsID"},
        {"Settings", "id"},
    };
    MSqlQuery query(settingsID.database(), true);
    query.transaction();
    for (const auto &[table, key] : kTables) {
        const QString statement =
            removed ? QStringLiteral("UPDATE %1 SET remove = %3 WHERE %2 = ? AND (remove IS NULL OR remove = 0)")
                    : QStringLiteral("UPDATE %1 SET remove = 0 WHERE %2 = ? AND (remove IS NULL OR remove = %3)");
        if (!query.run(statement.arg(QLatin1String(table), QLatin1String(key)).arg(kRemovedWithSet), {rowValue(settingsID)})) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}
