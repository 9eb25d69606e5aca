// Opening, mounting and unmounting catalogs.

#include "DbManager.h"

#include "AssetDB.h"
#include "AssetHub.h"
#include "CatalogHooks.h"
#include "CatalogLockFile.h"
#include "CatalogSchema.h"
#include "CatalogTables.h"
#include "Database.h"
#include "Globals.h"
#include "InfoTable.h"
#include "ListWriteBacklog.h"
#include "MError.h"
#include "MSqlQuery.h"
#include "Prompter.h"
#include "ThreadedDbConnection.h"
#include "XmpExportTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The local name that marks the cache catalog.
const QString kCacheCatalogName = QStringLiteral("cachedb");

QString openText(const char *text)
{
    return QCoreApplication::translate("DbManager", text);
}

} // namespace

DbIndex DbManager::open(quint64 databaseId)
{
    std::lock_guard<std::mutex> openLock(m_openLock);
    {
        std::shared_lock<std::shared_mutex> lock(m_tableLock);
        for (DbIndex index = 1; index < m_nextId; ++index) {
            if (m_specs[qsizetype(index)].databaseId() == databaseId)
                return index;
        }
    }
    DbSpec spec;
    bool listed = false;
    // The window's thread does not wait out a list another program or thread holds: the catalog
    // is not opened now, and the user may open it again once the list is free.
    if (!ListWriteBacklog::tryOnList([&] {
            MSqlQuery query(m_root, false);
            if (!query.run(QStringLiteral("select id, localName, name, guid, url from DB where id = ?"),
                           {qint64(databaseId)})
                || !query.next())
                return;
            spec = DbSpec(0, query.value(0).toULongLong(), query.value(1).toString(), query.value(2).toString(),
                          QUuid::fromString(query.value(3).toString()), query.value(4).toString());
            listed = true;
        })) {
        qDebug().noquote() << "The catalog list is busy: the catalog" << databaseId << "is not opened now";
        return 0;
    }
    if (!listed)
        return 0;
    // A drive that is not attached is no reason to forget the catalog: its row keeps its mark and
    // the next start tries again.
    if (!QFileInfo::exists(spec.url())) {
        qDebug().noquote() << "The catalog" << spec.url() << "is not there; it is tried again at the next start";
        return 0;
    }

    const DbIndex index = addEntry(spec);
    spec = DbSpec(index, spec.databaseId(), spec.localName(), spec.name(), spec.guid(), spec.url());
    OpenLock lock;
    if (!prepareEntry(index, spec, false, false, lock)) {
        failOpen(index, spec, lock, true);
        return 0;
    }
    const QUuid stored = QUuid::fromString(
        CatalogTables::instance().infoTable()->property(index, QStringLiteral("guid")).toString());
    if (stored != spec.guid()) {
        // The folder holds another catalog than the one listed.
        QString reason;
        const bool unlisted =
            writeCatalogRows(ListWrite(ListWrite::Statement::UnlistCatalog, {{qint64(databaseId)}}), &reason);
        if (spec.localName().qstring() != kCacheCatalogName) {
            Prompter::current()->tellWarning(
                openText("Catalog Not Found"),
                openText("The catalog named %1 (%2:%3 is different from the original catalog created in this location. "
                         "The catalog will not be used.  If you would like to use the new catalog, please reopen it.")
                    .arg(spec.localName(), spec.name(), spec.url()));
        }
        if (!unlisted) {
            tellListNotWritten(openText("It still lists the catalog named %1 at %2, a folder that holds another catalog "
                                        "now; it is looked for there again at the next start.")
                                   .arg(spec.localName(), spec.url()),
                               reason);
        }
        failOpen(index, spec, lock, false);
        return 0;
    }
    if (checkAlreadyActive(spec)) {
        failOpen(index, spec, lock, true);
        return 0;
    }
    return finishOpen(index);
}

