#include "NewSettingsTable.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"

#include <QDebug>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

bool NewSettingsTable::addOrUpdate(const QMultiMap<int, NewSettingsItem> &items, DbIndex db, bool keepMulti)
{
    if (items.isEmpty())
        return true;
    MSqlQuery query(db, true);
    query.transaction();
    if (!writeSet(query, items, keepMulti)) {
        query.rollback();
        return false;
    }
    return query.commit();
}

bool NewSettingsTable::writeSet(MSqlQuery &query, const QMultiMap<int, NewSettingsItem> &items, bool keepMulti)
{
    if (items.isEmpty())
        return true;
    const qint64 settingsID = qint64(items.first().settingsID());
    if (!query.run(QStringLiteral("DELETE FROM NewSettings WHERE settingsID = ?"), {settingsID}))
        return false;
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
        return false;
    if (!keepMulti) {
        for (const QString &name : std::as_const(multiNames)) {
            if (!query.run(QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID = ? AND name = ?"),
                           {settingsID, name}))
                return false;
        }
    }
    return insertRows(query, QStringLiteral("NewSettingsMulti"), multi);
}

bool NewSettingsTable::insertRows(MSqlQuery &query, const QString &table, const QList<const NewSettingsItem *> &rows)
{
    // Many rows a statement, in their order (a later row with the same key replaces the earlier
    // one, as separate statements would): a record of 169 options took 170 statements, each with
    // the query layer's cost of finding, binding and running it. The sizes are powers of two so
    // that few statement texts are kept compiled.
    constexpr qsizetype kLargestStatement = 64;
    // The texts of each size, made once per table: a record's five statements were made afresh
    // for each record.
    static const auto kTexts = [] {
        std::map<QString, std::map<qsizetype, QString>> texts;
        for (const char *name : {"NewSettings", "NewSettingsMulti"}) {
            for (qsizetype count = kLargestStatement; count > 0; count /= 2) {
                QString statement = QStringLiteral("INSERT OR REPLACE INTO %1 (settingsID, layer, name, value) VALUES ")
                                        .arg(QLatin1String(name));
                for (qsizetype row = 0; row < count; ++row)
                    statement += row == 0 ? QStringLiteral("(?, ?, ?, ?)") : QStringLiteral(", (?, ?, ?, ?)");
                texts[QLatin1String(name)][count] = statement;
            }
        }
        return texts;
    }();
    const auto texts = kTexts.find(table);
    if (texts == kTexts.end())
        return false;
    // The rows' texts as SQLite stores them, for the statement being bound: most names and values
    // are ASCII, whose UTF-8 bytes are its UTF-16 units, so they are copied here rather than
    // translated by SQLite value by value. Any other text goes as UTF-16, as it always went, so
    // every stored byte is the same (a lone surrogate included).
    std::string bytes;
    std::vector<std::pair<qsizetype, qsizetype>> spans; // offset and length in bytes; -1: as UTF-16
    const auto keepText = [&bytes, &spans](const QString &text) {
        const qsizetype start = qsizetype(bytes.size());
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                bytes.resize(size_t(start));
                spans.emplace_back(-1, 0);
                return;
            }
            bytes.push_back(char(c.unicode()));
        }
        spans.emplace_back(start, text.size());
    };
    const auto bindText = [&bytes, &spans](sqlite3_stmt *statement, int position, size_t span, const QString &text) {
        const auto [start, length] = spans[span];
        if (start < 0)
            return sqlite3_bind_text16(statement, position, text.constData(), int(text.size() * sizeof(QChar)),
                                       SQLITE_STATIC);
        // Never a null pointer, which SQLite stores as NULL: an empty text is stored as ''.
        return sqlite3_bind_text(statement, position, bytes.data() + start, int(length), SQLITE_STATIC);
    };
    for (qsizetype at = 0; at < rows.size();) {
        qsizetype count = kLargestStatement;
        while (count > rows.size() - at)
            count /= 2;
        bytes.clear();
        spans.clear();
        for (qsizetype row = 0; row < count; ++row) {
            keepText(rows[at + row]->name());
            keepText(rows[at + row]->value());
        }
        const auto bind = [&](sqlite3_stmt *statement) {
            for (qsizetype row = 0; row < count; ++row) {
                const NewSettingsItem &item = *rows[at + row];
                const int first = int(row * 4) + 1;
                int code = sqlite3_bind_int64(statement, first, qint64(item.settingsID()));
                if (code == SQLITE_OK)
                    code = sqlite3_bind_int(statement, first + 1, item.layer());
                if (code == SQLITE_OK)
                    code = bindText(statement, first + 2, size_t(row * 2), item.name());
                if (code == SQLITE_OK)
                    code = bindText(statement, first + 3, size_t(row * 2 + 1), item.value());
                if (code != SQLITE_OK)
                    return code;
            }
            return int(SQLITE_OK);
        };
        if (!query.runBound(texts->second.at(count), int(count * 4), bind))
            return false;
        at += count;
    }
    return true;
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

bool NewSettingsTable::deleteUnclaimedSets(DbIndex db)
{
    // New ids are the largest plus one, so every set of ids given out again lies above the last.
    static const QString kLast = QStringLiteral("(SELECT max(id) FROM ID)");
    static const QString kFound = QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM Settings WHERE id > %1) OR EXISTS (SELECT 1 FROM NewSettings WHERE settingsID > %1) "
        "OR EXISTS (SELECT 1 FROM NewSettingsMulti WHERE settingsID > %1)").arg(kLast);
    MSqlQuery query(db, true);
    if (!query.run(kFound) || !query.next())
        return false;
    const bool found = query.value(0).toBool();
    query.finish();
    if (!found)
        return true;
    qDebug() << "Deleting the settings rows no version of the catalog uses";
    query.transaction();
    for (const QString &statement : {QStringLiteral("DELETE FROM Settings WHERE id > %1"),
                                     QStringLiteral("DELETE FROM NewSettings WHERE settingsID > %1"),
                                     QStringLiteral("DELETE FROM NewSettingsMulti WHERE settingsID > %1")}) {
        if (!query.run(statement.arg(kLast))) {
            query.rollback();
            return false;
        }
    }
    return query.commit();
}

bool NewSettingsTable::copyRows(MSqlQuery &query, DbID source, DbID target)
{
    // In the source's row order: read through the key, the copy's list elements would come back
    // sorted by value instead of in the order they were given.
    static const QString kStatements[] = {
        QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT ?, layer, name, value, "
                       "remove FROM NewSettings WHERE settingsID = ? ORDER BY rowid"),
        QStringLiteral("INSERT INTO NewSettingsMulti (settingsID, layer, name, value, remove) SELECT ?, layer, name, "
                       "value, remove FROM NewSettingsMulti WHERE settingsID = ? ORDER BY rowid"),
    };
    for (const QString &statement : kStatements) {
        if (!query.run(statement, {rowValue(target), rowValue(source)}))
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
