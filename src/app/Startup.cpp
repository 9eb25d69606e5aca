#include "Startup.h"

#include "AfterFirstPaint.h"
#include "AssetHub.h"
#include "MError.h"
#include "BatchAsset.h"
#include "BatchController.h"
#include "BatchOutputSetup.h"
#include "BatchDialogsSetup.h"
#include "CatalogueTreeSetup.h"
#include "BrowserWindowHooks.h"
#include "BatchControllerAsset.h"
#include "BatchQueueItems.h"
#include "BatchQueueing.h"
#include "FilePrintBatch.h"
#include "BatchQueueLoading.h"
#include "CEHandler.h"
#include "CacheReducer.h"
#include "CursorMode.h"
#include "BrowserWindow.h"
#include "CatalogHooks.h"
#include "CommandAvailability.h"
#include "CommandProgressDialog.h"
#include "CommanderNeighbours.h"
#include "DirectoryView.h"
#include "CompositeBulkCommands.h"
#include "Commander.h"
#include "CatalogTables.h"
#include "CustomEvents.h"
#include "DBUpdate.h"
#include "CatalogUpgradeWindow.h"
#include "DbManager.h"
#include "MSqlQueryBusyHandler.h"
#include "ListWriteBacklog.h"
#include "FSCleanerAsset.h"
#include "FileMover.h"
#include "FileOpener.h"
#include "FileWatcher.h"
#include "FolderChain.h"
#include "FolderImportAsset.h"
#include "FolderQueue.h"
#include "CroppingItem.h"
#include "ColorStatusSetup.h"
#include "HudWindows.h"
#include "ImageItem.h"
#include "ImportEndNotice.h"
#include "Globals.h"
#include "ImportJobTable.h"
#include "ImportManager.h"
#include "ImportPlacement.h"
#include "LastRun.h"
#include "LateInit.h"
#include "LumoraStyle.h"
#include "MModulator.h"
#include "MSplashScreen.h"
#include "MarletApplication.h"
#include "MarletMainWindow.h"
#include "MarletMenuBar.h"
#include "MenuCommandHooks.h"
#include "MessageWidgets.h"
#include "KeywordsSetup.h"
#include "MetadataSetup.h"
#include "MetaDataPathCache.h"
#include "MemoryManager.h"
#include "MessageHandler.h"
#include "NContainerAsset.h"
#include "NewVersionCommand.h"
#include "PluginHost.h"
#include "LibRawHelper.h"
#include "PluginSetup.h"
#include "PreferencePagesSetup.h"
#include "PreferencesSetup.h"
#include "PanelToggleActions.h"
#include "PresetsSetup.h"
#include "PrintDialogSetup.h"
#include "SettingsSelectionSetup.h"
#include "CropPanel.h"
#include "DeveloperPanel.h"
#include "PreviewManager.h"
#include "PrintControllerAsset.h"
#include "PrintNotices.h"
#include "PrintQueue.h"
#include "PrintQueueItems.h"
#include "PrintQueueCommands.h"
#include "PrintQueueTableView.h"
#include "QueueItemNotices.h"
#include "ProgramArguments.h"
#include "Prompter.h"
#include "QtPrintDialogs.h"
#include "RegionItemServices.h"
#include "RegionPanelsSetup.h"
#include "RemoveVersionCommand.h"
#include "StraightenTool.h"
#include "TopToolBar.h"
#include "ResourceManager.h"
#include "SIMDUtils.h"
#include "SelectionList.h"
#include "SettingsWindow.h"
#include "SignalCloser.h"
#include "FilterWidget.h"
#include "ScreenFit.h"
#include "StartupSteps.h"
#include "VersionDrops.h"
#include "TMMangler.h"
#include "ThumbOrderCommand.h"
#include "ThumbViewActions.h"
#include "ThumbViewReach.h"
#include "ToolPanelHooks.h"
#include "WorkieHub.h"
#include "ModeSettings.h"
#include "QueueToolBox.h"
#include "UberWindow.h"
#include "VersionEditSetup.h"
#include "WaitForShutDownDialog.h"
#include "WidgetPrompter.h"
#include "XMPNamespaces.h"
#include "XMPToolkit.h"
#include "SidecarWake.h"
#include "XmpManager.h"

#include <QBitmap>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStyleHints>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// LibRaw reads raw files in helper processes, so that a file that crashes it is refused and the
// program goes on: the helper is the one beside the program, and without one there is none (its
// requests say the helper program is missing, refusing no file).
void installLibRawHelper()
{
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/lumora-libraw-helper");
    librawhelper::setProgram(helper);
    if (QFileInfo(helper).isExecutable())
        qDebug().noquote() << QStringLiteral("Camera seams: libRawHelper");
    else
        qWarning().noquote() << QStringLiteral("No LibRaw helper beside the program: ") + helper;
}

} // namespace

