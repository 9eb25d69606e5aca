#pragma once

#include "DbID.h"

#include <QList>
#include <QString>

#include <functional>

class BatchQueue;
class QAction;
class QUrl;

// What the catalogue tree and the catalogue dialog reach in the layers above them: the main
// window's shared catalogue actions and the batch queue pane's queueing. src/app installs them at
// start-up; tests install doubles. Without a member the tree leaves out or greys what needs it.
// GUI thread only.
struct CatalogueTreeHooks {
    // The number of the main window's "New Library Folder..." action.
    static constexpr int kNewLibraryFolder = 28;
    // The main window's action of the number: 1 "New Catalog...", 2 "Open Catalog...", 3 "Close
    // Catalog", 28 "New Library Folder...", 109 and 110 the whole-catalogue XMP; null when there is
    // none.
    std::function<QAction *(int number)> mainWindowAction;
    // The main window's catalogue actions in their order, separators included (the tree's
    // "Catalog" submenu).
    std::function<QList<QAction *>()> catalogueActions;
    // Queues the versions (one hierarchy id each) into the batch queue, asking what the queue
    // needs (the batch queue pane's queueing, with its prompts).
    std::function<void(BatchQueue *queue, const QList<HID> &versions)> sendToBatch;
    // Opens the URL in the platform's file manager; false when it could not. Without it "Open in
    // file manager" is greyed.
    std::function<bool(const QUrl &url)> openUrl;

    static CatalogueTreeHooks &installed();
    // The installed main window's action of the number; null without one.
    static QAction *action(int number);
};