DbIndex DbManager::open(const MString &localName, const MString &name, const QUuid &guid, const MString &url,
                        bool addToList, bool keepOpen, bool isNew)
{
    std::lock_guard<std::mutex> openLock(m_openLock);
    const DbIndex index = addEntry(DbSpec(0, 0, localName, name, guid, url));
    DbSpec spec(index, 0, localName, name, guid, url);
    OpenLock lock;
    if (checkAlreadyActive(spec) || !prepareEntry(index, spec, keepOpen, isNew, lock)) {
        failOpen(index, spec, lock, true);
        return 0;
    }
    if (addToList) {
        const QString guidText = guid.toString();
        // Under its url: a row of the guid listed elsewhere is one the caller has just dropped
        // (the catalog moved), whose removal may still wait in the backlog.
        quint64 databaseId = listedId(guidText, spec.url().qstring());
        if (databaseId == 0) {
            ListWrite listing(ListWrite::Statement::ListCatalog,
                              {{localName.qstring(), name.qstring(), guidText, spec.url().qstring(), guidText}});
            // Kept for later (another program holds the list), the catalog opens without its row's
            // id, which it takes once the row is there.
            listing.landed = [this, index, guid, url = spec.url().qstring()] { takeListedId(index, guid, url); };
            QString reason;
            if (!writeCatalogRows(std::move(listing), &reason)) {
                // Without its row the catalog could not be found again at the next start.
                qDebug().noquote() << "The catalog" << spec.url() << "could not be listed in the root database";
                tellListNotWritten(
                    openText("The catalog at %1 could not be added to it, so it is not opened: it could not be found "
                             "again at the next start.")
                        .arg(spec.url()),
                    reason);
                failOpen(index, spec, lock, false);
                return 0;
            }
            databaseId = listedId(guidText, spec.url().qstring());
            // A listing that landed at once gave the catalog its row's id already (landed).
            if (databaseId == 0)
                databaseId = this->spec(index).databaseId();
            if (databaseId == 0)
                qDebug().noquote() << "The catalog" << spec.url() << "is listed once the catalog list is free";
        }
        spec = DbSpec(index, databaseId, localName, name, guid, spec.url());
        setEntrySpec(index, spec);
    }
    return finishOpen(index);
}

DbIndex DbManager::open(const MString &folder, bool addIfUnknown)
{
    const QString path = folder.qstring();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    QUuid guid;
    QString name;
    quint64 listedHere = 0;
    {
        std::lock_guard<std::mutex> openLock(m_openLock);
        if (!readCatalogIdentity(path, &guid, &name))
            return 0;
        const DbIndex open = indexOf(guid);
        if (open != 0) {
            if (isMounted(open)) {
                const DbSpec current = spec(open);
                Prompter::current()->tellWarning(
                    openText("Catalog in Use"),
                    openText("The catalog (\"%1\" @ %2) is already in use as \"%3\" (\"%4\" @ %5).")
                        .arg(name, path, current.localName(), current.name(), current.url()));
            }
            return open;
        }
        bool listedElsewhere = false;
        QString listedAt;
        if (!ListWriteBacklog::tryOnList([&] {
                MSqlQuery query(m_root, false);
                if (query.run(QStringLiteral("select id, url from DB where guid = ?"), {guid.toString()}) && query.next()) {
                    listedAt = query.value(1).toString();
                    listedElsewhere = listedAt != path;
                    if (!listedElsewhere)
                        listedHere = query.value(0).toULongLong();
                }
            })) {
            // Whether and where the catalog is listed is not known now: opened, it could be
            // listed twice.
            qDebug().noquote() << "The catalog list is busy: the catalog" << path << "is not opened now";
            return 0;
        }
        // Listed under the folder it was moved from: that row goes. Left there, the listing of
        // the new folder (one row a guid) would add nothing, and the next start would look for
        // the catalog where it no longer is.
        if (listedElsewhere) {
            QString reason;
            if (!writeCatalogRows(ListWrite(ListWrite::Statement::UnlistCatalogByGuid, {{guid.toString()}}), &reason)) {
                tellListNotWritten(openText("It lists the catalog \"%1\" at %2, where it was before it moved to %3, and "
                                            "that row could not be changed: the catalog is not opened now, and the "
                                            "list is as it was.")
                                       .arg(name, listedAt, path),
                                   reason);
                return 0;
            }
        }
    }
    if (listedHere != 0)
        return open(listedHere);
    if (!addIfUnknown)
        return 0;
    return open(name, name, guid, path, true, false, false);
}

