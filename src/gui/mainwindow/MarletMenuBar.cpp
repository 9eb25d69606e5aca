/*
 * Builds the application's menu bar and carries out some of its commands. The constructor first
 * makes the bar's own actions, then fills the menus with those and with actions borrowed from the
 * main window, and last ties commands to the optional functions they depend on. Triggered actions
 * go to slots here, straight to Commander for copy, paste and rebuild, or to hooks in
 * MenuCommandNeighbours. The slots share state through globals: its settings, its window list and
 * its top window. Without a main window the bar is still built, but with far fewer entries.
 */
#include "MarletMenuBar.h"

#include "BrowserWindow.h"
#include "CommandAvailability.h"
#include "Commander.h"
#include "CommanderNeighbours.h"
#include "BatchQueueDialog.h"
#include "MenuCommandNeighbours.h"
#include "Globals.h"
#include "ImportKeywordsCommand.h"
#include "LumoraStyle.h"
#include "MSplashScreen.h"
#include "MUndoAction.h"
#include "MarletMainWindow.h"
#include "ShortcutSettingsModel.h"
#include "SoftProofingMenu.h"
#include "AssetManager.h"
#include "AssetRequestor.h"
#include "CEHandler.h"
#include "CameraReaderFactory.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "CustomEvents.h"
#include "DNGWriter.h"
#include "DbManager.h"
#include "ICCManager.h"
#include "ImageMasterAsset.h"
#include "OutsideFile.h"
#include "PathTable.h"
#include "ProgramArguments.h"
#include "FileOpener.h"
#include "FileUtils.h"
#include "Prompter.h"
#include "VersionAsset.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTextStream>

namespace {

// Shared by the whole program, not held per menu bar. Empty until setPendingCommandHook fills it,
// and while it is empty pending() only writes a debug line.
std::function<void(const char *)> s_pendingCommand;

// A command whose work arrives with a later part of the program.
void pending(const char *slot)
{
    if (s_pendingCommand)
        s_pendingCommand(slot);
    else
        qDebug("Menu command %s is not available yet", slot);
}

// Null while globals or its main window is not there, so callers test the result before they ask
// it for actions.
MarletMainWindow *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

// Null in three cases: no globals, no top window, or a top window that is not a BrowserWindow.
// Callers need only one test for all three.
BrowserWindow *topBrowser()
{
    return dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
}

constexpr int kMaxRecentBrowsers = 9;
constexpr int kDeveloperKey = 731;

} // namespace

// Replaces whatever hook was set before. Passing an empty function brings back the debug line in
// pending().
void MarletMenuBar::setPendingCommandHook(std::function<void(const char *)> hook)
{
    s_pendingCommand = std::move(hook);
}

// The order of the calls matters. The help and edit actions must exist before the build functions
// add them to menus, and requireSeams() comes after buildFileMenu() because that is where
// m_batchConvertA is made.
MarletMenuBar::MarletMenuBar(QWidget *parent) : QMenuBar(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    setObjectName(QStringLiteral("MarletMenuBar"));
    m_fileMenu = addMenu(tr("&File"));
    m_editMenu = addMenu(tr("&Edit"));
    m_viewMenu = addMenu(tr("&View"));
    m_helpMenu = addMenu(tr("&Help"));

    // A missing setting reads as 0 and so does not match the key. The value is read only here, so
    // a change to it shows in the next menu bar made, not in this one.
    const int developer = globals ? globals->appSettings()->value(QStringLiteral("HvJsdzdoyuBjvybl"), 0).toInt() : 0;
    if (developer == kDeveloperKey) {
        m_developerMenu = addMenu(QStringLiteral("1337"));
        m_developerMenu->addAction(QStringLiteral("Process Quietrix Charts"), this, &MarletMenuBar::processQuietrixCharts);
        m_developerMenu->addAction(QStringLiteral("Claravix Advanced..."), this, &MarletMenuBar::configureClaravix);
    }
    // File, View and Edit each get a slot that runs just before the menu opens. The Help menu has
    // none, so its content stays as built.
    connect(m_fileMenu, &QMenu::aboutToShow, this, &MarletMenuBar::fileMenuAboutToShow);
    connect(m_viewMenu, &QMenu::aboutToShow, this, &MarletMenuBar::viewMenuAboutToShow);
    connect(m_editMenu, &QMenu::aboutToShow, this, &MarletMenuBar::editMenuAboutToShow);

    createHelpActions();
    createEditActions();
    buildFileMenu();
    buildViewMenu();
    buildHelpMenu();
    buildEditMenu();
    requireSeams();
    // The paste entries and their keys follow the clipboard as it changes, not only once the Edit
    // menu has opened: Ctrl+V is enabled exactly when there are settings to paste.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &MarletMenuBar::updatePasteActions);
    updatePasteActions();
}

