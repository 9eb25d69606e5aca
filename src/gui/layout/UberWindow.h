#pragma once

#include "AssetPtr.h"
#include "BrowserWindow.h"
#include "DbID.h"
#include "ImportJobTable.h"
#include "KeyFilterTarget.h"
#include "ModeSettings.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>

class DirectoryView;
class MarletToolBar;
class MinimizableWorkProgressWidget;
class MultiImageView;
class NContainerAsset;
class PrintQueue;
class QMainWindow;
class QMenu;
class QueueToolBox;
class SelectionRecord;
class QSplitter;
class ThumbView;
class ThumbZoomBar;

// The browser window: the organize tool box above the job status panel on the left (the organize
// panel, panel 0), and beside it an inner window whose splitter holds the thumbnail view (panel 1) and the image panel with the
// multi-image view and the cursor-mode tool bar under it (panel 2), side by side in view mode 1
// and stacked in its turned form, mode 5. Each of the eight view modes has its stored layout
// (ModeSettings), which setView applies and which the window records as the user resizes panels.
// Picking a folder in the tool box's folder tree shows it (through the tool box's container
// selection controller, which also shows catalogue folders, metadata and searches): the folder is registered in the temporary catalog, the
// thumbnail view shows its mirror container and a browse import takes its files in by reference,
// so thumbnails appear while the import runs. Only one browse import is pending: the next folder
// cancels it. Files dropped on the window are opened into "Opened Files".
//
// The main window makes it through its browser-window maker and installs it as its centre. The
// first show empties "Opened Files" of the last run, or files the command line's files there.
// GUI thread.
class UberWindow : public QWidget, public BrowserWindow, public KeyFilterTarget
{
    Q_OBJECT

public:
    explicit UberWindow(QWidget *parent = nullptr);
    ~UberWindow() override;

    // Shows the container in the top window's thumbnail view (the file opener's show call).
    static void showContainer(const DbID &container);
    // The next browser window made lets its organize box's hidden panels wait (the start-up's
    // window, which makes them once it has painted: QueueToolBox::makeDeferredPanels); once.
    static void deferHiddenOrganizePanelsOfTheNext() { s_deferHiddenOrganizePanels = true; }

    QueueToolBox *toolBox() const { return m_toolBox; }
    // The tool box's folder tree.
    DirectoryView *dirView() const { return m_dirView; }
    MinimizableWorkProgressWidget *jobStatus() const { return m_jobStatus; }
    ThumbView *thumbView() const { return m_thumbView; }
    MultiImageView *zoom() const { return m_imageView; }
    QSplitter *innerSplitter() const { return m_inner; }
    QSplitter *outerSplitter() const { return m_outer; }
    QWidget *getPanel(int index) const;
    bool hasShown() const override { return !m_firstShow; }
    bool switchingModes() const { return m_switchingModes; }
    bool loadingFile() const { return m_loadingFile; }
    QString lastDir() const { return m_lastDir; }
    void clearLastDir() { m_lastDir.clear(); }
    const ImportJobTable::ImportJob &pendingImportJob() const { return m_importJob; }
    // Cancels the pending browse import, if any.
    void cancelImportJob();

    // --- BrowserWindow ---
    void togglePanel(int panel, bool on) override;
    int viewMode() const override { return m_viewMode; }
    void setView(int mode, bool force) override;
    QToolBar *thumbZoomBar() const override;
    QToolBar *cursorModeBar() const override;
    SelectionList *thumbSelection() const override;
    void showSlideshow() override;
    QWidget *panel(int number) const override { return getPanel(number); }
    void setLoadingFile(bool loading) override { m_loadingFile = loading; }
    void toggleOrientation() override;
    void setupActions() override;
    // The current mode's layout becomes its factory layout again, applied at once.
    void resetView();
    // Records the live layout into the current mode's stored layout (ModeSettings); the stored
    // size stays while the window is maximized.
    void saveView();
    // Whether a layout save waits for the next pass of the event loop.
    bool layoutSavePending() const { return m_layoutTimer != 0; }
    // The image view's images follow the changed display preference.
    void displayPreferencesChanged() override;