namespace {

const char *const kIdentity = "Lumora Pro";
constexpr int kHandOverTimeoutMs = 5000;
constexpr int kMessageMs = 4000;
constexpr int kRestartPolls = 30;

void status(const QString &text)
{
    if (globals && globals->getCEHandler())
        globals->getCEHandler()->message(text, kMessageMs);
}

void statusAndLog(const QString &text)
{
    status(text);
    qDebug().noquote() << text;
}

void useLucidaGrande()
{
    const QStringList families = QFontDatabase::families();
    for (const char *name : {"Lucida Grande", "Lucida Grande CE"}) {
        for (const QString &family : families) {
            if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                QApplication::setFont(QFont(family, 12, QFont::Normal, false));
                return;
            }
        }
    }
}

void removeLogFile()
{
    QFile log(QDir(globals->getUserHome().qstring()).filePath(QStringLiteral("LumoraPro.log")));
    if (!log.remove())
        qDebug().noquote() << QStringLiteral("Problems clearing file ") + log.fileName() + QStringLiteral(" : ")
                        + log.errorString();
}

// Another copy runs: waits for it to end when this is a restart (true: go on as the first
// copy), else hands the files over or says that it runs (false: end here).
bool settleOtherInstance(MarletApplication &application, const ProgramArguments &arguments)
{
    qDebug("Lumora is already Running? true");
    if (arguments.isRestart()) {
        qDebug("Lumora beginning restart...");
        for (int poll = 0;; ++poll) {
            QThread::sleep(1);
            qDebug("sleep...");
            if (!application.isRunning()) {
                QThread::sleep(2);
                qDebug("Lumora restarting.");
                return true;
            }
            if (poll >= kRestartPolls) {
                qDebug("Lumora was trying to restart. Other instance never quit so aborted restart.");
                return false;
            }
        }
    }
    const QStringList files = arguments.filenamesList();
    if (!files.isEmpty()) {
        qDebug("Lumora has filenames from the commandline");
        const QString message = files.join(QStringLiteral("||"));
        if (!message.isEmpty() && application.sendMessage(message, kHandOverTimeoutMs)) {
            qDebug().noquote() << QStringLiteral("send command line to the other process ") + message;
            return false;
        }
    } else if (arguments.unsupportedFile()) {
        return false;
    }
    qDebug("Lumora Pro is already running. Only one instance allowed at a time");
    Prompter::current()->tellInformation(QObject::tr("Lumora Pro is already running"),
                                         QObject::tr("Only one instance of Lumora Pro can run a time."));
    return false;
}

MSplashScreen *makeSplashScreen()
{
    const QImage image(QStringLiteral(":/images/SplashScreen.png"));
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) {
        pixmap = QPixmap(400, 200);
        pixmap.fill(Qt::white);
    }
    auto *splash = new MSplashScreen(pixmap, Qt::SplashScreen);
    if (image.hasAlphaChannel())
        splash->setMask(pixmap.mask());
    globals->setSplashScreen(splash);
    splash->show();
    status(QObject::tr("Splash screen created"));
    return splash;
}

void logIdentification()
{
    qDebug().noquote() << QStringLiteral("Lumora vers.:") << QCoreApplication::applicationVersion();
    qDebug().noquote() << QStringLiteral("Built on:") << QStringLiteral(__DATE__);
    qDebug().noquote() << QStringLiteral("Language:") << Globals::nameForLanguage(globals->language()).qstring();
    qDebug().noquote() << QStringLiteral("App Path:") << QCoreApplication::applicationFilePath();
    qDebug().noquote() << QStringLiteral("System Home:") << globals->getSystemHome().qstring();
    qDebug().noquote() << QStringLiteral("User Home:") << globals->getUserHome().qstring();
    qDebug().noquote() << QStringLiteral("Prefs Home:") << globals->appSettings()->fileName();
    qDebug().noquote() << QStringLiteral("Platform:     Linux");
}

// What the catalog manager and the file opener ask of the layers above them.
// A cache-catalog folder that is shown first loses the images whose files went from disk.
// The versions work on other threads sends to a print queue by name land on the GUI thread in the
// first user print queue of exactly that name, through the print queueing without progress.
void installPrintQueueing()
{
    startupStep("PrintQueueItems::installNoticeHandler");
    PrintQueueItems::installNoticeHandler();
    qDebug().noquote() << QStringLiteral("Print queue seams: ") +
                                  (NotifyPrintQueueItems::hasHandler() ? QStringLiteral("noticeQueueing") : QString());
}