// Ties commands to the functions they need. Each condition is passed as a predicate rather than as
// a plain bool, so it can be asked at a later time than this call. The bar's own actions are
// handled first, so their conditions are set even when there is no main window.
void MarletMenuBar::requireSeams()
{
    using CommandAvailability::require;
    // The lambdas capture this reference by reference, which binds them to the installed object
    // and not to the local name. They stay usable after this function returns for as long as that
    // object lives.
    const MenuCommandNeighbours &menu = MenuCommandNeighbours::installed();
    require(m_checkUpdatesA, [&menu] { return bool(menu.checkForUpdates); });
    require(m_systemInfoA, [&menu] { return bool(menu.showSystemInfo); });
    const CommanderNeighbours &commander = CommanderNeighbours::installed();
    require(m_copySettingsA, [&commander] { return bool(commander.makeSettingsTree); });
    require(m_copySelectiveA, [&commander] { return bool(commander.makeSettingsDialog); });
    MarletMainWindow *window = mainWindow();
    if (!window)
        return;
    using W = MarletMainWindow;
    // Made only by buildFileMenu(), and only when there is a main window.
    if (m_batchConvertA)
        require(m_batchConvertA, [&menu] { return bool(menu.batchConvert); });
    require(window->getAction(W::eHelp), [&menu] { return bool(menu.openHelp); });
    require(window->getAction(W::eCloseCatalog), [&menu] { return bool(menu.closeCatalogue); });
    require(window->getAction(W::ePrint), [&menu] { return bool(menu.printSelected); });
    // The default settings are saved as the user picks them in the settings selection dialog.
    for (W::Actions id : {W::eSaveRawDefault, W::eSaveRenderedDefault, W::eSaveCameraDefault})
        require(window->getAction(id), [&commander] { return bool(commander.makeSettingsDialog); });
    // Saving a file and downloading run the batch settings dialog; a download then sends its
    // folder through the browser window.
    require(window->getAction(W::eSaveFileAs), [] { return BatchQueueDialog::hasDialogMaker(); });
    // A download needs both parts: the dialog maker for the settings and the sender that passes
    // the folder on. With only one of them installed the condition is false.
    require(window->getAction(W::eDownload), [] {
        return BatchQueueDialog::hasDialogMaker() && bool(BatchQueueDialog::installedSenders().sendFolder);
    });
}

// Makes the three help actions as children of the menu bar, then connects the two help actions
// that belong to the main window. buildHelpMenu() later puts both kinds into the menu, so this has
// to run first.
void MarletMenuBar::createHelpActions()
{
    m_aboutA = new QAction(QIcon(QStringLiteral(":/images/Lumora.ico")), tr("&About Lumora Pro..."), this);
    m_checkUpdatesA = new QAction(tr("&Check For Updates..."), this);
    m_systemInfoA = new QAction(tr("System Info..."), this);
    // Without a splash screen there is nothing to show the About box on.
    if (MSplashScreen *splash = globals ? globals->splashScreen() : nullptr)
        connect(m_aboutA, &QAction::triggered, splash, &MSplashScreen::showAbout);
    connect(m_checkUpdatesA, &QAction::triggered, this, &MarletMenuBar::openCheckForUpdate);
    connect(m_systemInfoA, &QAction::triggered, this, &MarletMenuBar::openSystemInfo);
    MarletMainWindow *window = mainWindow();
    if (!window)
        return;
    // The action belongs to the main window; only its handling is done here. The same holds for
    // the learning center action below, which also gets its tool tip here.
    connect(window->getAction(MarletMainWindow::eHelp), &QAction::triggered, this, &MarletMenuBar::doHelp);
    QAction *learning = window->getAction(MarletMainWindow::eLearningCenter);
    connect(learning, &QAction::triggered, this, &MarletMenuBar::gotoLearningCenter);
    learning->setToolTip(tr("Online resource to learn about RAW Workflow and how to get the most out of your digital "
                            "images with Lumora."));
}

