// The cache reducer's schedule and its work on the cache catalog.

#include "CacheReducer.h"

#include "BatchPacer.h"
#include "BrowseTable.h"
#include "CatalogHooks.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "Database.h"
#include "Globals.h"
#include "ImportPreviewTable.h"
#include "MSqlQuery.h"
#include "StoredUuid.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace {

const QString kRunsSinceCleanKey = QStringLiteral("/Preferences/Cache/runsSinceClean");
const QString kSessionsKey = QStringLiteral("/Preferences/Cache/sessions");
const QString kSizeLimitKey = QStringLiteral("/Preferences/Cache/sizeLimit");
const QString kTimeKey = QStringLiteral("/Preferences/Cache/time");
const QString kTimeUnitsKey = QStringLiteral("/Preferences/Cache/timeUnits");

constexpr quint64 kReducerBytesPerMB = 1024 * 1024;

// A batch of removals holds the catalog's writer (and so keeps the program's other writers out)
// for at most about this long: half a frame at 60 Hz. The batch measures itself as it goes and
// commits when the time is spent (BatchPacer), and as long again, up to the same time, is left
// free after it for the program's own readers and writers.
constexpr qint64 kBatchBudgetMs = 8;
// The write-ahead logs are folded back by the pass itself every so many batches, outside any
// transaction (see checkpoint).
constexpr int kBatchesPerCheckpoint = 32;

const QString kViewedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// The temporary tables (on the calling thread's connection) through which id lists reach SQL.
const QString kVersionIds = QStringLiteral("reducerVersions");
const QString kMasterIds = QStringLiteral("reducerMasters");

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

