#pragma once

#include "QueueListCommands.h"

class PrintQueue;

// The undoable changes of the print queue list (QueueListCommands.h says how each works): the
// globals' print list and the ".queue" files of the layouts folder change together. The built-in
// "Print" queue takes no part in searches or names, and a queue listed by a command goes before
// it, so it stays last. A queue printing a page (one with active items, whose page task and the
// print controller point at it) is neither deleted nor taken back by an undo: the user is told
// and the step fails.

// Registers a queue its caller made and filled under a unique name, saved, listed and announced.
class NewPrintQueueCommand : public NewQueueCommand
{
public:
    explicit NewPrintQueueCommand(PrintQueue *queue);
};

// Deletes the queues whose files are given; only those whose files reached the trash go.
class DeletePrintQueueCommand : public DeleteQueueCommand
{
public:
    explicit DeletePrintQueueCommand(const QStringList &files);
};

// Renames a queue to a name no other listed queue or file has, the new file written first.
class RenamePrintQueueCommand : public RenameQueueCommand
{
public:
    RenamePrintQueueCommand(PrintQueue *queue, const QString &wantedName);
};

// Copies the queue whose file is given into "<name> copy" (made unique), without a hot key.
class DuplicatePrintQueueCommand : public DuplicateQueueCommand
{
public:
    explicit DuplicatePrintQueueCommand(const QString &sourceFile);
};