// The print queue table's New, Duplicate, Rename and Delete push the undoable print queue
// commands, which keep the queue files, the print list and the panes together.
void installPrintQueueCommands()
{
    startupStep("PrintQueueTableView::setCommandMakers");
    PrintQueueTableView::setCommandMakers(
            {[](PrintQueue *queue) -> MUndoCommand * { return new NewPrintQueueCommand(queue); },
             [](const QString &file) -> MUndoCommand * { return new DuplicatePrintQueueCommand(file); },
             [](PrintQueue *queue, const QString &name) -> MUndoCommand * {
                 return new RenamePrintQueueCommand(queue, name);
             },
             [](const QString &file) -> MUndoCommand * { return new DeletePrintQueueCommand({file}); }});
}

void installCacheCatalogCleaner()
{
    startupStep("NContainerAsset::setFsCleanerMaker");
    NContainerAsset::setFsCleanerMaker(
            [](const DbID &container) { return BaseAssetPtr(new FSCleanerAsset(container)); });
}

void installLowerHooks()
{
    startupStep("CacheReducer::install");
    CacheReducer::install();
    startupStep("Commander::installHooks");
    Commander::installHooks();
    // The long commands' busy indicator, and the thumbnails Paste Settings and the other commands
    // of the selection work on: the browser window's.
    startupStep("CommandProgressDialog::install");
    CommandProgressDialog::install();
    startupStep("CommanderNeighbours::thumbnailSelection");
    CommanderNeighbours::installed().thumbnailSelection = []() -> SelectionList * {
        auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
        return browser ? browser->thumbSelection() : nullptr;
    };
    // The thumbnail view's New Version and Remove Version push the catalogue edit commands.
    startupStep("ThumbViewActionHooks::versions");
    ThumbViewActionHooks &thumbActions = ThumbViewActionHooks::installed();
    thumbActions.newVersion = [](const SelectionList &live, const SelectionList &acting, int mode) -> SelectionCommand * {
        return new NewVersionCommand(live, acting, mode);
    };
    thumbActions.createdVersions = [](const SelectionCommand &command) {
        const auto *made = dynamic_cast<const NewVersionCommand *>(&command);
        return made ? made->createdEntries() : QList<HID>();
    };
    thumbActions.removeVersion = [](const SelectionList &live, bool keepMasters, bool trash,
                                    const SelectionList &working) -> SelectionCommand * {
        return new RemoveVersionCommand(live, keepMasters, trash, working);
    };
    installVersionDrops();
    installVersionEditCommands();
    startupStep("CatalogHooks");
    CatalogHooks::setStatusMessage([](const QString &text, int milliseconds) {
        if (globals && globals->getCEHandler())
            globals->getCEHandler()->message(text, milliseconds);
    });
    // An older catalog's upgrade as it opens (at the start, or by Open Catalog) runs behind a
    // window with its progress, the GUI thread answering meanwhile.
    CatalogUpgradeWindow::install();
    // The command stack shows transient messages in the message labels; while the window has
    // none, they go to the prompter, which shows them in the status bar.
    CatalogHooks::setTransientMessage([](const QString &text, double seconds, bool) {
        Prompter::current()->showTransientMessage(text, seconds);
    });
    // The metadata browser's path cache hears of new metadata nodes and of mounted catalogs.
    startupStep("MetaDataPathCache::install");
    MetaDataPathCache::install();
    installCacheCatalogCleaner();
    // The versions a folder import sends to a batch queue become that queue's items, through the
    // queueing that asks what the queue needs, without progress or closing message.
    BatchQueueItems::installNoticeHandler(
            [](const QList<HID> &hids, BatchQueue *queue) { BatchQueueing::staticQueueItems(hids, queue, false); });
    installPrintQueueing();
    installPrintQueueCommands();
    installPrintDialog();
    // Queued items and paused or resumed jobs wake the batch controller.
    WorkieHub::setQueueWake([] { BatchControllerAsset::instance()->queueChanged(); });
    // The regions reach their editing items, the undo stack and the region manager through it.
    RegionServices::install(RegionItemServices::table());
    // The top tool bar makes the one region manager, which sets itself as the regions' access point.
    TopToolBar::neighbours().makeRegionManager = &RegionItemServices::makeRegionManager;
    // The filter panel, which the tool bar's button and View > Filter Panel show alike.
    TopToolBar::neighbours().makeFilterPanel = [] { return new FilterWidget(); };
    installRegionPanels();
    // The rotate buttons step each version's rotation; Set to Default applies each version's own
    // defaults file.
    TopToolBar::neighbours().makeIncrementalChange = [](const QList<DbID> &versions, const QString &option, int step,
                                                        const QString &text) -> MUndoCommand * {
        return new IncrementalChangeCommand(versions, option, step, text);
    };
    ThumbViewActionHooks::installed().setToDefaults = [](const QList<DbID> &versions) -> MUndoCommand * {
        return new SetToDefaultsCommand(versions);
    };
    // The tools' white picker asks the cursor tool bar for its mode, and the viewer's one-click
    // curve pickers give the mode before them back on release.
    ToolPanelHooks::installed().setLastingCursorMode = [](int mode) { CursorMode::request(mode); };
    ImageItem::setCursorModeRestore([] { CursorMode::restore(); });
    // The image items make the crop and straighten overlays in those cursor modes.
    startupStep("ImageItem::setToolItemMakers");
    ImageItem::setToolItemMakers({[](ImageItem &item) -> QGraphicsItem * { return new CroppingItem(&item); },
                                  [](ImageItem &item) -> QGraphicsItem * { return new StraightenTool(&item); }});

    installBatchOutputHooks();
    installBatchDialogs();
    // The print controller draws its pages with the page asset and reports through the printing
    // layer's notices; the queues ask the user through Qt's print dialog and file chooser.
    startupStep("printrun::install");
    printrun::install();
    QtPrintDialogs::install();
    const PrintControllerAsset::Notices &notices = PrintControllerAsset::notices();
    QStringList seams;
    if (PrintControllerAsset::instance()->hasPageMaker())
        seams << QStringLiteral("pageMaker");
    if (notices.pageComplete && notices.queueComplete && notices.updateDialog && notices.error)
        seams << QStringLiteral("notices");
    if (dynamic_cast<QtPrintDialogs *>(PrintDialogs::current()))
        seams << QStringLiteral("dialogs");
    qDebug().noquote() << QStringLiteral("Print seams: ") + seams.join(u' ');
}