// A name that may stand in a path below the cache folder.
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// What deleteVersions removes, in this order: every statement that looks rows up through the
// versions, masters or containers runs before their own rows go. Settings sets go with their
// Settings and History rows as well as their values, and each version, master and set with its ID
// row. A container's info row goes only when the
// container is left without members.
const char *const kDeleteStatements[] = {
    // The ids of the versions, the masters and the sets that go: rows kept for them were a catalog's
    // for good, a cache cleaned again and again keeping four a version it ever held. The largest
    // id stays, so that no id is given out again (new ids are the largest plus one).
    "DELETE FROM ID WHERE id IN (SELECT id FROM temp.reducerVersions UNION SELECT id FROM temp.reducerMasters "
    "UNION SELECT settingID FROM Version WHERE id IN (SELECT id FROM temp.reducerVersions) UNION SELECT "
    "importSettingID FROM Version WHERE id IN (SELECT id FROM temp.reducerVersions)) AND id < (SELECT max(id) FROM ID)",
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
    // By each version's range of hids: "%1" is BrowseTable::versionRowsSql's condition. NOT
    // INDEXED, or SQLite builds an automatic index of every version's rows by version for each
    // batch, which on a large catalog keeps the cleaning from ever ending.
    "DELETE FROM Browse WHERE hid IN (SELECT B.hid FROM temp.reducerVersions r CROSS JOIN Browse B NOT INDEXED ON %1)",
    "DELETE FROM BrowseFiled WHERE id IN (SELECT id FROM temp.reducerVersions)",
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

// deleteVersions' statements on the query's open transaction; false at the first that fails.
bool deleteRows(MSqlQuery &query, const CacheReducer::IdList &versions)
{
    bool ok = fillIdTable(query, kVersionIds, versions) && fillIdTable(query, kMasterIds, {})
        && query.run(kLastVersionMasters);
    for (const char *statement : kDeleteStatements) {
        if (!ok)
            break;
        QString text = QString::fromLatin1(statement);
        if (text.contains(QLatin1String("%1")))
            text = text.arg(BrowseTable::versionRowsSql(QStringLiteral("B"), QStringLiteral("r.id")));
        ok = query.run(text);
    }
    // The ids are not left behind in the connection.
    return ok && query.run(QStringLiteral("DELETE FROM temp.reducerVersions"))
        && query.run(QStringLiteral("DELETE FROM temp.reducerMasters"));
}

// The pass's controls and figures, shared with the thread that asks for a stop.
std::atomic<bool> s_stopRequested{false};
std::atomic<qint64> s_batchBudgetNs{kBatchBudgetMs * 1000 * 1000};
std::mutex s_batchTimesMutex;
std::vector<qint64> s_batchTimesUs;
thread_local int s_batchesSinceCheckpoint = 0;
std::mutex s_keptSinceMutex;
QString s_keptSince;

QString keptSince()
{
    const std::lock_guard<std::mutex> lock(s_keptSinceMutex);
    return s_keptSince;
}

// One folder container the passes may reduce: its versions, its folder's Paths id, its viewed
// time as it was read (a null text for never), and whether it shares versions that stay.
struct Folder {
    qint64 container = 0;
    qint64 path = 0;
    QVariant viewed;
    CacheReducer::IdList versions;
    bool shared = false;
    // The name of each version's preview file in the folder's preview folder, by version; none
    // for a version without a UUID (which has no preview file).
    QHash<qint64, QString> previews;
};

// The preview file's name of a version's UUID, as the version writer names it: the part after the
// UUID's last "/"; empty for none.
QString previewName(const QString &uuid)
{
    return uuid.mid(uuid.lastIndexOf(u'/') + 1);
}

// The folder's versions, read on the query's connection, but for those a folder viewed later
// holds too: the opened files' folder holds pictures of many folders, and a folder shown more
// recently than it keeps them (and the versions it keeps keep their previews, see shared).
bool readVersions(MSqlQuery &query, Folder &folder)
{
    if (!query.run(QStringLiteral("SELECT DISTINCT C.childID, EXISTS (SELECT 1 FROM Container O JOIN ContainerInfo OI "
                                  "ON OI.id = O.id WHERE O.type = 2 AND O.childID = C.childID AND O.id <> C.id AND "
                                  "OI.viewed IS NOT NULL AND (? IS NULL OR OI.viewed > ?)), "
                                  "(SELECT V.uuid FROM Version V WHERE V.id = C.childID) FROM Container C "
                                  "WHERE C.type = 2 AND C.id = ?"),
                   {folder.viewed, folder.viewed, folder.container}))
        return false;
    while (query.next()) {
        if (query.value(1).toBool()) {
            folder.shared = true;
            continue;
        }
        const qint64 version = query.value(0).toLongLong();
        folder.versions << version;
        const QString name = previewName(StoredUuid::fromStored(query.value(2)));
        if (!name.isEmpty())
            folder.previews.insert(version, name);
    }
    query.finish();
    return true;
}

// Whether the folder was looked at since it was chosen: the browser writes its viewed time when
// it shows a folder, and a folder on the screen keeps its versions.
bool viewedSince(MSqlQuery &query, const Folder &folder)
{
    if (!query.run(QStringLiteral("SELECT viewed FROM ContainerInfo WHERE id = ?"), {folder.container}))
        return true;
    const QVariant now = query.next() ? query.value(0) : QVariant();
    query.finish();
    return now.isNull() != folder.viewed.isNull() || now.toString() != folder.viewed.toString();
}

// What a paced removal came to.
enum class Removal { Done, Skipped, Stopped, Failed };

// Removes the folder's versions (deleteVersions' rows) in batches, each its own exclusive
// transaction, which first makes sure the folder was not looked at meanwhile and then removes
// versions a step at a time until its time is spent (BatchPacer). The batches done before a
// failure, a stop or a look stay done: each is whole, and what a batch leaves is consistent (a
// master goes with the last of its versions, whichever step or batch that is in).
Removal removeFolder(const Folder &folder, const DbSpec &spec, BatchPacer &pacer, qint64 &removed)
{
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < folder.versions.size();) {
        if (s_stopRequested.load())
            return Removal::Stopped;
        qsizetype taken = 0;
        qint64 commitStart = 0;
        {
            MSqlQuery query(spec.connectionId(), true);
            query.transaction(true);
            // The writer is the batch's from here: the wait for it above kept nobody out.
            pacer.startBatch(clock.nsecsElapsed());
            if (viewedSince(query, folder)) {
                query.rollback();
                qDebug().noquote() << "CacheReducer: folder" << folder.container << "was looked at; its versions stay";
                return Removal::Skipped;
            }
            for (qsizetype step; (step = pacer.nextStep(clock.nsecsElapsed(), folder.versions.size() - at - taken)) > 0;) {
                const qint64 stepStart = clock.nsecsElapsed();
                if (!deleteRows(query, folder.versions.mid(at + taken, step))) {
                    query.rollback();
                    return Removal::Failed;
                }
                taken += step;
                pacer.stepDone(stepStart, clock.nsecsElapsed(), step);
            }
            commitStart = clock.nsecsElapsed();
            if (!query.commit())
                return Removal::Failed;
        }
        // The query's end let the writer go.
        const qint64 heldNs = pacer.batchDone(commitStart, clock.nsecsElapsed());
        CacheReducer::noteBatch(heldNs);
        const CacheReducer::IdList part = folder.versions.mid(at, taken);
        // Versions that are gone wait for no preview.
        QList<DbID> queued;
        for (const qint64 id : part)
            queued << DbID(spec.connectionId(), quint64(id));
        CatalogTables::instance().importPreviewTable()->removeVersions(queued);
        // A version's preview goes with it, and only then.
        QStringList previews;
        for (const qint64 id : part) {
            if (const auto name = folder.previews.constFind(id); name != folder.previews.constEnd())
                previews << *name;
        }
        if (!previews.isEmpty())
            CacheReducer::killVersionPreviews(folder.path, previews, spec);
        at += taken;
        removed += taken;
        if (++s_batchesSinceCheckpoint >= kBatchesPerCheckpoint) {
            s_batchesSinceCheckpoint = 0;
            CacheReducer::checkpoint(spec);
        }
        QThread::msleep(pacer.pauseMs(heldNs));
    }
    return Removal::Done;
}

