#pragma once

#include "DbID.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class BatchQueue;

// Making batch items of what is sent to a queue: versions, given by their places in the catalog
// hierarchy, and folders, expanded into their image files. GUI thread.
namespace BatchQueueItems {

// The version placed at a hierarchy id; invalid when there is none. By default the catalog's
// container table answers; tests install their own.
using VersionLookup = std::function<DbID(const HID &hid)>;
void setVersionLookup(VersionLookup lookup);

// Makes one item per version and queues it: its version and hierarchy id, its queue, a
// destination relative to each image for a queue of destination mode "relative", the queue's
// name (a temporary queue's original name), the job name and destination folder last given for
// the queue (its fixed folder when it has one), and whether it is a master version that was
// added only because another version of its master was sent. Hierarchy ids without a version
// are logged and skipped. The number of items queued.
int staticQueueItems(const QList<HID> &hids, BatchQueue *queue, const QSet<HID> &masterVersionsAdded = {});

// One image file of a folder sent to a queue, and the destination folder it goes to.
struct ExpandedFile
{
    QString path;
    QString dstDir;
    bool operator==(const ExpandedFile &other) const { return path == other.path && dstDir == other.dstDir; }
};

// The image files of the folder that the queue's filter takes ("All files": every file a reader
// opens; "All raw files": those of the camera makers' readers; else the one extension, with or
// without its dot, ignoring case), with sub-folders when the queue recurses. Hidden entries are
// skipped and links to folders not followed. Without flattening each file keeps its sub-folder
// path below the destination. In the order of their paths.
QList<ExpandedFile> staticExpandFolder(const QString &folder, const BatchQueue &queue, const QString &dstDir);

// Installs the handler of the images that a folder import sends to a named queue: they become
// items of the first listed batch queue of that name that is not internal; for none the images
// are logged and dropped.
void installNoticeHandler();

} // namespace BatchQueueItems
