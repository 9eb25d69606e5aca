// Deleting the rows that removal only flagged, together with the scheduled cache cleaning, and
// the thread that runs them once the program's window is up.

#include "DbManager.h"
#include "MError.h"

#include "BatchPacer.h"
#include "CacheReducer.h"
#include "CatalogHooks.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "ThumbTable.h"
#include "MSqlQuery.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QSqlError>
#include <QStringList>
#include <QThread>

#include <algorithm>

namespace {

// Every table with a remove column, in the order they are purged.
// Each table with the columns a row is known by: its row id, or the key of a table without.
struct PurgedTable
{
    const char *name;
    const char *key;
    int keyColumns;
};
constexpr PurgedTable kPurgedTables[] = {
    {"ID", "rowid", 1},        {"MasterFile", "rowid", 1},  {"Master", "rowid", 1},
    {"Exif", "rowid", 1},      {"Version", "rowid", 1},     {"Paths", "rowid", 1},
    {"Container", "rowid", 1}, {"ContainerInfo", "rowid", 1}, {"Root", "rowid", 1},
    {"Settings", "rowid", 1},  {"NewSettings", "settingsID, name, layer", 3}, {"NewSettingsMulti", "rowid", 1},
    {"History", "rowid", 1},   {"Revision", "rowid", 1},    {"thumb", "rowid", 1},
    {"metadata", "rowid", 1},  {"browse", "rowid", 1},       {"BrowseFiled", "rowid", 1},
};

// The most rows one statement deletes. Statements go in batches, each its own transaction
// that ends when the cleaning's time for a batch is spent (BatchPacer), with as long free after
// it; a statement deletes a power of two of rows, so that few statement texts are compiled.
constexpr qsizetype kRowsPerDelete = 512;
// By key, a term a row: SQLite parses a chain of terms as deep as it is long (at most 1,000).
constexpr qsizetype kKeyedRowsPerDelete = 128;
// The write-ahead logs are folded back every so many batches (see CacheReducer::holdCheckpoints).
constexpr qsizetype kBatchesPerCheckpoint = 32;
// The free pages the first step of releaseFreePages gives back, and the most one step gives.
constexpr qint64 kFirstReleaseStep = 64;
constexpr qint64 kMostReleaseStep = 4096;

qsizetype powerOfTwoAtMost(qsizetype n)
{
    qsizetype power = 1;
    while (power * 2 <= n)
        power *= 2;
    return power;
}

} // namespace

bool DbManager::purgeRemoved(const DbSpec &spec)
{
    CatalogHooks::statusMessage(QCoreApplication::translate("DbManager", "Scheduled cache cleaning"), 4000);
    if (!CatalogHooks::reduceCache(spec))
        return true;

    // The flagged rows are found by a read, which keeps nobody out, and deleted by their row ids
    // (or keys) a few hundred at a time: one statement over a table of millions of rows held the writer for
    // seconds.
    bool purged = true;
    for (const PurgedTable &entry : kPurgedTables) {
        if (CacheReducer::stopRequested())
            break;
        const char *const table = entry.name;
        const int columns = entry.keyColumns;
        const QString find = QStringLiteral("select %2 from %1 where remove <> 0;")
                                 .arg(QLatin1String(table), QLatin1String(entry.key));
        QVariantList rows;
        {
            MSqlQuery query(spec.connectionId(), false);
            if (!query.exec(find)) {
                purged = false;
                qDebug().noquote() << query.lastError().text();
                qDebug().noquote() << find;
                continue;
            }
            while (query.next()) {
                for (int column = 0; column < columns; ++column)
                    rows << query.value(column);
            }
        }
        // The flagged rows, each its key's values.
        const qsizetype count = rows.size() / columns;
        qint64 removed = 0;
        BatchPacer pacer(CacheReducer::batchBudget());
        QElapsedTimer clock;
        clock.start();
        bool failed = false;
        qsizetype batches = 0;
        for (qsizetype at = 0; at < count && !failed && !CacheReducer::stopRequested();) {
            qsizetype taken = 0;
            qint64 deleted = 0;
            qint64 commitStart = 0;
            {
                MSqlQuery query(spec.connectionId(), true);
                query.transaction(true);
                pacer.startBatch(clock.nsecsElapsed());
                for (qsizetype step;
                     (step = pacer.nextStep(clock.nsecsElapsed(),
                                            std::min(count - at - taken, columns == 1 ? kRowsPerDelete : kKeyedRowsPerDelete)))
                     > 0;) {
                    step = powerOfTwoAtMost(step);
                    const qint64 stepStart = clock.nsecsElapsed();
                    const QVariantList part = rows.mid((at + taken) * columns, step * columns);
                    // A keyed row by its key's columns each equal, one term a row: SQLite looks
                    // each up by the key, where a list of row values was read against every flagged row.
                    QStringList terms;
                    if (columns > 1) {
                        QStringList equal;
                        for (const QString &column : QString::fromLatin1(entry.key).split(QStringLiteral(", ")))
                            equal << column + QStringLiteral(" = ?");
                        terms = QStringList(step, QStringLiteral("(%1)").arg(equal.join(QStringLiteral(" and "))));
                    }
                    const QString statement =
                        columns == 1 ? QStringLiteral("delete from %1 where remove <> 0 and %2 in (%3);")
                                           .arg(QLatin1String(table), QLatin1String(entry.key), MSqlQuery::boundMarks(step))
                                     : QStringLiteral("delete from %1 where remove <> 0 and (%2);")
                                           .arg(QLatin1String(table), terms.join(QStringLiteral(" or ")));
                    // A failure is logged by the query, statement and reason; the batches before
                    // it stay done.
                    if (!query.run(statement, part)) {
                        failed = true;
                        break;
                    }
                    if (query.exec(QStringLiteral("select changes()")) && query.next())
                        deleted += query.value(0).toLongLong();
                    taken += step;
                    pacer.stepDone(stepStart, clock.nsecsElapsed(), step);
                }
                commitStart = clock.nsecsElapsed();
                if (failed)
                    query.rollback();
                else if (!query.commit())
                    failed = true;
            }
            if (failed) {
                purged = false;
                break;
            }
            const qint64 heldNs = pacer.batchDone(commitStart, clock.nsecsElapsed());
            CacheReducer::noteBatch(heldNs);
            at += taken;
            removed += deleted;
            if (++batches % kBatchesPerCheckpoint == 0)
                CacheReducer::checkpoint(spec);
            QThread::msleep(pacer.pauseMs(heldNs));
        }
        if (removed > 0)
            qDebug().noquote() << "  removed" << removed << "from" << table;
    }
    qDebug("DB Purge Complete");
    return purged;
}

