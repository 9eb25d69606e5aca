/*
 * Turns paths handed to the program into rows of one container in the temporary catalog. The
 * CFileOpener constructor sorts the paths, and open splits the files: unchanged ones the catalog
 * knows are added directly, the rest become one import job per folder, their names registered with
 * CFileOpenerSnoop under the folder container's ID. The container notices that follow strike those
 * names off and add the matching rows. The last name struck off ends the opener; a timed check
 * ends it when its jobs have left the job table first.
 */
#include "FileOpener.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerChildItem.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "FileUtils.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportSettings.h"
#include "MUuid.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "PathAllocator.h"
#include "PathTable.h"
#include "SupportedFiles.h"
#include "utils.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QTimer>

#include <map>

namespace {

FileOpenerHooks s_openerHooks;
int s_jobCheckMs = 2000;

// The stored form of a file's or sidecar's time: UTC text, empty when there is none.
QString storedDate(const QDateTime &time)
{
    // The table item itself makes the text, so it has the same form as the dates read from the
    // table and isStale can compare the two as plain strings.
    MasterFileTableItem item;
    item.setFileDate(time);
    return item.fileDate();
}

// Waits for the asset on this thread: its error code, 0 when it validated.
int waitOn(const BaseAssetPtr &asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

} // namespace

// --- the listener ---

CFileOpenerSnoop::CFileOpenerSnoop(CFileOpener *opener) : m_opener(opener)
{
    if (!opener)
        qDebug("CFileOpenerSnoop must have a parent");
}

CFileOpenerSnoop::~CFileOpenerSnoop()
{
    m_snooping.end();
}

int CFileOpenerSnoop::initializeContainer(bool emptyFirst)
{
    const DbIndex tmp = DbManager::tmpDb();
    const DbID topId(tmp, 1);
    const AssetPtr<ContainerAsset> top(AssetManager::instance().getAsset(topId, ""));
    if (!top) {
        qDebug().noquote() << "FileOpener can't get the top of the db " << topId.id();
        return 404;
    }
    if (waitOn(top) != 0) {
        qDebug().noquote() << "FileOpener can't validate " << topId.id();
        return 412;
    }
    const MString path = CFileOpener::openedFilesPath();
    PathTable &paths = *CatalogTables::instance().pathTable();
    PathTableItem node;
    // Both calls fill node. Its ID is also the ID under which the container is asked for below, so
    // the path row has to exist before the container can.
    if (!paths.doesPathExist(node, tmp, path) && !paths.addItems(node, tmp, path)) {
        qDebug().noquote() << "FileOpener can't get a container to use";
        return 404;
    }
    m_container = AssetPtr<ContainerAsset>(AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node.getID()));
    if (!m_container) {
        qDebug("FileOpener can't get a container to use");
        return 404;
    }
    if (waitOn(m_container) != 0) {
        // Not made yet: made now under the top, as a plain container.
        m_container->setParent(top);
        m_container->setCreate();
        m_container->setReference(false);
        if (waitOn(m_container) != 0) {
            qDebug().noquote() << "FileOpener can't validate " << m_container->ID().id();
            // Cleared so that the null tests in the other methods don't take a container that
            // never validated for a usable one.
            m_container = AssetPtr<ContainerAsset>();
            return 412;
        }
    }
    if (emptyFirst && !m_container->children().isEmpty())
        m_container->removeAllChildren(true);
    if (s_openerHooks.showContainer)
        s_openerHooks.showContainer(m_container->ID());
    return 0;
}

void CFileOpenerSnoop::addWaitingFile(const DbID &folderContainer, const QString &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The folder's ID is the key, so equal names in different folders stay apart. A pair entered
    // twice is struck off by a single notice, since removing by key and value takes out all equal
    // pairs.
    m_waiting.insert(folderContainer, name);
    qDebug().noquote() << "FileOpener waiting on " + name + " with ID " << folderContainer.id();
}

int CFileOpenerSnoop::count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_waiting.size());
}

QStringList CFileOpenerSnoop::waitingNames()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting.values();
}

bool CFileOpenerSnoop::isAlreadyOpened(const DbID &id)
{
    if (!m_container || !m_container->valid()) {
        qDebug("File opener container isn't initialized");
        return false;
    }
    // Compares item IDs, not hids: a hid belongs to one placement, so the same picture has a
    // different one in this container.
    for (const ContainerChildItem &child : m_container->childItemMap()) {
        if (child.id() == id)
            return true;
    }
    return false;
}

