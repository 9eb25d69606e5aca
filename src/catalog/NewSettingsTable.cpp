#include "NewSettingsTable.h"

#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "DBUpdate.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "NewSettingsItem.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QHash>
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

// A row's place in its set: its layer and name.
using RowKey = std::pair<int, QString>;

RowKey keyOf(const NewSettingsItem &row)
{
    return {row.layer(), row.name()};
}

NewSettingsItem plainRow(quint64 settingsID, int layer, const QString &name, const QString &value)
{
    NewSettingsItem row;
    row.setSettingsID(settingsID);
    row.setLayer(layer);
    row.setName(name);
    row.setValue(value);
    return row;
}

// The set's own rows read by the query (layer, name, value), in their order.
QList<NewSettingsItem> readRows(MSqlQuery &query, quint64 settingsID)
{
    QList<NewSettingsItem> rows;
    while (query.next())
        rows << plainRow(settingsID, query.value(0).toInt(), query.value(1).toString(), query.value(2).toString());
    return rows;
}

// The digest a base is known by: its rows' layers, names and values, in order, each with its
// length.
QByteArray digestOf(const QList<NewSettingsItem> &rows)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const NewSettingsItem &row : rows) {
        for (const QString &part : {QString::number(row.layer()), row.name(), row.value()}) {
            const QByteArray bytes = part.toUtf8();
            hash.addData(QByteArray::number(bytes.size()) + ':');
            hash.addData(bytes);
        }
    }
    return hash.result().toHex();
}

// NewSettings as schemas up to 24 made it, with row ids, under the name of the table remade: steps
// 21 and 22 read and keep its rows in their rowid order and by their row ids; step 25 keys it.
const char *const kRowidForm = "CREATE TABLE IF NOT EXISTS settingsDb.NewSettings_upgrade (settingsID INTEGER, layer "
                               "INTEGER, name TEXT, value TEXT, remove INTEGER, PRIMARY KEY (settingsID, name, layer))";

// NewSettings made again, by the create statement (of NewSettings_upgrade), with the rows
// `keptRows` selects from it (its columns settingsID, layer, name, value, remove; in steps 21 and
// 22 in its rowid order, which set copies relied on then), `insert` being "INSERT" or "INSERT OR
// REPLACE": when most rows go, this is far quicker than deleting them one by one from the table
// and its two indexes. The view naming the table goes with it (a table a view names cannot be
// renamed while it is gone); the caller makes the view again.
bool remakeNewSettingsWith(MSqlQuery &query, const QString &create, const QString &keptRows,
                           const QString &insert = QStringLiteral("INSERT"))
{
    const QStringList statements = QStringList{
        QStringLiteral("DROP VIEW IF EXISTS settingsDb.SettingsValue"),
        QStringLiteral("DROP TABLE IF EXISTS settingsDb.NewSettings_upgrade"),
        create,
        insert + QStringLiteral(" INTO settingsDb.NewSettings_upgrade (settingsID, layer, name, value, remove) ") + keptRows,
        QStringLiteral("DROP INDEX IF EXISTS settingsDb.NewSettings_remove_Idx"),
        QStringLiteral("DROP TABLE settingsDb.NewSettings"),
        QStringLiteral("ALTER TABLE settingsDb.NewSettings_upgrade RENAME TO NewSettings"),
    } + CatalogSchema::statements("NewSettings").mid(1);
    for (const QString &statement : statements) {
        if (!query.run(statement))
            return false;
    }
    return true;
}

// The upgrade's last step: NewSettings keeps, in its order, every row but those of the sets being
// converted that hold their base's value (and their set's flag: rows flagged otherwise stay),
// bar the marks.
bool keepRowsOtherThanBase(MSqlQuery &query, qint64 baseID, const QString &ownNames)
{
    return remakeNewSettingsWith(
        query, QLatin1String(kRowidForm),
        QStringLiteral("SELECT n.settingsID, n.layer, n.name, n.value, n.remove FROM settingsDb.NewSettings n LEFT JOIN "
                       "temp.upgradeSets u ON u.settingsID = n.settingsID LEFT JOIN settingsDb.SettingsBaseRow b ON "
                       "b.baseID = %1 AND b.layer = n.layer AND b.name = n.name WHERE NOT (u.settingsID IS NOT NULL AND "
                       "b.baseID IS NOT NULL AND n.value IS b.value AND n.remove IS u.remove AND NOT (n.layer = 0 AND "
                       "n.name IN (%2))) ORDER BY n.rowid")
            .arg(baseID)
            .arg(ownNames));
}

