#include "ListWrite.h"

#include "DbManager.h"
#include "MSqlQuery.h"

#include <QCoreApplication>

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QSqlError>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

struct Known
{
    const char *name;
    const char *sql;
};

// In the order of ListWrite::Statement. The names are what a kept file holds: they stay.
const std::array<Known, 21> kStatements{{
    {"queuePreview", "INSERT INTO ImportPreview (db, id, jobUid, tmp, inflight) VALUES (?, ?, ?, ?, 0) "
                     "ON CONFLICT (db, id) DO UPDATE SET inflight = 0 WHERE inflight != 0"},
    {"removePreview", "DELETE FROM ImportPreview WHERE db = ? AND id = ?"},
    {"finishPreview", "DELETE FROM ImportPreview WHERE db = ? AND id = ? AND inflight = 1"},
    {"queueSidecar", "INSERT INTO XmpExport (db, id, tmp, inflight) VALUES (?, ?, ?, 0) "
                     "ON CONFLICT (db, id) DO UPDATE SET inflight = 0"},
    {"removeSidecar", "DELETE FROM XmpExport WHERE db = ? AND id = ?"},
    {"finishSidecar", "DELETE FROM XmpExport WHERE db = ? AND id = ? AND inflight = 1"},
    {"dropWaitingSidecars", "DELETE FROM XmpExport WHERE inflight = 0"},
    {"queueOwnSidecar", "INSERT INTO MXmpExport (db, id, tmp, inflight) VALUES (?, ?, ?, 0) "
                        "ON CONFLICT (db, id) DO UPDATE SET inflight = 0"},
    {"removeOwnSidecar", "DELETE FROM MXmpExport WHERE db = ? AND id = ?"},
    {"finishOwnSidecar", "DELETE FROM MXmpExport WHERE db = ? AND id = ? AND inflight = 1"},
    {"dropWaitingOwnSidecars", "DELETE FROM MXmpExport WHERE inflight = 0"},
    // A catalog listed meanwhile (by a write that landed before this one) is not listed twice.
    {"listCatalog", "INSERT INTO DB (localName, name, guid, url, mounted) SELECT ?, ?, ?, ?, 'true' "
                    "WHERE NOT EXISTS (SELECT 1 FROM DB WHERE guid = ?)"},
    {"unlistCatalog", "DELETE FROM DB WHERE id = ?"},
    {"unlistCatalogByGuid", "DELETE FROM DB WHERE guid = ?"},
    {"mountCatalog", "UPDATE DB SET mounted = ? WHERE guid = ? OR id = ?"},
    {"moveCatalog", "UPDATE DB SET url = ? WHERE guid = ? OR id = ?"},
    // The list's Info rows of this computer's folders only ("remap|<catalog>|<key>"): a kept file
    // may not reach the list's other settings.
    {"removeLocalFolder", "DELETE FROM Info WHERE key = ? AND substr(key, 1, 6) = 'remap|'"},
    {"addLocalFolder", "INSERT INTO Info (key, value) SELECT k, v FROM (SELECT ? AS k, ? AS v) "
                       "WHERE substr(k, 1, 6) = 'remap|'"},
    // An import job whose row is kept while another program holds the list: the import manager
    // hears of it once it landed, so that no worker reads a missing row.
    {"createImportJob", "INSERT INTO ImportJob (uid, db, state, tmp, data) SELECT ?, ?, ?, ?, ? "
                        "WHERE NOT EXISTS (SELECT 1 FROM ImportJob WHERE uid = ?)"},
    // Kept behind its createImportJob, so that a job cancelled before its row landed never runs,
    // in this run or, replayed, in the next.
    {"removeImportJob", "DELETE FROM ImportJob WHERE uid = ?"},
    {"probe", "DELETE FROM MXmpExport WHERE 0"},
}};

const Known &known(ListWrite::Statement statement)
{
    return kStatements.at(size_t(statement));
}

// The list's record of the last kept write that landed: "<run> <number>".
const QString kLandedKey = QStringLiteral("keptListWritesLanded");

} // namespace

QString ListWrite::sql() const
{
    return QString::fromLatin1(known(statement).sql);
}

