#pragma once

#include "BatchItem.h"
#include "MString.h"
#include "OutputFormat.h"
#include "RegisteredQueue.h"
#include "Workie.h"

#include <QKeySequence>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <mutex>

// A named queue of work: the base of the batch queues, the print queues and the folder
// favourites, as the globals object's registries hold them.
class Queue : public RegisteredQueue
{
public:
    ~Queue() override;

    // The display name.
    virtual QString name() const = 0;
    // Items waiting, being processed, and finished in the current run.
    virtual int totalCount() const = 0;
    virtual int activeCount() const = 0;
    virtual int completedCount() const = 0;
    // Whether the queue was made with new (the built-in queues answer false).
    virtual bool isOnHeap() const = 0;

    QKeySequence m_hotkey;
    // The bound shortcut's id; -1 for none.
    int m_hotkeyId = -1;
};

// A batch output queue: the versions waiting for output as items, each with its own copies of the
// queue's outputs, taken in order by the batch controller and removed by the batch assets. It is
// a progress job, which the user may pause and cancel.
//
// The queue owns the items in its two lists and deletes an item when it is removed. Its
// recursive mutex guards the lists, the item flags and the counts: operations that hold it call
// one another (cancel removes each waiting item). Items are queued on the GUI thread and staged
// and removed on worker threads. The job registry's lock comes before the queue's; no queue
// operation takes the registry's lock. The outputs are set up by the queue's owner before items
// are queued.
class BatchQueue : public Queue, public Workie
{
public:
    explicit BatchQueue(const MString &name);
    ~BatchQueue() override;

    // Queues the item and takes it over: it gets copies of the file, gallery, copy and metadata
    // outputs (a rename template ending in a source-extension token takes the written file's
    // token instead), is released and appended. The first item of an empty queue starts a new
    // run. Then the batch controller is woken and the state published.
    virtual void queueItem(BatchItem *item);
    // Removes and deletes a waiting or active item; an active one that was not cancelled counts as
    // completed. The state is published either way.
    virtual void removeItem(BatchItem *item);
    // Moves a waiting item to the active ones; any other item changes nothing.
    void makeActiveItem(BatchItem *item);
    // The first waiting item that is not held, or null; null while the queue is paused.
    BatchItem *getNextRunable();

    int runableCount() const;
    int pausedCount() const;
    int totalCount() const override;
    int activeCount() const override;
    int completedCount() const override;
    bool paused() const { return isPaused(); }
    // Removes every waiting item (through removeItem) and marks the active ones cancelled.
    void doCancel();

    // The outputs, in order, which the owner fills before items are queued.
    OutputList &outputs() { return m_outputs; }
    // Whether any output, enabled or not, asks for a job name (after initAskForJob).
    bool askForJob() const { return m_askForJob; }
    void initAskForJob();
    // The first of the per-language names.
    QString firstName() const { return m_names.value(0); }
    bool isOnHeap() const override { return true; }

    // --- Workie --------------------------------------------------------------------------------
    QString name() const override { return m_name; }
    QString description() const override { return QString(); }
    QString currentJob() const override { return QStringLiteral("%CURRENT_JOB%"); }
    QString currentItem() const override { return QStringLiteral("%ACTIVE_ITEM%"); }
    int remaining() const override { return runableCount(); }
    int completed() const override { return completedCount(); }
    int totalJobs() const override;
    bool isPaused() const override;
    // Pauses or resumes the queue and holds or releases every waiting item with it; active items
    // run to their end. Publishes nothing and wakes nothing (the job registry does that).
    void setPaused(bool paused) override;
    bool isIdle() const override;
    // doCancel, then the queue counts as cancelled and no longer paused.
    void cancel() override;
    bool isPausable() const override { return true; }
    bool isCancelable() const override { return true; }
    bool isComplete() const override;
    bool isCancelled() const override;

    // --- RegisteredQueue -----------------------------------------------------------------------
    QUuid importJobUid() const override { return m_importJobId; }
    bool canDeleteIfTemporary() const override { return canDeleteIfTempQueue; }

    // For a temporary queue: the import job that feeds it.
    QUuid m_importJobId;
    // A temporary copy of a user queue, made for one folder import.
    bool isTempQueue = false;
    bool canDeleteIfTempQueue = true;
    // For a temporary queue, the name of the queue it stands for; items record it.
    MString originalTempQueueName;

protected:
    // The preview-building queue queues without publishing its state.
    bool m_publishesQueueing = true;

private:
    mutable std::recursive_mutex m_mutex;
    OutputList m_outputs;
    bool m_askForJob = false;
    bool m_paused = false;
    bool m_cancelled = false;
    int m_completedCount = 0;
    QList<BatchItem *> m_pendingItems;
    QList<BatchItem *> m_activeItems;
    MString m_name;
    QStringList m_names;
};