// The bytes the cache takes: its files, with the catalog's own files counted by the pages that
// hold data (their free pages and write-ahead logs left out). The files never shrink when rows
// go, so counted whole they would keep the cache over its limit however much was removed.
quint64 measuredCacheBytes(const DbSpec &spec)
{
    quint64 bytes = CacheReducer::folderSize(QString(), 0);
    const QString folder = spec.url().qstring();
    const QString cacheFolder = globals ? globals->getCacheHome().qstring() : QString();
    // A catalog kept elsewhere takes none of the cache folder's room.
    if (cacheFolder.isEmpty() || QFileInfo(folder).canonicalFilePath() != QFileInfo(cacheFolder).canonicalFilePath())
        return bytes;
    MSqlQuery query(spec.connectionId(), false);
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(file.fileName));
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QFileInfo info(path + QLatin1String(suffix));
            if (info.isFile() && !info.isSymLink())
                bytes -= std::min<quint64>(bytes, quint64(info.size()));
        }
        const QString schema = QString::fromLatin1(file.schemaName);
        qint64 pages = 0;
        qint64 pageSize = 0;
        if (query.run(QStringLiteral("PRAGMA %1.page_count").arg(schema)) && query.next())
            pages = query.value(0).toLongLong();
        query.finish();
        if (query.run(QStringLiteral("PRAGMA %1.freelist_count").arg(schema)) && query.next())
            pages -= query.value(0).toLongLong();
        query.finish();
        if (query.run(QStringLiteral("PRAGMA %1.page_size").arg(schema)) && query.next())
            pageSize = query.value(0).toLongLong();
        query.finish();
        bytes += quint64(std::max<qint64>(0, pages)) * quint64(std::max<qint64>(0, pageSize));
    }
    return bytes;
}

// The size step without the orphans' reclaim (reduceCacheBySize).
bool reduceFoldersBySize(unsigned int limitMB, const DbSpec &spec);

} // namespace

namespace CacheReducer {

void install()
{
    CatalogHooks::setCacheCleaner(&reduceCache);
}

void setKeptSince(const QDateTime &time)
{
    const std::lock_guard<std::mutex> lock(s_keptSinceMutex);
    s_keptSince = time.isValid() ? time.toString(kViewedFormat) : QString();
}

void setStopRequested(bool stop)
{
    s_stopRequested = stop;
}

bool stopRequested()
{
    return s_stopRequested.load();
}

void setBatchBudget(qint64 budgetNs)
{
    s_batchBudgetNs = budgetNs > 0 ? budgetNs : kBatchBudgetMs * 1000 * 1000;
}

qint64 batchBudget()
{
    return s_batchBudgetNs.load();
}

void noteBatch(qint64 heldNs)
{
    const std::lock_guard<std::mutex> lock(s_batchTimesMutex);
    s_batchTimesUs.push_back(heldNs / 1000);
}

BatchFigures takeBatchFigures()
{
    std::vector<qint64> times;
    {
        const std::lock_guard<std::mutex> lock(s_batchTimesMutex);
        times.swap(s_batchTimesUs);
    }
    BatchFigures figures;
    figures.count = qsizetype(times.size());
    if (times.empty())
        return figures;
    const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    figures.medianUs = *middle;
    figures.longestUs = *std::max_element(times.begin(), times.end());
    const qint64 budgetUs = batchBudget() / 1000;
    figures.overBudget = std::count_if(times.begin(), times.end(), [budgetUs](qint64 us) { return us > budgetUs; });
    return figures;
}

quint64 cacheBytes(const DbSpec &spec)
{
    return measuredCacheBytes(spec);
}

void holdCheckpoints(const DbSpec &spec, bool hold)
{
    MSqlQuery query(spec.connectionId(), false);
    Database::holdCheckpoints(query.driver(), hold);
    s_batchesSinceCheckpoint = 0;
}

void checkpoint(const DbSpec &spec)
{
    MSqlQuery query(spec.connectionId(), false);
    for (const CatalogSchema::File &file : CatalogSchema::files())
        query.exec(QStringLiteral("PRAGMA %1.wal_checkpoint(PASSIVE)").arg(QLatin1String(file.schemaName)));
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

    // Previews that no version owns go first, whatever the limit: they free room without costing
    // the user a folder.
    bool removed = reclaimOrphanPreviews(spec) > 0;
    const unsigned int sizeLimit = unsigned(cacheSetting(kSizeLimitKey, 1024));
    if (!s_stopRequested.load() && measuredCacheBytes(spec) > quint64(sizeLimit) * kReducerBytesPerMB)
        removed = reduceFoldersBySize(sizeLimit, spec) || removed;

    const int time = cacheSetting(kTimeKey, 14);
    const int units = cacheSetting(kTimeUnitsKey, 0);
    const int days = units == 1 ? time * 7 : units == 2 ? time * 30 : time;
    // The age step runs whatever the size step did.
    if (days > 0 && !s_stopRequested.load())
        removed = reduceCacheByAge(days, spec) || removed;

    if (removed)
        globals->appSettings()->setValue(kRunsSinceCleanKey, 0);
    return removed;
}

bool reduceCacheBySize(unsigned int limitMB, const DbSpec &spec)
{
    // Previews that no version owns free room without costing the user a folder: with many of
    // them, the folders alone could never bring the cache under its limit.
    reclaimOrphanPreviews(spec);
    return reduceFoldersBySize(limitMB, spec);
}

} // namespace CacheReducer

