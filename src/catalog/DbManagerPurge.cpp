// Deleting the rows that removal only flagged, together with the scheduled cache cleaning, and
// the thread that runs them once the program's window is up.

#include "DbManager.h"

#include "CacheReducer.h"
#include "CatalogHooks.h"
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
constexpr const char *kPurgedTables[] = {
    "ID",       "MasterFile",  "Master",           "Exif",    "Version",  "Paths",
    "Container", "ContainerInfo", "Root",          "Settings", "NewSettings", "NewSettingsMulti",
    "History",  "Revision",    "thumb",            "metadata", "browse",
};

// Rows deleted by one statement, each statement its own transaction: a few milliseconds of the
// writer, with as long free after it.
constexpr qsizetype kRowsPerDelete = 500;
constexpr qint64 kPauseMs = 8;
// The write-ahead logs are folded back every so many deletes (see CacheReducer::holdCheckpoints).
constexpr qsizetype kDeletesPerCheckpoint = 32;

} // namespace

bool DbManager::purgeRemoved(const DbSpec &spec)
{
    CatalogHooks::statusMessage(QCoreApplication::translate("DbManager", "Scheduled cache cleaning"), 4000);
    if (!CatalogHooks::reduceCache(spec))
        return true;

    // The flagged rows are found by a read, which keeps nobody out, and deleted by their row ids a
    // few hundred at a time: one statement over a table of millions of rows held the writer for
    // seconds.
    bool purged = true;
    for (const char *table : kPurgedTables) {
        if (CacheReducer::stopRequested())
            break;
        const QString find = QStringLiteral("select rowid from %1 where remove <> 0;").arg(QLatin1String(table));
        QVariantList rows;
        {
            MSqlQuery query(spec.connectionId(), false);
            if (!query.exec(find)) {
                purged = false;
                qDebug().noquote() << query.lastError().text();
                qDebug().noquote() << find;
                continue;
            }
            while (query.next())
                rows << query.value(0);
        }
        qint64 removed = 0;
        for (qsizetype at = 0; at < rows.size() && !CacheReducer::stopRequested(); at += kRowsPerDelete) {
            const QVariantList part = rows.mid(at, kRowsPerDelete);
            const QStringList marks(part.size(), QStringLiteral("?"));
            const QString statement = QStringLiteral("delete from %1 where remove <> 0 and rowid in (%2);")
                                          .arg(QLatin1String(table), marks.join(QLatin1Char(',')));
            QElapsedTimer clock;
            clock.start();
            {
                MSqlQuery query(spec.connectionId(), true);
                // A failure is logged by the query, statement and reason.
                if (!query.run(statement, part)) {
                    purged = false;
                    break;
                }
                if (query.exec(QStringLiteral("select changes()")) && query.next())
                    removed += query.value(0).toLongLong();
            }
            const qint64 ms = clock.elapsed();
            if ((at / kRowsPerDelete + 1) % kDeletesPerCheckpoint == 0)
                CacheReducer::checkpoint(spec);
            QThread::msleep(ulong(std::clamp<qint64>(ms, 1, kPauseMs)));
        }
        if (removed > 0)
            qDebug().noquote() << "  removed" << removed << "from" << table;
    }
    qDebug("DB Purge Complete");
    return purged;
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
        purgeRemoved(cache);
        CacheReducer::checkpoint(cache);
        CacheReducer::holdCheckpoints(cache, false);
        const CacheReducer::BatchFigures batches = CacheReducer::takeBatchFigures();
        qDebug().noquote() << QStringLiteral("The cache cleaning took %1 ms, %2 batches, the longest %3 ms, the median %4 ms")
                                  .arg(clock.elapsed())
                                  .arg(batches.count)
                                  .arg(double(batches.longestUs) / 1000, 0, 'f', 1)
                                  .arg(double(batches.medianUs) / 1000, 0, 'f', 1);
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
