#pragma once

#include "DbID.h"
#include "MString.h"
#include "QueueingProgress.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class PrintQueue;

// Queueing versions into a print queue: the one road by which versions reach printing (drops on a
// print queue's row or on its print dialog, the browser's print command, folder imports'
// notices). Print queues ask nothing: every version given becomes one item, no master versions
// are added, and all items of one call share the queue's next job id. GUI thread.
namespace PrintQueueItems {

// The catalog row of the version placed at a hierarchy id: its display name and version id.
struct Row
{
    MString name;
    DbID id;
};
// By default the catalog's container table answers; none when no version is placed there. Tests
// install their own; an empty lookup puts the catalog's back.
using RowLookup = std::function<std::optional<Row>(const HID &hid)>;
void setRowLookup(RowLookup lookup);

// What queueing reaches beyond the queue. By default: a progress dialog over the top window,
// the command stack's transient message for 2 s, and the print controller's wake-up. Tests
// install their own; members left empty keep the program's.
struct Reach
{
    std::function<std::unique_ptr<QueueingProgress>(int maximum)> makeProgress;
    std::function<void(const QString &text)> tellDone;
    std::function<void()> wakeController;
};
void setReach(Reach reach);
void resetReach();

// Queues the versions in order into the queue (which must not be null): the printer is built when
// the queue has none, one job id is taken even for no versions, an empty queue's partial pages
// are the opposite of its continuous printing, and a hierarchy id without a row is logged
// ("Could not add hid to printqueue: ") and skipped. With interactive, a progress dialog whose
// cancel stops after the current item, and "%1 versions sent to %2 print batch" when any were
// queued. Then the queue recounts and refreshes, shows its print dialog when continuous printing
// calls for it, and the controller is woken. The number of items queued.
int staticQueueItems(const QList<HID> &hids, PrintQueue *queue, bool interactive);

// The first queue of the print list of exactly that name that is not the built-in "Print"; null
// for none. The list is read when called, so a queue renamed or deleted since is not found.
PrintQueue *queueNamed(const QString &name);

// Installs the handler of the versions that work on other threads send to a named print queue
// (NotifyPrintQueueItems): on the GUI thread they go to queueNamed's queue without progress or
// message; for none they are logged and dropped.
void installNoticeHandler();

} // namespace PrintQueueItems