bool DbManager::releaseFreePages(const DbSpec &spec)
{
    bool released = true;
    for (const CatalogSchema::File &file : CatalogSchema::files()) {
        const QString schema = QString::fromLatin1(file.schemaName);
        {
            MSqlQuery query(spec.connectionId(), false);
            // 2: incremental; a file without the map gives nothing back.
            if (!query.run(QStringLiteral("PRAGMA %1.auto_vacuum").arg(schema)) || !query.next())
                return false;
            if (query.value(0).toInt() != 2)
                continue;
        }
        qint64 pages = 0;
        // Each step its own transaction and the writer's only while it runs; its pages grow or
        // shrink so that it holds the writer about as long as a batch of the cleaning may.
        qint64 step = kFirstReleaseStep;
        qint64 before = -1;
        qsizetype batches = 0;
        QElapsedTimer clock;
        clock.start();
        while (!CacheReducer::stopRequested()) {
            qint64 held = 0;
            {
                MSqlQuery query(spec.connectionId(), true);
                if (!query.run(QStringLiteral("PRAGMA %1.freelist_count").arg(schema)) || !query.next()) {
                    released = false;
                    break;
                }
                const qint64 free = query.value(0).toLongLong();
                query.finish();
                // None left, or the last step gave none back.
                if (free <= 0 || (before >= 0 && free >= before))
                    break;
                before = free;
                const qint64 taken = std::min(free, step);
                const qint64 start = clock.nsecsElapsed();
                // The pragma frees one page each time it steps.
                if (!query.run(QStringLiteral("PRAGMA %1.incremental_vacuum(%2)").arg(schema).arg(taken))) {
                    released = false;
                    break;
                }
                while (query.next()) {
                }
                query.finish();
                held = clock.nsecsElapsed() - start;
                pages += taken;
            }
            CacheReducer::noteBatch(held);
            const qint64 budget = std::max<qint64>(CacheReducer::batchBudget(), 1);
            if (held < budget / 2)
                step = std::min(step * 2, kMostReleaseStep);
            else if (held > budget)
                step = std::max<qint64>(step / 2, 1);
            if (++batches % kBatchesPerCheckpoint == 0)
                CacheReducer::checkpoint(spec);
            QThread::msleep(std::max<qint64>(1, held / (1000 * 1000)));
        }
        if (pages > 0)
            qDebug().noquote() << "  gave" << pages << "free pages of" << file.fileName << "back";
    }
    return released;
}

void DbManager::startCacheCleaning()
{
    const std::lock_guard<std::mutex> lock(m_cleaningLock);
    if (s_tmpDb == 0 || m_cleaning.joinable())
        return;
    CacheReducer::setStopRequested(false);
    const DbSpec cache = spec(s_tmpDb);
    m_cleaning = std::thread([this, cache] {
        QElapsedTimer clock;
        clock.start();
        CacheReducer::holdCheckpoints(cache, true);
        // A batch that cannot be committed (a full disk, which the user is told of) ends the
        // cleaning, not the program: the cache holds the batches committed before.
        try {
            // The open left the sweep of its unnamed thumbnails to this thread (the catalog's
            // writers run beside it meanwhile; the rows they add since the open stay).
            QElapsedTimer sweep;
            sweep.start();
            if (ThumbTable::sweepPending(cache.connectionId())
                && CatalogTables::instance().thumbTable()->deleteUnclaimed(cache.connectionId()))
                qDebug().noquote() << "The sweep of the cache's unnamed thumbnails took" << sweep.elapsed() << "ms";
            purgeRemoved(cache);
            releaseFreePages(cache);
            CacheReducer::checkpoint(cache);
        } catch (const MError &error) {
            qDebug().noquote() << "The cache cleaning stopped:" << error.errorMessage();
        }
        CacheReducer::holdCheckpoints(cache, false);
        const CacheReducer::BatchFigures batches = CacheReducer::takeBatchFigures();
        qDebug().noquote() << QStringLiteral("The cache cleaning took %1 ms, %2 batches, the longest %3 ms, the median %4 ms, "
                                             "%5 over %6 ms")
                                  .arg(clock.elapsed())
                                  .arg(batches.count)
                                  .arg(double(batches.longestUs) / 1000, 0, 'f', 1)
                                  .arg(double(batches.medianUs) / 1000, 0, 'f', 1)
                                  .arg(batches.overBudget)
                                  .arg(CacheReducer::batchBudget() / (1000 * 1000));
    });
}

void DbManager::finishCacheCleaning(bool stop)
{
    const std::lock_guard<std::mutex> lock(m_cleaningLock);
    if (!m_cleaning.joinable())
        return;
    if (stop)
        CacheReducer::setStopRequested(true);
    m_cleaning.join();
    CacheReducer::setStopRequested(false);
}
