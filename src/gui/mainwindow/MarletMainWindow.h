#pragma once

#include "ActionIds.h"
#include "AssetPtr.h"

#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <array>
#include <functional>

class CopySetHotkeys;
class MarletMenuBar;
class MToolBox;
class Queue;
class QShortcut;

class MarletToolBar;
class QAction;
class QActionGroup;
class QCloseEvent;
class ShortcutSettingsModel;
class TopToolBar;
class ImageMasterAsset;
class VersionAsset;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QMdiArea;
class QWheelEvent;

// What the main window's commands ask of the parts that stand above it: the preferences dialog
// and the plug-in manager. The layers that hold them install them at start-up; without one the
// command only writes a log line.
struct MainWindowCommandNeighbours
{
    // Runs the preferences dialog modally over the window.
    std::function<void(QWidget *parent)> runPreferences;
    // Installs the plug-in archives.
    std::function<void(const QStringList &archives)> installPlugins;
};

// The application's frame window. Exactly one is made, on the GUI thread, by the start-up; from
// its registration with Globals::setMainWindow the rest of the program reaches it there. It owns
// the inner window "m_theWindow" that fills its centre (holding the workspace until the layout
// window takes its place) and the status bar, makes the custom-event handler when none exists,
// remembers its geometry and layout between runs, takes file drops from the desktop and files
// handed over by a later start, and decides quitting: closing it asks when work is still
// running and waits for the work to stop. Its children are freed by Qt's parent ownership; the
// window is deleted when it is closed. GUI thread.
class MarletMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum viewModes { eImageView = 0, eThumbView = 1, eStandardView = 2 };

    // The numbers of the program's user commands and their groups (ActionIds.h), by the names
    // the window has always given them.
    using Actions = mainaction::Id;
    using enum mainaction::Id;
    static constexpr int kActionCount = mainaction::kCount;
    using Groups = mainaction::Group;
    using enum mainaction::Group;
    static constexpr int kGroupCount = mainaction::kGroupCount;

    MarletMainWindow();
    ~MarletMainWindow() override;

    QMainWindow *theWindow() const { return m_theWindow; }
    QMdiArea *getWorkspace() const { return m_workspace; }
    viewModes viewMode() const { return m_viewMode; }
    bool spaceDown() const { return m_spaceDown; }
    bool exiting() const { return m_exiting; }
    // Closes the window as a quit the user confirmed: a signal (the session or a service manager
    // ending the program) has nobody to answer "Confirm Quit", and a recorded import job resumes
    // at the next start, so nothing is lost by not asking. Called while the question of a close
    // is open, it makes that close go on whatever the question answers.
    void closeWithoutAsking();
    // Whether the quit wait halted the compute resources (only then may the catalogs be let go
    // while work was running).
    bool resourcesHalted() const { return m_resourcesHalted; }

    QAction *getAction(Actions id) const { return m_actions[id]; }
    QActionGroup *getActionGroup(Groups group) const { return m_groups[group]; }
    // Creates a table action: its text is the menu text when given, else the name; its parent
    // the group (or this window for eNoGroup). A separator only joins its group; any other
    // action fills its slot, carries the "Action" and "Group" properties and is registered in
    // the default shortcut model.
    QAction *createAction(const QString &name, Actions id, Groups group, const QKeySequence &key,
                          const QString &menuText = QString(), bool separator = false);
    // Puts an action made elsewhere into the table (eWindowOnly: into this window only, so that
    // its key works here) and registers it under its text.
    void addAction(QAction *action, Actions id);
    using QMainWindow::addAction;
    // Enables the commands that act on the hot version as far as it and its master allow. Blocks
    // until the hot version's asset has run.
    void setupActions();
    // Turns the steps of the hot version's development (the exposure and white-balance groups)
    // on for a master whose file is there and whose reader does not refuse it, off otherwise.
    void enableDevelopmentSteps(const AssetPtr<ImageMasterAsset> &master);
    // The tool bars' visibility actions and the Toolbars submenu; the browser window calls it
    // once it has its tool bars, before it loads the shortcuts.
    void setupToolBarActions();
    // Whether the clipping warning is on.
    bool clipWarnOn() const;
    // The keys in force: made empty with the window, it becomes a copy of the built-in table, into
    // which the user's "hotkeys.xml" is read, when the browser window has registered its actions
    // (loadShortcuts). Written back at quit when the Keyboard page changed it.
    void loadShortcuts();
    ShortcutSettingsModel *getShortcuts() const { return m_shortcuts; }
    ShortcutSettingsModel *defaultShortcuts() const { return m_defaultShortcuts; }
    MarletMenuBar *getMenuBar() const { return m_menuBar; }
    TopToolBar *topToolBar() const { return m_topToolBar; }

    // Writes and reads "/MainWindow/Geometry", "/MainWindow/State", "/MainWindow/ViewMode",
    // "/theWindow/Geometry" and "/theWindow/State"; a stored view mode other than 1 or 2 reads 2.
    // A restored geometry is fitted to the free area of the screen the window opens on.
    void saveSettings();
    void restoreSettings();
    void exitCheck() {}

    // Whether any import job is recorded; the start-up installs the catalog's answer. Without
    // one there are none.
    static void setImportJobsPending(std::function<bool()> pending);
    // Stops what the end need not wait for (the browses into the temporary catalog) once the
    // close is decided, before the wait; the start-up installs it. Without one nothing stops.
    static void setEndingWork(std::function<void()> end);
    static bool hasEndingWork();
    // How dropped and handed-over files are opened: by a new file opener unless a test installs
    // another way (an empty function restores it).
    static void setFileOpening(std::function<void(const QStringList &files)> open);
    // Opens the files that way.
    static void openFileList(const QStringList &files);

    // How the browser window is made: the window layer above installs its maker at start-up.
    // Without one no browser window is made (null). The parent is the widget it goes into (the
    // main window's centre), null for a window of its own.
    using BrowserWindowMaker = std::function<QWidget *(QWidget *parent)>;
    static void setBrowserWindowMaker(BrowserWindowMaker maker);
    static QWidget *makeBrowserWindow(QWidget *parent);
    // The browser window the main window drives; null while there is none. A window that goes
    // away is forgotten by itself.
    void setUberWindow(QWidget *window);
    QWidget *uberWindow() const { return m_uberWindow; }
    // The magnifier HUD window, null until the HUD windows are made.
    QWidget *magnifierHud() const { return m_magnifierHud; }
    // Makes the window the inner window's centre in place of the workspace, which stays alive
    // (hidden) for windows made inside it.
    void setCentralBrowser(QWidget *window);

    // --- Queue hot keys (MainWindowQueueKeys.cpp) ---
    // Batch queues, print queues, favourite folders and copy sets each may hold a key; they
    // compete for keys with one another and with the menu shortcuts. Holders are named
    // "Batch|", "Print|", "Folder|" or "CopySet|" followed by their name.
    //
    // Whether the key is taken, and by whom in userName (empty when a queue shortcut has the key
    // but no queue claims it any more). The model of menu shortcuts is the current one when null.
    bool hotkeyInUse(const QKeySequence &key, QString &userName, ShortcutSettingsModel *model);
    // The holder of the key among the queues (batch, print, favourites) and copy sets; empty for
    // none.
    QString queueNameForHotkey(const QKeySequence &key) const;
    // Gives the queue or copy set of the kind ("Batch", "Print", "Folder", "CopySet", any case)
    // and exact name the key without asking; an empty key takes its key away.
    void setHotkeyForQueue(const QString &kind, const QString &name, const QKeySequence &key);
    // Binds the key to the queue, or takes its key away (empty key), saving the queue when its
    // key changed. A key another holder has is refused: the queue is then left without a key
    // for this run (its file keeps the old one), and with report the user is told.
    bool setQueueHotkey(const QKeySequence &key, Queue *queue, bool report);
    // The copy sets' keys, installed by the copy-set layer (not owned); none until then.
    static void setCopySetHotkeys(CopySetHotkeys *copySets);
    // Loads the saved batch, print and folder queues, in that order; the start-up installs it
    // before it makes the window, whose constructor runs it and then binds the queues' keys.
    static void setQueueLoading(std::function<void()> load);

    // --- View modes, panels and window commands (MainWindowViewCommands.cpp) ---
    static void setCommandNeighbours(MainWindowCommandNeighbours neighbours);
    static MainWindowCommandNeighbours &commandNeighbours();
    // The floating windows the HUD layer makes for the window (any may be null): the magnifier,
    // the settings history and the metadata viewer.
    void setHudWindows(QWidget *magnifier, QWidget *history, QWidget *metadata);
    // The metadata viewer made the first time it is shown instead (its making was some 50 ms of
    // the start, for a window most runs never show); it replaces a viewer given above.
    void setMetadataHudMaker(std::function<QWidget *()> maker);
    // The metadata viewer, made now if only its maker is there; null without either.
    QWidget *metadataHud();
    bool hasMetadataHud() const { return !m_metadataHud.isNull() || bool(m_metadataHudMaker); }
    // The folder tree of the browser window, and the tools dock, shown or hidden in turn; a side
    // whose tool box gave way to the pictures is opened instead (by the box, whose disclose
    // button carries the action).
    void toggleLeftPanel();
    void toggleRightPanel();
    // Where the open tool boxes, at their least widths, would leave the pictures less than half
    // the window, they give way (MToolBox::setGivingWay): the tools dock first, then the
    // browser's organize box; they open again once the window has the room. A box is folded or
    // given back only as the window crosses its width (a box the user opened in between stays
    // open); with again, a box the user took back gives way once more. While the tools box has
    // given way, the window's saved state keeps the tools dock as the store has it.
    void giveThePicturesRoom(bool again = false);
    // The two side boxes (null while missing): the browser's organize box and the docked tools'.
    MToolBox *sideBox(bool left) const;
    // Switches the browser window's panels to the mode; false, with nothing changed, without a
    // browser window or for an unknown mode.
    bool setViewMode(viewModes mode);
    viewModes lastViewMode() const { return m_lastViewMode; }
    bool imageOnlyMode() const { return m_imageOnly; }
    bool panOverride() const { return m_panOverride; }
    // Whether Alt was held after the last Alt key event that reached the window.
    bool altHeld() const { return m_altHeld; }
    // The browser window's cursor-mode tool bar; null without one.
    MarletToolBar *cursorToolBar() const;
    // The colour status panel at the right of the status bar (the pixel read-out and the view
    // switches), which the start-up makes; null before. The panel's class sits above this
    // layer, so its users cast it.
    void setColorStatus(QWidget *panel) { m_colorStatus = panel; }
    QWidget *colorStatus() const { return m_colorStatus; }
    // The OpenCL manager's fatal error: the restart runs on the GUI thread through the signal.
    void shutdownCL() { emit shutdownCLSignal(); }

