/*
 * Converts uuids between their braced text and a 16-byte blob, in C++ and as an SQL expression,
 * and packs the text rows of an existing table. toStored() decides what may be packed, for single
 * values and for packColumn() alike, and both ways of reading leave any value that is not a
 * 16-byte blob as text or as it stands.
 */
#include "StoredUuid.h"

#include "MSqlQuery.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <utility>

namespace StoredUuid {

QVariant toStored(const QString &text)
{
    // 32 hex digits, 4 dashes and 2 braces make 38.
    if (text.size() == 38) {
        const QUuid uuid(text);
        // Only a text the 16 bytes give back exactly: upper-case hex would read back in lower case.
        if (!uuid.isNull() && uuid.toString(QUuid::WithBraces) == text)
            return uuid.toRfc4122();
    }
    // A null QString would be bound as SQL NULL, so a text that is not null takes its place.
    return text.isNull() ? QVariant(QLatin1String("")) : QVariant(text);
}

QString fromStored(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        if (bytes.size() == 16)
            return QUuid::fromRfc4122(bytes).toString(QUuid::WithBraces);
    }
    return value.toString();
}

QString textSql(const QString &column)
{
    const QString hex = QStringLiteral("lower(hex(%1))").arg(column);
    const auto part = [&hex](int from, int length) {
        return QStringLiteral("substr(%1, %2, %3)").arg(hex).arg(from).arg(length);
    };
    // hex() gives 32 digits, cut here into 8-4-4-4-12: bytes starting 00 11 22 33 44 55 read as
    // {00112233-4455-...
    return QStringLiteral("(CASE WHEN typeof(%1) = 'blob' AND length(%1) = 16 THEN '{' || %2 || '-' || %3 || '-' || %4 "
                          "|| '-' || %5 || '-' || %6 || '}' ELSE %1 END)")
        .arg(column, part(1, 8), part(9, 4), part(13, 4), part(17, 4), part(21, 12));
}

bool packColumn(MSqlQuery &query, const char *table, qint64 &rows)
{
    rows = 0;
    // Paging goes by id, not by what is left to pack: a text that toStored() keeps, such as one in
    // upper case, still matches, and without the id bound a batch of such rows would come back
    // forever.
    const QString select = QStringLiteral("SELECT id, uuid FROM %1 WHERE id > ? AND typeof(uuid) = 'text' AND "
                                          "length(uuid) = 38 ORDER BY id LIMIT 1000")
                               .arg(QLatin1String(table));
    const QString update = QStringLiteral("UPDATE %1 SET uuid = ? WHERE id = ?").arg(QLatin1String(table));
    qint64 after = -1;
    for (;;) {
        if (!query.run(select, {after}))
            return false;
        QList<std::pair<qint64, QVariant>> packed;
        bool any = false;
        while (query.next()) {
            any = true;
            after = query.value(0).toLongLong();
            const QVariant stored = toStored(query.value(1).toString());
            if (stored.typeId() == QMetaType::QByteArray)
                packed.append({after, stored});
        }
        // The same query runs the updates, so the batch is collected and the SELECT ended first.
        query.finish();
        if (!any)
            return true;
        for (const auto &[id, stored] : std::as_const(packed)) {
            if (!query.run(update, {stored, id}))
                return false;
            ++rows;
        }
    }
}

qint64 packWork(MSqlQuery &query, const char *table)
{
    // Measured on catalogs of the older form: the batches' reads run about this many instructions
    // a row (an update of one row is too short for SQLite's progress count to see it).
    constexpr qint64 kInstructionsPerRow = 32;
    qint64 rows = 0;
    // The span of ids stands in for a row count, gaps included: ids 5 to 104 give 100 rows and
    // 3200 instructions. An empty table gives NULL, which reads as 0.
    if (query.run(QStringLiteral("SELECT max(id) - min(id) + 1 FROM %1").arg(QLatin1String(table))) && query.next())
        rows = query.value(0).toLongLong();
    query.finish();
    return rows * kInstructionsPerRow;
}

} // namespace StoredUuid