// Makes the edit actions, offers them to the shortcut settings and connects them to Commander.
// They are not in a menu yet; buildEditMenu() places them.
void MarletMenuBar::createEditActions()
{
    // Root of the icon paths. Without globals it is empty, and "images/copy.svg" is then looked up
    // relative to the working directory.
    const QString icons = globals ? globals->getSystemHome().qstring() + QStringLiteral("/") : QString();
    // Makes one action owned by the menu bar. A null icon name leaves the action without an icon.
    // The key is set here, so an action already has its default shortcut when it is added to the
    // shortcut model below.
    auto make = [this, &icons](const QString &text, const QKeySequence &key, const char *icon) {
        auto *action = new QAction(text, this);
        action->setShortcut(key);
        if (icon)
            action->setIcon(QIcon(icons + QLatin1String(icon)));
        return action;
    };
    m_rebuildPreviewsA = make(tr("&Rebuild Previews"), QKeySequence(tr("ALT+P")), nullptr);
    // QKeySequence::Copy and Paste follow the platform's standard keys, while the keys given
    // through tr() can be changed by a translation.
    m_copySettingsA = make(tr("&Copy Image Settings"), QKeySequence::Copy, "images/copy.svg");
    m_copySelectiveA = make(tr("&Copy Selective Image Settings"), QKeySequence(tr("CTRL+SHIFT+C")), "images/copy_sel.svg");
    m_pasteSettingsA = make(tr("&Paste Image Settings"), QKeySequence::Paste, "images/paste.svg");
    m_pasteActiveA = make(tr("&Paste to Active Version"), QKeySequence(tr("CTRL+SHIFT+V")), "images/paste.svg");
    m_selectAllA = make(tr("Select All"), QKeySequence(tr("CTRL+A")), nullptr);
    m_deselectAllA = make(tr("Deselect All"), QKeySequence(tr("CTRL+D")), nullptr);

    if (MarletMainWindow *window = mainWindow()) {
        ShortcutSettingsModel *shortcuts = window->defaultShortcuts();
        shortcuts->addAction(m_rebuildPreviewsA, tr("Rebuild Previews"), QString());
        shortcuts->addAction(m_copySettingsA, tr("Copy Image Settings"), QString());
        shortcuts->addAction(m_copySelectiveA, tr("Copy Selective Image Settings"), QString());
        shortcuts->addAction(m_pasteSettingsA, tr("Paste Image Settings"), QString());
        shortcuts->addAction(m_pasteActiveA, tr("Paste to Active Version"), QString());
        shortcuts->addAction(m_selectAllA, tr("Select All"), QString());
        shortcuts->addAction(m_deselectAllA, tr("Deselect All"), QString());
    }
    // These signals go directly to Commander, so a change in how copy, paste or rebuild works
    // belongs there. The menu bar only decides when the paste entries are enabled.
    Commander *commands = Commander::the();
    connect(m_rebuildPreviewsA, &QAction::triggered, commands, &Commander::rebuildPreviews);
    connect(m_copySettingsA, &QAction::triggered, commands, &Commander::copySettings);
    connect(m_copySelectiveA, &QAction::triggered, commands, &Commander::copySelectiveSettings);
    connect(m_pasteSettingsA, &QAction::triggered, commands, &Commander::pasteSettings);
    connect(m_pasteActiveA, &QAction::triggered, commands, &Commander::pasteSettingsHot);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MarletMenuBar::updatePasteActions);
    updatePasteActions();
}

// Fills the File menu from top to bottom in the order of the calls. Nearly everything in it comes
// from the main window, so without one the menu stays empty and neither the keyword import nor the
// batch action is made.
void MarletMenuBar::buildFileMenu()
{
    MarletMainWindow *window = mainWindow();
    if (!window)
        return;
    auto action = [window](MarletMainWindow::Actions id) { return window->getAction(id); };
    m_fileMenu->addAction(action(MarletMainWindow::eNewCatalog));
    m_fileMenu->addAction(action(MarletMainWindow::eOpenCatalog));
    m_fileMenu->addAction(action(MarletMainWindow::eCloseCatalog));
    m_fileMenu->addSeparator();
    // Copies the actions the group holds at this moment. An action that joins the group later does
    // not appear in the menu by itself.
    m_fileMenu->addActions(window->getActionGroup(MarletMainWindow::eFileGroup)->actions());
    // Beside the other imports; never greyed: without a catalog it says so.
    m_importKeywordsA = m_fileMenu->addAction(tr("Import Keywords..."));
    connect(m_importKeywordsA, &QAction::triggered, this, &MarletMenuBar::importKeywords);
    m_batchConvertA = new QAction(tr("&Batch Convert..."), this);
    m_batchConvertA->setStatusTip(tr("Run a batch queue over the images of a folder"));
    connect(m_batchConvertA, &QAction::triggered, this, &MarletMenuBar::doBatch);
    m_fileMenu->addAction(m_batchConvertA);
    m_fileMenu->addAction(action(MarletMainWindow::eInstallPlugin));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action(MarletMainWindow::ePrint));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action(MarletMainWindow::ePreferences));
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(action(MarletMainWindow::eExit));

    // These main window actions are handled by this class. Others in the menu, such as those for a
    // new catalog or the preferences, are only placed here and get no connection in this function.
    connect(action(MarletMainWindow::eOpenFile), &QAction::triggered, this, &MarletMenuBar::fileOpen);
    connect(action(MarletMainWindow::eSaveFileAs), &QAction::triggered, this, &MarletMenuBar::FileExport);
    connect(action(MarletMainWindow::eRecentFiles), &QAction::triggered, this, &MarletMenuBar::showOpenedFiles);
    connect(action(MarletMainWindow::eDownload), &QAction::triggered, this, &MarletMenuBar::FileDownload);
    connect(action(MarletMainWindow::eImportFolder), &QAction::triggered, this, &MarletMenuBar::FileImportFolder);
    connect(action(MarletMainWindow::ePrint), &QAction::triggered, this, &MarletMenuBar::FilePrint);
}

