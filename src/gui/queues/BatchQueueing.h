#pragma once

#include "DbID.h"
#include "QueueingProgress.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class BatchQueue;
class QWidget;

// Queueing versions into a batch queue: the one road by which the user's versions reach batch
// output (drops on a queue's row, the browser's send-to-batch, a queue's Run entry, folder
// imports' notices). Before any item is made the queue's questions are settled in a fixed order:
// the job name, the destination folder and the catalogs that copy outputs import into; each can
// refuse the queueing with its own information box. Then every version becomes an item carrying
// the answers, with the master versions that copy outputs need. GUI thread; the questions and the
// progress are modal.
namespace BatchQueueing {

// The job name prompt's answer.
struct JobNameAnswer
{
    QString name;
    bool reset = false;
};

// The progress shown while items are made.
using Progress = QueueingProgress;

// What queueing reaches beyond the queue and the prompter. By default: the job name prompt, a
// window-modal progress dialog over the main window that shows after 2 s, the catalog-folder
// prompt of the copy outputs, and the command stack's transient message. Tests install their own.
struct Reach
{
    // Runs the job name prompt offering the name and the reset choice; none when rejected.
    std::function<std::optional<JobNameAnswer>(const QString &offered, bool reset)> askJobName;
    std::function<std::unique_ptr<Progress>(int maximum)> makeProgress;
    // Whether every copy output that imports has a catalog folder (asking where needed).
    std::function<bool(BatchQueue &queue)> promptForLibrary;
    // The closing message, shown for 2 s.
    std::function<void(const QString &text)> tellDone;
};
void setReach(Reach reach);
// The program's own again.
void resetReach();

// Asks for a job name through the installed job name prompt.
std::optional<JobNameAnswer> askJobName(const QString &offered, bool reset);

// The window questions and boxes are parented to: the main window, or none.
QWidget *mainWindow();

// Sets the renamer's counter of the job to 1 and writes the counters; false (logged) when they
// could not be written or there is no renamer.
bool resetJobSequence(const QString &jobName);

// Settles the queue's questions and queues the versions in order (the file list of the callers
// is not read, so there is none). With interactive, a progress dialog whose cancel stops after
// the current item and the message "%1 versions sent to %2 batch". A null queue queues nothing.
// The number of items queued.
int staticQueueItems(const QList<HID> &hids, BatchQueue *queue, bool interactive);

} // namespace BatchQueueing