signals:
    // The tools dock listens to these four: back into its place at the right edge, floating,
    // shown or hidden while it floats, and visible at start-up once the saved layout is back.
    void settingsWindowRestoreDefaultPosition();
    void settingsWindowFloat();
    void settingsWindowShowHideFloating();
    void settingsWindowBeVisible();
    // The soft-proofing menu follows the toggle.
    void handleToggleSoftProofing(bool on);
    void shutdownCLSignal();

public slots:
    // "Dock Tools Panel", "Float Tools Panel", "Show/Hide Floating Tools Panel" and the start-up
    // each pass their request on to the tools dock.
    void restoreSettingsWindow() { emit settingsWindowRestoreDefaultPosition(); }
    void floatSettingsWindow() { emit settingsWindowFloat(); }
    void showHideFloatingSettingsWindow() { emit settingsWindowShowHideFloating(); }
    void showFloatingSettingsWindow() { emit settingsWindowBeVisible(); }
    // A message from a later start of the program: activates the window and opens the files,
    // which the message lists joined by "||".
    void openSig(const QString &message);
    // Enters full screen, or returns to the geometry the window had before.
    void toggleFullScreen(bool checked = false);
    void hotnessChanged(AssetPtr<VersionAsset> version);
    // The catalog menu commands, while their actions are enabled.
    void newCatalogTriggered(bool checked);
    void openCatalogTriggered(bool checked);

    // --- Queue hot keys (MainWindowQueueKeys.cpp) ---
    // Binds the stored keys of every batch queue, print queue and favourite, in that order: of
    // two queues with one key the first keeps it.
    virtual void updateAccelerators();
    // A queue's key was pressed: its queue takes the browser window's selection (batch, print),
    // or the folder tree shows the favourite.
    virtual void doAccel();
    virtual void doAmbiguous();

    // --- View modes, panels and window commands (MainWindowViewCommands.cpp) ---
    void restoreLastViewMode();
    void doImageView();
    void doBrowseView();
    void doThumbView();
    // Image view for a thumbnail opened by a double click, left again with Escape.
    void setImageOnlyMode();
    // Back to the last view mode when image-only mode is on; whether it was.
    bool clearImageOnlyMode();
    // The magnifier and the metadata viewer take turns; the history shows beside either.
    void toggleAntKillerView(bool checked = false);
    void toggleHistoryView(bool checked = false);
    void toggleExifView(bool checked = false);
    void toggleBothLeftRightPanel();
    void refreshFileSystem();
    void setLockedZoom(bool locked);
    void toggleMaintainZoomWhenSwitchingImages();
    void toggleSoftProofing(bool on);
    // The held pan key: pan until it is released, pushed once however often the key repeats.
    void beginPanOverride();
    void endPanOverride();
    // Stack and Unstack work within one catalogue folder (the browser says whether it shows
    // one); Stack also takes two versions at least (the thumbnail view counts its selection).
    void enableStacking(bool enabled);
    void setStackableSelection(int versions);
    void openPreferences();
    void installPlugin();
    void doShutdownCL();
    void triggerFullScreen();
    // Asks, and takes no action on either answer: the default settings are saved from the
    // default-settings commands.
    void settingsDefault();
    void settingsReset() {}
    void settingsLoad() {}
    void settingsSave() {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A small window (below kSmallWidth logical pixels) gives its docked tools panel no more
    // than the panel's least width, leaving the rest to the browser's picture.
    void resizeEvent(QResizeEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // The first show after restoreSettings fits the window to its screen once more, its frame
    // known by then (and again once the window system placed it).
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    static constexpr int kSmallWidth = 900;
    // Fits a window that is neither maximized nor full screen to its screen's free area.
    void fitToScreen();
    bool m_fitAtShow = false;
    void fitDocksToSmallWindow();
    bool m_fittingDocks = false;
    // Whether each side's box (0 left, 1 right) gives way at the window's present width, and the
    // tools dock's width when it gave way (0 when it was not laid out yet).
    std::array<bool, 2> m_sidesGivingWay{false, false};
    int m_dockWidthBeforeGivingWay = 0;
    // The docked tools' width the user left, stored apart from the window's state.
    static inline const QString kToolsDockWidthKey = QStringLiteral("/theWindow/ToolsDockWidth");
    // Whether work would be lost by quitting (busy), and whether only previews are being made.
    void checkBusy(bool &busy, bool &previewsBusy) const;

    void createActions();
    // Enables or disables the three default-settings commands for the hot image's kind.
    void toggleDefaultsActions(const AssetPtr<VersionAsset> &version);
    // The view commands' connections and the lock's state; one call from the constructor.
    void setupViewCommands();
    // Names the seams of the view commands that other parts bring (CommandAvailability).
    void requireViewSeams();
    void recordAlt(QKeyEvent *event);

    QMainWindow *m_theWindow = nullptr;
    ShortcutSettingsModel *m_shortcuts = nullptr;
    ShortcutSettingsModel *m_defaultShortcuts = nullptr;
    MarletMenuBar *m_menuBar = nullptr;
    TopToolBar *m_topToolBar = nullptr;
    std::array<QActionGroup *, kGroupCount> m_groups{};
    std::array<QAction *, kActionCount> m_actions{};
    QIcon m_lockIcon;
    QIcon m_unlockIcon;
    QByteArray m_geometryBeforeFullScreen;
    QMdiArea *m_workspace = nullptr;
    QPointer<QWidget> m_uberWindow;
    viewModes m_viewMode = eStandardView;
    viewModes m_lastViewMode = eStandardView;
    bool m_spaceDown = false;
    bool m_exiting = false;
    bool m_closeWithoutAsking = false;
    // The quit question of a close is open.
    bool m_closing = false;
    bool m_resourcesHalted = false;

    // --- Queue hot keys (MainWindowQueueKeys.cpp) ---
    void setupQueueHotkeys();
    bool hotkeyTaken(const QKeySequence &key, QString &userName, ShortcutSettingsModel *model, int ownShortcut);
    void dropQueueShortcut(Queue *queue);
    // The queue shortcuts by their ids, which come from the counter (ascending: oldest first).
    QMap<int, QShortcut *> m_queueShortcuts;
    int m_nextShortcutId = 0;

    // View modes, panels and window commands.
    QPointer<QWidget> m_colorStatus;
    QPointer<QWidget> m_magnifierHud;
    QPointer<QWidget> m_historyHud;
    QPointer<QWidget> m_metadataHud;
    std::function<QWidget *()> m_metadataHudMaker;
    bool m_imageOnly = false;
    bool m_panOverride = false;
    bool m_stackingAllowed = true;
    int m_stackableVersions = 0;
    bool m_altHeld = false;
};
