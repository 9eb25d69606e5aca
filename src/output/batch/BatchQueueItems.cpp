/*
 * Turns catalog places (HIDs) and folders into work for a batch queue. Callers can first pass a
 * selection through collectMasters, whose mastersAdded set then goes to staticQueueItems, so that
 * the items made for those masters carry the flag BatchAsset::doProcessing reads. Versions and
 * masters are found through two replaceable lookup functions, shared by everything here and backed
 * by the catalog tables by default. Folder expansion is separate: it only pairs files with
 * destinations and queues nothing.
 */
#include "BatchQueueItems.h"

#include "SettingsRequestor.h"

#include "BatchQueue.h"
#include "CameraReaderFactory.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "Globals.h"
#include "MasterTable.h"
#include "QueueItemNotices.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>

namespace BatchQueueItems {

namespace {

DbID catalogVersion(const HID &hid)
{
    ContainerChildItem item;
    item.setHid(hid);
    ContainerTable *table = CatalogTables::instance().containerTable();
    if (!table || !table->getItemByHid(item))
        return DbID();
    return item.id();
}

// Two kinds of failure are kept apart: nullopt means that the catalog has no item at this HID, an
// invalid HID that the item is there but no master can be reached. collectMasters logs only the
// first.
std::optional<HID> catalogMasterVersion(const HID &hid)
{
    ContainerChildItem item;
    item.setHid(hid);
    ContainerTable *table = CatalogTables::instance().containerTable();
    if (!table || !table->getItemByHid(item))
        return std::nullopt;
    MasterTable *masters = CatalogTables::instance().masterTable();
    if (!masters || !item.master().isValid())
        return HID();
    return masters->getItem(item.master()).getMasterVersionHID();
}

MasterLookup &masterLookup()
{
    static MasterLookup lookup = catalogMasterVersion;
    return lookup;
}

VersionLookup &versionLookup()
{
    static VersionLookup lookup = catalogVersion;
    return lookup;
}

// Besides the two named filters, a filter is an extension with or without its dot, compared
// without case: ".tif" and "tif" both take "A.TIF", but not "a.tiff", as the whole suffix must
// match.
bool takesFile(const QString &fileName, const QString &filter)
{
    if (filter.isEmpty() || filter == QLatin1String("All files"))
        return CameraReaderFactory::supportedExtension(MString(fileName));
    if (filter == QLatin1String("All raw files")) {
        const CameraReaderFactoryInstance *reader = CameraReaderFactory::factoryForFile(MString(fileName));
        // A reader alone is not enough for a raw file; it must also name a maker.
        return reader && !reader->maker().isEmpty();
    }
    QString extension = filter;
    if (extension.startsWith(u'.'))
        extension.remove(0, 1);
    return QFileInfo(fileName).suffix().compare(extension, Qt::CaseInsensitive) == 0;
}

} // namespace

void setVersionLookup(VersionLookup lookup)
{
    // An empty function brings the catalog lookup back, so the stored lookup can be called without
    // a check.
    versionLookup() = lookup ? std::move(lookup) : VersionLookup(catalogVersion);
}

DbID versionAt(const HID &hid)
{
    return versionLookup()(hid);
}

void setMasterLookup(MasterLookup lookup)
{
    masterLookup() = lookup ? std::move(lookup) : MasterLookup(catalogMasterVersion);
}

// Given two versions A and B of a master version M, the result is A, B, M with M in mastersAdded;
// with copiesOnly it is M alone. If M was in the list already, it keeps its place and is not
// reported as added.
MasterCollection collectMasters(const QList<HID> &hids, bool copiesOnly)
{
    // A version may sit in several containers (a file opened from the command line is in its
    // folder's and in the opened files'), so the master version is recognised by its version,
    // not by where it is placed: the same version through another container is no second one.
    const QSet<HID> given(hids.cbegin(), hids.cend());
    QSet<DbID> givenVersions;
    for (const HID &hid : hids) {
        if (const DbID version = versionLookup()(hid); version.isValid())
            givenVersions.insert(version);
    }
    QList<HID> masters;
    QSet<HID> mastersAdded;
    QSet<DbID> masterVersionsAdded;
    QSet<HID> dropped;
    for (const HID &hid : hids) {
        const std::optional<HID> master = masterLookup()(hid);
        if (!master) {
            qDebug().noquote() << QStringLiteral("Could not add hid to batchqueue: %1:%2")
                                          .arg(hid.database())
                                          .arg(hid.id());
            // The HID is only passed over here: it is not in dropped, so it stays in the result
            // even with copiesOnly.
            continue;
        }
        if (!master->isValid() || *master == hid)
            continue;
        const DbID version = versionLookup()(hid);
        const DbID masterVersion = versionLookup()(*master);
        if (masterVersion.isValid() && masterVersion == version)
            continue;
        const bool masterGiven = given.contains(*master) || (masterVersion.isValid() && givenVersions.contains(masterVersion));
        const bool alreadyAdded = mastersAdded.contains(*master) || (masterVersion.isValid() && masterVersionsAdded.contains(masterVersion));
        if (!masterGiven && !alreadyAdded) {
            masters << *master;
            mastersAdded.insert(*master);
            if (masterVersion.isValid())
                masterVersionsAdded.insert(masterVersion);
        }
        // Reached also when the master was given or added before, so each further version of the
        // same master is dropped too.
        if (copiesOnly)
            dropped.insert(hid);
    }
    MasterCollection collection;
    collection.hids.reserve(hids.size() + masters.size());
    for (const HID &hid : hids) {
        if (!dropped.contains(hid))
            collection.hids << hid;
    }
    collection.hids << masters;
    collection.mastersAdded = std::move(mastersAdded);
    return collection;
}

BatchItem *makeItem(const HID &hid, const DbID &version, BatchQueue &queue, const QString &jobName,
                    const QString &dstDir, bool masterAdded)
{
    auto *item = new BatchItem;
    item->m_versionId = version;
    item->m_hid = hid;
    item->m_queue = &queue;
    item->m_relativeDst = queue.dstDirMode() == BatchQueue::RelativeFolder;
    item->m_queueName = queue.isTempQueue ? queue.originalTempQueueName.qstring() : queue.name();
    item->m_jobName = jobName;
    item->m_dstDir = dstDir;
    // With this flag set, doProcessing skips the outputs of the item that are not copies.
    item->m_masterVersionAdded = masterAdded;
    return item;
}

void writePendingSettings(const QList<std::pair<HID, DbID>> &versions)
{
    QList<DbID> ids;
    ids.reserve(versions.size());
    for (const auto &entry : versions)
        ids.append(entry.second);
    SettingsRequestor::writePendingNow(ids);
}

// Returns the number of items queued, 0 without a queue. HIDs without a valid version are logged
// and left out; a HID listed twice is queued twice.
int staticQueueItems(const QList<HID> &hids, BatchQueue *queue, const QSet<HID> &masterVersionsAdded)
{
    if (!queue)
        return 0;
    const QString dstDir = queue->dstDirMode() == BatchQueue::AskFolder ? queue->lastDstDir() : queue->dstDir().qstring();
    QList<std::pair<HID, DbID>> found;
    for (const HID &hid : hids) {
        const DbID version = versionLookup()(hid);
        if (!version.isValid()) {
            qDebug() << "No version at" << hid << "for the queue" << queue->name();
            continue;
        }
        found.append({hid, version});
    }
    // Pending settings are written for the whole list before the first item is queued, so that
    // processing cannot start on an item ahead of this step.
    writePendingSettings(found);
    int queued = 0;
    for (const auto &[hid, version] : std::as_const(found)) {
        queue->queueItem(makeItem(hid, version, *queue, queue->lastJobName(), dstDir, masterVersionsAdded.contains(hid)));
        ++queued;
    }
    return queued;
}

// With folder /in and dstDir /out, the file /in/a/b.tif goes to /out/a, or to /out when the queue
// flattens. A file directly in /in has the relative path "." and goes to /out either way.
QList<ExpandedFile> staticExpandFolder(const QString &folder, const BatchQueue &queue, const QString &dstDir)
{
    const QDir root(folder);
    // Hidden entries are left out (no QDir::Hidden) and links to folders are not followed, so a
    // link cannot make the walk go round for ever.
    QDirIterator walk(folder, QDir::Files | QDir::NoDotAndDotDot,
                      queue.srcDirRecursive() ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    QList<ExpandedFile> files;
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (!takesFile(walk.fileName(), queue.filterString()))
            continue;
        QString destination = dstDir;
        const QString subFolder = QFileInfo(root.relativeFilePath(path)).path();
        if (!queue.dstDirFlatten() && subFolder != QLatin1String("."))
            destination = QDir::cleanPath(dstDir + u'/' + subFolder);
        files.append({path, destination});
    }
    // QDirIterator promises no order; sorting by path makes the result repeatable.
    std::sort(files.begin(), files.end(), [](const ExpandedFile &a, const ExpandedFile &b) { return a.path < b.path; });
    return files;
}

// The handler keeps its own copy of queueing. Of the listed queues, the first that has the name
// and is not excluded takes the images; without one they are only logged.
void installNoticeHandler(Queueing queueing)
{
    // The default passes no set of added masters, so its items run all their outputs.
    if (!queueing)
        queueing = [](const QList<HID> &hids, BatchQueue *queue) { staticQueueItems(hids, queue); };
    NotifyBatchQueueItems::setHandler([queueing](const QList<HID> &items, const MString &queueName) {
        // A copy: queueing may ask the user, and a queue command may change the list meanwhile.
        const QList<RegisteredQueue *> listed = globals->getBatchList();
        for (RegisteredQueue *entry : listed) {
            auto *queue = dynamic_cast<BatchQueue *>(entry);
            if (queue && !BatchQueue::isExcluded(queue) && queue->name() == queueName.qstring()) {
                queueing(items, queue);
                return;
            }
        }
        qDebug().noquote() << "No batch queue named" << queueName.qstring() << "takes" << items.size() << "images";
    });
}

} // namespace BatchQueueItems