// Which of the command stack's neighbours the program has filled by now, so that a start shows
// which of its commands can work.
void logCommanderNeighbours()
{
    const CommanderNeighbours &installed = CommanderNeighbours::installed();
    QStringList filled;
    const std::pair<const char *, bool> members[] = {
        {"makeMessageWidget", bool(installed.makeMessageWidget)},
        {"messageHost", bool(installed.messageHost)},
        {"thumbnailSelection", bool(installed.thumbnailSelection)},
        {"catalogueTree", bool(installed.catalogueTree)},
        {"folderView", bool(installed.folderView)},
        {"makeSettingsTree", bool(installed.makeSettingsTree)},
        {"makeSettingsDialog", bool(installed.makeSettingsDialog)},
        {"makeLensPaste", bool(installed.makeLensPaste)},
        {"makeBulkSettingsChange", bool(installed.makeBulkSettingsChange)},
        {"makeProgress", bool(installed.makeProgress)},
        {"makeStepProgress", bool(installed.makeStepProgress)},
    };
    for (const auto &[name, isFilled] : members)
        if (isFilled)
            filled << QLatin1String(name);
    qDebug().noquote() << QStringLiteral("Command stack neighbours: ") + filled.join(u' ');
    // The composite settings commands of the tool bar and the thumbnail menu.
    QStringList composites;
    if (TopToolBar::neighbours().makeIncrementalChange)
        composites << QStringLiteral("makeIncrementalChange");
    if (ThumbViewActionHooks::installed().setToDefaults)
        composites << QStringLiteral("setToDefaults");
    qDebug().noquote() << QStringLiteral("Composite settings commands: ") + composites.join(u' ');
}

void installFileOpenerHooks()
{
    startupStep("CFileOpener::setHooks");
    FileOpenerHooks hooks;
    hooks.showContainer = [](const DbID &container) {
        if (!globals || !globals->getCEHandler())
            return;
        auto *event = new ShowContainerEvent();
        event->setID(container);
        globals->getCEHandler()->post(event);
    };
    fillFolderChainHook(hooks);
    hooks.installPlugins = pluginArchiveInstaller();
    CFileOpener::setHooks(hooks);
    CEHandler::setShowContainerHook([](const DbID &container) { UberWindow::showContainer(container); });
    MarletMainWindow::setBrowserWindowMaker([](QWidget *parent) -> QWidget * {
        // Made inside the window it goes into (the main window's centre), so that it takes that
        // window's style sheet: made without a parent it took a copy of its own, which every
        // widget of it matched besides the window's, and moving it in styled it all again.
        return new UberWindow(parent);
    });
    MarletMainWindow::setImportJobsPending(
            [] { return !CatalogTables::instance().importJobTable()->jobs(-1).isEmpty(); });
    MarletMainWindow::setEndingWork([] {
        ImportManager::instance()->endTemporaryJobs();
        // The raw helpers' requests end at once: the wait below would otherwise wait out the
        // limit of every request on a helper stopped from outside (30 s a structure or preview).
        librawhelper::shutDown();
    });
}

