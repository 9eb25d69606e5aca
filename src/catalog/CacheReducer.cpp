// The cache reducer's schedule and its work on the cache catalog.

#include "CacheReducer.h"

#include "CatalogHooks.h"
#include "Globals.h"
#include "MSqlQuery.h"

#include <QDebug>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <climits>

namespace {

const QString kRunsSinceCleanKey = QStringLiteral("/Preferences/Cache/runsSinceClean");
const QString kSessionsKey = QStringLiteral("/Preferences/Cache/sessions");
const QString kSizeLimitKey = QStringLiteral("/Preferences/Cache/sizeLimit");
const QString kTimeKey = QStringLiteral("/Preferences/Cache/time");
const QString kTimeUnitsKey = QStringLiteral("/Preferences/Cache/timeUnits");

constexpr quint64 kReducerBytesPerMB = 1024 * 1024;
// The size step reckons six versions to one MB of previews.
constexpr quint64 kVersionsPerMB = 6;

const QString kViewedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// The temporary tables (on the calling thread's connection) through which id lists reach SQL.
const QString kVersionIds = QStringLiteral("reducerVersions");
const QString kMasterIds = QStringLiteral("reducerMasters");
const QString kContainerIds = QStringLiteral("reducerContainers");

int cacheSetting(const QString &key, int fallback)
{
    return globals->appSettings()->value(key, fallback).toInt();
}

// Empties the temporary id table, making it first when needed, and fills it with the ids by
// bound inserts.
bool fillIdTable(MSqlQuery &query, const QString &table, const CacheReducer::IdList &ids)
{
    if (!query.run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY)").arg(table))
        || !query.run(QStringLiteral("DELETE FROM temp.%1").arg(table)))
        return false;
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO temp.%1 (id) VALUES (?)").arg(table);
    for (const qint64 id : ids) {
        if (!query.run(insert, {id}))
            return false;
    }
    return true;
}

// The first column of every row of the statement; a failed statement gives none.
CacheReducer::IdList selectIds(MSqlQuery &query, const QString &statement, const QVariantList &values = {})
{
    CacheReducer::IdList ids;
    if (query.run(statement, values)) {
        while (query.next())
            ids << query.value(0).toLongLong();
    }
    return ids;
}

// A name that may stand in a path below the cache folder.
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// What deleteVersions removes, in this order: every statement that looks rows up through the
// versions, masters or containers runs before their own rows go. Settings sets go with their
// Settings and History rows as well as their values. A container's info row goes only when the
// container is left without members.
const char *const kDeleteStatements[] = {
    "DELETE FROM thumb WHERE id IN (SELECT thumbID FROM Version WHERE id IN (SELECT id FROM temp.reducerVersions))",
    "DELETE FROM thumb WHERE id IN (SELECT thumbID FROM Master WHERE id IN (SELECT id FROM temp.reducerMasters))",
    "DELETE FROM Exif WHERE id IN (SELECT exifID FROM Master WHERE id IN (SELECT id FROM temp.reducerMasters))",
    "DELETE FROM NewSettings WHERE settingsID IN (SELECT importSettingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions) UNION SELECT settingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions))",
    "DELETE FROM NewSettingsMulti WHERE settingsID IN (SELECT importSettingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions) UNION SELECT settingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions))",
    "DELETE FROM History WHERE settingsID IN (SELECT importSettingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions) UNION SELECT settingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions))",
    "DELETE FROM Settings WHERE id IN (SELECT importSettingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions) UNION SELECT settingID FROM Version WHERE id IN "
    "(SELECT id FROM temp.reducerVersions))",
    "DELETE FROM Browse WHERE childid IN (SELECT id FROM temp.reducerVersions)",
    "DELETE FROM ContainerInfo WHERE id IN (SELECT id FROM Container WHERE childID IN "
    "(SELECT id FROM temp.reducerVersions)) AND NOT EXISTS (SELECT 1 FROM Container kept WHERE kept.id = "
    "ContainerInfo.id AND kept.childID NOT IN (SELECT id FROM temp.reducerVersions))",
    "DELETE FROM Container WHERE childID IN (SELECT id FROM temp.reducerVersions)",
    "DELETE FROM Version WHERE id IN (SELECT id FROM temp.reducerVersions)",
    "DELETE FROM MasterFile WHERE id IN (SELECT id FROM temp.reducerMasters)",
    "DELETE FROM Master WHERE id IN (SELECT id FROM temp.reducerMasters)",
};

// The masters of the listed versions that no other version uses.
const QString kLastVersionMasters = QStringLiteral(
    "INSERT OR IGNORE INTO temp.reducerMasters (id) SELECT DISTINCT gone.masterID FROM Version gone "
    "WHERE gone.id IN (SELECT id FROM temp.reducerVersions) AND gone.masterID IS NOT NULL AND NOT EXISTS "
    "(SELECT 1 FROM Version kept WHERE kept.masterID = gone.masterID AND kept.id NOT IN "
    "(SELECT id FROM temp.reducerVersions))");

} // namespace

