#pragma once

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

    // The menu commands' call: a display preference changed (the clipping warning), so the
    // image view shows its images again with it.
    virtual void displayPreferencesChanged() {}
};