void placeMainWindow(MarletMainWindow &window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The frame 10 pixels in from the corner (a move places a window's frame): placed by its
        // inside, a window manager moved the window down to make room for its title bar, and the
        // next start restored it there.
        window.resize(area.width() - 60, area.height() - 60);
        window.move(area.left() + 10, area.top() + 10);
    }
    window.setWindowTitle(QStringLiteral("Lumora Pro"));
}

// The thumbnail view's drops reorder through the thumbnail order command, whose sort switch
// reaches the main window's top tool bar.
void installThumbOrder(const QPointer<MarletMainWindow> &window)
{
    startupStep("ThumbViewReach::thumbOrder");
    ThumbViewReach::installed().thumbOrder = [](const DbID &target, const QList<HID> &order, int insertionIndex,
                                                int sortField, const SelectionList &dragged,
                                                bool switchSort) -> MUndoCommand * {
        return new ThumbOrderCommand(target, order, insertionIndex, sortField, dragged, switchSort);
    };
    ThumbOrderCommand::installSortCombo([window](int sortIndex) {
        if (window && window->topToolBar())
            window->topToolBar()->setSortCombo(sortIndex);
    });
}

// Stops the compute resources for good, waiting (with the quit wait) when work still runs. The
// main window's quit wait may have halted them already.
bool haltResources()
{
    if (WaitForShutDownDialog::resourcesHalted() || ResourceManager::haltAll())
        return true;
    // On a signal a wait that gave up already is not waited through again: the end must come.
    if (WaitForShutDownDialog::hurried() && WaitForShutDownDialog::gaveUp())
        return false;
    WaitForShutDownDialog wait;
    wait.exec();
    return wait.halted();
}

// The catalog list's writes the window's thread kept while another program held the list are
// written now, or they stay in the kept file for the next start, and the user learns which file
// held them; should that file not be written either, which Export XMP sidecars were not written.
void flushListWrites()
{
    ListWriteBacklog &backlog = ListWriteBacklog::instance();
    constexpr std::chrono::seconds kEndWait{5};
    if (backlog.flush(kEndWait))
        return;
    qWarning().noquote() << backlog.kept() << "writes to" << backlog.file() << "are left: the file is still busy";
    const QString title = QCoreApplication::translate("Startup", "File in use");
    // After a disk error nothing was written, whoever held the list: the work waits in the kept
    // file all the same, and the disk error was told of already.
    if (AssetHub::writesStopped() && backlog.keptFileError().isEmpty()) {
        qWarning().noquote() << "The kept writes stay in" << backlog.keptFile() << "after the disk error";
        return;
    }
    if (backlog.keptFileError().isEmpty()) {
        Prompter::current()->tellWarning(
            title, QCoreApplication::translate("Startup",
                                               "Another program still holds %1, so Lumora could not write its queue of "
                                               "sidecar, preview and catalog work to it. The work is kept in %2 and done "
                                               "at the next start.")
                       .arg(QDir::toNativeSeparators(backlog.file()), QDir::toNativeSeparators(backlog.keptFile())));
        return;
    }
    QStringList catalogs;
    const QMap<QUuid, int> exports = backlog.keptExportXmp();
    for (auto it = exports.begin(); it != exports.end(); ++it) {
        const DbIndex index = DbManager::indexOf(it.key());
        const QString where = index != 0 ? QDir::toNativeSeparators(DbManager::instance()->spec(index).url())
                                         : it.key().toString();
        catalogs << QCoreApplication::translate("Startup", "%n picture(s) of the catalog %1", nullptr, it.value()).arg(where);
    }
    QString text = QCoreApplication::translate("Startup",
                                               "Another program still holds %1, so Lumora could not write its queue of "
                                               "sidecar, preview and catalog work to it, and it could not keep that work "
                                               "in %2 either (%3).")
                       .arg(QDir::toNativeSeparators(backlog.file()), QDir::toNativeSeparators(backlog.keptFile()),
                            backlog.keptFileError());
    if (!catalogs.isEmpty())
        text += u' '
            + QCoreApplication::translate("Startup",
                                          "Export XMP did not write the sidecars of %1: choose Export XMP for them again.")
                  .arg(catalogs.join(QStringLiteral("; ")));
    text += u' '
        + QCoreApplication::translate("Startup", "The sidecars of the changed pictures are written at the next start; "
                                                 "previews that were waiting may show earlier settings until they are "
                                                 "made again.");
    Prompter::current()->tellWarning(title, text);
}