// The parent's ID gives its hid from the info table, and that hid gives the parent's own row. A
// picture in a stack yields the stack's row; one lying directly in a folder, or whose parent can't
// be read, yields itself.
ContainerChildItem CFileOpenerSnoop::stackOrSelf(const ContainerChildItem &row)
{
    if (row.parentID().isNull())
        return row;
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    ContainerItem parent;
    parent.setID(row.parentID());
    if (!CatalogTables::instance().containerInfoTable()->getItem(parent) || parent.hid().isNull())
        return row;
    ContainerChildItem parentRow;
    parentRow.setHid(parent.hid());
    if (containers.getItemByHid(parentRow) && parentRow.id().isValid() && parentRow.isStack())
        return parentRow;
    return row;
}

void CFileOpenerSnoop::collect(ContainerChildItem row, QList<ContainerChildItem> &rows)
{
    if (isAlreadyOpened(row.id()))
        return;
    // The container gets the batch only in addRows, so repeats within it are caught here: two
    // pictures of one stack both arrive as the stack's row, and the second is dropped.
    for (const ContainerChildItem &held : std::as_const(rows)) {
        if (held.id() == row.id())
            return;
    }
    // The container gives the new placement its own hid.
    row.setHid(HID());
    qDebug().noquote() << "FileOpener adding existing file IDs" << row.id().id();
    rows << row;
}

void CFileOpenerSnoop::addRows(QList<ContainerChildItem> &rows)
{
    if (!rows.isEmpty())
        m_container->addChildren(rows, false, true);
}

void CFileOpenerSnoop::addHIDsToContainer(const QList<HID> &versions)
{
    if (versions.isEmpty())
        return;
    if (!m_container) {
        qDebug("File Opener doesn't have a container, and it needs one");
        return;
    }
    waitOn(m_container);
    if (!m_container->ID().isValid())
        return;
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    QList<ContainerChildItem> rows;
    for (const HID &hid : versions) {
        ContainerChildItem row;
        row.setHid(hid);
        if (!containers.getItemByHid(row) || !row.id().isValid())
            continue;
        collect(stackOrSelf(row), rows);
    }
    addRows(rows);
}

// Works in two passes: first the children by their own names, then the members of the announced
// stacks, since a picture may arrive only inside its stack. A name struck off in the first pass is
// not found again in the second.
void CFileOpenerSnoop::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                                     const QList<ContainerChildItem> &children)
{
    if (!m_listening || !container || !m_waiting.contains(container->ID()))
        return;
    const DbID folder = container->ID();
    ContainerTable &containers = *CatalogTables::instance().containerTable();
    QList<ContainerChildItem> rows;
    QList<QPair<ContainerItem, ContainerChildItem>> stacks;
    for (const ContainerChildItem &child : children) {
        if (child.isStack()) {
            ContainerItem stack;
            stack.setID(child.id());
            containers.getItem(stack);
            stacks << qMakePair(stack, child);
        }
        const QString name = child.name().qstring();
        {
            // The lock covers only the removal: the mutex is not recursive and count takes it
            // again below. A result of 0 means this name was not waited for.
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_waiting.remove(folder, name))
                continue;
        }
        qDebug().noquote() << "Done waiting on " + name + " with ID " << child.id().id();
        collect(stackOrSelf(child), rows);
    }
    for (const auto &[stack, placement] : std::as_const(stacks)) {
        for (const ContainerChildItem &member : stack.childItemMap()) {
            const QString name = member.name().qstring();
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_waiting.remove(folder, name))
                    continue;
            }
            qDebug().noquote() << "Done waiting on " + name + " with ID " << member.id().id();
            collect(placement, rows);
            break;
        }
    }
    // The rows go in before the count is tested, because the end of the wait leads to the deletion
    // of the opener and, with it, this listener.
    addRows(rows);
    if (count() == 0) {
        stopListening();
        // Queued because the opener owns this listener: the call runs from the event loop, after
        // this method has returned, and Qt drops it if the opener is gone by then.
        if (m_opener)
            QMetaObject::invokeMethod(m_opener, &CFileOpener::doneListening, Qt::QueuedConnection);
    }
}

// --- the opener ---

void CFileOpener::setHooks(const FileOpenerHooks &hooks)
{
    // Replaces the whole set: a member left empty in hooks clears the one installed before.
    s_openerHooks = hooks;
}

void CFileOpener::setJobCheckInterval(int milliseconds)
{
    s_jobCheckMs = milliseconds;
}

