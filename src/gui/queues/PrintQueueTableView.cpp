/*
 * Lists the user's print queues and turns menu entries, cell edits and drops into work on them.
 * The undoable commands come from one set of function objects shared by all tables: offers()
 * reports an empty one as not offered, and the slots do nothing to a queue without it. A maker
 * returns a command whose work is already done, or null, and push() labels it and hands it to the
 * Commander. Versions to print pass through queueItems(), which settles the target queue, and then
 * staticQueueItems().
 */
#include "PrintQueueTableView.h"

#include "Commander.h"
#include "FilePrintBatch.h"
#include "Globals.h"
#include "MUndoCommand.h"
#include "PrintQueue.h"
#include "PrintQueueItems.h"
#include "PrintQueueView.h"
#include "Prompter.h"
#include "QueueModel.h"

#include <QDropEvent>

#include <algorithm>

#include <memory>

namespace {

PrintQueueCommandMakers &installedMakers()
{
    // Built on first use, so makers can be installed before a table exists, whatever the order of
    // static initialisation.
    static PrintQueueCommandMakers makers;
    return makers;
}

void push(MUndoCommand *command, const QString &text)
{
    // The text is set first; the command is not touched again after the push.
    command->setText(text);
    Commander::the()->push(command);
}

} // namespace

PrintQueueTableView::PrintQueueTableView(QWidget *parent) : QueueTableView(parent)
{
    setAcceptDrops(true);
    // Read before the rows come: the first row is selected as it comes, which stores its name.
    const QString remembered = rememberedName();
    listQueues(globals ? globals->getPrintList() : QList<RegisteredQueue *>(), remembered);
}

bool PrintQueueTableView::lists(Queue *queue) const
{
    // The built-in queue is ruled out by its type, not its name, so a user's queue with the same
    // name is still listed.
    return dynamic_cast<PrintQueue *>(queue) && !dynamic_cast<FilePrintBatch *>(queue);
}

QString PrintQueueTableView::emptyText() const
{
    const QList<RegisteredQueue *> queues = globals ? globals->getPrintList() : QList<RegisteredQueue *>();
    const bool builtIn = std::any_of(queues.cbegin(), queues.cend(),
                                     [](RegisteredQueue *queue) { return dynamic_cast<FilePrintBatch *>(queue); });
    if (!builtIn)
        return QueueTableView::emptyText();
    return tr("File > Print... prints through the built-in Print queue, which is not listed here. Right-click here, "
              "or press the menu key, for New... to make a print queue of your own.");
}

void PrintQueueTableView::dropped(Queue *queue, QDropEvent *event)
{
    const QList<HID> hids = droppedVersions(event);
    // A drop that carries no versions ends here, without the message queueItems() may show.
    if (auto *print = dynamic_cast<PrintQueue *>(queue); print && !hids.isEmpty())
        queueItems({}, hids, print);
}

void PrintQueueTableView::openDialog(Queue *queue)
{
    auto *print = dynamic_cast<PrintQueue *>(queue);
    if (!print)
        return;
    if (PrintQueueView *dialog = print->dialog())
        dialog->showDialog();
}

void PrintQueueTableView::openDialog(const QModelIndex &index)
{
    // Checked first because queueForRow() asserts that the row exists.
    if (index.isValid())
        openDialog(queueModel()->queueForRow(index.row()));
}

bool PrintQueueTableView::offers(const QString &key) const
{
    const PrintQueueCommandMakers &makers = installedMakers();
    // The keys are those QueuePopupMenu gives its entries.
    if (key == QLatin1String("Settings"))
        return PrintQueue::hasDialogMaker();
    if (key == QLatin1String("NewQueue"))
        return bool(makers.makeNew);
    if (key == QLatin1String("DupQueue"))
        return bool(makers.makeDuplicate);
    if (key == QLatin1String("RenQueue"))
        return bool(makers.makeRename);
    if (key == QLatin1String("DelQueue"))
        return bool(makers.makeDelete);
    // Other keys, such as "Hotkey" or "Start", depend on no installed maker.
    return true;
}

