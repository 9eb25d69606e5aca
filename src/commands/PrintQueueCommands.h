#pragma once

#include "MCommand.h"

#include <QStringList>

class PrintQueue;

// The undoable changes of the print queue list, as the batch queue commands are for the batch
// list: each changes the globals' print list and the ".queue" files of the layouts folder together,
// and tells the queue panes. Each does its work when it is made; its first redo, run by the push,
// only reports whether that work was done (a command whose work failed never enters the history).
// Later redos repeat the work. Queues are found by their files in the print list, the built-in
// "Print" queue never: it takes no part in searches or names. The commands never own a queue: a
// queue taken out of the list is deleted, and an undo or redo that brings one back reads a new
// queue from its file, so nothing may keep a queue pointer across them. Deleted files go to the
// system trash, so an undo takes them back out. GUI thread.

// Registers a queue its caller made and filled: the queue gets a name no listed queue or file has
// (the wanted name, else with "_1", "_2" ...), in every language, is saved, listed and announced.
// A queue that could not be saved is listed all the same for this run, and the failure is told.
class NewPrintQueueCommand : public MCommand
{
public:
    explicit NewPrintQueueCommand(PrintQueue *queue);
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
class DeletePrintQueueCommand : public MCommand
{
public:
    explicit DeletePrintQueueCommand(const QStringList &files);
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

// Renames a queue, in every language, to a name no other listed queue or file has; the file is
// written under the new name before the old one is removed, so a failed write keeps the queue and
// its file as they were.
class RenamePrintQueueCommand : public MCommand
{
public:
    RenamePrintQueueCommand(PrintQueue *queue, const QString &wantedName);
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
class DuplicatePrintQueueCommand : public MCommand
{
public:
    explicit DuplicatePrintQueueCommand(const QString &sourceFile);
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