    // --- The cursor-mode tool bar under the image view and the main window's commands ---
    MarletToolBar *mToolBar() const { return m_toolBar; }
    // The tool bar's mode, set as a lasting mode.
    void setCursorMode(int mode);
    int cursorMode() const;
    bool restoreInnerSplitter(const QByteArray &state) override;
    void setThumbLayoutMode(int mode) override;
    void ensureLastTouchedVisible() override;
    void refreshFileSystem() override;
    // KeyFilterTarget: the main window's pan override and image-only mode.
    void beginPanOverride() override;
    void endPanOverride() override;
    bool clearImageOnlyMode() override;

    // The window's geometry, its splitters and the thumbnail view's selection with its hot
    // record ("/UberWindow/thumbViewSelection", "/UberWindow/thumbViewHotness").
    void saveSettings();
    void restoreSettings();
    // The stored forms of the selection: entries "<catalog>,<id>" joined by "|", and the hot
    // record's entry (empty when none is hot).
    static QString selectionText(const QList<SelectionRecord> &records);
    static QString hotnessText(const QList<SelectionRecord> &records);
    // The identities of a stored selection; entries that are not two decimal numbers are skipped.
    static QList<HID> parseSelection(const QString &text);

    // --- Sending to queues (UberWindowQueues.cpp) ---
    // The selected visible versions of the thumbnail view become the batch queue's items.
    void batchSelected(BatchQueue *queue) override;
    // The favourite's folder is chosen in the folder tree, which then shows it.
    void folderSelected(Queue *favourite) override;
    // The selected visible versions go to the print queue, after the print settings dialog.
    void printSelected(Queue *queue) override;
    // Every image of the folder goes to the queue as the folder's import takes it in. A batch
    // queue is sent a copy of itself (read from its file), which takes the job name, destination
    // and library asked here once; the queue itself stays as it is. A print queue first shows its
    // print dialog. Refusals are told through the prompter; nothing is imported then.
    enum FolderQueueFlag {
        FolderRecursive = 0x1,
        FolderNewFilesOnly = 0x2,
        FolderImportOnly = 0x4,
        FolderUseQueueItself = 0x8,
    };
    void sendFolderToBatchQueue(const QString &folder, BatchQueue *queue, int flags) override;
    void sendFolderToPrintQueue(const QString &folder, Queue *queue, int flags) override;
    bool sendsFolders() const override { return true; }
    // The name a copy of the queue is listed under: the name and " ^^^copy", then "_1", "_2", ...
    // while a listed queue bears it.
    static QString tempQueueName(const QString &name);
    // The folder registered in the temporary catalog (its path row and its mirror container below
    // the temporary data, pointed at the path row); the container's row id, 0 when it was not made.
    static quint64 registerTmpFolder(const QString &absolute);
    // What sending the selection to a print queue reaches in the print layers above: the queue's
    // print settings dialog, shown first (false: the user cancelled), and the queueing of the
    // versions with its progress (the number queued). Without both the selection is not sent.
    struct PrintSending
    {
        std::function<bool(PrintQueue &queue)> settingsDialog;
        std::function<int(const QList<HID> &hids, PrintQueue &queue)> queueItems;
    };
    static void setPrintSending(PrintSending sending);
    static bool sendsSelectionToPrint();
    // The HIDs of the thumbnail view's selected visible versions, in selection order.
    QList<HID> visibleSelection() const;
    // The import job the folder's last send started; null when none was.
    const QUuid &lastSendJob() const { return m_lastSendJob; }

    // Shows a query container instead of a folder (the container selection controller's catalogue
    // folders, metadata and search); the folder shown before is then shown anew when picked again.
    void showQueryContainer(const AssetPtr<NContainerAsset> &container);

