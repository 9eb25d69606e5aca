/*
 * Fills a table with the batch queues that are not excluded and turns the user's actions on its
 * rows into work on those queues. New, Duplicate, Rename and Delete are built as command objects;
 * the first three are pushed on the Commander here, while the delete command is handed to the
 * caller. Drops go through queueItems to BatchQueueing, which asks the questions and makes the
 * items. The selected name is shared state that the add and remove handlers keep up to date.
 */
#include "BatchQueueTableView.h"

#include "BatchQueue.h"
#include "BatchQueueCommands.h"
#include "BatchQueueDialog.h"
#include "BatchQueueing.h"
#include "Commander.h"
#include "Globals.h"
#include "Prompter.h"
#include "QueueModel.h"

#include <QDropEvent>

BatchQueueTableView::BatchQueueTableView(QWidget *parent) : QueueTableView(parent)
{
    setAcceptDrops(true);
    // Read before the rows come: each added row is selected in turn, which stores its name.
    const QString remembered = rememberedName();
    listQueues(globals ? globals->getBatchList() : QList<RegisteredQueue *>(), remembered);
}

bool BatchQueueTableView::lists(Queue *queue) const
{
    auto *batch = dynamic_cast<BatchQueue *>(queue);
    return batch && !BatchQueue::isExcluded(batch);
}

// A drop without versions, or on something that is no batch queue, does nothing. The null check
// matters: queueItems would take a null queue as a request for the selected one.
void BatchQueueTableView::dropped(Queue *queue, QDropEvent *event)
{
    const QList<HID> hids = droppedVersions(event);
    if (auto *batch = dynamic_cast<BatchQueue *>(queue); batch && !hids.isEmpty())
        queueItems({}, hids, batch);
}

void BatchQueueTableView::openDialog(Queue *queue)
{
    if (auto *batch = dynamic_cast<BatchQueue *>(queue); batch && BatchQueueDialog::hasDialogMaker())
        BatchQueueDialog::runDialog(*batch);
}

void BatchQueueTableView::openDialog(const QModelIndex &index)
{
    if (index.isValid())
        openDialog(queueModel()->queueForRow(index.row()));
}

bool BatchQueueTableView::offers(const QString &key) const
{
    // These two entries lead to the settings dialog, so they depend on a dialog maker being
    // installed; other keys are offered regardless.
    if (key == QLatin1String("Settings") || key == QLatin1String("NewQueue"))
        return BatchQueueDialog::hasDialogMaker();
    return true;
}

MUndoCommand *BatchQueueTableView::makeDeleteCommand(const QString &file)
{
    return new DeleteBatchQueueCommand({file});
}

void BatchQueueTableView::queueItems(const QStringList &files, const QList<HID> &hids, BatchQueue *queue)
{
    auto *target = dynamic_cast<BatchQueue *>(queueOrSelected(queue));
    if (!target) {
        Prompter::current()->tellInformation(tr("Lumora Pro"), tr("There are no batches in the job list."));
        return;
    }
    staticQueueItems(files, hids, target, true);
}

int BatchQueueTableView::staticQueueItems(const QStringList &, const QList<HID> &hids, BatchQueue *queue, bool interactive)
{
    return BatchQueueing::staticQueueItems(hids, queue, interactive);
}

QString BatchQueueTableView::newQueueName()
{
    // The whole batch list is compared, not just the listed rows, so a new name cannot match a
    // queue the table leaves out.
    return uniqueName(QStringLiteral("new queue"), globals ? globals->getBatchList() : QList<RegisteredQueue *>());
}

void BatchQueueTableView::doNew()
{
    std::unique_ptr<BatchSettingsDialog> dialog = BatchQueueDialog::makeDialog(BatchQueueing::mainWindow());
    if (!dialog)
        return;
    // The unique_ptr owns the queue while the dialog edits it, so leaving the dialog without
    // accepting deletes it and pushes nothing. Ownership is let go only once the settings are
    // saved and the command is about to be made.
    auto queue = std::make_unique<BatchQueue>(MString(newQueueName()));
    queue->setNamesQuietly(MString(queue->name()));
    dialog->setConfig(*queue);
    if (dialog->exec() != 1)
        return;
    dialog->saveConfig(*queue);
    BatchQueue *made = queue.release();
    auto *command = new NewBatchQueueCommand(made);
    command->setText(tr("New batch '%1'").arg(made->name()));
    Commander::the()->push(command);
}

void BatchQueueTableView::doDupe(Queue *queue)
{
    auto *batch = dynamic_cast<BatchQueue *>(queue);
    if (!batch)
        return;
    // The file the queue was read from, as Delete names it.
    auto *command = new DuplicateBatchQueueCommand(batch->queueFilePath());
    command->setText(tr("Duplicate batch '%1'").arg(batch->name()));
    Commander::the()->push(command);
}

void BatchQueueTableView::doRename(Queue *queue, int, const QString &text)
{
    auto *batch = dynamic_cast<BatchQueue *>(queue);
    if (!batch)
        return;
    // An empty name makes no command; the row is refreshed instead, so it shows the queue's
    // present name again.
    if (text.isEmpty()) {
        itemUpdated(queue);
        return;
    }
    auto *command = new RenameBatchQueueCommand(batch, text);
    // The text takes the name from the command rather than from the typed text, so the two agree
    // if the command settles on a different one.
    command->setText(tr("Rename batch '%1'").arg(command->newName()));
    Commander::the()->push(command);
}

void BatchQueueTableView::handleItemAdded(Queue *queue)
{
    setSelectedItemName(queue->name());
}

void BatchQueueTableView::handleItemRemoved(Queue *)
{
    // A removal that leaves another queue selected changes nothing. With the selection gone the
    // first row takes over, and with no rows left it stays empty.
    if (selectedItemName().isEmpty() && queueModel()->rowCount() > 0)
        setSelectedItemName(queueModel()->queueForRow(0)->name());
}

void BatchQueueTableView::handleItemUpdated(Queue *) {}