bool DbManager::readCatalogIdentity(const QString &folder, QUuid *guid, QString *name)
{
    const QDir dir(folder);
    QString file = CatalogSchema::mainFile(folder);
    if (!QFileInfo::exists(file))
        file = dir.filePath(dir.dirName());
    if (!QFileInfo(file).isFile())
        return false;
    // Read and write, so that a hot journal of an older file is rolled back by the first read.
    SimpleDbConnection connection;
    if (!connection.open(file, Database::FileMode::AsIs))
        return false;
    MSqlQuery query(connection, false);
    if (!query.run(QStringLiteral("select value from info where key = 'guid'")) || !query.next())
        return false;
    *guid = QUuid::fromString(query.value(0).toString());
    if (!query.run(QStringLiteral("select value from info where key = 'dbname'")) || !query.next())
        return false;
    *name = query.value(0).toString();
    return true;
}

bool DbManager::checkAlreadyActive(const DbSpec &spec)
{
    const DbIndex open = indexOf(spec.guid());
    if (open == 0)
        return false;
    const DbSpec current = this->spec(open);
    Prompter::current()->tellWarning(openText("Catalog in Use"),
                                     openText("The catalog, %1 (%2:%3) is already in use as %4 (%5:%6).")
                                         .arg(spec.localName(), spec.name(), spec.url(), current.localName(),
                                              current.name(), current.url()));
    return true;
}

bool DbManager::prepareEntry(DbIndex index, DbSpec &spec, bool keepOpen, bool isNew, OpenLock &lock)
{
    bool locked = false;
    lock = lockCatalogFolder(spec, &locked);
    if (!locked || !updateDbFileFormat(spec))
        return false;
    setEntrySpec(index, spec);
    if (isNew) {
        QString error;
        if (!Database::createCatalogFiles(spec.url(), &error)) {
            qDebug().noquote() << "The catalog" << spec.url() << "could not be made:" << error;
            return false;
        }
    }
    setEntryConnection(index, std::make_unique<ThreadedDbConnection>(index, keepOpen));
    try {
        // Only a run that did not end cleanly can have left thumbnails nobody names, so only then
        // are they swept; the cache catalog, opened before the window at every start and the
        // largest, sweeps them behind the window, on the cleaning's thread (startCacheCleaning).
        const AssetDB::ThumbSweep sweep = !lock.leftByEarlierRun ? AssetDB::ThumbSweep::None
                                          : keepOpen             ? AssetDB::ThumbSweep::Later
                                                                 : AssetDB::ThumbSweep::AtOpen;
        return isNew ? AssetDB::initializeDb(index, spec) : AssetDB::validateDb(index, sweep);
    } catch (const MError &error) {
        // The asset hub has told the user of the disk error already; the open fails as a whole.
        qDebug().noquote() << "The catalog" << spec.url() << "could not be opened:" << error.message();
        return false;
    }
}

quint64 DbManager::listedId(const QString &guid, const QString &url)
{
    quint64 id = 0;
    // Not read now on the GUI thread (the list held), the row is looked for again once the write
    // that lists the catalog lands (takeListedId), and the guarded listing makes no second row.
    ListWriteBacklog::tryOnList([&] {
        MSqlQuery query(m_root, false);
        if (query.run(QStringLiteral("select id from DB where guid = ? and url = ?"), {guid, url}) && query.next())
            id = query.value(0).toULongLong();
    });
    return id;
}

void DbManager::takeListedId(DbIndex index, const QUuid &guid, const QString &url)
{
    // Only the catalog still open under that index wants it: at once (the open itself reads it
    // then) or closed meanwhile, nothing is left to do.
    if (indexOf(guid) != index)
        return;
    const quint64 databaseId = listedId(guid.toString(), url);
    const DbSpec was = spec(index);
    if (databaseId == 0 || was.databaseId() != 0)
        return;
    setEntrySpec(index, DbSpec(index, databaseId, was.localName(), was.name(), was.guid(), was.url()));
}