    // Kept for the callers of the window's older interface; they do nothing or answer as shown.
    int openDoc(const QString &) { return -1; }
    int openDir(const QString &) { return -1; }
    int openLastDir() { return -1; }
    int openDocInDir(const QString &) override { return 0; }
    void closeAll() {}
    void updateCaption() {}
    void setupMenu(QMenu &) {}
    bool paintedFinal() const { return true; }

public slots:
    // For the checkable panel actions: the sender's object name is the panel's number (0 when
    // it is not a number).
    void doPanel(bool show);
    // Shows the folder; with browse true the window first takes the browse layout (mode 1, or 5
    // when turned).
    void setBrowseDir(const QString &folder, bool browse = true);
    // Shows the last folder again from scratch, with a new browse import.
    void refresh();

protected:
    // A resize of a panel records the layout once the event loop comes round again, unless
    // "/Preferences/layout" holds it fixed.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    // Wheel turns that no panel took end here.
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Panel 0: the organize tool box above the job status panel (UberWindowToolBox.cpp).
    void buildOrganizePanel();
    // The organize box's width once it no longer gives way: the user's stored one (else the
    // layout's), within the panel's least width; a small window then keeps its picture's share.
    void giveBackOrganizeWidth();
    // The import job of a sent folder, made the import's top job; its uuid, null when not made.
    QUuid startSendImport(const QString &absolute, const QString &queueName, int queueType, int flags);
    void redoLayout();
    // The panels in this window in the order its focus chain meets them.
    QList<QWidget *> panelsInFocusOrder() const;
    // Below these logical sizes the folder tree keeps its least width and the image panel at
    // least half of the browser's extent along the inner splitter, so that a small window (a
    // laptop at twice the scale) still shows the picture.
    static constexpr int kSmallWidth = 1000;
    static constexpr int kSmallHeight = 650;
    void keepTheImageAtSmallSizes();
    // Whether the layout's sizes wait for the window's first shown size, and takes them then.
    bool m_sizesPending = false;
    void takePendingSizes();
    // The strip mode a small window turned into the grid, -1 while none did.
    int m_stripBeforeSmall = -1;
    // Whether the organize panel's width is one a small window forced (its least width), not
    // the user's, until the user moves the splitter or the window grows: such sizes are not
    // stored, and the user's come back when the window grows.
    bool m_outerSqueezed = false;
    // Whether the outer splitter's sizes are the user's, to be stored.
    bool outerSizesAreTheUsers() const;
    // The first show's duties; false when the temporary catalog could not be reached (they are
    // tried again at the next show).
    bool emptyOpenedFiles();
    // Points the mirror containers that still hold the reference placeholder at their folders,
    // from the shown folder up; stamps the shown folder's container as viewed.
    void pointReferences(const QString &absolute, const BaseAssetPtr &dataLevel);
    void startBrowseImport(const QString &absolute, const DbID &container);

    ImportJobTable::ImportJob m_importJob;
    QueueToolBox *m_toolBox = nullptr;
    MinimizableWorkProgressWidget *m_jobStatus = nullptr;
    DirectoryView *m_dirView = nullptr;
    QUuid m_lastSendJob;
    ThumbView *m_thumbView = nullptr;
    QMainWindow *m_thumbMainWindow = nullptr;
    ThumbZoomBar *m_zoomBar = nullptr;
    MultiImageView *m_imageView = nullptr;
    QString m_lastDir;
    std::array<QWidget *, 3> m_panels{};
    static inline bool s_deferHiddenOrganizePanels = false;
    std::array<int, 3> m_panelOrder{0, 1, 2};
    int m_viewMode = -1;
    int m_orientation = 2;
    QSplitter *m_inner = nullptr;
    QSplitter *m_outer = nullptr;
    bool m_layoutReady = false;
    // The layout the window applied last, whose sizes its first shown size shares out.
    ModeSettings m_applied;
    // The pending layout save's timer, 0 while none is pending.
    int m_layoutTimer = 0;
    bool m_switchingModes = false;
    bool m_firstShow = true;
    bool m_loadingFile = false;
    // The cursor-mode tool bar, in the image panel under the image view.
    MarletToolBar *m_toolBar = nullptr;
};
