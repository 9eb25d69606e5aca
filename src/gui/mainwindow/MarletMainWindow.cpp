#include "MarletMainWindow.h"

#include "BatchQueue.h"
#include "CEHandler.h"
#include "Commander.h"
#include "MarletMenuBar.h"
#include "ShortcutSettingsModel.h"
#include "WorkingToMonitor.h"
#include "FileOpener.h"
#include "ImageMasterAsset.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MToolBox.h"
#include "PreviewManager.h"
#include "RawRefusalNotice.h"
#include "VersionAsset.h"
#include "Prompter.h"
#include "ScreenFit.h"
#include "SupportedFiles.h"
#include "TopToolBar.h"
#include "WaitForShutDownDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMimeData>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace {

std::function<bool()> s_importJobsPending;
std::function<void()> s_endingWork;
MarletMainWindow::BrowserWindowMaker s_browserWindowMaker;
std::function<void(const QStringList &)> s_openFiles;

// The opener deletes itself when it is done.
void openFiles(const QStringList &files)
{
    if (s_openFiles)
        s_openFiles(files);
    else
        new CFileOpener(files, false);
}

// The local files of a drag, folders left out, in the order of the drag.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    for (const QUrl &url : data->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (url.isLocalFile() && !info.isDir())
            files << info.absoluteFilePath();
    }
    return files;
}

// The geometry a window in its normal state had when it was saved: the normal geometry of the
// record QWidget::saveGeometry writes (every version of it leads with the magic number, its
// version, the frame and the normal geometry, the screen and the two state flags). Nothing for a
// maximized or full-screen window, or a record that is not one.
std::optional<QRect> savedNormalGeometry(const QByteArray &geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || maximized || fullScreen || !normal.isValid())
        return std::nullopt;
    return normal;
}

} // namespace