namespace {

bool reduceFoldersBySize(unsigned int limitMB, const DbSpec &spec)
{
    using namespace CacheReducer;
    const quint64 limit = quint64(limitMB) * kReducerBytesPerMB;
    QList<Folder> folders;
    {
        MSqlQuery query(spec.connectionId(), false);
        // One row per folder container, never viewed (NULL) first, then the least recently viewed;
        // a folder looked at in this run is on the screen or was just now, and stays.
        const QString kept = keptSince();
        const QString statement =
            QStringLiteral("SELECT C.id, CI.pathID, CI.viewed FROM Container C JOIN ContainerInfo CI ON CI.id = C.id "
                           "WHERE C.type = 2%1 GROUP BY C.id ORDER BY CI.viewed ASC, C.id ASC")
                .arg(kept.isEmpty() ? QString() : QStringLiteral(" AND (CI.viewed IS NULL OR CI.viewed < ?)"));
        if (query.run(statement, kept.isEmpty() ? QVariantList() : QVariantList{kept})) {
            while (query.next())
                folders.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2), {}, false, {}});
        }
    }
    qint64 removed = 0;
    bool failed = false;
    // What a version and a commit cost carries over from folder to folder.
    BatchPacer pacer(batchBudget());
    // Folder by folder until the cache measures under its limit: a folder's versions with their
    // rows, then its previews.
    for (Folder &folder : folders) {
        if (s_stopRequested.load() || measuredCacheBytes(spec) <= limit)
            break;
        {
            MSqlQuery query(spec.connectionId(), false);
            if (!readVersions(query, folder)) {
                failed = true;
                break;
            }
        }
        const Removal result = removeFolder(folder, spec, pacer, removed);
        if (result == Removal::Failed) {
            failed = true;
            break;
        }
        if (result == Removal::Done && !folder.shared)
            killPreviews({folder.path}, spec);
    }
    qDebug().noquote() << "CacheReducer removed" << removed << "versions due to cache size";
    return removed > 0 && !failed;
}

} // namespace

namespace CacheReducer {

bool reduceCacheByAge(int days, const DbSpec &spec)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-days);
    QList<Folder> folders;
    {
        MSqlQuery query(spec.connectionId(), false);
        if (query.run(QStringLiteral("SELECT id, pathID, viewed FROM ContainerInfo WHERE viewed < ? AND id IN "
                                     "(SELECT id FROM Container WHERE type = 2) ORDER BY viewed ASC, id ASC"),
                      {cutoff.toString(kViewedFormat)})) {
            while (query.next())
                folders.append({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2), {}, false, {}});
        }
    }
    qint64 removed = 0;
    bool failed = false;
    BatchPacer pacer(batchBudget());
    for (Folder &folder : folders) {
        if (s_stopRequested.load())
            break;
        {
            MSqlQuery query(spec.connectionId(), false);
            if (!readVersions(query, folder)) {
                failed = true;
                break;
            }
        }
        if (removeFolder(folder, spec, pacer, removed) == Removal::Failed) {
            failed = true;
            break;
        }
    }
    // The previews of versions that went with another folder's (a stack's parent holds its
    // children's previews) are left without a version now.
    if (removed > 0 && !failed)
        reclaimOrphanPreviews(spec);
    qDebug().noquote() << "CacheReducer removed" << removed << "versions due to age older than"
                       << cutoff.toString(kViewedFormat);
    return removed > 0 && !failed;
}

bool deleteVersions(const IdList &versions, const DbSpec &spec)
{
    MSqlQuery query(spec.connectionId(), true);
    query.transaction(true);
    if (!deleteRows(query, versions)) {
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