MUndoCommand *PrintQueueTableView::makeDeleteCommand(const QString &file)
{
    // Null tells QueuePopupMenu::doDelete() that nothing was deleted, so it keeps its queue.
    return installedMakers().makeDelete ? installedMakers().makeDelete(file) : nullptr;
}

void PrintQueueTableView::queueItems(const QStringList &files, const QList<HID> &hids, PrintQueue *queue)
{
    auto *target = dynamic_cast<PrintQueue *>(queueOrSelected(queue));
    if (!target) {
        Prompter::current()->tellInformation(tr("Lumora Pro"), tr("There are no print batches."));
        return;
    }
    staticQueueItems(files, hids, target, true);
}

int PrintQueueTableView::staticQueueItems(const QStringList &, const QList<HID> &hids, PrintQueue *queue,
                                          bool interactive)
{
    return PrintQueueItems::staticQueueItems(hids, queue, interactive);
}

QString PrintQueueTableView::newQueueName()
{
    return uniqueName(tr("new batch"), globals ? globals->getPrintList() : QList<RegisteredQueue *>());
}

void PrintQueueTableView::setCommandMakers(PrintQueueCommandMakers makers)
{
    // Replaces all four makers at once. Tables read them at each call, so existing ones follow the
    // change at their next use.
    installedMakers() = std::move(makers);
}

const PrintQueueCommandMakers &PrintQueueTableView::commandMakers()
{
    return installedMakers();
}

void PrintQueueTableView::doNew()
{
    // Tested before the queue is made, since without a maker nothing would take it over.
    if (!installedMakers().makeNew)
        return;
    auto *queue = new PrintQueue(MString(newQueueName()));
    // Every language's name too: the first is the one its file is stored under.
    queue->setName(MString(queue->name()));
    // On the contact sheet before the command saves it, so that its file says so too.
    queue->changeFormat(PrintQueue::ContactFormat);
    // The command takes the queue over, lists it and tells the panes: from here on it is undoable.
    MUndoCommand *command = installedMakers().makeNew(queue);
    // With no command the queue was not taken over, so it is still owned here and must be deleted.
    if (!command) {
        delete queue;
        return;
    }
    // The name is read only now because the maker may have changed it to make it unique.
    push(command, tr("New batch '%1'").arg(queue->name()));
    openDialog(queue);
}

void PrintQueueTableView::doDupe(Queue *queue)
{
    auto *print = dynamic_cast<PrintQueue *>(queue);
    if (!print || !installedMakers().makeDuplicate)
        return;
    // The file the queue was read from, as Delete names it.
    if (MUndoCommand *command = installedMakers().makeDuplicate(print->queueFilePath()))
        push(command, tr("Duplicate batch '%1'").arg(print->name()));
}

void PrintQueueTableView::doRename(Queue *queue, int, const QString &text)
{
    auto *print = dynamic_cast<PrintQueue *>(queue);
    if (!print)
        return;
    // The typed text is dropped; refreshing the row shows the queue's real name again.
    if (text.isEmpty() || !installedMakers().makeRename) {
        itemUpdated(queue);
        return;
    }
    // The rename is done once the maker returns, so the command's text carries the new name.
    if (MUndoCommand *command = installedMakers().makeRename(print, text))
        push(command, tr("Rename batch '%1'").arg(print->name()));
    else
        itemUpdated(queue);
}

void PrintQueueTableView::handleItemAdded(Queue *)
{
    // Only the first queue to arrive is selected; later ones leave the selection alone.
    if (queueModel()->rowCount() == 1)
        setSelectedItemName(queueModel()->queueForRow(0)->name());
}

void PrintQueueTableView::handleItemRemoved(Queue *)
{
    // A selection that still has a name is kept, and an emptied table is not asked for row 0.
    if (selectedItemName().isEmpty() && queueModel()->rowCount() > 0)
        setSelectedItemName(queueModel()->queueForRow(0)->name());
}

void PrintQueueTableView::handleItemUpdated(Queue *queue)
{
    // The selection is stored by name, so a lone queue's rename must be followed. The index test
    // ignores queues this table does not list.
    if (queueModel()->rowCount() == 1 && queueModel()->itemIndex(queue) >= 0)
        setSelectedItemName(queue->name());
}