// Whether the settings file's NewSettings is keyed without row ids: it has had step 25, and so
// steps 21 and 22 before it, which worked on the rows by their row ids.
bool isKeyed(MSqlQuery &query, bool &keyed)
{
    return query.countsAny(QStringLiteral("SELECT count(*) FROM pragma_table_list WHERE schema = 'settingsDb' AND name = "
                                          "'NewSettings' AND wr = 1"),
                           keyed);
}

} // namespace

const QString &NewSettingsTable::baseRowName()
{
    static const QString s_name = QStringLiteral("-base");
    return s_name;
}

const QString &NewSettingsTable::unsetPrefix()
{
    static const QString s_prefix = QStringLiteral("-unset-");
    return s_prefix;
}

const QStringList &NewSettingsTable::ownRowNames()
{
    static const QStringList s_names = {QStringLiteral("autorotate"), QStringLiteral("rating"),
                                        QStringLiteral("tag"),        QStringLiteral("label"),
                                        QStringLiteral("hasSettings"), QStringLiteral("cropon")};
    return s_names;
}

QString NewSettingsTable::marksStatement(const QString &clause)
{
    static const QString kStatement = [] {
        QStringList names;
        for (const QString &name : ownRowNames())
            names << QStringLiteral("'%1'").arg(name);
        // Each look-up goes by a key: the set's rows by (settingsID, name, layer), the base's by
        // (baseID, layer, name).
        return QStringLiteral(
                   "SELECT C.hid, S.name, S.value FROM Container C JOIN Version V ON C.childID = V.id JOIN "
                   "NewSettings S ON S.settingsID = V.settingID %1 AND S.layer = 0 AND S.name IN (%2) UNION ALL "
                   "SELECT C.hid, B.name, B.value FROM Container C JOIN Version V ON C.childID = V.id JOIN "
                   "NewSettings R ON R.settingsID = V.settingID AND R.layer = -1 AND R.name = '-base' JOIN "
                   "SettingsBaseRow B ON B.baseID = CAST(R.value AS INTEGER) AND B.layer = 0 AND B.name IN (%2) "
                   "%1 AND NOT EXISTS (SELECT 1 FROM NewSettings O WHERE O.settingsID = V.settingID AND O.layer = 0 "
                   "AND O.name IN (B.name, '-unset-' || B.name))")
            .replace(QStringLiteral("%2"), names.join(QLatin1Char(',')));
    }();
    return QString(kStatement).replace(QStringLiteral("%1"), clause);
}

std::shared_ptr<const NewSettingsTable::Base> NewSettingsTable::makeBase(const QMultiMap<int, NewSettingsItem> &whole)
{
    auto base = std::make_shared<Base>();
    // The map hands a key's rows out most recent first; they are kept oldest first, the last of
    // a layer and name winning as it does when stored.
    QList<NewSettingsItem> oldestFirst = whole.values();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QHash<RowKey, qsizetype> at;
    for (const NewSettingsItem &item : std::as_const(oldestFirst)) {
        if (item.isMulti() || item.name() == baseRowName() || item.name().startsWith(unsetPrefix()))
            continue;
        NewSettingsItem row = plainRow(0, item.layer(), item.name(), item.value());
        const auto found = at.constFind(keyOf(row));
        if (found != at.cend()) {
            base->rows[*found] = row;
            continue;
        }
        at.insert(keyOf(row), base->rows.size());
        base->rows << row;
    }
    base->digest = digestOf(base->rows);
    return base;
}

