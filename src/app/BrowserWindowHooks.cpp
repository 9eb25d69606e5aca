#include "BrowserWindowHooks.h"

#include "BatchQueue.h"
#include "BatchQueueDialog.h"
#include "BatchQueueItems.h"
#include "CommanderNeighbours.h"
#include "DirectoryView.h"
#include "FileOpener.h"
#include "Globals.h"
#include "MarletApplication.h"
#include "MarletMainWindow.h"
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

    ThumbViewReach::installed().sendToBatch = [](Queue &queue, const QList<HID> &hids) {
        if (auto *batch = dynamic_cast<BatchQueue *>(&queue))
            BatchQueueItems::staticQueueItems(hids, batch);
    };

    BatchQueueDialog::Senders senders;
    senders.mainWindow = []() -> QWidget * { return globals ? globals->getMainWindow() : nullptr; };
    senders.batchSelected = [](BatchQueue *queue) {
        if (UberWindow *browser = topBrowserWindow())
            browser->batchSelected(queue);
    };
    BatchQueueDialog::setSenders(std::move(senders));

    // A file the desktop hands over before the browser window's first show would be filed in
    // "Opened Files" and emptied again by that show: it waits for the show.
    MarletApplication::setFileOpening(
            [] {
                const UberWindow *browser = topBrowserWindow();
                return browser && browser->hasShown();
            },
            [](const QStringList &files) { new CFileOpener(files, false); });
}