// Fills the View menu in the order of the calls and sets up the two toggles, clip warning and soft
// proofing. Without a main window the menu gets no entries here.
void MarletMenuBar::buildViewMenu()
{
    MarletMainWindow *window = mainWindow();
    if (!window)
        return;
    // Adds actions of the main window in the order of the list, so the order of the ids is the
    // order the user sees.
    auto add = [this, window](std::initializer_list<MarletMainWindow::Actions> ids) {
        for (MarletMainWindow::Actions id : ids)
            m_viewMenu->addAction(window->getAction(id));
    };
    using W = MarletMainWindow;
    add({W::eImageViewMode, W::eStandardViewMode, W::eThumbViewMode, W::eToggleLeftPanel, W::eToggleRightPanel,
         W::eToggleBothPanels, W::eMultiView, W::eLockZoom, W::eFullScreen, W::eToggleOrientation,
         W::eRefreshFileSystem});
    connect(window->getAction(W::eToggleOrientation), &QAction::triggered, this, &MarletMenuBar::toggleOrientation);
    m_viewMenu->addSeparator();
    add({W::eNextImage, W::ePreviousImage});
    m_viewMenu->addSeparator();
    add({W::eMagnifier});
    m_magnifierMenu = addGroupMenu(m_viewMenu, tr("Magnifier Sizing"), W::eMagnifierGroup);
    add({W::eHistory, W::eExifViewer, W::eSlideshow, W::eFilterPanel, W::eClipWarning});
    QAction *clip = window->getAction(W::eClipWarning);
    // toggled() is sent on every change of the check mark, also when code changes it, whereas
    // triggered() comes only from the user or an explicit trigger. toggleWarning therefore follows
    // the state itself.
    clip->setCheckable(true);
    connect(clip, &QAction::toggled, this, &MarletMenuBar::toggleWarning);
    m_viewMenu->addSeparator();
    add({W::eSoftProofing});
    QAction *proofing = window->getAction(W::eSoftProofing);
    // Only a checkable action can be checked, so this has to come before setChecked. Without
    // globals the toggle starts off.
    proofing->setCheckable(true);
    proofing->setChecked(globals && globals->useSoftProofing());
    // The profiles to proof with, right after the toggle; this instance only chooses one.
    m_viewMenu->addMenu(new SoftProofingMenu(tr("Soft Proofing Profile"), m_viewMenu));
    m_viewMenu->addSeparator();
    m_zoomMenu = addGroupMenu(m_viewMenu, tr("Zoom"), W::eZoomGroup);
    m_zoomMenu->setIcon(QIcon((globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/zoom.svg")));
}

void MarletMenuBar::buildHelpMenu()
{
    m_helpMenu->addAction(m_aboutA);
    m_helpMenu->addAction(m_checkUpdatesA);
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_systemInfoA);
    m_helpMenu->addSeparator();
    if (MarletMainWindow *window = mainWindow()) {
        m_helpMenu->addAction(window->getAction(MarletMainWindow::eHelp));
        m_helpMenu->addAction(window->getAction(MarletMainWindow::eLearningCenter));
    }
}

// Makes a submenu from one of the main window's action groups. The submenu belongs to the given
// menu, so the returned pointer must not be deleted by the caller. Without a main window the
// submenu is still made, but empty. The number must be a value of MarletMainWindow::Groups, as it
// is cast without a check.
QMenu *MarletMenuBar::addGroupMenu(QMenu *menu, const QString &title, int group)
{
    QMenu *sub = menu->addMenu(title);
    if (MarletMainWindow *window = mainWindow())
        sub->addActions(window->getActionGroup(MarletMainWindow::Groups(group))->actions());
    return sub;
}

// Fills the Edit menu. Undo and redo are asked from Commander here, while the copy, paste,
// selection and rebuild actions must already have been made by createEditActions().
void MarletMenuBar::buildEditMenu()
{
    MarletMainWindow *window = mainWindow();
    Commander *commands = Commander::the();
    MUndoAction *undo = m_undoA = commands->createUndoAction(this, QString());
    MUndoAction *redo = m_redoA = commands->createRedoAction(this, QString());
    m_editMenu->addAction(undo);
    m_editMenu->addAction(redo);
    if (window) {
        window->defaultShortcuts()->addAction(undo, tr("Undo"), QString());
        window->defaultShortcuts()->addAction(redo, tr("Redo"), QString());
    }
    m_editMenu->addActions({m_copySettingsA, m_copySelectiveA, m_pasteSettingsA, m_pasteActiveA});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_selectAllA, m_deselectAllA});
    m_editMenu->addSeparator();
    // The submenus below are built from groups of the main window. Without one, the menu ends with
    // Rebuild Previews and their pointers are not set here.
    if (!window) {
        m_editMenu->addAction(m_rebuildPreviewsA);
        return;
    }
    using W = MarletMainWindow;
    m_cursorModeMenu = addGroupMenu(m_editMenu, tr("Cursor Mode"), W::eCursorGroup);
    m_rotationMenu = addGroupMenu(m_editMenu, tr("Rotation"), W::eRotationGroup);
    const QList<QAction *> rotations = window->getActionGroup(W::eRotationGroup)->actions();
    // Each rotation action carries its position in the group as its data, 0 to 3, so the order
    // within the group decides what number an action stands for. A group of three gives 0, 1 and
    // 2; a fifth action would get neither a number nor the connection.
    for (int quarter = 0; quarter < 4 && quarter < rotations.size(); ++quarter) {
        rotations[quarter]->setData(quarter);
        connect(rotations[quarter], &QAction::triggered, this, &MarletMenuBar::adjustRotation);
    }
    m_exposureMenu = addGroupMenu(m_editMenu, tr("Exposure"), W::eExposureGroup);
    // The group also holds separators, which are skipped. The remaining steps share one slot.
    for (QAction *step : window->getActionGroup(W::eExposureGroup)->actions())
        if (!step->isSeparator())
            connect(step, &QAction::triggered, this, &MarletMenuBar::adjustExposure);
    m_whiteBalanceMenu = addGroupMenu(m_editMenu, tr("White Balance"), W::eWhiteBalanceGroup);
    connect(window->getAction(W::eTintUp), &QAction::triggered, this, &MarletMenuBar::adjustTint);
    connect(window->getAction(W::eTintDown), &QAction::triggered, this, &MarletMenuBar::adjustTint);
    connect(window->getAction(W::eTemperatureUp), &QAction::triggered, this, &MarletMenuBar::adjustTemperature);
    connect(window->getAction(W::eTemperatureDown), &QAction::triggered, this, &MarletMenuBar::adjustTemperature);
    connect(window->getAction(W::eResetWhiteBalance), &QAction::triggered, this, &MarletMenuBar::adjustWBAsShot);
    m_editMenu->addSeparator();
    m_ratingMenu = addGroupMenu(m_editMenu, tr("Rating"), W::eRatingGroup);
    m_labelsMenu = addGroupMenu(m_editMenu, tr("Labels"), W::eLabelGroup);
    m_flagsMenu = addGroupMenu(m_editMenu, tr("Flags"), W::eFlagGroup);
    m_settingsMenu = addGroupMenu(m_editMenu, tr("Settings"), W::eSettingsGroup);
    // The raw and rendered defaults share one slot, while the camera default has its own.
    connect(window->getAction(W::eSaveRawDefault), &QAction::triggered, this, &MarletMenuBar::saveDefaultSettings);
    connect(window->getAction(W::eSaveRenderedDefault), &QAction::triggered, this, &MarletMenuBar::saveDefaultSettings);
    connect(window->getAction(W::eSaveCameraDefault), &QAction::triggered, this,
            &MarletMenuBar::saveCameraDefaultSettings);
    m_versionMenu = addGroupMenu(m_editMenu, tr("Version"), W::eVersionGroup);
    m_stackingMenu = addGroupMenu(m_editMenu, tr("Stacking"), W::eStackingGroup);
    m_xmpMenu = addGroupMenu(m_editMenu, tr("XMP"), W::eXmpGroup);
    m_editMenu->addAction(m_rebuildPreviewsA);
}

