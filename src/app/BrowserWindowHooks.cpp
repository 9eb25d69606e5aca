#include "BrowserWindowHooks.h"

#include "BatchQueue.h"
#include "BatchQueueDialog.h"
#include "BatchQueueing.h"
#include "DBView.h"
#include "CommanderNeighbours.h"
#include "DirectoryView.h"
#include "FileOpener.h"
#include "Globals.h"
#include "MarletApplication.h"
#include "MarletMainWindow.h"
#include "MenuCommandNeighbours.h"
#include "FilePrintBatch.h"
#include "PrintQueueItems.h"
#include "PrintQueueView.h"
#include "QueueToolBox.h"
#include "ThumbViewReach.h"
#include "UberWindow.h"

namespace {

// The browser window the user works in: the top window, which the main window's centre is.
UberWindow *topBrowserWindow()
{
    return dynamic_cast<UberWindow *>(globals ? globals->getTopWindow() : nullptr);
}

} // namespace

void installBrowserWindowHooks()
{
    // The thumbnail selection is filled with the lower hooks; the folder view is the browser
    // window's tree, through which the last folder comes back at a restart.
    CommanderNeighbours::installed().folderView = []() -> FolderView * {
        UberWindow *browser = topBrowserWindow();
        return browser ? browser->dirView() : nullptr;
    };

    // The catalogue tree is the tool box's, through which the last catalogue folders come back.
    CommanderNeighbours::installed().catalogueTree = []() -> CatalogueTreeView * {
        UberWindow *browser = topBrowserWindow();
        return browser && browser->toolBox() ? browser->toolBox()->dbView() : nullptr;
    };

    // The thumbnail menu's send asks what the queue needs (job name, destination, library) like
    // every other road into a batch queue.
    ThumbViewReach::installed().sendToBatch = [](Queue &queue, const QList<HID> &hids) {
        if (auto *batch = dynamic_cast<BatchQueue *>(&queue))
            BatchQueueing::staticQueueItems(hids, batch, true);
    };

    BatchQueueDialog::Senders senders;
    senders.mainWindow = []() -> QWidget * { return globals ? globals->getMainWindow() : nullptr; };
    senders.batchSelected = [](BatchQueue *queue) {
        if (UberWindow *browser = topBrowserWindow())
            browser->batchSelected(queue);
    };
    // A temporary queue (the batch convert dialog's) is already listed and has no file to copy
    // from: it takes the folder itself. Any other queue is copied from its file first.
    senders.sendFolder = [](const QString &folder, BatchQueue *queue) {
        if (UberWindow *browser = topBrowserWindow())
            browser->sendFolderToBatchQueue(folder, queue,
                                            queue && queue->isTempQueue ? UberWindow::FolderUseQueueItself : 0);
    };
    BatchQueueDialog::setSenders(std::move(senders));

    // File > Close Catalog closes the catalogue the tool box's tree has selected (the tree's own
    // connection to the action does the closing; this makes the entry available).
    MenuCommandNeighbours::installed().closeCatalogue = [] {
        if (UberWindow *browser = topBrowserWindow(); browser && browser->toolBox())
            browser->toolBox()->dbView()->unmountDatabase();
    };

    // A file the desktop hands over before the browser window's first show would be filed in
    // "Opened Files" and emptied again by that show: it waits for the show.
    MarletApplication::setFileOpening(
            [] {
                const UberWindow *browser = topBrowserWindow();
                return browser && browser->hasShown();
            },
            [](const QStringList &files) { new CFileOpener(files, false); });
}

void installPrintSelection(std::function<bool(PrintQueue &queue)> settingsDialog)
{
    UberWindow::PrintSending sending;
    sending.settingsDialog = std::move(settingsDialog);
    sending.queueItems = [](const QList<HID> &hids, PrintQueue &queue) {
        return PrintQueueItems::staticQueueItems(hids, &queue, true);
    };
    UberWindow::setPrintSending(std::move(sending));
    if (!UberWindow::sendsSelectionToPrint())
        return;
    ThumbViewReach::installed().sendToPrint = [](Queue &queue, const QList<HID> &) {
        // The window reads the selection again after the print settings.
        if (UberWindow *browser = topBrowserWindow())
            browser->printSelected(&queue);
    };
    MenuCommandNeighbours::installed().printSelected = [](BrowserWindow &browser) {
        browser.printSelected(FilePrintBatch::instance());
    };
}

bool showPrintQueueDialog(PrintQueue &queue)
{
    PrintQueueView *dialog = queue.dialog();
    if (!dialog)
        return false;
    dialog->showDialog();
    return true;
}

void installPrintSelectionWithQueueDialog()
{
    if (!PrintQueue::hasDialogMaker())
        return;
    installPrintSelection(&showPrintQueueDialog);
}
