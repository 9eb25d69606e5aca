#pragma once

#include "DbID.h"
#include "MString.h"
#include "OutputFormat.h"

class BatchQueue;

// One version queued in one batch queue. Whoever sends the version makes the item (held), sets
// its version, hierarchy id and queue and hands it to BatchQueue::queueItem; from then on the
// queue owns it, and its removeItem deletes it.
class BatchItem
{
public:
    BatchItem() = default;
    BatchItem(const BatchItem &) = delete;
    BatchItem &operator=(const BatchItem &) = delete;

    // The output file name the renamer made for the first output.
    MString m_fileName;
    MString m_dstDir;
    // The queue it came from (a temporary queue's original name), for the renamer and notices.
    MString m_queueName;
    MString m_jobName;
    // The destination is relative to the image's own folder.
    bool m_relativeDst = false;
    // The item's own copies of its queue's outputs, made when it is queued.
    OutputList m_outputs;
    // Added as the master version of a version that was sent, not chosen itself.
    bool m_masterVersionAdded = false;
    // Held: not runnable. Cleared when queued, set and cleared with the queue's pause.
    bool m_paused = true;
    // Cancelled while active: not counted as completed when removed.
    bool m_cancelled = false;
    // Set by whoever ran the item when its output could not be made.
    bool m_failed = false;
    DbID m_versionId;
    HID m_hid;
    BatchQueue *m_queue = nullptr;
};
