#include "PrintQueueCommands.h"

#include "FilePrintBatch.h"
#include "Globals.h"
#include "PrintQueue.h"
#include "Prompter.h"

#include <QCoreApplication>

namespace {

PrintQueue &asPrint(Queue &queue) { return static_cast<PrintQueue &>(queue); }

// The print list: its queues are all print queues, the built-in "Print" queue skipped.
class PrintQueueList final : public QueueList
{
public:
    PrintQueueList()
        : QueueList("PrintQueueCommands",
                    QT_TRANSLATE_NOOP("PrintQueueCommands", "The print batch '%1' could not be saved to %2."),
                    "print queue")
    {
    }

    const QList<RegisteredQueue *> &listed() const override { return globals->getPrintList(); }
    Queue *userQueue(RegisteredQueue *listed) const override
    {
        auto *queue = dynamic_cast<PrintQueue *>(listed);
        return queue && !dynamic_cast<FilePrintBatch *>(queue) ? queue : nullptr;
    }
    QString buildFilename(const QString &name) const override { return PrintQueue::buildFilename(name); }
    QString queueFilePath(const Queue &queue) const override
    {
        return static_cast<const PrintQueue &>(queue).queueFilePath();
    }
    std::unique_ptr<Queue> read(const QString &file, QString *error) const override
    {
        auto queue = std::make_unique<PrintQueue>(MString("default"));
        if (!PrintQueue::loadQueue(file, queue.get())) {
            if (error)
                *error = QStringLiteral("%1: no readable print queue file").arg(file);
            return nullptr;
        }
        return queue;
    }
    // A print queue tells nobody of its name, listed or not.
    void nameUnlisted(Queue &queue, const QString &name) const override { asPrint(queue).setName(MString(name)); }
    void rename(Queue &queue, const QString &name) const override { asPrint(queue).setName(MString(name)); }

    // Lists the queue before the built-in "Print" queue, which stays last.
    void add(Queue *queue) const override
    {
        QList<RegisteredQueue *> &list = globals->getPrintList();
        qsizetype at = list.size();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (dynamic_cast<FilePrintBatch *>(list.at(i))) {
                at = i;
                break;
            }
        }
        list.insert(at, queue);
    }
    void remove(Queue *queue) const override { globals->removePrintQueue(queue); }

    // A queue with active items has a page being drawn, whose task and the print controller point
    // at the queue: it must not be deleted under them.
    bool mayRemove(const Queue &queue) const override
    {
        if (queue.activeCount() <= 0)
            return true;
        Prompter::current()->tellCritical(
                tr("Lumora Pro"),
                tr("The print batch '%1' is printing a page; cancel it before removing it.").arg(queue.name()));
        return false;
    }
};

const QueueList &printQueueList()
{
    static const PrintQueueList list;
    return list;
}

} // namespace

NewPrintQueueCommand::NewPrintQueueCommand(PrintQueue *queue) : NewQueueCommand(printQueueList(), queue) {}

DeletePrintQueueCommand::DeletePrintQueueCommand(const QStringList &files)
    : DeleteQueueCommand(printQueueList(), files)
{
}

RenamePrintQueueCommand::RenamePrintQueueCommand(PrintQueue *queue, const QString &wantedName)
    : RenameQueueCommand(printQueueList(), queue, wantedName)
{
}

DuplicatePrintQueueCommand::DuplicatePrintQueueCommand(const QString &sourceFile)
    : DuplicateQueueCommand(printQueueList(), sourceFile)
{
}