MarletMainWindow::MarletMainWindow() : QMainWindow(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("MarletMainWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    style->applyTo(this);

    m_theWindow = new QMainWindow(nullptr);
    m_theWindow->setObjectName(QStringLiteral("m_theWindow"));
    setCentralWidget(m_theWindow);
    style->applyTo(m_theWindow);
    // Drops over the inner window travel up to this window's handlers: the inner window does not
    // take them itself.
    setAcceptDrops(true);

    if (globals) {
        globals->setMainWindow(this);
        if (!globals->getCEHandler())
            globals->setCEHandler(new CEHandler());
    }

    if (globals) {
        const QString images = globals->getSystemHome().qstring() + QStringLiteral("/images/");
        m_lockIcon = QIcon(images + QStringLiteral("lock.svg"));
        m_unlockIcon = QIcon(images + QStringLiteral("unlock.svg"));
    }
    setWindowIcon(QIcon(QStringLiteral(":/images/Lumora.png")));
    m_defaultShortcuts = new ShortcutSettingsModel(nullptr);
    m_shortcuts = new ShortcutSettingsModel(nullptr);

    m_workspace = new QMdiArea(nullptr);
    m_workspace->setObjectName(QStringLiteral("workspace"));
    m_theWindow->setCentralWidget(m_workspace);

    createActions();
    m_menuBar = new MarletMenuBar(nullptr);
    setMenuBar(m_menuBar);
    // The display transform reads the clipping warning on its own threads.
    connect(m_actions[eClipWarning], &QAction::toggled, this, [](bool on) { WorkingToMonitor::setClipWarning(on); });

    if (globals && globals->getCEHandler())
        globals->getCEHandler()->message(tr("Loading tools"), 4000);
    if (globals && globals->getCEHandler()) {
        globals->getCEHandler()->message(tr("Setting up batches"), 4000);
        globals->getCEHandler()->message(tr("Setting up menus"), 4000);
    }
    setupQueueHotkeys();
    setupActions();
    connect(m_actions[eNewCatalog], &QAction::triggered, this, &MarletMainWindow::newCatalogTriggered);
    connect(m_actions[eOpenCatalog], &QAction::triggered, this, &MarletMainWindow::openCatalogTriggered);
    connect(Commander::the(), &Commander::hotnessChanged, this, &MarletMainWindow::hotnessChanged);
    // A raw found refused while it is hot (its decode fails after its metadata read): its
    // development steps are greyed, as its tools are.
    connect(&RawRefusalNotice::instance(), &RawRefusalNotice::refused, this, [this](const QString &path) {
        const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
        const AssetPtr<ImageMasterAsset> master = hot.isNull() ? AssetPtr<ImageMasterAsset>() : hot->imageMaster();
        if (!master.isNull() && QFileInfo(master->filePathName().qstring()).absoluteFilePath() == path)
            setupActions();
    });
    setupViewCommands();

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    status->setFixedHeight(23);
    setStatusBar(status);

    // Last: the tool bar takes the window's actions and follows the hot version after the window
    // has enabled its actions for it.
    m_topToolBar = new TopToolBar(this);
    addToolBar(Qt::TopToolBarArea, m_topToolBar);
}

void MarletMainWindow::loadShortcuts()
{
    m_shortcuts->copyFrom(*m_defaultShortcuts);
    m_shortcuts->readKeys();
}

MarletMainWindow::~MarletMainWindow()
{
    if (globals && globals->getMainWindow() == this)
        globals->setMainWindow(nullptr);
    // A shortcut edit not yet saved is kept.
    if (m_shortcuts->isDirty())
        m_shortcuts->writeKeys();
    delete m_shortcuts;
    delete m_defaultShortcuts;
    if (!globals)
        return;
    // The queues made on the heap go with the window; the built-in ones are singletons.
    const QList<RegisteredQueue *> queues = globals->getBatchList();
    for (RegisteredQueue *queue : queues) {
        auto *batch = dynamic_cast<Queue *>(queue);
        if (batch && batch->isOnHeap() && !dynamic_cast<PreviewManager *>(queue)) {
            globals->removeBatchQueue(queue);
            delete queue;
        }
    }
    // The print queues' printers and dialogs go while the application does.
    const QList<RegisteredQueue *> printQueues = globals->getPrintList();
    for (RegisteredQueue *queue : printQueues) {
        auto *print = dynamic_cast<Queue *>(queue);
        if (print && print->isOnHeap()) {
            globals->removePrintQueue(queue);
            delete queue;
        }
    }
}

void MarletMainWindow::setEndingWork(std::function<void()> end)
{
    s_endingWork = std::move(end);
}

bool MarletMainWindow::hasEndingWork()
{
    return bool(s_endingWork);
}

void MarletMainWindow::setImportJobsPending(std::function<bool()> pending)
{
    s_importJobsPending = std::move(pending);
}

void MarletMainWindow::setFileOpening(std::function<void(const QStringList &)> open)
{
    s_openFiles = std::move(open);
}

void MarletMainWindow::saveSettings()
{
    if (!globals)
        return;
    QSettings &settings = *globals->appSettings();
    settings.setValue(QStringLiteral("/MainWindow/Geometry"), saveGeometry());
    settings.setValue(QStringLiteral("/MainWindow/State"), saveState(0));
    settings.setValue(QStringLiteral("/MainWindow/ViewMode"), int(m_viewMode));
    settings.setValue(QStringLiteral("/theWindow/Geometry"), m_theWindow->saveGeometry());
    // The tools dock folded for a small window is not the user's layout: the store keeps the
    // one the user left (a restart on a larger screen shows it).
    MToolBox *tools = sideBox(false);
    if (!tools || !tools->hasGivenWay())
        settings.setValue(QStringLiteral("/theWindow/State"), m_theWindow->saveState(0));
    // Its width apart, for the dock's return when a small window grows (the state above is
    // Qt's own and is only read whole at the start).
    auto *dock = tools ? qobject_cast<QDockWidget *>(tools->parentWidget()) : nullptr;
    if (dock && !tools->hasGivenWay() && tools->isDisclosed() && !dock->isFloating() && !dock->isHidden() && !m_sidesGivingWay[1])
        settings.setValue(kToolsDockWidthKey, dock->width());
}

void MarletMainWindow::restoreSettings()
{
    if (!globals)
        return;
    QSettings &settings = *globals->appSettings();
    const QByteArray geometry = settings.value(QStringLiteral("/MainWindow/Geometry")).toByteArray();
    // Qt places a restored window lower, to make room for a title bar, where it finds no frame
    // yet (X11 before the window shows): it came back ten pixels lower than it was saved, with no
    // window manager at every start. The window takes its saved place, and the window manager
    // puts its frame around it as it was.
    if (restoreGeometry(geometry)) {
        if (const std::optional<QRect> normal = savedNormalGeometry(geometry))
            setGeometry(*normal);
    }
    // Qt restores a geometry saved on a screen of about the same width as it was, though the
    // screen the window opens on now may be lower or the window may have been larger than its
    // screen: it is made to fit the screen's free area and moved inside it, now and, with its
    // frame, as it shows. (One saved on a much wider or narrower screen is refused, the window
    // left where the start placed it.)
    fitToScreen();
    m_fitAtShow = true;
    restoreState(settings.value(QStringLiteral("/MainWindow/State")).toByteArray(), 0);
    const int mode = settings.value(QStringLiteral("/MainWindow/ViewMode"), 2).toInt();
    m_viewMode = (mode == eThumbView || mode == eStandardView) ? viewModes(mode) : eStandardView;
    m_theWindow->restoreGeometry(settings.value(QStringLiteral("/theWindow/Geometry")).toByteArray());
    m_theWindow->restoreState(settings.value(QStringLiteral("/theWindow/State")).toByteArray(), 0);
}

void MarletMainWindow::fitToScreen()
{
    // The platform sizes maximized and full-screen windows.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        ScreenFit::fitToScreen(this);
}

void MarletMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_fitAtShow || event->spontaneous())
        return;
    m_fitAtShow = false;
    fitToScreen();
    QTimer::singleShot(0, this, &MarletMainWindow::fitToScreen);
}

