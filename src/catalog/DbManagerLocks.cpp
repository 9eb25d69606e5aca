// The catalog manager's side of the lock files: the station's id, the log and the warnings.

#include "DbManager.h"

#include "CatalogLockFile.h"
#include "CatalogTables.h"
#include "InfoTable.h"
#include "ListWriteBacklog.h"
#include "MSqlQuery.h"
#include "Prompter.h"
#include "WalCheckpoints.h"

#include <QCoreApplication>
#include <QDebug>

#include <mutex>

QUuid DbManager::stationId()
{
    // The id read last stands in while the GUI thread cannot read the list without a wait: the
    // start-up reads it, and it changes only there.
    static std::mutex lock;
    static QUuid known;
    QUuid read;
    const bool fresh = ListWriteBacklog::tryOnList([&] {
        read = QUuid::fromString(
            CatalogTables::instance().infoTable()->property(m_root, QStringLiteral("StationID")).toString());
    });
    const std::lock_guard<std::mutex> guard(lock);
    if (fresh)
        known = read;
    return known;
}

DbManager::OpenLock DbManager::lockCatalogFolder(const DbSpec &spec, bool *locked)
{
    const QUuid station = stationId();
    qDebug().noquote() << "Locking catalog: " + spec.url().qstring();
    qDebug().noquote() << "Locking for station: " + station.toString();
    const CatalogLockFile::Result result = CatalogLockFile::lock(spec.url(), station);
    if (result.hadPrevious)
        qDebug().noquote() << result.path << "Previous lock: " + result.holder.toString();
    *locked = result.outcome == CatalogLockFile::Outcome::Locked;
    switch (result.outcome) {
    case CatalogLockFile::Outcome::InUse:
        Prompter::current()->tellWarning(
            QCoreApplication::translate("QObject", "Catalog in Use"),
            QCoreApplication::translate(
                "QObject",
                "The catalog: %1 (%2:%3) is currently being used by another copy of Lumora Pro %4 and cannot be "
                "opened.  If you know that the other station no longer requires this catalog, you can manually "
                "remove the following lock file:\n%5.")
                .arg(spec.localName(), spec.name(), spec.url(), result.holder.toString(), result.path));
        break;
    case CatalogLockFile::Outcome::Unavailable:
        Prompter::current()->tellWarning(
            QCoreApplication::translate("QObject", "Catalog Unavailable"),
            QCoreApplication::translate("QObject", "The catalog: %1 (%2:%3) cannot be locked and will not be opened.")
                .arg(spec.localName(), spec.name(), spec.url()));
        break;
    case CatalogLockFile::Outcome::Locked:
    case CatalogLockFile::Outcome::Missing:
        break;
    }
    const bool leftByEarlierRun =
        result.outcome == CatalogLockFile::Outcome::Locked && result.hadPrevious && !result.wasHeld;
    return OpenLock{result.path, result.created, result.wasHeld, leftByEarlierRun};
}

bool DbManager::lockCatalog(const DbSpec &spec)
{
    bool locked = false;
    lockCatalogFolder(spec, &locked);
    return locked;
}

void DbManager::unlockCatalog(const DbSpec &spec)
{
    if (!spec.url().isEmpty() && CatalogLockFile::unlock(spec.url(), stationId()))
        qDebug().noquote() << "Unlocking catalog: " + spec.url().qstring();
}

void DbManager::unlockAllCatalogs()
{
    // Nothing may write into a catalog once its lock is gone.
    finishCacheCleaning(true);
    // The checkpoints write into the catalogs' files too: the last one runs now, before the locks go.
    WalCheckpoints::stopAll();
    foldRootLog();
    for (const DbSpec &catalog : openDbs()) {
        if (catalog.connectionId() != 0)
            unlockCatalog(catalog);
    }
}

void DbManager::foldRootLog()
{
    // The root database's connection stays open to the process's end as well, so no last close
    // folds its log back: without this the file alone would not list the catalogs made or
    // opened since its last checkpoint. The log is also cut to nothing; it waits for nobody, and
    // what a reader still holds stays in the log, which SQLite reads at the next open as before.
    if (rootDb().path().isEmpty())
        return;
    if (!WalCheckpoints::truncateLog(rootDb().path()))
        qDebug() << "The root database's log was not cut back";
}
