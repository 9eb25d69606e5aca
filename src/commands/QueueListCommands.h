#pragma once

#include "MCommand.h"

#include <QStringList>

#include <memory>

class Queue;
class RegisteredQueue;

// One kind of queue list as the queue commands change it: a list of the globals object and the
// queue files of its folder, the batch list with its ".batch" files or the print list with its
// ".queue" files. The four commands below work alike on every kind; what tells the kinds apart
// (which listed queues are the user's, file names, reading a file, naming, where a queue goes in
// the list, whether one may be removed now, the texts) each kind answers here. A kind is one
// constant object that outlives its commands. GUI thread.
class QueueList
{
public:
    virtual ~QueueList() = default;
    QueueList(const QueueList &) = delete;
    QueueList &operator=(const QueueList &) = delete;

    // The globals' list of the kind, and the queue a listed entry is when the commands may touch
    // it (null for one they may not).
    virtual const QList<RegisteredQueue *> &listed() const = 0;
    virtual Queue *userQueue(RegisteredQueue *listed) const = 0;
    // The listed queues that the commands may touch, in list order.
    QList<Queue *> userQueues() const;
    // The file of a queue of that name, and the file a queue of this kind is stored in.
    virtual QString buildFilename(const QString &name) const = 0;
    virtual QString queueFilePath(const Queue &queue) const = 0;
    // A new queue read from the file; null, with the file and the reason in error, when there is
    // no readable queue file there.
    virtual std::unique_ptr<Queue> read(const QString &file, QString *error) const = 0;
    // Sets the display name and every language's name: of a queue no pane knows yet (a new one, a
    // copy), and of a listed one being renamed.
    virtual void nameUnlisted(Queue &queue, const QString &name) const = 0;
    virtual void rename(Queue &queue, const QString &name) const = 0;
    // Puts the queue into the globals' list, or takes it out (the caller deletes it).
    virtual void add(Queue *queue) const = 0;
    virtual void remove(Queue *queue) const = 0;
    // Whether the queue may be taken out of the list and deleted now; when not, the user has been
    // told why.
    virtual bool mayRemove(const Queue &queue) const;

    // The kind's text in its own translation context.
    QString tr(const char *text) const;
    // "The ... could not be saved" of the kind, with the queue's name and file.
    QString notSavedText(const Queue &queue) const;
    // What the log calls a queue of the kind ("queue", "print queue").
    const char *noun() const { return m_noun; }

protected:
    // context: the translation context of the kind's texts; notSaved: its message for a queue
    // file that could not be written, %1 the name and %2 the file.
    QueueList(const char *context, const char *notSaved, const char *noun);

private:
    const char *m_context;
    const char *m_notSaved;
    const char *m_noun;
};

// The undoable changes of a queue list, each of a list kind's subclass: each changes the list and
// the queue files together and tells the queue panes through the queue notifier. Each does its
// work when it is made; its first redo, run by the push, only reports whether that work was done,
// so a command whose work failed never enters the history. Later redos repeat the work. A queue
// taken out of the list is deleted, and an undo or redo that brings one back reads a new queue
// from its file, so nothing may keep a queue pointer across them. Deleted files go to the system
// trash, so an undo takes them back out.

// Registers a queue its caller made and filled: the queue gets a name no listed queue or file has
// (the wanted name, else with "_1", "_2" ...), in every language, is saved, listed and announced.
// A queue that could not be saved is listed all the same for this run, and the failure is told.
class NewQueueCommand : public MCommand
{
public:
    bool undo() override;
    bool redo() override;

protected:
    NewQueueCommand(const QueueList &list, Queue *queue);

private:
    const QueueList &m_list;
    QStringList m_files;
    QStringList m_trashFiles;
    bool m_firstRedo = true;
    bool m_done = false;
};

// Deletes the queues whose files are given; files that do not exist are ignored. Only queues
// whose files reached the trash are taken out of the list (the others would come back at the
// next start); when any did not, the user is told.
class DeleteQueueCommand : public MCommand
{
public:
    bool undo() override;
    bool redo() override;

protected:
    DeleteQueueCommand(const QueueList &list, const QStringList &files);

private:
    // Trashes the files of the queues that may be removed and drops those queues; the files that
    // did not reach the trash are forgotten. True when all did.
    bool trashFiles();

    const QueueList &m_list;
    QStringList m_files;
    QStringList m_trashFiles;
    bool m_firstRedo = true;
};

// Renames a queue, in every language, to a name no other listed queue or file has; the file is
// written under the new name before the old one is removed, so a failed write keeps the queue and
// its file as they were.
class RenameQueueCommand : public MCommand
{
public:
    bool undo() override;
    bool redo() override;

    QString newName() const { return m_newName; }

protected:
    RenameQueueCommand(const QueueList &list, Queue *queue, const QString &wantedName);

private:
    const QueueList &m_list;
    QString m_oldName;
    QString m_newName;
    bool m_firstRedo = true;
    bool m_done = false;
};

// Copies the queue whose file is given into a new queue named after it with " copy" (made unique),
// in every language, without a hot key; saved, listed and announced.
class DuplicateQueueCommand : public MCommand
{
public:
    bool undo() override;
    bool redo() override;

    QString copyName() const { return m_copyName; }

protected:
    DuplicateQueueCommand(const QueueList &list, const QString &sourceFile);

private:
    // Copies the source file to the copy's file and lists the queue read from it; a copy that
    // cannot be read is removed again.
    bool makeCopy();

    const QueueList &m_list;
    QString m_sourceFile;
    QString m_copyName;
    bool m_firstRedo = true;
    bool m_done = false;
};