// Puts a path at the head of the recent list, stores the list and rebuilds its menu entries. The
// list holds a path once: with nine entries, adding one of them again removes it, leaving eight,
// and puts it in front, so nothing is lost. A new path makes ten, and the oldest drops off the
// end.
void MarletMenuBar::addRecentBrowser(const QString &path)
{
    m_recentBrowsers.removeAll(path);
    m_recentBrowsers.prepend(path);
    while (m_recentBrowsers.size() > kMaxRecentBrowsers)
        m_recentBrowsers.removeLast();
    // Stored as one string with the paths joined by '|'. Without globals the list still changes
    // for this run but is not saved.
    if (globals)
        globals->appSettings()->setValue(QStringLiteral("/recentbrowsers"), m_recentBrowsers.join(u'|'));
    rebuildRecentBrowsers();
}

// The panel number is the object name of the action that sent the signal. Called directly, without
// a sender, it does nothing.
void MarletMenuBar::doPanel(bool on)
{
    // toInt() gives 0 both for the name "0" and for a name that is no number. Only ok tells them
    // apart, so that a wrongly named action does not toggle panel 0.
    bool ok = false;
    const int panel = sender() ? sender()->objectName().toInt(&ok) : 0;
    if (BrowserWindow *browser = topBrowser(); browser && ok)
        browser->togglePanel(panel, on);
}