QString ListWrite::name() const
{
    return QString::fromLatin1(known(statement).name);
}

namespace {

QString text(const char *source, int count = -1)
{
    return QCoreApplication::translate("ListWrite", source, nullptr, count);
}

// A catalog the user knows: by its name and folder while it is open, else by its guid (a write
// may land after its catalog closed, or come from an earlier run).
QString catalogNamed(const QUuid &guid)
{
    const DbSpec spec = DbManager::instance()->spec(guid);
    if (!guid.isNull() && spec.guid() == guid && !spec.localName().qstring().isEmpty())
        return text("the catalog \u201c%1\u201d at %2").arg(spec.localName().qstring(), spec.url().qstring());
    return text("the catalog %1").arg(guid.toString(QUuid::WithBraces));
}

QString catalogByRow(qint64 id)
{
    for (const DbSpec &spec : DbManager::instance()->openDbs()) {
        if (id != 0 && qint64(spec.databaseId()) == id && !spec.localName().qstring().isEmpty())
            return text("the catalog \u201c%1\u201d at %2").arg(spec.localName().qstring(), spec.url().qstring());
    }
    return text("the catalog of the list's row %1").arg(id);
}

// The catalogs the rows name in their first value: one by name, several counted.
QString catalogsOf(const QList<QVariantList> &rows)
{
    QList<QUuid> guids;
    for (const QVariantList &row : rows) {
        const QUuid guid = QUuid::fromString(row.value(0).toString());
        if (!guids.contains(guid))
            guids << guid;
    }
    return guids.size() == 1 ? catalogNamed(guids.first()) : text("%n catalogs", int(guids.size()));
}

// This computer's folder key, "remap|<guid>|<movable path>".
QString movablePathOf(const QVariant &key)
{
    const QString whole = key.toString();
    return text("the movable path \u201c%1\u201d of %2")
        .arg(whole.section(u'|', 2), catalogNamed(QUuid::fromString(whole.section(u'|', 1, 1))));
}

} // namespace

QString ListWrite::description() const
{
    const int count = int(rows.size());
    const QVariantList first = rows.value(0);
    switch (statement) {
    case Statement::QueuePreview:
        return text("%n picture(s) of %1 queued for their previews", count).arg(catalogsOf(rows));
    case Statement::RemovePreview:
        return text("%n picture(s) of %1 taken off the queue of previews", count).arg(catalogsOf(rows));
    case Statement::FinishPreview:
        return text("%n preview(s) of %1 marked as made", count).arg(catalogsOf(rows));
    case Statement::QueueSidecar:
        return text("%n master(s) of %1 queued for Export XMP", count).arg(catalogsOf(rows));
    case Statement::RemoveSidecar:
        return text("%n master(s) of %1 taken off the queue of Export XMP", count).arg(catalogsOf(rows));
    case Statement::FinishSidecar:
        return text("%n master(s) of %1 marked as written by Export XMP", count).arg(catalogsOf(rows));
    case Statement::DropWaitingSidecars:
        return text("the cancel of Export XMP, which takes the masters still waiting off its queue");
    case Statement::QueueOwnSidecar:
        return text("%n master(s) of %1 queued for their sidecars to be written", count).arg(catalogsOf(rows));
    case Statement::RemoveOwnSidecar:
        return text("%n master(s) of %1 taken off the queue of sidecars", count).arg(catalogsOf(rows));
    case Statement::FinishOwnSidecar:
        return text("%n master(s) of %1 marked as having their sidecars written", count).arg(catalogsOf(rows));
    case Statement::DropWaitingOwnSidecars:
        return text("the masters still waiting for their sidecars taken off that queue");
    case Statement::ListCatalog:
        return text("the catalog \u201c%1\u201d added to the list at %2")
            .arg(first.value(0).toString(), first.value(3).toString());
    case Statement::UnlistCatalog:
        return text("%1 taken off the list").arg(catalogByRow(first.value(0).toLongLong()));
    case Statement::UnlistCatalogByGuid:
        return text("%1 taken off the list").arg(catalogNamed(QUuid::fromString(first.value(0).toString())));
    case Statement::MountCatalog:
        return (first.value(0).toString() == QLatin1String("true") ? text("%1 marked as mounted, to open at each start")
                                                                    : text("%1 marked as unmounted, not to open at the next start"))
            .arg(catalogNamed(QUuid::fromString(first.value(1).toString())));
    case Statement::MoveCatalog:
        return text("%1 listed at its new place %2")
            .arg(catalogNamed(QUuid::fromString(first.value(1).toString())), first.value(0).toString());
    case Statement::RemoveLocalFolder:
        return text("this computer's folder for %1 cleared").arg(movablePathOf(first.value(0)));
    case Statement::AddLocalFolder:
        return text("this computer's folder %1 set for %2").arg(first.value(1).toString(), movablePathOf(first.value(0)));
    case Statement::CreateImportJob:
        return (first.value(3).toLongLong() != 0 ? text("the reading of files opened or of a folder browsed into %1")
                                                 : text("the import into %1"))
            .arg(catalogNamed(QUuid::fromString(first.value(1).toString())));
    case Statement::RemoveImportJob:
        return text("the removal of an import job cancelled before it started");
    case Statement::Probe:
        return text("a look at whether the list is free");
    }
    return name();
}

