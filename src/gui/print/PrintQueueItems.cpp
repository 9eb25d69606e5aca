/*
 * Turns catalog versions into items of a print queue. staticQueueItems looks up each hierarchy id,
 * writes settings still pending, queues one item per version found, then refreshes the queue and
 * wakes the controller. The row lookup and the reach (progress, closing message, wake-up) sit in
 * two function-local statics, so a replacement holds for later calls until it is put back. Notices
 * that name a queue are resolved by queueNamed and take the same path without interaction.
 */
#include "PrintQueueItems.h"

#include "BatchQueueItems.h"

#include "CatalogTables.h"
#include "Commander.h"
#include "ContainerChildItem.h"
#include "ContainerTable.h"
#include "FilePrintBatch.h"
#include "Globals.h"
#include "PrintControllerAsset.h"
#include "PrintItem.h"
#include "PrintQueue.h"
#include "QueueItemNotices.h"

#include <QCoreApplication>
#include <QDebug>

namespace PrintQueueItems {

namespace {

// The context is spelled out because a free function has no class to supply one; under another
// context the translations would not be found.
QString tr(const char *text)
{
    return QCoreApplication::translate("PrintQueueTableView", text);
}

std::optional<Row> catalogRow(const HID &hid)
{
    ContainerChildItem item;
    item.setHid(hid);
    ContainerTable *table = CatalogTables::instance().containerTable();
    if (!table || !table->getItemByHid(item))
        return std::nullopt;
    return Row{item.name(), item.id()};
}

RowLookup &rowLookup()
{
    static RowLookup lookup = catalogRow;
    return lookup;
}

Reach programReach()
{
    // The lambdas read globals and the instances when called, so the parent is the window on top
    // at that moment, or none while globals is null.
    Reach reach;
    // Window-modal over the window the user works in (the main window is a layer above).
    reach.makeProgress = [](int maximum) {
        return QueueingProgress::makeDialog(tr("Preparing images..."), tr("Cancel"), maximum,
                                            globals ? globals->getTopWindow() : nullptr);
    };
    reach.tellDone = [](const QString &text) { Commander::the()->showMessage(text, 2, false); };
    reach.wakeController = [] { PrintControllerAsset::instance()->queueChanged(); };
    return reach;
}

Reach &reach()
{
    static Reach installed = programReach();
    return installed;
}

} // namespace

void setRowLookup(RowLookup lookup)
{
    rowLookup() = lookup ? std::move(lookup) : RowLookup(catalogRow);
}

void setReach(Reach replacement)
{
    // An empty member falls back to the program's function, not to one installed earlier: giving
    // tellDone alone also puts the program's makeProgress and wakeController back.
    const Reach program = programReach();
    Reach &current = reach();
    current.makeProgress = replacement.makeProgress ? replacement.makeProgress : program.makeProgress;
    current.tellDone = replacement.tellDone ? replacement.tellDone : program.tellDone;
    current.wakeController = replacement.wakeController ? replacement.wakeController : program.wakeController;
}

void resetReach()
{
    reach() = programReach();
}

int staticQueueItems(const QList<HID> &hids, PrintQueue *queue, bool interactive)
{
    Q_ASSERT(queue);
    if (!queue)
        return 0;
    if (!queue->printer())
        queue->rebuildPrinter(true);
    // One job id per call, taken even when nothing comes of it, so the next call's is the next.
    const int jobId = queue->jobId();
    queue->incrementJobId();
    if (queue->totalCount() == 0)
        queue->setPartialPages(!queue->continuousPrinting());

    std::unique_ptr<QueueingProgress> progress;
    if (interactive)
        progress = reach().makeProgress(int(hids.size()));
    // Every id is looked up before the first item is made, so the pending settings of all found
    // versions can be written in one go ahead of queueing.
    QList<std::pair<HID, Row>> found;
    QList<std::pair<HID, DbID>> versions;
    for (const HID &hid : hids) {
        const std::optional<Row> row = rowLookup()(hid);
        if (!row) {
            qDebug().noquote() << QStringLiteral("Could not add hid to printqueue: %1:%2").arg(hid.database()).arg(hid.id());
            continue;
        }
        found.append({hid, *row});
        versions.append({hid, row->id});
    }
    // The pages render through proxies that read the catalog: an edit still waiting for the
    // settings writer goes there first.
    BatchQueueItems::writePendingSettings(versions);

    int queued = 0;
    int handed = 0;
    for (const auto &[hid, row] : std::as_const(found)) {
        queue->queueItem(new PrintItem(row.name, row.id, hid, jobId));
        ++queued;
        if (progress) {
            // The dialog moves on the first item and on every tenth after it: with 25 versions
            // found of 25 it is set to 1, 11 and 21, then to 25 after the loop. Cancel is checked
            // after each item, so the one just queued stays and is counted.
            if (handed % 10 == 0)
                progress->setValue(queued);
            ++handed;
            if (progress->wasCanceled())
                break;
        }
    }
    // These closing steps also run after a cancel and when no version was found.
    queue->updateDialog();
    if (interactive) {
        if (progress)
            progress->setValue(int(hids.size()));
        if (queued > 0)
            reach().tellDone(tr("%1 versions sent to %2 print batch").arg(queued).arg(queue->name()));
    }
    queue->checkShowPrintDialog();
    reach().wakeController();
    return queued;
}

PrintQueue *queueNamed(const QString &name)
{
    if (!globals)
        return nullptr;
    // A copy: queueing refreshes the panes, and nothing may change the list under the walk.
    const QList<RegisteredQueue *> listed = globals->getPrintList();
    for (RegisteredQueue *entry : listed) {
        // An entry that is no print queue fails the first cast and is passed over; a
        // FilePrintBatch is passed over even when its name matches.
        auto *queue = dynamic_cast<PrintQueue *>(entry);
        if (queue && !dynamic_cast<FilePrintBatch *>(queue) && queue->name() == name)
            return queue;
    }
    return nullptr;
}

void installNoticeHandler()
{
    NotifyPrintQueueItems::setHandler([](const QList<HID> &items, const MString &queueName) {
        if (PrintQueue *queue = queueNamed(queueName.qstring()))
            staticQueueItems(items, queue, false);
        else
            qDebug().noquote() << "No print queue named" << queueName.qstring() << "takes" << items.size() << "images";
    });
}

} // namespace PrintQueueItems