// One step of the program's end. A catalog write it makes after a disk error is refused and
// throws; the end goes on with its next step, so that the catalogs are still let go and the clean
// end recorded.
void endStep(const char *name, const std::function<void()> &step)
{
    try {
        step();
    } catch (const MError &error) {
        qDebug().noquote() << "The end's step" << name << "failed:" << error.errorMessage();
    }
}

} // namespace

int ourmain(int argc, char **argv)
{
    installMessageHandler();
    QApplication::setDesktopSettingsAware(false);
    auto application = std::make_unique<MarletApplication>(QString::fromLatin1(kIdentity), argc, argv);
    auto closer = std::make_unique<SignalCloser>();
    closer->setOnFirstSignal([] {
        // The quit wait gives the work two seconds, not twenty: a session's end does not wait,
        // and the end itself has ten.
        WaitForShutDownDialog::hurry();
        SignalCloser::armEndDeadline(std::chrono::seconds(10));
    });
    useLucidaGrande();

    if (CSIMDUtils::getSIMDVersion() < CSIMDUtils::kSSE2) {
        Prompter::current()->tellCritical(
                QObject::tr("Unsupported Hardware"),
                QObject::tr("Lumora Pro requires a CPU with %1 support.  This machine does not feature a compatible CPU.")
                        .arg(QStringLiteral("SSE2")));
        return 0;
    }
    installLcmsErrorHandler();
    QCoreApplication::setOrganizationName(QString::fromLatin1(Globals::kOrganisationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(Globals::kApplicationName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(MSplashScreen::kVersion));

    globals = new Globals();
    globals->setAppPath(QCoreApplication::applicationDirPath());
    installLibRawHelper();
    globals->setLanguage(globals->language(), true);
    startupStep("setPluginHost");
    globals->setPluginHost(makePluginHost());
    const auto endEarly = [&application, &closer](int code) {
        delete globals;
        globals = nullptr;
        closer.reset();
        application.reset();
        return code;
    };
    startupStep("setupPaths");
    if (!globals->setupPaths())
        return endEarly(0);
    startupStep("MModulator::createForGlobals");
    MModulator::createForGlobals(*globals);
    setLogFolder(globals->getUserHome().qstring());
    QDir().mkpath(globals->getUserHome().qstring());
    setDebugOutputLevel(2);

    if (application->isRunning()) {
        if (!settleOtherInstance(*application, *globals->programArguments()))
            return endEarly(0);
    } else {
        removeLogFile();
    }

    if (!LastRun::readAndMarkRunning(*globals))
        qWarning("This run could not be marked as running: a crash would go unnoticed");
    LastRun::applyResetRequests(*globals, globals->programArguments()->isNuke(),
                                QGuiApplication::queryKeyboardModifiers());

    const QString plugins = QCoreApplication::applicationDirPath() + QStringLiteral("/../Plugins");
    if (QFileInfo(plugins).isDir())
        QCoreApplication::setLibraryPaths({plugins});
    qDebug("System locale: %s", qPrintable(QLocale::system().name()));
    globals->setLanguage(globals->language(), false);

    // Made before the main window so that start-up messages reach the splash screen.
    globals->setCEHandler(new CEHandler());
    MSplashScreen *splash = makeSplashScreen();
    loadPlugins(statusAndLog);
    installTiffErrorHandler();
    // The run's one style, before any window applies it; the dialogs the prompter shows use it.
    startupStep("LumoraStyle::Style::makePlatformStyle");
    std::unique_ptr<LumoraStyle::Style> style(LumoraStyle::Style::makePlatformStyle());
    LumoraStyle::Style::install(style.get());
    // Every dialog, the program's and Qt's, opens inside the free area of its screen.
    ScreenFit::installForApplication();
    WidgetPrompter::install();
    // A file another program holds past the wait is asked about and waited for, never taken for
    // a disk that fails: the write lands once the file is free.
    DbManager::busy()->setAskPastLimit(true);
    // After a fatal box (a disk that cannot be written, memory gone) the program closes as a
    // signal closes it: no question about the work under way, which could not be saved anyway.
    // Installed before any catalog opens, which may already report.
    AssetHub::setShutdown([](int exitCode) {
        if (MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr; window && window->isVisible())
            window->closeWithoutAsking();
        QApplication::closeAllWindows();
        QCoreApplication::exit(exitCode);
    });
    logIdentification();

    statusAndLog(QObject::tr("Initializing..."));
    lateInit(*globals, globals->pluginHost()->bustedPluginsPresent());
    applyDebugMarkerFiles();

    if (!SXMPMeta::Initialize()) {
        qDebug("## XMPMeta::Initialize failed!\n");
        return -1;
    }
    SXMPMeta meta;
    registerXMP(meta);

    QSettings &settings = *globals->appSettings();
    settings.setValue(QStringLiteral("/Preferences/Cache/runsSinceClean"),
                      settings.value(QStringLiteral("/Preferences/Cache/runsSinceClean"), -1).toInt() + 1);

    statusAndLog(QObject::tr("Creating main window"));
    ResourceManager::snatch();

    // Before the command stack is made: it makes its message labels then.
    installMessageWidgets();
    installLowerHooks();
    statusAndLog(QObject::tr("Starting Catalog Manager"));
    // Before any catalog opens: its clean-up puts back what dropped imports placed.
    startupStep("installImportPlacementReturn");
    installImportPlacementReturn();
    startupStep("DbManager::instance");
    DbManager::instance();
    // Moves of users' files that a killed run left half done are settled, by the open catalogues'
    // rows, before anything reads those files.
    startupStep("FileMover::settleLeft");
    FileMover::settleLeft();
    statusAndLog(QObject::tr("Starting Asset Manager"));
    AssetHub::instance();
    statusAndLog(QObject::tr("Starting Memory Manager"));
    MemoryManager::instance()->setCachePreference(0.5);
    startupStep("TMMangler::serveOnThisThread");
    TMMangler::instance().serveOnThisThread(ResourceManager::gui());
    // The job maker before the manager, which resumes the recorded jobs as it starts.
    startupStep("installFolderImportJobMaker");
    installFolderImportJobMaker();
    startupStep("ImportManager::instance");
    globals->setMakeImportPreviews(
            globals->appSettings()->value(QStringLiteral("/Preferences/Cache/makeImportPreviews"), true).toBool());
    ImportManager::instance();

    // The installed tool forms are registered before any window asks for them.
    SettingsWindow::init(QString());
    // The window lists the user's queues and the built-in ones while it is made, before it binds
    // their hot keys (it deletes the user's when it goes).
    MarletMainWindow::setQueueLoading([] {
        loadAllBatchQueues();
        PrintQueue::loadAllQueues();
        FolderQueue::loadAllQueues();
    });
    installPresetsHooks();
    startMetadataSets();
    installPreferences();
    installPreferencePages();
    QPointer<MarletMainWindow> window = new MarletMainWindow();
    installMetadataWindowActions(*window);
    makeSoftProofingList();
    globals->setBatchController(new BatchController(), [](BatchController *controller) { delete controller; });
    ThumbViewReach::installed().applyStyle = [](QWidget &widget) { LumoraStyle::Style::instance()->applyTo(&widget); };
    installThumbOrder(window);
    // The thumbnail menu leaves the built-in "Print" queue out, as the folder menu does.
    ThumbViewReach::installed().isBuiltInPrintQueue = [](const RegisteredQueue *queue) {
        return queue == static_cast<const RegisteredQueue *>(FilePrintBatch::instance());
    };
    qDebug().noquote() << QStringLiteral("Queue seams: noticeQueueing%1")
                                  .arg(ThumbViewReach::installed().isBuiltInPrintQueue ? QStringLiteral(" builtInPrint")
                                                                                       : QString());
    startupStep("FileWatcher::instance");
    FileWatcher::instance();
    installFileOpenerHooks();
    installMenuCommandHooks();
    installHelpAndUpdates(*window);
    installCatalogueTree(*window);
    installSettingsSelection();
    installPluginCommands();
    installDeveloperPanel();
    installCropPanel();
    // Before the tools dock makes its tool box, whose disclose button carries the window's action.
    installPanelToggleActions();
    startupStep("installBrowserWindowHooks");
    installBrowserWindowHooks();
    // After the print queues' dialog maker, which it needs.
    startupStep("installPrintSelectionWithQueueDialog");
    installPrintSelectionWithQueueDialog();
    installImportEndNotice();
    // Before the browser window: its thumbnail view finds the status bar's image count as it is made.
    installHudWindows(*window);
    installColorStatus(*window);

    QObject::connect(application.get(), &MarletApplication::messageReceived, window.data(), &MarletMainWindow::openSig);
    application->setActivationWindow(window, true);
    placeMainWindow(*window);
    // The tools dock's hidden tabs are made once the window shows (below).
    QPointer<SettingsWindow> toolsDock = SettingsWindow::defaultSetup(true);
    // The saved state puts the tools dock back where the user left it, docked or floating.
    window->restoreSettings();
    // The view modes' layouts the last run left, before the browser window takes its mode.
    ModeSettings::loadAllModes();
    // The browser window, the main window's centre; its organize box's hidden panels are made
    // once the window shows (below).
    UberWindow::deferHiddenOrganizePanelsOfTheNext();
    window->getMenuBar()->newBrowser();
    if (auto *browser = qobject_cast<UberWindow *>(window->uberWindow()))
        browser->restoreSettings();
    installExternalEditorKey(*window);
    // Every seam this program fills is filled now: the commands whose part has not come yet are
    // greyed and say so.
    CommandAvailability::apply();
    window->showFloatingSettingsWindow();
    // The keywords' shortcuts are the window's actions.
    startKeywords();
    startCopySets();

    logCommanderNeighbours();
    statusAndLog(QObject::tr("Ready"));
    QGuiApplication::styleHints()->setStartDragTime(750);
    QGuiApplication::styleHints()->setStartDragDistance(15);
    QCoreApplication::processEvents();
    window->show();
    window->setFocus();
    // Above the window for its last second, also where no window manager keeps it on top.
    splash->raise();
    QTimer::singleShot(1000, splash, &QWidget::hide);
    QObject::connect(application.get(), &QGuiApplication::lastWindowClosed, application.get(), &QCoreApplication::quit);
    // Once the window is up, and only once.
    QTimer::singleShot(0, window.data(), tellRefusedPlugins);
    // Once the window has painted: the organize box's waiting panels (one turn), then the tools
    // dock's hidden tabs, one form an event-loop turn; a tab chosen sooner gets them at once.
    QPointer<UberWindow> browser = qobject_cast<UberWindow *>(window->uberWindow());
    runAfterFirstPaint(*window, [toolsDock, browser] {
        if (browser && browser->toolBox())
            browser->toolBox()->makeDeferredPanels();
        if (toolsDock)
            toolsDock->buildDeferredFormsInSlices();
    });
    settings.setValue(QStringLiteral("/LastRun/runs"), settings.value(QStringLiteral("/LastRun/runs"), 0).toInt() + 1);

    int exitCode = 0;
    // A fatal box the start showed (a catalog it could not write) asked for the end already.
    if (AssetHub::endRequested())
        exitCode = 1;
    else if (!window->exiting() && !closer->requested()) {
        globals->getCEHandler()->post(new StartupDoneEvent());
        // The background queues pick up the work the last run left recorded: a copy run into a
        // catalog that was stopped is finished first, its import then let go.
        BatchAsset::resumeStoppedCopyRuns();
        ImportManager::instance()->init();
        PreviewManager::instance()->init();
        // A cache over its limit is trimmed now, behind the window, in short batches.
        DbManager::instance()->startCacheCleaning();
        XmpManager::instanceStandard()->init();
        XmpManager::instanceMarlet()->init();
        installSidecarWake();
        DBUpdate::instance();
        // Silent unless there is news; nothing is sent while no update service is set up.
        startUpdateCheck();
        // The files named on the command line are opened by the browser window's first show.
        exitCode = application->exec();
    }

    qDebug("Shutting down");
    // Also after an end that did not close the window (a fatal box's): the raw helpers' requests
    // under way end at once, and the helpers with them.
    librawhelper::shutDown();
    endStep("saveAllModes", [] { ModeSettings::saveAllModes(); });
    const bool halted = haltResources();
    // The preview queue deletes the rows of the previews it finished and takes no more; the
    // cache cleaning stops after its current batch.
    PreviewManager::instance()->shutDown();
    endStep("flushListWrites", [] { flushListWrites(); });
    DbManager::instance()->finishCacheCleaning(true);
    endStep("stopKeywords", [] { stopKeywords(); });
    endStep("stopMetadataSets", [] { stopMetadataSets(); });
    endStep("stopCopySets", [] { stopCopySets(); });
    delete window.data();
    startupStep("unlockAllCatalogs");
    // A worker that still runs may still write into a catalog: its lock stays until it ended.
    if (halted)
        DbManager::instance()->unlockAllCatalogs();
    else
        qDebug("The work did not stop: the catalogs stay locked");
    globals->setSplashScreen(nullptr);
    delete splash;
    startupStep("FileWatcher::destroy");
    FileWatcher::destroy();
    qDebug("Early Cleanup");
    endStep("earlyCleanup", [] { globals->earlyCleanup(); });
    if (!LastRun::markCleanExit(*globals))
        qWarning("The clean end of this run could not be recorded");
    if (!halted) {
        // A worker that did not stop (inside a read the system does not answer, say) would hold
        // the end in the destructors below, which wait for their threads. Its catalogs are as last
        // committed and stay locked for this station; the process ends here without them.
        qWarning("The work did not stop: the program ends without waiting for it");
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    CEHandler *handler = globals->getCEHandler();
    delete globals;
    globals = nullptr;
    delete handler;
    // The windows are gone; the style goes before the application object.
    LumoraStyle::Style::install(nullptr);
    style.reset();
    SXMPMeta::Terminate();
    qDebug("delete app");
    closer.reset();
    application.reset();
    return exitCode;
}