// Like doPanel(), this reads its number from the sender's object name, so a new view action needs
// a numeric name. Names should give the plain modes 0 to 3, since the turned variant is worked out
// here.
void MarletMenuBar::doView(bool)
{
    bool ok = false;
    int mode = sender() ? sender()->objectName().toInt(&ok) : 0;
    BrowserWindow *browser = topBrowser();
    if (!browser || !ok)
        return;
    // The turned layouts are modes 4 to 7: the choice keeps the window's orientation.
    if (browser->viewMode() > 3)
        mode += 4;
    // With the window in mode 5, a choice of 2 arrives here as 6; with the window in mode 1 it
    // stays 2.
    browser->setView(mode, false);
}

// The commands that arrive with the update services.
void MarletMenuBar::openCheckForUpdate()
{
    // The hook is looked up at each trigger, so one installed after the menu bar was made is used
    // too. Without it, the command is reported through pending().
    if (const auto &check = MenuCommandNeighbours::installed().checkForUpdates)
        check();
    else
        pending("openCheckForUpdate");
}

void MarletMenuBar::openSystemInfo()
{
    if (const auto &show = MenuCommandNeighbours::installed().showSystemInfo)
        show();
    else
        pending("openSystemInfo");
}

// Asks for files, hands them to the opener and remembers the folder and filter for the next time.
void MarletMenuBar::fileOpen()
{
    if (!globals)
        return;
    QStringList filters{tr("All Files (*)"), tr("Marlet 4 Work Queues (*.work)")};
    CameraReaderFactory::buildFileFilterList(filters);
    QSettings &settings = *globals->appSettings();
    // Three steps of fallback: the folder of the last open, then the browser's folder as
    // doBrowse() stores it, then an empty string.
    const QString startFolder =
            settings.value(QStringLiteral("/Dialogs/FileOpen/LastFolder"), settings.value(QStringLiteral("/Browser/dir")))
                    .toString();
    // The fallback is the last entry of the list, so this has to be read after
    // buildFileFilterList() has had the list.
    QString filter = settings.value(QStringLiteral("/Dialogs/FileOpen/LastFilter"), filters.last()).toString();
    const QStringList files = Prompter::current()->askOpenFiles(tr("Select files to open"), startFolder,
                                                                filters.join(QStringLiteral(";;")), filter, mainWindow());
    if (files.isEmpty())
        return;
    // Added to what "Opened Files" holds already; the opener runs on its own and frees itself.
    MarletMainWindow::openFileList(files);
    // Reached only after a choice was made, so cancelling the dialog leaves both settings as they
    // were. When several files are chosen, the folder of the first one counts.
    settings.setValue(QStringLiteral("/Dialogs/FileOpen/LastFolder"), QFileInfo(files.first()).absolutePath());
    settings.setValue(QStringLiteral("/Dialogs/FileOpen/LastFilter"), filter);
}

// Shows the container that collects opened files, which lives in the temporary database. Its path
// is made if it does not exist yet, so the command also works before a file was opened. A failure
// on the way is written to the debug log or ends the function silently; the user gets no message.
void MarletMenuBar::showOpenedFiles()
{
    const DbIndex tmp = DbManager::tmpDb();
    const DbID topId(tmp, 1);
    const BaseAssetPtr top = AssetManager::instance().getAsset(topId, "");
    if (!top) {
        qDebug().noquote() << "showOpenedFiles can't get the top of the db " << topId.id();
        return;
    }
    {
        // The user object lives only inside this block and is gone before the path table is used.
        // A result other than 0 means that the top asset could not be made ready.
        AutoUser user;
        if (top->waitBlock(user) != 0) {
            qDebug().noquote() << "showOpenedFiles can't validate " << topId.id();
            return;
        }
    }
    // The path the file opener forms, so that both find the same node.
    const MString path = CFileOpener::openedFilesPath();
    PathTable &paths = *CatalogTables::instance().pathTable();
    PathTableItem node;
    // doesPathExist() is asked first, and addItems() runs only when it answers false. Either way
    // node describes the path afterwards; only when both fail is there nothing to show.
    if (!paths.doesPathExist(node, tmp, path) && !paths.addItems(node, tmp, path)) {
        qDebug().noquote() << "showOpenedFiles can't make the path " << path.qstring();
        return;
    }
    // Fetched only to be sure that the container can be had. The event below carries just its id.
    const BaseAssetPtr container = AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node.getID());
    if (!container || !globals || !globals->getCEHandler())
        return;
    // Must be allocated with new: postEvent() takes ownership and the event is deleted after
    // delivery. It is handled later by the event loop, so the container is not yet shown when this
    // function returns.
    auto *event = new ShowContainerEvent();
    event->setID(node.getID());
    QCoreApplication::postEvent(globals->getCEHandler(), event);
}