qint64 NewSettingsTable::storeBase(MSqlQuery &query, const Base &base)
{
    const QString digest = QString::fromLatin1(base.digest);
    if (!query.run(QStringLiteral("SELECT id, (SELECT count(*) FROM SettingsBaseRow r WHERE r.baseID = SettingsBase.id) "
                                  "FROM SettingsBase WHERE digest = ?"),
                   {digest}))
        return 0;
    qint64 id = 0;
    if (query.next()) {
        id = query.value(0).toLongLong();
        const qint64 held = query.value(1).toLongLong();
        query.finish();
        if (held == base.rows.size())
            return id;
        // The digest names these rows and no others: a base that lost some of them gets them all
        // back, in their order, rather than a new set being stored against what is left of it.
        qDebug().noquote() << QStringLiteral("The defaults %1 of the catalog held %2 of their %3 rows: they are stored again")
                                  .arg(id)
                                  .arg(held)
                                  .arg(base.rows.size());
        if (!query.run(QStringLiteral("DELETE FROM SettingsBaseRow WHERE baseID = ?"), {id}))
            return 0;
    } else {
        query.finish();
        if (!query.run(QStringLiteral("INSERT INTO SettingsBase (digest) VALUES (?)"), {digest})
            || !query.run(QStringLiteral("SELECT id FROM SettingsBase WHERE digest = ?"), {digest}) || !query.next())
            return 0;
        id = query.value(0).toLongLong();
        query.finish();
    }
    for (const NewSettingsItem &row : base.rows) {
        if (!query.run(QStringLiteral("INSERT OR REPLACE INTO SettingsBaseRow (baseID, layer, name, value) VALUES (?, ?, ?, ?)"),
                       {id, row.layer(), row.name(), row.value().isNull() ? QStringLiteral("") : row.value()}))
            return 0;
    }
    return id;
}

bool NewSettingsTable::readWhole(MSqlQuery &query, qint64 settingsID, QList<NewSettingsItem> &rows)
{
    if (!query.run(QStringLiteral("SELECT layer, name, value FROM NewSettings WHERE settingsID = ? ORDER BY name, layer"),
                   {settingsID}))
        return false;
    const QList<NewSettingsItem> own = readRows(query, quint64(settingsID));
    // A "-base" row whose value is no id names no base the file can hold: the set does not read,
    // rather than reading as its own rows alone with the marks among them.
    bool named = false;
    qint64 baseID = 0;
    for (const NewSettingsItem &row : own) {
        if (row.layer() == -1 && row.name() == baseRowName()) {
            named = true;
            baseID = row.value().toLongLong();
        }
    }
    if (!named) {
        rows = own;
        return true;
    }
    if (!query.run(QStringLiteral("SELECT layer, name, value FROM SettingsBaseRow WHERE baseID = ? ORDER BY rowid"),
                   {baseID}))
        return false;
    const QList<NewSettingsItem> base = readRows(query, quint64(settingsID));
    if (base.isEmpty()) {
        qDebug().noquote() << QStringLiteral("The settings %1 are stored against the defaults %2, which the catalog "
                                             "does not hold")
                                  .arg(settingsID)
                                  .arg(baseID);
        return false;
    }
    // The base's rows in their order, each replaced by the set's own row or else left out where
    // the set says it lacks it; then the set's other rows, in theirs. A set may hold a row and say
    // it lacks it too (the upgrade's rows flagged otherwise than their set): the row is read while
    // it is there, and the base's value never comes back when the purge takes it.
    QHash<RowKey, qsizetype> ownAt;
    QSet<RowKey> unset;
    for (qsizetype i = 0; i < own.size(); ++i) {
        const NewSettingsItem &row = own[i];
        if (row.name().startsWith(unsetPrefix()))
            unset.insert({row.layer(), row.name().mid(unsetPrefix().size())});
        else if (!(row.layer() == -1 && row.name() == baseRowName()))
            ownAt.insert(keyOf(row), i);
    }
    rows.clear();
    QSet<qsizetype> placed;
    for (const NewSettingsItem &row : base) {
        const RowKey key = keyOf(row);
        const auto found = ownAt.constFind(key);
        if (found != ownAt.cend()) {
            rows << own[*found];
            placed.insert(*found);
        } else if (!unset.contains(key)) {
            rows << row;
        }
    }
    for (qsizetype i = 0; i < own.size(); ++i) {
        const NewSettingsItem &row = own[i];
        if (!placed.contains(i) && ownAt.value(keyOf(row), -1) == i)
            rows << row;
    }
    return true;
}

