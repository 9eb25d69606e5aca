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

class QDebug;

// A named queue of work: the base of the batch queues, the print queues and the folder
// favourites, as the globals object's registries hold them.
class Queue : public RegisteredQueue
{
public:
    ~Queue() override;

    // The display name.
    virtual QString name() const = 0;
    // Stores the queue; false when it could not be stored (the old store is then kept).
    virtual bool saveQueue() = 0;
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
    // Where the source and destination folders come from.
    enum FolderMode { AskFolder = 0, FixedFolder = 1, RelativeFolder = 2 };
    // Which develop settings the queue names.
    enum SettingsMode { CurrentSettings = 0, DefaultSettings = 1, ControlSettings = 2, FileSettings = 3 };

    // A queue with the defaults and an empty per-language name for every language.
    explicit BatchQueue(const MString &name);
    ~BatchQueue() override;

    // Sets the display name and every per-language name, then tells the panes.
    void setName(const MString &name);
    // The same without telling anyone: for a queue that no pane knows yet.
    void setNamesQuietly(const MString &name);
    // The per-language names by language number; the reader fills them.
    const QStringList &names() const { return m_names; }
    void setLanguageNames(const QStringList &names, const MString &displayName);
    // Tells the queue panes that the queue changed.
    void updateDialog();

    // --- The queue file (BatchQueueFile.cpp) ----------------------------------------------------

    // The file of a queue of that name in the batches folder of the user home. A name is one file
    // name there: "/", "\\", "%", control characters and a leading "." are percent-encoded, so no
    // name reaches another folder or hides its file.
    static QString buildFilename(const QString &name);
    // The file this queue is stored in: buildFilename of its first per-language name; the
    // built-in export and download queues have files of their own.
    virtual QString queueFilePath() const;
    // Writes the queue's file anew, atomically; false (logged) when it could not be written, and
    // the old file is then kept whole.
    bool saveQueue() override;
    // Removes the queue's file; a missing file is no failure.
    bool deleteQueue();
    // Reads the queue file at the path into the target, appending its outputs. False, with the
    // target unchanged and the reason in error, when there is no readable queue file there.
    static bool loadQueue(const QString &path, BatchQueue *target, QString *error = nullptr);
    // A new queue, owned by the caller, read from the file; named "default" with the defaults
    // when the file could not be read ("loadQueue failed" and the path are logged).
    static BatchQueue *loadQueue(const QString &path);
    // The internal queues (preview building, export, download, round trip), kept out of the queue
    // lists, menus, commands and notices; false for null.
    static bool isExcluded(const RegisteredQueue *queue);
    // Answered true by the internal queues.
    virtual bool isInternal() const { return false; }

    // --- What sending to the queue asks ---------------------------------------------------------

    bool needsSrcDir() const { return m_srcDirMode == AskFolder; }
    bool needsDstDir() const { return m_dstDirMode == AskFolder; }
    // Whether the destination, an output's sub-folder or rename template, or the folder template
    // of a copy that imports organised by template names the job ("jobname" or "jobseq").
    bool needsJobName() const;

    // Queues the item and takes it over: it gets copies of the enabled file, gallery, copy and
    // metadata outputs (a rename template ending in a source-extension token takes the written file's
    // token instead), is released and appended. The first item of an empty queue starts a new
    // run. Then the batch controller is woken and the state published.
    virtual void queueItem(BatchItem *item);
    // Removes and deletes a waiting or active item; an active one that was not cancelled counts as
    // completed. The state is published either way.
    virtual void removeItem(BatchItem *item);
    // Moves a waiting item to the active ones; any other item changes nothing. True when it moved:
    // of several stagers that saw the same item, one only has it.
    bool makeActiveItem(BatchItem *item);
    // The first waiting item that is not held, or null; null while the queue is paused.
    BatchItem *getNextRunable();

    int runableCount() const;
    int pausedCount() const;
    int totalCount() const override;
    int activeCount() const override;
    int completedCount() const override;
    bool paused() const { return isPaused(); }
    // The queue lock, for code that changes the outputs while the batch controller may copy them
    // into items (the catalog-folder prompt writes its answers back under it).
    std::recursive_mutex &queueLock() const { return m_mutex; }
    // Removes every waiting item (through removeItem) and marks the active ones cancelled.
    void doCancel();

    // The outputs, in order, which the owner fills before items are queued.
    OutputList &outputs() { return m_outputs; }
    const OutputList &outputs() const { return m_outputs; }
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

    // --- Settings, edited by the settings dialog and stored in the queue file --------------------

    MString srcDir() const { return m_srcDir; }
    void setSrcDir(const MString &folder) { m_srcDir = folder; }
    MString dstDir() const { return m_dstDir; }
    void setDstDir(const MString &folder) { m_dstDir = folder; }
    int dstDirMode() const { return m_dstDirMode; }
    bool srcDirRecursive() const { return m_srcDirRecursive; }
    bool dstDirFlatten() const { return m_dstDirFlatten; }
    bool promptOnce() const { return m_promptOnce; }
    int forceMip() const { return m_forceMip; }
    QString filterString() const { return m_filterString; }
    QString lastDstDir() const { return m_lastDstDir; }
    void setLastDstDir(const QString &folder) { m_lastDstDir = folder; }
    QString lastJobName() const { return m_lastJobName; }
    void setLastJobName(const QString &name) { m_lastJobName = name; }

    MString m_srcDir;
    MString m_dstDir;
    int m_srcDirMode = AskFolder;
    int m_dstDirMode = AskFolder;
    bool m_srcDirRecursive = false;
    bool m_dstDirFlatten = false;
    // Settings file of settings mode 3.
    MString m_settingsFile;
    int m_settingsMode = CurrentSettings;
    bool m_preserveRotation = true;
    bool m_preserveCrop = true;
    bool m_ignoreCrop = false;
    // The run-time prompts are asked once and their answers reused.
    bool m_promptOnce = false;
    int m_forceMip = 2;
    QString m_lastDstDir;
    QString m_lastJobName;
    // "All files", "All raw files" or one extension: which files of a folder sent are taken.
    QString m_filterString = QStringLiteral("All files");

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
    // Posts a refresh of the queue's pane row to the GUI thread; any thread.
    void announceProgress();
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

// One labelled line per setting, then each output with the operator of its kind.
QDebug operator<<(QDebug debug, const BatchQueue &queue);