void MarletMainWindow::checkBusy(bool &busy, bool &previewsBusy) const
{
    busy = false;
    previewsBusy = false;
    if (globals) {
        for (RegisteredQueue *queue : std::as_const(globals->getBatchList())) {
            if (busy)
                break;
            auto *batch = dynamic_cast<Queue *>(queue);
            if (!batch || batch->activeCount() <= 0)
                continue;
            if (dynamic_cast<PreviewManager *>(queue))
                previewsBusy = true;
            else
                busy = true;
        }
    }
    if (!busy && s_importJobsPending && s_importJobsPending())
        busy = true;
}

void MarletMainWindow::closeWithoutAsking()
{
    m_closeWithoutAsking = true;
    // Inside a close already running (its question is open, and this comes from the question's
    // own event loop) a second close would do nothing: that close goes on once the question is
    // gone.
    if (!m_closing)
        close();
}

void MarletMainWindow::closeEvent(QCloseEvent *event)
{
    saveSettings();
    QCoreApplication::sendPostedEvents();

    bool busy = false;
    bool previewsBusy = false;
    checkBusy(busy, previewsBusy);
    if (busy && !m_closeWithoutAsking) {
        m_closing = true;
        const std::optional<bool> quit = Prompter::current()->askQuestion(
                tr("Confirm Quit"),
                tr("Lumora Pro is still processing your images.  Quitting Lumora Pro will end all processing. Are you "
                   "sure you want to quit?"),
                this);
        m_closing = false;
        // A signal while the question was open closed it and asked for the quit without asking.
        if (!quit.value_or(false) && !m_closeWithoutAsking) {
            event->ignore();
            return;
        }
    }
    // The wait below runs the event loop, which would start a browse posted meanwhile (the one
    // of the folder shown at the start among them) and then wait for it.
    if (s_endingWork)
        s_endingWork();
    if (busy || previewsBusy) {
        qDebug("waiting...");
        auto *wait = new WaitForShutDownDialog(this);
        wait->exec();
        m_resourcesHalted = wait->halted();
        delete wait;
        qDebug("done waiting");
    }
    hide();
    if (!m_exiting) {
        m_exiting = true;
        if (globals) {
            const QList<QWidget *> windows = globals->getWindows();
            for (QWidget *window : windows)
                window->close();
        }
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

void MarletMainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls()) {
        event->ignore();
        return;
    }
    for (const QString &file : droppedFiles(data)) {
        const QFileInfo info(file);
        if (supportedImageExtension(info) || info.suffix().compare(QLatin1String("lmzplug"), Qt::CaseInsensitive) == 0) {
            event->acceptProposedAction();
            return;
        }
    }
}

void MarletMainWindow::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasUrls())
        return;
    const QStringList files = droppedFiles(data);
    for (const QString &file : files)
        qDebug().noquote() << QStringLiteral("Opening dragged and dropped file ") + file;
    if (!files.isEmpty())
        openFiles(files);
}

void MarletMainWindow::openSig(const QString &message)
{
    activateWindow();
    qDebug().noquote() << QStringLiteral("Activate\t") + message;
    openFiles(message.split(QStringLiteral("||"), Qt::KeepEmptyParts, Qt::CaseSensitive));
}

void MarletMainWindow::setBrowserWindowMaker(BrowserWindowMaker maker)
{
    s_browserWindowMaker = std::move(maker);
}

QWidget *MarletMainWindow::makeBrowserWindow(QWidget *parent)
{
    return s_browserWindowMaker ? s_browserWindowMaker(parent) : nullptr;
}

void MarletMainWindow::setUberWindow(QWidget *window)
{
    m_uberWindow = window;
}

void MarletMainWindow::setCentralBrowser(QWidget *window)
{
    // setCentralWidget would delete the workspace; it is taken out first and kept hidden.
    if (m_theWindow->centralWidget() == m_workspace) {
        m_theWindow->takeCentralWidget();
        m_workspace->setParent(m_theWindow);
        m_workspace->hide();
    }
    m_theWindow->setCentralWidget(window);
}

void MarletMainWindow::openFileList(const QStringList &files)
{
    openFiles(files);
}