bool NewSettingsTable::expandSets(MSqlQuery &query, const QString &given)
{
    // The sets once, each once: the statements below read them six times, and a paste lists a
    // set once for every option it changes (750,000 rows for 5,000 sets).
    static const QString kDrop = QStringLiteral("DROP TABLE IF EXISTS temp.expandedSets");
    if (!query.run(kDrop) || !query.run(QStringLiteral("CREATE TEMPORARY TABLE expandedSets (s INTEGER)"))
        || !query.run(QStringLiteral("WITH given(s) AS (%1) INSERT INTO temp.expandedSets (s) SELECT DISTINCT s FROM "
                                     "given WHERE s IS NOT NULL")
                          .arg(given)))
        return false;
    const bool expanded = expandListedSets(query, QStringLiteral("SELECT s FROM temp.expandedSets"));
    const bool dropped = query.run(kDrop);
    return expanded && dropped;
}

bool NewSettingsTable::expandListedSets(MSqlQuery &query, const QString &selectIds)
{
    const QString expand = QStringLiteral(
        "INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT r.settingsID, b.layer, b.name, "
        "b.value, r.remove FROM NewSettings r JOIN SettingsBaseRow b ON b.baseID = CAST(r.value AS INTEGER) WHERE "
        "r.layer = -1 AND r.name = '-base' AND r.settingsID IN (%1) AND NOT EXISTS (SELECT 1 FROM NewSettings o "
        "WHERE o.settingsID = r.settingsID AND o.layer = b.layer AND o.name IN (b.name, '-unset-' || b.name)) "
        "ORDER BY r.settingsID, b.rowid").arg(selectIds);
    // A set naming defaults the file does not hold keeps its marks: made whole it would read as its
    // differences alone from then on, where it refuses to read until its defaults are stored again.
    const QString orphans = QStringLiteral("SELECT r.settingsID FROM NewSettings r WHERE r.layer = -1 AND r.name = "
                                           "'-base' AND r.settingsID IN (%1) AND NOT EXISTS (SELECT 1 FROM "
                                           "SettingsBaseRow b WHERE b.baseID = CAST(r.value AS INTEGER))")
                                .arg(selectIds);
    // The marks by the range of their names ("-unset-" up to "-unset.", "." following "-"), then
    // the base row by its key: each a look-up of the key within a set, where one statement with
    // either condition read every row of every set (a third of a rating change's undo). The
    // marks go first, while the orphans' base rows still tell them apart. The prefix is tested as
    // well: the range holds only the names that begin with it in a UTF-8 file, which the program
    // makes, but another program may make one in UTF-16, whose bytes order other names inside it.
    const QString dropMarks = QStringLiteral("DELETE FROM NewSettings WHERE settingsID IN (%1) AND name >= '-unset-' AND "
                                             "name < '-unset.' AND substr(name, 1, 7) = '-unset-' AND "
                                             "settingsID NOT IN (%2)")
                                  .arg(selectIds, orphans);
    const QString dropBase = QStringLiteral("DELETE FROM NewSettings WHERE settingsID IN (%1) AND name = '-base' AND "
                                            "layer = -1 AND settingsID NOT IN (%2)")
                                 .arg(selectIds, orphans);
    if (!query.run(orphans))
        return false;
    QStringList kept;
    while (query.next())
        kept << query.value(0).toString();
    query.finish();
    if (!kept.isEmpty())
        qDebug().noquote() << "The settings" << kept.join(QStringLiteral(", "))
                           << "stay stored against defaults the catalog does not hold";
    return query.run(expand) && query.run(dropMarks) && query.run(dropBase);
}

