#include "BatchQueueItems.h"

#include "BatchQueue.h"
#include "CameraReaderFactory.h"
#include "CatalogTables.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "Globals.h"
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

VersionLookup &versionLookup()
{
    static VersionLookup lookup = catalogVersion;
    return lookup;
}

bool takesFile(const QString &fileName, const QString &filter)
{
    if (filter.isEmpty() || filter == QLatin1String("All files"))
        return CameraReaderFactory::supportedExtension(MString(fileName));
    if (filter == QLatin1String("All raw files")) {
        const CameraReaderFactoryInstance *reader = CameraReaderFactory::factoryForFile(MString(fileName));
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
    versionLookup() = lookup ? std::move(lookup) : VersionLookup(catalogVersion);
}

int staticQueueItems(const QList<HID> &hids, BatchQueue *queue, const QSet<HID> &masterVersionsAdded)
{
    if (!queue)
        return 0;
    const bool relative = queue->dstDirMode() == BatchQueue::RelativeFolder;
    const QString dstDir = queue->dstDirMode() == BatchQueue::AskFolder ? queue->lastDstDir() : queue->dstDir().qstring();
    const QString queueName = queue->isTempQueue ? queue->originalTempQueueName.qstring() : queue->name();
    int queued = 0;
    for (const HID &hid : hids) {
        const DbID version = versionLookup()(hid);
        if (!version.isValid()) {
            qDebug() << "No version at" << hid << "for the queue" << queue->name();
            continue;
        }
        auto *item = new BatchItem;
        item->m_versionId = version;
        item->m_hid = hid;
        item->m_queue = queue;
        item->m_relativeDst = relative;
        item->m_queueName = queueName;
        item->m_jobName = queue->lastJobName();
        item->m_dstDir = dstDir;
        item->m_masterVersionAdded = masterVersionsAdded.contains(hid);
        queue->queueItem(item);
        ++queued;
    }
    return queued;
}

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
    std::sort(files.begin(), files.end(), [](const ExpandedFile &a, const ExpandedFile &b) { return a.path < b.path; });
    return files;
}

void installNoticeHandler()
{
    NotifyBatchQueueItems::setHandler([](const QList<HID> &items, const MString &queueName) {
        for (RegisteredQueue *listed : std::as_const(globals->getBatchList())) {
            auto *queue = dynamic_cast<BatchQueue *>(listed);
            if (queue && !BatchQueue::isExcluded(queue) && queue->name() == queueName.qstring()) {
                staticQueueItems(items, queue);
                return;
            }
        }
        qDebug().noquote() << "No batch queue named" << queueName.qstring() << "takes" << items.size() << "images";
    });
}

} // namespace BatchQueueItems
