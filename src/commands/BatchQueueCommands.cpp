/*
 * Fits batch queues to the shared queue list commands. BatchQueueList answers what those commands
 * need to know of a list (its entries, file names, loading, naming, adding and removing), and each
 * command class here only passes that one list to its base, which does the work.
 */
#include "BatchQueueCommands.h"

#include "BatchQueue.h"
#include "Globals.h"

#include <QCoreApplication>

namespace {

// Unchecked, so the queue must really be a BatchQueue; those from userQueue and read are.
BatchQueue &asBatch(Queue &queue) { return static_cast<BatchQueue &>(queue); }

// The batch list: its queues are all batch queues, the internal ones skipped.
class BatchQueueList final : public QueueList
{
public:
    BatchQueueList()
        : QueueList("BatchQueueCommands",
                    QT_TRANSLATE_NOOP("BatchQueueCommands", "The batch '%1' could not be saved to %2."), "queue")
    {
    }

    const QList<RegisteredQueue *> &listed() const override { return globals->getBatchList(); }
    Queue *userQueue(RegisteredQueue *listed) const override
    {
        // Null for an entry of another type as well as for an internal queue, so one test by the
        // caller skips both.
        auto *queue = dynamic_cast<BatchQueue *>(listed);
        return queue && !BatchQueue::isExcluded(queue) ? queue : nullptr;
    }
    QString buildFilename(const QString &name) const override { return BatchQueue::buildFilename(name); }
    QString queueFilePath(const Queue &queue) const override
    {
        return static_cast<const BatchQueue &>(queue).queueFilePath();
    }
    std::unique_ptr<Queue> read(const QString &file, QString *error) const override
    {
        // The name is a placeholder for loadQueue to work on. After a failed load the half-filled
        // queue is destroyed here and the caller gets null.
        auto queue = std::make_unique<BatchQueue>(MString("default"));
        if (!BatchQueue::loadQueue(file, queue.get(), error))
            return nullptr;
        return queue;
    }
    // A queue no pane lists yet has nobody to tell.
    void nameUnlisted(Queue &queue, const QString &name) const override
    {
        asBatch(queue).setNamesQuietly(MString(name));
    }
    void rename(Queue &queue, const QString &name) const override { asBatch(queue).setName(MString(name)); }
    void add(Queue *queue) const override { globals->addBatchQueue(queue); }
    void remove(Queue *queue) const override { globals->removeBatchQueue(queue); }
};

const QueueList &batchQueueList()
{
    // One list for all commands, made at first use and kept until the program ends, so references
    // to it outlast any command.
    static const BatchQueueList list;
    return list;
}

} // namespace

NewBatchQueueCommand::NewBatchQueueCommand(BatchQueue *queue) : NewQueueCommand(batchQueueList(), queue) {}

DeleteBatchQueueCommand::DeleteBatchQueueCommand(const QStringList &files)
    : DeleteQueueCommand(batchQueueList(), files)
{
}

RenameBatchQueueCommand::RenameBatchQueueCommand(BatchQueue *queue, const QString &wantedName)
    : RenameQueueCommand(batchQueueList(), queue, wantedName)
{
}

DuplicateBatchQueueCommand::DuplicateBatchQueueCommand(const QString &sourceFile)
    : DuplicateQueueCommand(batchQueueList(), sourceFile)
{
}