void CFileOpener::sortPaths(const QStringList &paths, QStringList &open, QStringList &plugins)
{
    // Compares the paths as written: /a/x.jpg and /a/../a/x.jpg count as two.
    auto appendOnce = [](QStringList &list, const QString &path) {
        if (!list.contains(path))
            list << path;
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.suffix().compare(QLatin1String("work"), Qt::CaseInsensitive) == 0) {
            QStringList listed;
            QString name;
            QKeySequence hotKey;
            // The result needs no test, as a queue that can't be opened leaves listed empty.
            // Listed files go to open whatever their extension; name and hot key are not used.
            readM4WorkQueue(path, listed, name, hotKey);
            for (const QString &file : std::as_const(listed))
                appendOnce(open, file);
        } else if (supportedImageExtension(info)) {
            appendOnce(open, path);
        } else if (info.suffix().compare(QLatin1String("lmzplug"), Qt::CaseInsensitive) == 0) {
            appendOnce(plugins, path);
        }
    }
}

bool CFileOpener::isStale(const QString &storedFileDate, const QString &storedXmpDate, const QString &fileDate,
                          const QString &xmpDate)
{
    // The fixed-width text sorts by time: 10:00:00.000 stored against 10:00:00.001 on the same day
    // is stale. An empty stored date is earlier than any real one, and a file whose date moved
    // back is not stale by that date.
    return storedFileDate < fileDate
           || MasterFileTable::changedSidecars(MString(storedXmpDate), MString(xmpDate)) != MasterFileTable::NoSidecarChange;
}

CFileOpener::CFileOpener(const QStringList &paths, bool emptyFirst)
{
    QStringList files;
    QStringList plugins;
    sortPaths(paths, files, plugins);
    if (!files.isEmpty())
        open(files, emptyFirst);
    // m_finishing is set here when open could not prepare its container: the archives are then not
    // installed, and the end is not asked for twice.
    if (!plugins.isEmpty() && !m_finishing && s_openerHooks.installPlugins)
        s_openerHooks.installPlugins(plugins);
    // Nothing to wait for: done now.
    if (!m_finishing && (!m_snoop || m_snoop->count() == 0))
        finishAndDelete();
}

CFileOpener::~CFileOpener()
{
    if (m_snoop)
        m_snoop->stopListening();
}

MString CFileOpener::openedFilesPath()
{
    const DbIndex tmp = DbManager::tmpDb();
    DbManager *manager = DbManager::instance();
    return manager->compressFilesystemPath(tmp, MString(manager->spec(tmp).url().qstring() + QStringLiteral("Opened Files")));
}

void CFileOpener::finishAndDelete()
{
    m_finishing = true;
    // Deletion waits for the event loop, so this may run inside the constructor, while the creator
    // still holds the object.
    deleteLater();
}

void CFileOpener::doneListening()
{
    finishAndDelete();
}

