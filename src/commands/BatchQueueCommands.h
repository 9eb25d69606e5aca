#pragma once

#include "QueueListCommands.h"

class BatchQueue;

// The undoable changes of the batch queue list (QueueListCommands.h says how each works): the
// global batch list and the queue files, one per queue in the batches folder, change together.
// The internal queues take no part.

// Registers a queue its caller made and filled under a unique name, saved, listed and announced.
class NewBatchQueueCommand : public NewQueueCommand
{
public:
    explicit NewBatchQueueCommand(BatchQueue *queue);
};

// Deletes the queues whose files are given; only those whose files reached the trash go.
class DeleteBatchQueueCommand : public DeleteQueueCommand
{
public:
    explicit DeleteBatchQueueCommand(const QStringList &files);
};

// Renames a queue to a name no other listed queue or file has, the new file written first.
class RenameBatchQueueCommand : public RenameQueueCommand
{
public:
    RenameBatchQueueCommand(BatchQueue *queue, const QString &wantedName);
};

// Copies the queue whose file is given into "<name> copy" (made unique), without a hot key.
class DuplicateBatchQueueCommand : public DuplicateQueueCommand
{
public:
    explicit DuplicateBatchQueueCommand(const QString &sourceFile);
};