void DbManager::failOpen(DbIndex index, const DbSpec &spec, const OpenLock &lock, bool markUnmounted)
{
    // Left marked, the catalog is tried again at the next start, which tells the user again why
    // it does not open: the caller tells of the failed open, and the log of the mark.
    QString reason;
    if (markUnmounted && !setMountedInRoot(spec, false, &reason))
        qDebug().noquote() << "The catalog" << spec.url() << "stays marked mounted in the catalog list" << m_root.path()
                           << ":" << reason;
    dropEntry(index);
    // Let go only after the connection went, and only of a lock this open took.
    if (!lock.wasHeld && !lock.path.isEmpty())
        CatalogLockFile::release(lock.path, lock.created);
}

DbIndex DbManager::finishOpen(DbIndex index)
{
    confirmEntry(index);
    loadPathRemappings(index);
    queueOutdatedSidecars(index);
    return index;
}

void DbManager::queueOutdatedSidecars(DbIndex index)
{
    // A change marks its masters in the catalog's own transaction, and their sidecar writes are
    // queued in the catalog list after it commits: a run that ended between the two (killed, the
    // list busy or full) left the change with its mark and without its write. The writer clears
    // the mark once the sidecar holds the change.
    const bool temporary = spec(index).localName().qstring() == kCacheCatalogName;
    if (!temporary && !(globals && globals->preferences().allowCatalogXMPCreation))
        return;
    int queued = -1;
    try {
        queued = CatalogTables::instance().mxmpExportTable()->queueMarkedMasters(index, temporary);
    } catch (const MError &) {
        // A disk error, told by the asset hub already: the catalog opens; its marks stay.
    }
    if (queued < 0)
        qDebug().noquote() << "The sidecars marked out of date in catalog" << spec(index).url() << "could not be queued";
    else if (queued > 0) {
        qDebug().noquote() << queued << "sidecars marked out of date in catalog" << spec(index).url() << "are queued";
        // A catalog opened during a run: the writer would see these rows only at the next start
        // or the next change.
        CatalogHooks::sidecarsQueued(index);
    }
}

bool DbManager::setMountedInRoot(const DbSpec &spec, bool mounted, QString *reason)
{
    // By the guid as well as the row: a catalog listed while the list was busy opened before its
    // row's id was known.
    return writeCatalogRows(ListWrite(ListWrite::Statement::MountCatalog,
                                      {{mounted ? QStringLiteral("true") : QStringLiteral("false"),
                                        spec.guid().toString(), qint64(spec.databaseId())}}),
                            reason);
}

bool DbManager::writeCatalogRows(ListWrite write, QString *reason)
{
    try {
        if (ListWriteBacklog::write(std::move(write), nullptr, reason))
            return true;
    } catch (const MError &error) {
        if (reason)
            *reason = error.message();
    }
    qDebug().noquote() << "The catalog list" << rootDb().path() << "was not written:" << (reason ? *reason : QString());
    return false;
}

void DbManager::tellListNotWritten(const QString &consequence, const QString &reason)
{
    if (AssetHub::writesStopped())
        return;
    ++m_listNotWrittenTold;
    Prompter::current()->showDetailedWarning(
        openText("Catalog List Not Written"),
        openText("The catalog list %1 could not be written.").arg(m_root.path()) + QStringLiteral("\n\n") + consequence,
        reason);
}

void DbManager::mount(DbIndex index)
{
    if (index == 0)
        return;
    const DbSpec mounted = spec(index);
    // The catalog is mounted all the same: the user has it now, and hears that the list may not
    // bring it back at the next start.
    QString reason;
    if (!setMountedInRoot(mounted, true, &reason)) {
        tellListNotWritten(openText("The catalog %1 (%2) is open now, but the list may not open it at the next start; "
                                    "open it again with Open Catalog then.")
                               .arg(mounted.localName(), mounted.url()),
                           reason);
    }
    if (!addMounted(index))
        return;
    CatalogHooks::mounted(index);
    emit databaseMounted(index);
}

void DbManager::unmount(DbIndex index)
{
    const DbSpec unmounted = spec(index);
    QString reason;
    if (!setMountedInRoot(unmounted, false, &reason) && isMounted(index)) {
        tellListNotWritten(openText("The catalog %1 (%2) is closed now, but the list still marks it open: it opens "
                                    "again at the next start.")
                               .arg(unmounted.localName(), unmounted.url()),
                           reason);
    }
    if (!removeMounted(index))
        return;
    unlockCatalog(unmounted);
    emit databaseUnmounted(index);
}