bool ListWrite::keptAcrossRuns() const
{
    if (statement == Statement::Probe)
        return false;
    if (statement == Statement::CreateImportJob)
        return !std::any_of(rows.cbegin(), rows.cend(), [](const QVariantList &row) { return row.value(3).toLongLong() != 0; });
    return true;
}

bool ListWrite::runNow(const QString &mark, int *affected, QString *reason) const
{
    MSqlQuery query(DbManager::rootDb(), true);
    const auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!query.transaction())
        return fail(QStringLiteral("its transaction did not begin"));
    const QString text = sql();
    int changed = 0;
    for (const QVariantList &values : rows) {
        if (!query.run(text, values)) {
            const QString why = query.lastError().text();
            query.rollback();
            return fail(why);
        }
        changed += query.numRowsAffected();
    }
    if (!mark.isEmpty()
        && (!query.run(QStringLiteral("DELETE FROM Info WHERE key = ?"), {kLandedKey})
            || !query.run(QStringLiteral("INSERT INTO Info (key, value) VALUES (?, ?)"), {kLandedKey, mark}))) {
        const QString why = query.lastError().text();
        query.rollback();
        return fail(why);
    }
    if (!query.commit())
        return fail(QStringLiteral("its commit was refused"));
    if (affected)
        *affected = changed;
    return true;
}

QJsonObject ListWrite::toJson() const
{
    QJsonArray values;
    for (const QVariantList &row : rows)
        values.append(QJsonArray::fromVariantList(row));
    return QJsonObject{{QStringLiteral("statement"), name()}, {QStringLiteral("rows"), values}};
}

bool ListWrite::fromJson(const QJsonObject &object, ListWrite &write)
{
    const QString name = object.value(QStringLiteral("statement")).toString();
    for (size_t i = 0; i < kStatements.size(); ++i) {
        if (name != QLatin1String(kStatements[i].name))
            continue;
        const QJsonArray rows = object.value(QStringLiteral("rows")).toArray();
        if (rows.isEmpty())
            return false;
        QList<QVariantList> values;
        for (const QJsonValue &row : rows) {
            if (!row.isArray())
                return false;
            QVariantList bound;
            for (const QJsonValue &value : row.toArray()) {
                // Whole numbers go back as integers: SQLite compares an id bound as a real with
                // the integer column all the same, but the rows it writes should hold integers.
                if (value.isNull())
                    bound.append(QVariant());
                else if (const std::optional<qint64> whole = ListWrite::wholeNumber(value))
                    bound.append(QVariant(*whole));
                else
                    bound.append(value.toVariant());
            }
            values.append(bound);
        }
        write = ListWrite(Statement(i), std::move(values));
        return true;
    }
    return false;
}

std::optional<qint64> ListWrite::wholeNumber(const QJsonValue &value)
{
    // Within the doubles that hold every integer exactly: a larger one (a damaged file's) would
    // not convert to a qint64 defined.
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(std::abs(number) <= kExact) || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

QString ListWrite::landedKey()
{
    return kLandedKey;
}
