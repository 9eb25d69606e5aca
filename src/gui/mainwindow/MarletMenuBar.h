#pragma once

#include <QMenuBar>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class MUndoAction;

// The program's one menu bar. Most entries are the main window's table actions, fetched by
// number or as whole groups, so that one action serves the menu, the tool bars and the keyboard
// alike; the bar owns only the Help and Edit entries below and the menus. It also carries the
// menu commands' slots. The main window makes it after its action table exists. GUI thread.
class MarletMenuBar : public QMenuBar
{
    Q_OBJECT

public:
    explicit MarletMenuBar(QWidget *parent = nullptr);

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QMenu *developerMenu() const { return m_developerMenu; }
    QMenu *toolbarsMenu() const { return m_toolbarsMenu; }
    void setToolbarsMenu(QMenu *menu) { m_toolbarsMenu = menu; }

    // Puts the folder first in the recent-browser list (at most 9) and stores the list, joined
    // by "|", under "/recentbrowsers".
    void addRecentBrowser(const QString &path);
    QStringList recentBrowsers() const { return m_recentBrowsers; }
    void rebuildRecentFiles() {}
    void rebuildRecentBrowsers() {}
    // The paste commands are enabled while the clipboard holds image settings.
    void updatePasteActions();

    // The menu commands whose work arrives with later parts of the program call this with their
    // slot's name instead; by default they only log it.
    static void setPendingCommandHook(std::function<void(const char *slot)> hook);

    // Public so that the browser window and the thumbnail view can enable and connect them.
    // File > Import Keywords...
    QAction *m_importKeywordsA = nullptr;
    QAction *m_aboutA = nullptr;
    QAction *m_checkUpdatesA = nullptr;
    QAction *m_systemInfoA = nullptr;
    QAction *m_copySettingsA = nullptr;
    QAction *m_copySelectiveA = nullptr;
    MUndoAction *m_undoA = nullptr;
    MUndoAction *m_redoA = nullptr;
    QAction *m_pasteSettingsA = nullptr;
    QAction *m_pasteActiveA = nullptr;
    QAction *m_selectAllA = nullptr;
    QAction *m_deselectAllA = nullptr;
    QAction *m_rebuildPreviewsA = nullptr;
    // File > Batch Convert...: runs doBatch (a batch queue over a folder).
    QAction *m_batchConvertA = nullptr;

signals:
    void settingsSetCopied(int set);

public slots:
    virtual void searchLibrary() {}
    virtual void importKeywords();
    virtual void newWindow() {}
    virtual void newJWindow();
    virtual void openRecentFile() {}
    virtual void openRecentBrowser() {}
    virtual void fileOpen();
    virtual void showOpenedFiles();
    virtual void newBrowser();
    // Stores the folder under "/Browser/dir" and makes a browser window.
    virtual void doBrowse(const QString &folder);
    virtual void resetBrowser();
    virtual void exportDNG();
    virtual void external() {}
    virtual void closeAs();
    virtual void doBatch();
    virtual void dumpDockInfo() {}
    virtual void openCheckForUpdate();
    virtual void openSystemInfo();
    virtual void gotoLearningCenter();
    virtual void newUber();
    virtual void saveDefaultSettings();
    virtual void saveCameraDefaultSettings();
    virtual void processQuietrixCharts();
    virtual void adjustExposure();
    virtual void adjustTint();
    virtual void adjustTemperature();
    virtual void adjustWBAsShot();
    virtual void adjustRotation();
    virtual void toggleOrientation();
    virtual void toggleWarning(bool on);
    virtual void copySettingsSet();
    // The panel number and the view mode are the sender's object name.
    virtual void doPanel(bool on);
    virtual void doView(bool checked);
    virtual void doHelp();
    virtual void doSetup();
    virtual void FileExport();
    virtual void FileDownload();
    virtual void FilePrint();
    virtual void FileImportFolder();
    virtual void fileMenuAboutToShow();
    virtual void editMenuAboutToShow();
    virtual void viewMenuAboutToShow();
    virtual void configureClaravix();

private:
    // Names the seams of the commands that other parts bring (CommandAvailability).
    void requireSeams();
    void createHelpActions();
    void createEditActions();
    void buildFileMenu();
    void buildViewMenu();
    void buildHelpMenu();
    void buildEditMenu();
    // A submenu of the menu holding the group's actions, separators included.
    QMenu *addGroupMenu(QMenu *menu, const QString &title, int group);

    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QMenu *m_developerMenu = nullptr;
    QMenu *m_cursorModeMenu = nullptr;
    QMenu *m_rotationMenu = nullptr;
    QMenu *m_exposureMenu = nullptr;
    QMenu *m_whiteBalanceMenu = nullptr;
    QMenu *m_ratingMenu = nullptr;
    QMenu *m_labelsMenu = nullptr;
    QMenu *m_flagsMenu = nullptr;
    QMenu *m_settingsMenu = nullptr;
    QMenu *m_versionMenu = nullptr;
    QMenu *m_stackingMenu = nullptr;
    QMenu *m_xmpMenu = nullptr;
    QMenu *m_magnifierMenu = nullptr;
    QMenu *m_zoomMenu = nullptr;
    QMenu *m_toolbarsMenu = nullptr;
    QStringList m_recentFiles;
    QStringList m_recentBrowsers;
};