std::shared_mutex &NewSettingsTable::rwLock()
{
    static std::shared_mutex s_lock;
    return s_lock;
}

bool NewSettingsTable::addOrUpdate(const QMultiMap<int, NewSettingsItem> &items, DbIndex db, bool keepMulti,
                                   const Base *base)
{
    if (items.isEmpty())
        return true;
    MSqlQuery query(db, true);
    query.transaction();
    if (!writeSet(query, items, keepMulti, base)) {
        query.rollback();
        return false;
    }
    return query.commit();
}

bool NewSettingsTable::writeSet(MSqlQuery &query, const QMultiMap<int, NewSettingsItem> &items, bool keepMulti,
                                const Base *base)
{
    if (items.isEmpty())
        return true;
    const qint64 settingsID = qint64(items.first().settingsID());
    // The base the set is stored against: the one given, or the one it names already, whose rows
    // never change once stored.
    qint64 baseID = 0;
    QList<NewSettingsItem> baseRows;
    if (base && !base->rows.isEmpty()) {
        baseID = storeBase(query, *base);
        if (baseID == 0)
            return false;
        baseRows = base->rows;
    } else {
        if (!query.run(QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = ? AND layer = -1 AND name = ?"),
                       {settingsID, baseRowName()}))
            return false;
        if (query.next())
            baseID = query.value(0).toLongLong();
        query.finish();
        if (baseID != 0) {
            if (!query.run(QStringLiteral("SELECT layer, name, value FROM SettingsBaseRow WHERE baseID = ? ORDER BY rowid"),
                           {baseID}))
                return false;
            baseRows = readRows(query, 0);
            // Without its rows the base is no base: the set is stored whole.
            if (baseRows.isEmpty())
                baseID = 0;
        }
    }
    if (!query.run(QStringLiteral("DELETE FROM NewSettings WHERE settingsID = ?"), {settingsID}))
        return false;
    QSet<QString> multiNames;
    // The map hands a key's rows out most recent first; they are stored oldest first.
    QList<NewSettingsItem> oldestFirst = items.values();
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    QList<const NewSettingsItem *> single;
    QList<const NewSettingsItem *> multi;
    QHash<RowKey, QString> last;
    for (const NewSettingsItem &item : std::as_const(oldestFirst)) {
        if (item.isMulti()) {
            multiNames.insert(item.name());
            multi << &item;
        } else if (!(item.name() == baseRowName() || item.name().startsWith(unsetPrefix()))) {
            single << &item;
            last.insert(keyOf(item), item.value());
        }
    }
    QList<NewSettingsItem> marks;
    if (baseID != 0) {
        // The rows whose last value is the base's go, the marks too (the thumbnails read a mark the
        // set lacks from its base); each base row the set lacks is said to be lacking.
        QHash<RowKey, QString> baseValues;
        for (const NewSettingsItem &row : std::as_const(baseRows))
            baseValues.insert(keyOf(row), row.value());
        QList<const NewSettingsItem *> differing;
        for (const NewSettingsItem *item : std::as_const(single)) {
            const RowKey key = keyOf(*item);
            const auto found = baseValues.constFind(key);
            if (found == baseValues.cend() || *found != last.value(key))
                differing << item;
        }
        single = differing;
        marks << plainRow(quint64(settingsID), -1, baseRowName(), QString::number(baseID));
        for (const NewSettingsItem &row : std::as_const(baseRows)) {
            if (!last.contains(keyOf(row)))
                marks << plainRow(quint64(settingsID), row.layer(), unsetPrefix() + row.name(), QStringLiteral(""));
        }
        for (const NewSettingsItem &mark : std::as_const(marks))
            single << &mark;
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
    QList<NewSettingsItem> rows;
    if (!readWhole(query, qint64(settingsID.id()), rows))
        return false;
    const QString statement = QStringLiteral("SELECT layer, name, value FROM NewSettingsMulti WHERE settingsID = ?")
                              + (layer == -1 ? QString() : QStringLiteral(" AND layer = ?"))
                              + QStringLiteral(" ORDER BY rowid");
    QVariantList values{rowValue(settingsID)};
    if (layer != -1)
        values << layer;
    if (!query.run(statement, values))
        return false;
    rows << readRows(query, settingsID.id());
    for (const NewSettingsItem &row : std::as_const(rows)) {
        if (layer == -1 || row.layer() == layer)
            found.insert(row.layer(), row);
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
    // The list rows in the source's row order: read through the key, the copy's list elements would
    // come back sorted by value instead of in the order they were given. The single-valued rows
    // are kept in their key's order.
    static const QString kStatements[] = {
        QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT ?, layer, name, value, "
                       "remove FROM NewSettings WHERE settingsID = ?"),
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
    case 21:
    case 22:
    case 25: {
        // A table keyed without row ids has had all three (an upgrade a crash cut short, run again).
        bool keyed = false;
        bool ok = isKeyed(query, keyed);
        if (ok && !keyed)
            ok = step == 21 ? bringInBases(query) : step == 22 ? dropMarksOfTheirBase(query) : keyRows(query);
        logUpgrade(step, db, ok);
        return ok;
    }
    default:
        return true;
    }
    const bool ok = runStatements(query, statements);
    logUpgrade(step, db, ok);
    return ok;
}

qint64 NewSettingsTable::upgradeWork(unsigned step, DbIndex db, MSqlQuery &query)
{
    bool keyed = false;
    if ((step != 21 && step != 22 && step != 25) || !isKeyed(query, keyed) || keyed)
        return AssetDB::upgradeWork(step, db, query);
    // Measured on catalogs of the older form (sets of 120-170 rows, about nine rows in ten equal
    // to the base): SQLite ran about this many instructions per row over each step's statements.
    // Steps 22 and 25 go over the rows step 21 left, about one in twelve of those it was given:
    // read before step 21 ran, the rows are that many times more. Step 25 is the copy in row order
    // into the keyed table, the index of flagged rows and the old table's drop (about 35 a row).
    constexpr qint64 kStep21PerRow = 100;
    constexpr qint64 kStep22PerRow = 60;
    constexpr qint64 kStep25PerRow = 40;
    constexpr qint64 kRowsStep21Leaves = 12;
    qint64 rows = 0;
    if (query.run(QStringLiteral("SELECT max(rowid) - min(rowid) + 1 FROM settingsDb.NewSettings")) && query.next())
        rows = query.value(0).toLongLong();
    query.finish();
    qint64 perRow = kStep21PerRow;
    if (step == 22 || step == 25) {
        const bool bases = query.run(QStringLiteral("SELECT count(*) FROM settingsDb.sqlite_master WHERE name = 'SettingsBase'"))
                           && query.next() && query.value(0).toInt() > 0;
        query.finish();
        const qint64 after = step == 22 ? kStep22PerRow : kStep25PerRow;
        perRow = bases ? after : after / kRowsStep21Leaves;
    }
    return AssetDB::upgradeWork(step, db, query) + rows * perRow;
}

bool NewSettingsTable::hasBases(DbIndex db)
{
    MSqlQuery query(db, false);
    return query.run(QStringLiteral("SELECT count(*) FROM settingsDb.sqlite_master WHERE name = 'SettingsBase'"))
           && query.next() && query.value(0).toInt() > 0;
}

bool NewSettingsTable::ensureBases(DbIndex db, const std::function<void(int value, int maximum)> &progress,
                                   const std::atomic<bool> *stop)
{
    MSqlQuery query(db, true);
    if (!query.run(QStringLiteral("SELECT count(*) FROM settingsDb.sqlite_master WHERE name = 'SettingsBase'"))
        || !query.next())
        return false;
    const bool present = query.value(0).toInt() > 0;
    query.finish();
    if (present)
        return true;
    qDebug() << "The settings file of catalog" << db << "missed its upgrade: its sets are stored against their defaults now";
    const qint64 work = upgradeWork(21, db, query);
    WorkMeter meter(query, work, progress, stop);
    query.transaction();
    meter.beginPart(work);
    if (!bringInBases(query) || (stop && stop->load())) {
        meter.detach();
        query.rollback();
        return false;
    }
    if (!query.commit())
        return false;
    query.finish();
    meter.finish();
    return true;
}

bool NewSettingsTable::bringInBases(MSqlQuery &query)
{
    return runStatements(query, CatalogSchema::statements("SettingsBase") + CatalogSchema::statements("SettingsBaseRow"))
           && storeSetsAgainstBase(query) && runStatements(query, CatalogSchema::statements("SettingsValue"));
}

bool NewSettingsTable::storeSetsAgainstBase(MSqlQuery &query)
{
    // The whole sets (those with a main layer, the others stay as they are) and the flag they
    // carry; sets that name a base already were converted by an earlier run of this step.
    if (!query.run(QStringLiteral("DROP TABLE IF EXISTS temp.upgradeSets"))
        || !query.run(QStringLiteral("CREATE TEMP TABLE upgradeSets (settingsID INTEGER PRIMARY KEY, remove)"))
        || !query.run(QStringLiteral("INSERT INTO temp.upgradeSets SELECT settingsID, remove FROM NewSettings WHERE "
                                     "layer = 0 AND name = '-layerID' AND settingsID NOT IN (SELECT settingsID FROM "
                                     "NewSettings WHERE layer = -1 AND name = '-base')"))
        || !query.run(QStringLiteral("SELECT count(*) FROM temp.upgradeSets")) || !query.next())
        return false;
    const qint64 sets = query.value(0).toLongLong();
    query.finish();
    bool ok = true;
    if (sets > 0) {
        // The base: of each row of the main layer and the whole settings, the value most sets hold,
        // where more than half hold it.
        ok = query.run(QStringLiteral(
            "SELECT layer, name, value, first, max(uses) FROM (SELECT n.layer, n.name, n.value, count(*) AS uses, "
            "min(n.rowid) AS first FROM NewSettings n JOIN temp.upgradeSets u ON u.settingsID = n.settingsID WHERE "
            "n.layer IN (-1, 0) AND n.value IS NOT NULL AND n.name != '-base' AND substr(n.name, 1, 7) != '-unset-' "
            "GROUP BY n.layer, n.name, n.value) GROUP BY layer, name HAVING max(uses) * 2 > ?"),
            {sets});
        QList<std::pair<qint64, NewSettingsItem>> found;
        while (ok && query.next())
            found.append({query.value(3).toLongLong(),
                          plainRow(0, query.value(0).toInt(), query.value(1).toString(), query.value(2).toString())});
        query.finish();
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        Base base;
        for (const auto &[first, row] : std::as_const(found))
            base.rows << row;
        base.digest = digestOf(base.rows);
        if (ok && !base.rows.isEmpty()) {
            const qint64 baseID = storeBase(query, base);
            QStringList own;
            for (const QString &name : ownRowNames())
                own << QStringLiteral("'%1'").arg(name);
            // A base row the set holds only under another flag than the set's is said to be
            // lacking too: the purge takes such a row, and the set must then lack it as it did.
            ok = baseID != 0
                 && query.run(QStringLiteral(
                                  "INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT u.settingsID, "
                                  "b.layer, '-unset-' || b.name, '', u.remove FROM temp.upgradeSets u JOIN "
                                  "SettingsBaseRow b ON b.baseID = ? WHERE NOT EXISTS (SELECT 1 FROM NewSettings o WHERE "
                                  "o.settingsID = u.settingsID AND o.layer = b.layer AND o.name = b.name AND o.remove IS "
                                  "u.remove) ORDER BY u.settingsID, b.rowid"),
                              {baseID})
                 && query.run(QStringLiteral("INSERT INTO NewSettings (settingsID, layer, name, value, remove) SELECT "
                                             "settingsID, -1, '-base', ?, remove FROM temp.upgradeSets"),
                              {QString::number(baseID)})
                 && keepRowsOtherThanBase(query, baseID, own.join(QLatin1Char(',')));
        }
    }
    return query.run(QStringLiteral("DROP TABLE IF EXISTS temp.upgradeSets")) && ok;
}

bool NewSettingsTable::dropMarksOfTheirBase(MSqlQuery &query)
{
    QStringList names;
    for (const QString &name : ownRowNames())
        names << QStringLiteral("'%1'").arg(name);
    // A mark goes where its base holds the same value and it carries its set's flag (a NULL flag
    // reads as 0 everywhere): a mark flagged apart from its set goes at the purge, and the set must
    // then lack it, so it stays, as does one the set also says it lacks, and one whose base the
    // file does not hold.
    if (!query.run(QStringLiteral("DROP TABLE IF EXISTS temp.upgradeMarks"))
        || !query.run(QStringLiteral("CREATE TEMP TABLE upgradeMarks (row INTEGER PRIMARY KEY)"))
        || !query.run(QStringLiteral(
               "INSERT INTO temp.upgradeMarks SELECT o.rowid FROM settingsDb.NewSettings o JOIN settingsDb.NewSettings "
               "r ON r.settingsID = o.settingsID AND r.layer = -1 AND r.name = '-base' JOIN settingsDb.SettingsBaseRow "
               "b ON b.baseID = CAST(r.value AS INTEGER) AND b.layer = o.layer AND b.name = o.name WHERE o.layer = 0 "
               "AND o.name IN (%1) AND o.value IS b.value AND coalesce(o.remove, 0) = coalesce(r.remove, 0) AND NOT "
               "EXISTS (SELECT 1 FROM settingsDb.NewSettings u WHERE u.settingsID = o.settingsID AND u.layer = 0 AND "
               "u.name = '-unset-' || o.name)")
                              .arg(names.join(QLatin1Char(','))))
        || !query.run(QStringLiteral("SELECT count(*) FROM temp.upgradeMarks")) || !query.next())
        return false;
    const qint64 marks = query.value(0).toLongLong();
    query.finish();
    bool ok = true;
    if (marks > 0) {
        // Six rows in seven go: the table is made again with the rest, in their order, as step 21
        // does.
        ok = remakeNewSettingsWith(query, QLatin1String(kRowidForm),
                                   QStringLiteral("SELECT settingsID, layer, name, value, remove FROM "
                                                         "settingsDb.NewSettings WHERE rowid NOT IN (SELECT row FROM "
                                                         "temp.upgradeMarks) ORDER BY rowid"))
             && runStatements(query, CatalogSchema::statements("SettingsValue"));
        qDebug() << "Schema step 22 let go of" << marks << "marks that their sets' defaults hold";
    }
    return query.run(QStringLiteral("DROP TABLE IF EXISTS temp.upgradeMarks")) && ok;
}

bool NewSettingsTable::keyRows(MSqlQuery &query)
{
    // A row of no set is read by none and cannot be keyed: it goes. A row without a name or layer
    // reads as the blank name (skipped by every reader) or the main layer, and is keyed so; of rows
    // that then share a key, the last in row order stays, as the set reads it.
    if (!query.run(QStringLiteral("SELECT count(*) FROM settingsDb.NewSettings WHERE settingsID IS NULL")) || !query.next())
        return false;
    const qint64 orphans = query.value(0).toLongLong();
    query.finish();
    if (orphans > 0)
        qDebug() << "Schema step 25 let go of" << orphans << "settings rows of no set";
    QString create = CatalogSchema::statements("NewSettings").value(0);
    create.replace(QStringLiteral("settingsDb.NewSettings ("), QStringLiteral("settingsDb.NewSettings_upgrade ("));
    return remakeNewSettingsWith(query, create,
                                 QStringLiteral("SELECT settingsID, coalesce(layer, 0), coalesce(name, ''), value, remove "
                                                "FROM settingsDb.NewSettings WHERE settingsID IS NOT NULL ORDER BY rowid"),
                                 QStringLiteral("INSERT OR REPLACE"))
           && runStatements(query, CatalogSchema::statements("SettingsValue"));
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
