#pragma once

class BatchQueue;
class Queue;

class QByteArray;
class QString;
class QToolBar;
class QWidget;
class SelectionList;

// What the main window and its menu bar ask of the browse-and-edit window, which stands above
// them: the window implements this, and they find it as the current top window.
class BrowserWindow
{
public:
    virtual ~BrowserWindow() = default;

    // Shows or hides the panel of that number.
    virtual void togglePanel(int panel, bool on) = 0;
    // The window's view mode; modes above 3 are the turned layouts of modes 0 to 3.
    virtual int viewMode() const = 0;
    virtual void setView(int mode, bool immediate) = 0;
    // The window's thumbnail zoom bar and cursor-mode tool bar; null while it has none.
    virtual QToolBar *thumbZoomBar() const = 0;
    virtual QToolBar *cursorModeBar() const = 0;
    // The thumbnail view's selection, which the top tool bar's commands change; null while the
    // window has no thumbnail view.
    virtual SelectionList *thumbSelection() const = 0;
    // Plays the shown versions as a slideshow.
    virtual void showSlideshow() = 0;
    // The window's panel of that number (1 is the thumbnail view); null while it has none.
    virtual QWidget *panel(int /*number*/) const { return nullptr; }
    // The window was made to open the files named on the command line: its first show leaves
    // "Opened Files" as it is and files them there.
    virtual void setLoadingFile(bool /*loading*/) {}
    // Moves between a view mode and its turned layout.
    virtual void toggleOrientation() {}
    // Enables the actions that apply in the window.
    virtual void setupActions() {}
    // Opens the document in its folder: 0 when it was opened.
    virtual int openDocInDir(const QString & /*path*/) { return 0; }

    // --- Sending to queues (the queue hot keys, the folder tree's menu) ---
    // Queues the thumbnail view's selected visible versions into the batch queue.
    virtual void batchSelected(BatchQueue * /*queue*/) {}
    // Sends the thumbnail view's selected visible images to the print queue.
    virtual void printSelected(Queue * /*queue*/) {}
    // Shows the favourite folder in the folder tree.
    virtual void folderSelected(Queue * /*favourite*/) {}
    // Sends every image of the folder to the queue; flag 1 takes the sub-folders too. The window
    // asks for what the queue needs and reports its own failures.
    static constexpr int kIncludeSubfolders = 1;
    virtual void sendFolderToBatchQueue(const QString & /*folder*/, BatchQueue * /*queue*/, int /*flags*/) {}
    virtual void sendFolderToPrintQueue(const QString & /*folder*/, Queue * /*queue*/, int /*flags*/) {}
    // Whether the window sends folders at all; until it does, the folder menu's send entries
    // are not available.
    virtual bool sendsFolders() const { return false; }

    // What the main window's view modes and commands ask beyond the panels.
    // Restores the inner splitter of the thumbnail and image panels; false when there is none.
    virtual bool restoreInnerSplitter(const QByteArray & /*state*/) { return false; }
    // The thumbnail view's layout (1 horizontal strip, 2 vertical strip); nothing without one.
    virtual void setThumbLayoutMode(int /*mode*/) {}
    // The thumbnail view scrolls its last touched thumbnail into view.
    virtual void ensureLastTouchedVisible() {}
    // The folder tree reads the file system again.
    virtual void refreshFileSystem() {}

    // The menu commands' call: a display preference changed (the clipping warning), so the
    // image view shows its images again with it.
    virtual void displayPreferencesChanged() {}
};
