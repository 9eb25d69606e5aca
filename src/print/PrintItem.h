#pragma once

#include "DbID.h"
#include "MString.h"

// One version queued for printing. Its queue owns it from queueItem on; the queue's lock guards
// the cleared flag. The queue's dialog finds the item's row by the item.
class PrintItem
{
public:
    PrintItem() = default;
    PrintItem(const MString &name, DbID id, HID hid, int jobId) : m_name(name), m_id(id), m_hid(hid), m_jobId(jobId) {}

    // The version's display name, shown in the dialog's item list.
    MString m_name;
    DbID m_id;
    HID m_hid;
    // The item may be taken for the next page.
    bool m_clearedToPrint = false;
    // The act of queueing the item was one of (all versions queued at once share it).
    int m_jobId = 0;
};
