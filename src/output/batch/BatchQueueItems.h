#pragma once

#include "DbID.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class BatchItem;
class BatchQueue;

// Making batch items of what is sent to a queue: versions, given by their places in the catalog
// hierarchy, and folders, expanded into their image files. GUI thread.
namespace BatchQueueItems {

// The version placed at a hierarchy id; invalid when there is none. By default the catalog's
// container table answers; tests install their own.
using VersionLookup = std::function<DbID(const HID &hid)>;
void setVersionLookup(VersionLookup lookup);
// The version at the hierarchy id through the installed lookup.
DbID versionAt(const HID &hid);

// The master version of the version placed at a hierarchy id: none when no version is placed
// there, an invalid id when its master names none. By default the catalog's container and
// master tables answer; tests install their own.
using MasterLookup = std::function<std::optional<HID>(const HID &hid)>;
void setMasterLookup(MasterLookup lookup);

// The versions a queue with copy outputs takes: the given ones, then the master version of each
// that is not itself given, once each, in the order found, marked as added. When the queue holds
// nothing but copy outputs (copiesOnly) the versions that are not their master's version are
// dropped, so only masters are copied. Hierarchy ids without a version are logged ("Could not add
// hid to batchqueue: ") and stay for the item loop to skip. The masters are collected in a set,
// so a long list costs one look-up per version.
struct MasterCollection
{
    QList<HID> hids;
    QSet<HID> mastersAdded;
};
MasterCollection collectMasters(const QList<HID> &hids, bool copiesOnly);

// One item of the version for the queue, with the job name and destination settled for it (see
// staticQueueItems for the other fields); owned by the caller until the queue takes it.
BatchItem *makeItem(const HID &hid, const DbID &version, BatchQueue &queue, const QString &jobName,
                    const QString &dstDir, bool masterAdded);

// Writes the pending settings of the versions found for the hierarchy ids to the catalog before
// they are queued: batch and print render through proxies that load the catalog's settings, and
// an edit still waiting for the settings writer's pause would be missing from the output.
void writePendingSettings(const QList<std::pair<HID, DbID>> &versions);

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

// How versions are queued into a batch queue found by name.
using Queueing = std::function<void(const QList<HID> &hids, BatchQueue *queue)>;

// Installs the handler of the images that a folder import sends to a named queue: they go to the
// first listed batch queue of exactly that name that is not internal, through the queueing given
// (the queue panes' own, which asks what the queue needs; without one, staticQueueItems); for
// none the images are logged and dropped. The handler runs on the GUI thread.
void installNoticeHandler(Queueing queueing = {});

} // namespace BatchQueueItems