void CFileOpener::open(const QStringList &files, bool emptyFirst)
{
    m_snoop = std::make_unique<CFileOpenerSnoop>(this);
    if (const int failed = m_snoop->initializeContainer(emptyFirst); failed != 0) {
        qDebug().noquote() << "FileOpener could not prepare its container, error" << failed;
        finishAndDelete();
        return;
    }
    const DbIndex tmp = DbManager::tmpDb();
    DbManager *manager = DbManager::instance();
    CatalogTables &tables = CatalogTables::instance();
    QList<HID> known;
    // New files by folder, folders in order.
    std::multimap<QString, QString> pending;
    for (const QString &path : files) {
        const QFileInfo info(path);
        const QString folder = info.absolutePath();
        PathTableItem node;
        // 0 leads to an import and also covers a folder the catalog doesn't know; 1 is a file with
        // a row, 2 one already removed, which is passed over.
        int exists = 0;
        MasterFileTableItem file(MString(info.fileName()), DbID(), MString(folder));
        if (tables.pathTable()->doesPathExist(node, tmp, MString(folder)) && node.getID().isValid()) {
            qDebug().noquote() << "FileOpener found path in the cache " + folder;
            file = MasterFileTableItem(MString(info.fileName()), node.getID(), MString(folder));
            exists = tables.masterFileTable()->getFileExist(file);
        }
        if (exists == 2) {
            qDebug().noquote() << "Trying to open a file that has already been removed " + info.absoluteFilePath();
            continue;
        }
        if (exists == 1) {
            const MString current = manager->expandFilesystemPath(tmp, MString(path));
            const MasterFileTableItem stored = tables.masterFileTable()->getItem(file.id());
            const QString fileDate = storedDate(MasterFileTable::readFileDate(current));
            const MString sidecarDates = MasterFileTable::readSidecarDates(current);
            // An outside sidecar's edit alone leaves the file known: it is shown at once, and the
            // view's pass over it takes the edit into its versions. A changed file or own sidecar
            // is read anew.
            const bool outsideOnly = !(stored.fileDate().qstring() < fileDate)
                                     && MasterFileTable::changedSidecars(stored.xmpDate(), sidecarDates)
                                                == MasterFileTable::OutsideSidecarChanged;
            // outsideOnly is tested first because isStale is also true for an outside sidecar.
            // With equal file dates and only that sidecar changed, the file counts as known; if
            // the file is newer too, outsideOnly is false and it is imported.
            if (!outsideOnly && isStale(stored.fileDate(), stored.xmpDate(), fileDate, sidecarDates.qstring())) {
                qDebug().noquote() << "File Opener found stale file " + info.absoluteFilePath();
                // Only the sidecar dates are blanked, the rest of the row stays; with exists at 0
                // the file then falls through to pending like a new one.
                MasterFileTableItem cleared = stored;
                cleared.setXmpDate(MString());
                tables.masterFileTable()->updateItem(cleared);
                exists = 0;
            } else {
                const HID version = tables.masterTable()->getItem(file.id()).getMasterVersionHID();
                if (version.isValid())
                    known << version;
                continue;
            }
        }
        // Equal keys stay together in the order of insertion, which the loop below relies on:
        // /a/1, /b/2, /a/3 become /a with 1 and 3, then /b with 2, so two jobs.
        pending.emplace(folder, info.fileName());
    }

    // One job per folder, into the folder's mirror in the temporary catalog.
    struct Job
    {
        QUuid uid;
        ImportSettings settings;
    };
    QList<Job> jobs;
    QString prepared;
    DbID target;
    for (const auto &[folder, name] : pending) {
        if (folder != prepared) {
            const MString mirror(Globals::getDBTmpDataHome().qstring() + makeTmpDBPath(MString(folder)).qstring());
            // The chain is made before findAsset looks the mirror path up in the temporary
            // catalog.
            if (s_openerHooks.makeFolderChain)
                s_openerHooks.makeFolderChain(tmp, mirror);
            const BaseAssetPtr pathAsset = PathAllocator::instance()->findAsset(mirror, tmp);
            const char *failure = nullptr;
            AssetPtr<ContainerAsset> folderContainer;
            if (!pathAsset)
                failure = "File Opener couldn't get target path asset";
            else if (waitOn(pathAsset) != 0)
                failure = "File Opener couldn't validate target path asset";
            else if (!(folderContainer = AssetPtr<ContainerAsset>(
                           AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", pathAsset->id()))))
                failure = "File Opener couldn't get target container asset";
            else if (waitOn(folderContainer) != 0)
                failure = "File Opener couldn't validate target container asset";
            if (failure) {
                qDebug().noquote() << QString::fromLatin1(failure) << mirror.qstring();
                qDebug("Skipping opening files from that path");
                // prepared keeps its old value, so the folder's next file tries again. The skipped
                // file is in no job and not waited for, so it can't keep the opener alive.
                continue;
            }
            prepared = folder;
            target = folderContainer->ID();
            Job job{MUuid::createUuid(), ImportSettings::inPlace(folder, DbManager::guidOf(tmp).toString())};
            // The job names the same container whose ID addWaitingFile receives below; the notices
            // are matched to the waiting names by that ID.
            job.settings.LibraryID = target.id();
            jobs << job;
        }
        jobs.last().settings.SelectedFiles << name;
        m_snoop->addWaitingFile(target, name);
    }

    if (!jobs.isEmpty()) {
        // Listening starts once all names are registered and before the first job is made. A
        // notice heard while names were still being added could bring the count to 0 and end the
        // opener early.
        m_snoop->startListening();
        ImportJobTable &table = *tables.importJobTable();
        for (const Job &job : std::as_const(jobs)) {
            const ImportJobTable::ImportJob record(DbManager::guidOf(tmp), true, MString(job.settings.toString()));
            if (!table.createJob(record, job.uid).uid().isNull())
                m_jobs << job.uid;
        }
        QTimer::singleShot(s_jobCheckMs, this, &CFileOpener::checkJobs);
    }
    m_snoop->addHIDsToContainer(known);
}

void CFileOpener::checkJobs()
{
    if (m_finishing || !m_snoop || m_snoop->count() == 0)
        return;
    ImportJobTable &table = *CatalogTables::instance().importJobTable();
    for (const QUuid &uid : std::as_const(m_jobs)) {
        // A null uid means the row is gone, as ImportManager::assetComplete leaves it after
        // success or a cancel. One remaining row is enough to check again later; if no job could
        // be created, m_jobs is empty and the first check ends the opener.
        if (!table.job(uid).uid().isNull()) {
            QTimer::singleShot(s_jobCheckMs, this, &CFileOpener::checkJobs);
            return;
        }
    }
    qDebug().noquote() << "FileOpener: the import ended without these files:" << m_snoop->waitingNames().join(", ");
    finishAndDelete();
}