// Makes a browser window and installs it as the centre of the main window. It becomes the top
// window before its view is set, so code that asks for the top browser finds the new one from then
// on.
void MarletMenuBar::newBrowser()
{
    MarletMainWindow *window = mainWindow();
    if (!window || !globals)
        return;
    // Has to be worked out before addWindow() below, because it asks whether there were no windows
    // before this one.
    const bool keepSize = globals->getWindows().isEmpty() &&
                          globals->appSettings()->value(QStringLiteral("/LastRun/Maximized"), false).toBool();
    QWidget *made = MarletMainWindow::makeBrowserWindow(window->theWindow());
    auto *browser = dynamic_cast<BrowserWindow *>(made);
    // Covers both a null result and a widget of another type. Deleting null does nothing, so one
    // branch serves for both.
    if (!browser) {
        delete made;
        qDebug("No browser window can be made");
        return;
    }
    window->setUberWindow(made);
    window->setCentralBrowser(made);
    globals->addWindow(made);
    globals->setTopWindow(made);
    // Set before the first setView(), so that the browser already knows that files from the
    // command line are to come.
    if (ProgramArguments *arguments = globals->programArguments(); arguments && !arguments->filenamesList().isEmpty())
        browser->setLoadingFile(true);
    browser->setView(1, false);
    if (globals->appSettings()->value(QStringLiteral("/UberWindow/alt1"), true).toBool())
        browser->toggleOrientation();
    if (!keepSize)
        made->showMaximized();
}

// The folder is stored before the window is made, so code that reads the setting while the browser
// is set up gets the new folder. fileOpen() also falls back on it as its start folder.
void MarletMenuBar::doBrowse(const QString &folder)
{
    if (globals)
        globals->appSettings()->setValue(QStringLiteral("/Browser/dir"), folder);
    newBrowser();
}

// Writes an empty string rather than removing the key, so a later read finds an empty value and
// not its own default. Open browser windows are not touched.
void MarletMenuBar::resetBrowser()
{
    if (globals)
        globals->appSettings()->setValue(QStringLiteral("/Browser/dir"), QString());
}

// A browser window inside the workspace: the main window's browser, registered and shown, not
// its centre. Null when none could be made.
static QWidget *workspaceBrowser()
{
    // Does the part that newUber() and newJWindow() share. The caller still has to add the window
    // to globals, make it the top window and show it.
    MarletMainWindow *window = mainWindow();
    if (!window || !globals)
        return nullptr;
    // A window of its own, shown by the caller.
    QWidget *made = MarletMainWindow::makeBrowserWindow(nullptr);
    if (!dynamic_cast<BrowserWindow *>(made)) {
        delete made;
        qDebug("No browser window can be made");
        return nullptr;
    }
    window->setUberWindow(made);
    return made;
}

// Opens a further browser window beside the main one. The cast at the end needs no test, since
// workspaceBrowser() returns only browser windows or null.
void MarletMenuBar::newUber()
{
    QWidget *made = workspaceBrowser();
    if (!made)
        return;
    globals->addWindow(made);
    globals->setTopWindow(made);
    made->show();
    dynamic_cast<BrowserWindow *>(made)->setView(1, false);
}

// Opens a browser window on one test image found relative to the system home. The colour manager
// is cleaned up first, even when no window can then be made.
void MarletMenuBar::newJWindow()
{
    ICCManager::instance()->cleanUp();
    QWidget *made = workspaceBrowser();
    if (!made)
        return;
    auto *browser = dynamic_cast<BrowserWindow *>(made);
    browser->setView(0, false);
    // 0 means success. Only then is the window registered in globals and shown; otherwise it is
    // closed without ever having been in the window list.
    if (browser->openDocInDir(globals->getSystemHome().qstring() + QStringLiteral("/../testfiles/j/test.jpg")) == 0) {
        globals->addWindow(made);
        globals->setTopWindow(made);
        made->show();
        browser->setView(0, false);
        browser->setupActions();
    } else {
        made->hide();
        made->close();
    }
}

// Closes whatever window is on top, not only a browser. Without one it does nothing.
void MarletMenuBar::closeAs()
{
    if (QWidget *top = globals ? globals->getTopWindow() : nullptr)
        top->close();
}

