/*
 * Carries the print controller's reports to the print queues, their dialogs and the user.
 * install() hooks four callbacks into the controller; each builds a short-lived notice whose
 * constructor posts a second one of the same class to the asset hub. The posted notice does the
 * work in run(), which first finds the queue again through listedQueue() and gives up on null. A
 * finished page or batch ends with queueChanged() on the controller.
 */
#include "PrintNotices.h"

#include "AssetHub.h"
#include "Globals.h"
#include "PrintControllerAsset.h"
#include "PrintItem.h"
#include "PrintPageAsset.h"
#include "PrintQueue.h"
#include "PrintQueueView.h"
#include "Prompter.h"

#include <QCoreApplication>
#include <QDir>

PrintQueue *PrintQueueNotice::listedQueue() const
{
    if (!globals)
        return nullptr;
    // The carried pointer is only compared: the queue may be gone.
    const QList<RegisteredQueue *> listed = globals->getPrintList();
    // The list can hold other kinds of queue, for which the cast gives null. A live queue is cast
    // up to the base before comparing, since the base part may lie at another address than the
    // whole object. A new queue allocated where a deleted one lay still has to match by name.
    for (RegisteredQueue *registered : listed) {
        auto *queue = dynamic_cast<PrintQueue *>(registered);
        if (queue && static_cast<PrintControllerQueue *>(queue) == m_queue && queue->name() == m_name)
            return queue;
    }
    return nullptr;
}

NotifyPrintQueuePageComplete::NotifyPrintQueuePageComplete(PrintControllerQueue *queue, const QString &name)
    : PrintQueueNotice(queue, name)
{
    // The overload with the bool just stores its arguments; calling this constructor again here
    // would post notices without end.
    AssetHub::instance()->send(new NotifyPrintQueuePageComplete(true, queue, name));
}

void NotifyPrintQueuePageComplete::run()
{
    PrintQueue *queue = listedQueue();
    if (!queue)
        return;
    // Also while paused: the page is on paper, and left active its items would be printed again
    // by the next page in place of the items that page should take.
    const QList<PrintItem *> printed = queue->getActiveList();
    // The loop runs over a local copy of the list, so removing items from the queue does not
    // disturb it. An item that removeItem() refuses is not counted.
    for (PrintItem *item : printed) {
        if (queue->removeItem(item, true))
            queue->setCompletedCount(queue->completedCount() + 1);
    }
    PrintControllerAsset::instance()->queueChanged();
}

NotifyPrintQueueUpdateDialog::NotifyPrintQueueUpdateDialog(PrintControllerQueue *queue, const QString &name)
    : PrintQueueNotice(queue, name)
{
    AssetHub::instance()->send(new NotifyPrintQueueUpdateDialog(true, queue, name));
}

void NotifyPrintQueueUpdateDialog::run()
{
    PrintQueue *queue = listedQueue();
    if (queue && !queue->paused())
        queue->updateDialog();
}

NotifyPrintQueueComplete::NotifyPrintQueueComplete(PrintControllerQueue *queue, const QString &name)
    : PrintQueueNotice(queue, name)
{
    AssetHub::instance()->send(new NotifyPrintQueueComplete(true, queue, name));
}

void NotifyPrintQueueComplete::run()
{
    PrintQueue *queue = listedQueue();
    if (!queue || !queue->notifyQueueComplete())
        return;
    // Cleared before the messages, so a second completion notice returns above until the flag is
    // set again.
    queue->setNotifyQueueComplete(false);
    const int left = queue->waitCount();
    // A stopped batch with nothing left waiting is reported as complete. Queue name and file go
    // into one arg() call, which fills both places at once, so a queue name containing %2 is left
    // as it is.
    if (queue->stopped() && left > 0)
        Prompter::current()->showTransientMessage(QCoreApplication::translate("PrintQueue", "Print batch \"%1\" stopped; %n item(s) stay queued.", nullptr, left)
                                                          .arg(queue->name()),
                                                  2.0);
    else if (const QString file = queue->writtenFile(); queue->outputToFile() && !file.isEmpty())
        // The file is named: it is another than the one chosen when that one existed.
        Prompter::current()->showTransientMessage(QCoreApplication::translate("PrintQueue", "Print batch \"%1\" complete: written to %2.")
                                                          .arg(queue->name(), QDir::toNativeSeparators(file)),
                                                  4.0);
    else
        Prompter::current()->showTransientMessage(
                QCoreApplication::translate("PrintQueue", "Print batch \"%1\" complete.").arg(queue->name()), 2.0);
    if (queue->outputToFile())
        queue->rebuildPrinter(false);
    // PrintPageAsset reads the queue's printer and layout, so both are renewed before the preview.
    queue->regenLayout();
    queue->regenPreview();
    PrintControllerAsset::instance()->queueChanged();
}

NotifyPrintQueueError::NotifyPrintQueueError(PrintControllerQueue *queue, const QString &name, const QString &message)
    : PrintQueueNotice(queue, name), m_message(message)
{
    AssetHub::instance()->send(new NotifyPrintQueueError(true, queue, name, message));
}

void NotifyPrintQueueError::run()
{
    // Also when the queue paused itself meanwhile: the user must hear why nothing was printed.
    PrintQueue *queue = listedQueue();
    if (!queue)
        return;
    queue->handlePrintError();
    // A queue without a dialog still gets the warning. The lambda below holds its own copy of the
    // message because it runs after this notice has returned.
    if (PrintQueueView *dialog = queue->dialog())
        dialog->showDialog();
    // Once the notice has returned: the box's own loop would deliver the queue's next notices
    // inside this one.
    AssetHub::afterNotice([message = m_message] { Prompter::current()->tellWarning(QStringLiteral("Lumora Pro"), message); });
}

namespace printrun {

void install()
{
    const AssetPtr<PrintControllerAsset> controller = PrintControllerAsset::instance();
    // The null target marks a real print, not a preview. A queue that is no PrintQueue gets a null
    // page.
    controller->setPageMaker([](PrintControllerQueue *queue, QPainter *painter, PrintControllerAsset *owner) {
        auto *print = dynamic_cast<PrintQueue *>(queue);
        return print ? BaseAssetPtr(new PrintPageAsset(print, painter, nullptr, owner)) : BaseAssetPtr();
    });
    PrintControllerAsset::Notices &notices = PrintControllerAsset::notices();
    // The temporary dies at the end of the statement; by then its constructor has posted the
    // notice that will run.
    notices.pageComplete = [](PrintControllerQueue *queue, const QString &name) { NotifyPrintQueuePageComplete{queue, name}; };
    notices.queueComplete = [](PrintControllerQueue *queue, const QString &name) { NotifyPrintQueueComplete{queue, name}; };
    notices.updateDialog = [](PrintControllerQueue *queue, const QString &name) { NotifyPrintQueueUpdateDialog{queue, name}; };
    notices.error = [](PrintControllerQueue *queue, const QString &name, const QString &message) {
        NotifyPrintQueueError{queue, name, message};
    };
}

} // namespace printrun
