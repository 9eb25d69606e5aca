#pragma once

#include "MCommand.h"

#include <QStringList>

class BatchQueue;

// The undoable changes of the batch queue list: each changes the global batch list and the queue
// files (one per queue in the batches folder) together, and tells the queue panes. Each does its
// work when it is made; its first redo, run by the push, only reports whether that work was done
// (a command whose work failed thus never enters the history). Later redos repeat the work. The
// commands find queues by their files in the batch list, internal queues skipped, and never own
// a queue: a queue taken out of the list is deleted. Deleted files go to the system trash, so an
// undo takes them back out. GUI thread.

// Registers a queue its caller made and filled: the queue gets a name no listed queue or file has
// (the wanted name, else with "_1", "_2" ...), is saved, listed and announced. A queue that could
// not be saved is listed all the same for this run, and the failure is told.
class NewBatchQueueCommand : public MCommand
{
public:
    explicit NewBatchQueueCommand(BatchQueue *queue);
    bool undo() override;
    bool redo() override;

private:
    QStringList m_files;
    QStringList m_trashFiles;
    bool m_firstRedo = true;
    bool m_done = false;
};

// Deletes the queues whose files are given; files that do not exist are ignored. Only queues
// whose files reached the trash are taken out of the list (the others would come back at the
// next start); when any did not, the user is told.
class DeleteBatchQueueCommand : public MCommand
{
public:
    explicit DeleteBatchQueueCommand(const QStringList &files);
    bool undo() override;
    bool redo() override;

private:
    // Trashes the files and drops their queues; the files that did not reach the trash are
    // forgotten. True when all did.
    bool trashFiles();

    QStringList m_files;
    QStringList m_trashFiles;
    bool m_firstRedo = true;
};

// Renames a queue to a name no other listed queue or file has; the file is written under the new
// name before the old one is removed, so a failed write keeps the queue and its file as they were.
class RenameBatchQueueCommand : public MCommand
{
public:
    RenameBatchQueueCommand(BatchQueue *queue, const QString &wantedName);
    bool undo() override;
    bool redo() override;

    QString newName() const { return m_newName; }

private:
    QString m_oldName;
    QString m_newName;
    bool m_firstRedo = true;
    bool m_done = false;
};

// Copies the queue whose file is given into a new queue named after it with " copy" (made unique),
// in every language, without a hot key; saved, listed and announced.
class DuplicateBatchQueueCommand : public MCommand
{
public:
    explicit DuplicateBatchQueueCommand(const QString &sourceFile);
    bool undo() override;
    bool redo() override;

    QString copyName() const { return m_copyName; }

private:
    // Copies the source file to the copy's file and lists the queue read from it.
    bool makeCopy();

    QString m_sourceFile;
    QString m_copyName;
    bool m_firstRedo = true;
    bool m_done = false;
};
