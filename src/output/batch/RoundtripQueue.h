#pragma once

#include "BatchQueue.h"
#include "ExternalEditor.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The internal queue behind "Edit with <editor>...": every version sent to it is rendered to an
// edit copy beside its image ("<version>_edit.tif"), the copy is registered for import into the
// version's catalog, and the copies are handed to the external editor in groups of up to ten,
// a group once all of its versions are rendered (or dropped). The user never sees it as a queue:
// it has no file and stays out of the panes.
//
// Lock order: the queue lock, then the job controller's mutex, then the editor's launch lock.
// queueItem and removeItem take the controller's mutex and the queue lock one after the other;
// only a cancel runs removeItem inside the queue lock.
class RoundtripQueue : public BatchQueue
{
public:
    class Job
    {
    public:
        enum eState : int { Queued = 0, Done = 1, Failed = 2 };

        Job() = default;
        explicit Job(const BatchItem *item) : m_item(item) {}
        const BatchItem *item() const { return m_item; }
        eState state() const { return m_state; }
        void setState(eState state) { m_state = state; }
        QString outputPath() const { return m_outputPath; }
        void setOutputPath(const QString &path) { m_outputPath = path; }

    private:
        const BatchItem *m_item = nullptr;
        eState m_state = Queued;
        QString m_outputPath;
    };

    // The groups of jobs: at most ten each, in the order their items were queued; a group is
    // opened in the editor and dropped when none of its jobs is queued any more.
    class JobController
    {
    public:
        using Opener = std::function<void(const QStringList &files)>;

        // Into the newest group, unless there is none or it is full.
        void addItem(BatchItem *item);
        // The item's job is done (with the file its first output wrote) or failed; a group that
        // is complete opens its existing edit copies together.
        void removeItem(BatchItem *item);
        // Who opens a complete group's files: the external editor unless set.
        void setOpener(Opener opener);
        // The jobs of every open group, for the log and the tests.
        QList<QList<Job>> groups() const;

    private:
        mutable std::mutex m_mutex;
        QList<QList<Job>> m_groups;
        Opener m_opener;
    };

    // The edit copies' colour spaces: the display names and profile files of the output
    // profiles, by the editor settings' colour space; both end with an empty entry.
    static const QStringList &profilesDisplay();
    static const QStringList &profiles();

    // Made on first use; lives until the process ends.
    static RoundtripQueue *instance();
    // The program has one (instance()); tests make their own.
    RoundtripQueue();
    ~RoundtripQueue() override;

    bool isOnHeap() const override { return false; }
    bool isInternal() const override { return true; }
    // Nothing to store: the queue is made anew at every start from the editor's settings.
    bool saveQueue() override { return true; }

    // The editor's rendering settings reach the queue's one output; items already queued keep
    // their copies.
    void setSettings(const ExternalEditor::EditorSettings &settings);

    void queueItem(BatchItem *item) override;
    // Registers the written edit copy for import, completes the item's job, then removes the
    // item as any queue does (which deletes it).
    void removeItem(BatchItem *item) override;
    // An import job, in the root database, for the edit copy at path in the item's catalog
    // folder; false (logged) when none was made.
    bool importFile(const BatchItem *item, const QString &path);

    JobController &jobs() { return m_jobs; }

    // The file the item's first output wrote, or empty.
    static QString writtenFile(const BatchItem *item);

private:
    JobController m_jobs;
};