namespace CacheReducer {

void install()
{
    CatalogHooks::setCacheCleaner(&reduceCache);
}

bool reduceCache(const DbSpec &spec)
{
    if (!globals) {
        qDebug("CacheReducer: no globals object, no cache cleaning");
        return false;
    }
    const int runsSinceClean = cacheSetting(kRunsSinceCleanKey, 0);
    const int sessions = cacheSetting(kSessionsKey, 1);
    if (runsSinceClean < sessions || sessions == 0)
        return false;
    qDebug("Scheduled Cache Cleaning");

    bool removed = false;
    quint64 cacheMB = folderSize(QString(), 0) / kReducerBytesPerMB;
    const unsigned int sizeLimit = unsigned(cacheSetting(kSizeLimitKey, 1024));
    // A limit of 0 asks for more than the whole cache, which empties it.
    if (sizeLimit == 0)
        cacheMB *= 2;
    if (cacheMB > sizeLimit)
        removed = reduceCacheBySize(unsigned(std::min<quint64>(cacheMB - sizeLimit, UINT_MAX)), spec);

    const int time = cacheSetting(kTimeKey, 14);
    const int units = cacheSetting(kTimeUnitsKey, 0);
    const int days = units == 1 ? time * 7 : units == 2 ? time * 30 : time;
    // The age step runs whatever the size step did.
    if (days > 0)
        removed = reduceCacheByAge(days, spec) || removed;

    if (removed)
        globals->appSettings()->setValue(kRunsSinceCleanKey, 0);
    return removed;
}

bool reduceCacheBySize(unsigned int excessMB, const DbSpec &spec)
{
    const quint64 target = quint64(excessMB) * kVersionsPerMB;
    quint64 count = 0;
    IdList containers;
    IdList paths;
    IdList versions;
    {
        MSqlQuery query(spec.connectionId(), true);
        // One row per folder container, never viewed (NULL) first, then the least recently viewed.
        if (query.run(QStringLiteral("SELECT C.id, count(C.childID), CI.pathID FROM Container C JOIN ContainerInfo CI "
                                     "ON CI.id = C.id WHERE C.type = 2 GROUP BY C.id ORDER BY CI.viewed ASC, C.id ASC"))) {
            while (count < target && query.next()) {
                count += query.value(1).toULongLong();
                containers << query.value(0).toLongLong();
                paths << query.value(2).toLongLong();
            }
        }
        if (!containers.isEmpty() && fillIdTable(query, kContainerIds, containers))
            versions = selectIds(query, QStringLiteral("SELECT DISTINCT childID FROM Container WHERE type = 2 AND id IN "
                                                       "(SELECT id FROM temp.reducerContainers)"));
    }
    bool ok = false;
    if (count > 0 && !versions.isEmpty())
        ok = deleteVersions(versions, spec);
    if (ok)
        killPreviews(paths, spec);
    qDebug().noquote() << "CacheReducer removed" << count << "versions due to cache size";
    return ok;
}

bool reduceCacheByAge(int days, const DbSpec &spec)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-days);
    IdList versions;
    {
        MSqlQuery query(spec.connectionId(), true);
        versions = selectIds(query,
                             QStringLiteral("SELECT DISTINCT childID FROM Container WHERE type = 2 AND id IN "
                                            "(SELECT id FROM ContainerInfo WHERE viewed < ?)"),
                             {cutoff.toString(kViewedFormat)});
    }
    bool ok = false;
    if (!versions.isEmpty())
        ok = deleteVersions(versions, spec);
    if (ok)
        killOldFiles(QString(), cutoff);
    qDebug().noquote() << "CacheReducer removed" << versions.size() << "versions due to age older than"
                       << cutoff.toString(kViewedFormat);
    return ok;
}

bool deleteVersions(const IdList &versions, const DbSpec &spec)
{
    MSqlQuery query(spec.connectionId(), true);
    query.transaction(true);
    bool ok = fillIdTable(query, kVersionIds, versions) && fillIdTable(query, kMasterIds, {})
        && query.run(kLastVersionMasters);
    for (const char *statement : kDeleteStatements) {
        if (!ok)
            break;
        ok = query.run(QString::fromLatin1(statement));
    }
    // The ids are not left behind in the connection.
    ok = ok && query.run(QStringLiteral("DELETE FROM temp.reducerVersions"))
        && query.run(QStringLiteral("DELETE FROM temp.reducerMasters"));
    if (!ok) {
        query.rollback();
        return false;
    }
    return query.commit();
}

std::optional<QString> getPreviewsAt(qint64 pathId, const QString &suffix, const DbSpec &spec)
{
    QString path = suffix;
    QSet<qint64> visited;
    MSqlQuery query(spec.connectionId(), false);
    for (qint64 id = pathId;;) {
        if (visited.contains(id)) {
            qDebug() << "CacheReducer: the parent links of folder" << pathId << "run in a circle; its previews stay";
            return std::nullopt;
        }
        visited.insert(id);
        if (!query.run(QStringLiteral("SELECT nodeName, parentID FROM Paths WHERE id = ?"), {id}))
            return std::nullopt;
        QString name;
        QVariant parent;
        while (query.next()) {
            name = query.value(0).toString();
            parent = query.value(1);
        }
        // A root's own name is not part of the path, nor is anything above a missing row.
        if (parent.isNull() || parent.toLongLong() == 0)
            return path;
        if (!isPlainFolderName(name)) {
            qDebug().noquote() << "CacheReducer: folder" << pathId << "has the name" << name
                               << "in its path; its previews stay";
            return std::nullopt;
        }
        path.prepend(QLatin1Char('/') + name);
        id = parent.toLongLong();
    }
}

} // namespace CacheReducer