// Chooses a catalog, asks for a text file, reads it whole within a limit and pushes the import to
// Commander. The catalog is settled before the file dialog opens, so the user is not asked for a
// file that has nowhere to go.
void MarletMenuBar::importKeywords()
{
    // The keywords go into the catalogue of the folder chosen in the catalogue tree, else into the
    // first catalogue the user opened.
    DbIndex catalog = 0;
    // Two things can be absent: the function that gives the tree, and the tree itself. In both
    // cases the search goes on with the mounted catalogs, as it does when no folder is chosen.
    // With several folders chosen, the first decides.
    const auto &tree = CommanderNeighbours::installed().catalogueTree;
    if (CatalogueTreeView *view = tree ? tree() : nullptr) {
        const QList<DbID> chosen = view->selectedContainerIds();
        if (!chosen.isEmpty())
            catalog = chosen.first().database();
    }
    if (catalog == 0) {
        // The temporary database is mounted as well but is no catalog of the user, so it is passed
        // over. With the temporary one first and database 3 after it, 3 is taken.
        for (const DbIndex mounted : DbManager::instance()->mountedDbs()) {
            if (mounted != DbManager::tmpDb()) {
                catalog = mounted;
                break;
            }
        }
    }
    if (catalog == 0) {
        Prompter::current()->tellWarning(tr("Import Keywords"), tr("There is no catalog to import the keywords into."));
        return;
    }
    QString filter;
    // The dialog can return several files, but only the first is imported.
    const QStringList files = Prompter::current()->askOpenFiles(
        tr("Import Keywords"), QString(), tr("Text Files (*.txt);;All Files (*.*)"), filter, parentWidget());
    if (files.isEmpty())
        return;
    // A file from outside: a FIFO or a device at the chosen name must not hold the window, nor an
    // endless or huge file fill the memory. A list of keywords is text of some megabytes at most.
    constexpr qint64 kMostKeywordBytes = qint64(64) << 20;
    // The limit is 64 shifted left by 20 bits, which is 67,108,864 bytes. When reading fails,
    // reason holds the text shown in the warning.
    QByteArray bytes;
    QString reason;
    if (!outsidefile::readWhole(files.first(), kMostKeywordBytes, bytes, reason)) {
        Prompter::current()->tellWarning(tr("Import Keywords"), tr("%1 could not be read: %2")
                                                                    .arg(QDir::toNativeSeparators(files.first()), reason));
        return;
    }
    // The stream reads from bytes, and both are local. The command must therefore have finished
    // with the stream before this function returns and may not keep it for a later redo.
    QTextStream stream(&bytes, QIODevice::ReadOnly | QIODevice::Text);
    // The import is done once made; its redo answers false, so the stack lets it go.
    Commander::the()->push(new ImportKeywordsCommand(stream, DbID(catalog, 0)));
}

// Writes the master image of the current version as a DNG file into the master's folder and tells
// the user how it went. Without a current version or a master it ends silently.
void MarletMenuBar::exportDNG()
{
    const AssetPtr<VersionAsset> version = Commander::the()->hotness();
    if (!version)
        return;
    const AssetPtr<ImageMasterAsset> master = version->imageMaster();
    if (!master)
        return;
    // Beside the master, named after the version's file up to its first dot.
    const QFileInfo masterFile(master->filePathName().qstring());
    // Only the part before the first dot is kept: "a.b.tif" becomes "a.dng". If the version has no
    // file name, the master's own name is used.
    QString name = QFileInfo(version->getName().qstring()).fileName();
    if (name.isEmpty())
        name = masterFile.fileName();
    const QString target = QDir(masterFile.absolutePath()).filePath(name.section(u'.', 0, 0) + QStringLiteral(".dng"));
    const QString title = tr("DNG Export");
    // Never over a file without asking: a DNG master would otherwise be replaced by its export.
    MString destination(target);
    // Starting from CopyAsk, the check settles whether an existing file may be replaced. An answer
    // of false ends the export without a further message.
    CopyState state = CopyYes;
    if (!checkDestination(destination, CopyAsk, state, mainWindow()))
        return;
    const AssetPtr<DNGWriter> writer(new DNGWriter(master, MString(target)));
    AutoUser user;
    // Waits until the writer is done, so the file can be checked right after. The pointer keeps
    // the writer alive meanwhile.
    const int failed = GuiRequestor::block(writer, user, nullptr);
    // A result of 0 is not enough: the file must also be there. If it is missing, the warning
    // appears with error 0.
    if (failed != 0 || !QFileInfo::exists(target))
        Prompter::current()->tellWarning(title, tr("The DNG file %1 could not be written (error %2).")
                                                        .arg(QDir::toNativeSeparators(target))
                                                        .arg(failed));
    else
        Prompter::current()->tellInformation(title, tr("Written to %1").arg(QDir::toNativeSeparators(target)));
}
