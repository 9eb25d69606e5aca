#pragma once

#include <functional>
#include <memory>

class BatchQueue;
class QString;
class QWidget;

// The batch settings dialog as the queue sees it: it shows a queue's settings and outputs, and
// writes the edited ones back into a queue. The dialogs' layer installs the maker.
class BatchSettingsDialog
{
public:
    virtual ~BatchSettingsDialog();
    virtual void setConfig(const BatchQueue &queue) = 0;
    virtual void saveConfig(BatchQueue &queue) = 0;
    // 1 when the user accepted.
    virtual int exec() = 0;
};

// Showing a queue's settings dialog and applying what the user accepted. GUI thread.
namespace BatchQueueDialog {

// The dialog's maker, given the parent; none installed: the dialog cannot be shown.
using DialogMaker = std::function<std::unique_ptr<BatchSettingsDialog>(QWidget *parent)>;
void setDialogMaker(DialogMaker maker);
// Whether a maker is installed, and a dialog of it over the parent (null without one): the queue
// panes make the dialog of a new queue with it.
bool hasDialogMaker();
std::unique_ptr<BatchSettingsDialog> makeDialog(QWidget *parent);

// What the windows above give: the main window, the parent of the dialog and the prompts (this
// layer has no widgets of its own), and what the browse window does with the export and download
// queues once their settings are accepted: send its selected versions, or send a folder's images
// (the queue's source folder).
struct Senders
{
    std::function<QWidget *()> mainWindow;
    std::function<void(BatchQueue *queue)> batchSelected;
    std::function<void(const QString &folder, BatchQueue *queue)> sendFolder;
};
void setSenders(Senders senders);
// What was installed (members unset where nothing was).
const Senders &installedSenders();
// Whether a folder sender is installed (the download queue's run needs one).
bool sendsFolders();

// Shows the queue's settings dialog over the main window and applies it. The download queue first
// asks for its source folder (starting at the last one, else the catalog folder); a cancelled
// chooser tells the user and ends here. When the dialog is accepted, its values go into the queue
// and: the export queue is saved and the top window's selected versions are sent to it; the
// download queue is saved and its source folder sent to it; another queue whose name changed is
// renamed by a pushed, undoable "Rename batch '%1'" step (its file follows); any other is saved. A
// save that fails is told. A cancelled dialog writes nothing.
void runDialog(BatchQueue &queue);

} // namespace BatchQueueDialog
