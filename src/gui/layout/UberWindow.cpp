#include "UberWindow.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "Commander.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "DbManager.h"
#include "FileOpener.h"
#include "FileUtils.h"
#include "FolderChain.h"
#include "Globals.h"
#include "ImportManager.h"
#include "ImportSettings.h"
#include "LumoraStyle.h"
#include "MUuid.h"
#include "MacDirectoryView.h"
#include "MarletMainWindow.h"
#include "MarletMenuBar.h"
#include "MarletToolBar.h"
#include "MultiImageView.h"
#include "NContainerAsset.h"
#include "PathAllocator.h"
#include "PathTable.h"
#include "QueueToolBox.h"
#include "ProgramArguments.h"
#include "SelectionList.h"
#include "SlideshowWindow.h"
#include "SupportedFiles.h"
#include "ThumbView.h"
#include "ThumbZoomBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QMainWindow>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>


namespace {

constexpr int kHandleWidth = 3;
// A mirror container made as a reference, not yet pointed at its folder.
constexpr quint64 kReferencePlaceholder = 1;

// The layout's sizes, which are proportions, scaled to the splitter's extent: the splitter takes
// sizes as they are and gives the first pane what the others leave.
QList<int> shareOut(const QSplitter &splitter, const QList<int> &proportions)
{
    const QList<int> now = splitter.sizes();
    int extent = 0;
    for (int size : now)
        extent += size;
    int whole = 0;
    for (int part : proportions)
        whole += part;
    if (extent <= 0 || whole <= 0 || now.size() != proportions.size())
        return proportions;
    QList<int> shared;
    int given = 0;
    for (qsizetype i = 0; i < proportions.size(); ++i) {
        const int size = i + 1 == proportions.size() ? extent - given : int(qint64(proportions[i]) * extent / whole);
        shared << size;
        given += size;
    }
    return shared;
}

int waitOn(const BaseAssetPtr &asset)
{
    AutoUser user;
    return asset->waitBlock(user);
}

MarletMainWindow *mainWindow()
{
    return globals ? globals->getMainWindow() : nullptr;
}

QSettings *settings()
{
    return globals ? globals->appSettings() : nullptr;
}

// Whether a dragged file is one the window opens: a supported image, an old work queue or a
// plug-in archive.
bool openable(const QFileInfo &info)
{
    if (info.isDir())
        return false;
    const QString extension = info.suffix();
    return supportedImageExtension(info) || extension.compare(QLatin1String("work"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String("lmzplug"), Qt::CaseInsensitive) == 0;
}

} // namespace

UberWindow::UberWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UberWindow"));
    if (MarletMainWindow *window = mainWindow())
        window->setUberWindow(this);
    LumoraStyle::Style *style = LumoraStyle::Style::instance();
    style->applyTo(this);
    setAcceptDrops(true);
    setAttribute(Qt::WA_WindowPropagation);
    setPalette(style->palette());

    // The splitters and the inner window first, each styled while it is still empty, and every
    // panel made inside the one it stays in: a widget built elsewhere and moved in has its whole
    // tree styled again by Qt (each widget's rules matched anew), and one built without a parent
    // takes a copy of the sheet of its own, which every widget under it matches too.
    m_outer = new QSplitter(this);
    m_outer->setObjectName(QStringLiteral("outer"));
    m_outer->setHandleWidth(kHandleWidth);
    style->applyTo(m_outer);
    // A main window is a window of its own until it has a parent: it goes into the splitter
    // before anything is made in it.
    m_thumbMainWindow = new QMainWindow(nullptr);
    m_thumbMainWindow->setObjectName(QStringLiteral("thumbMainWindow"));
    m_outer->addWidget(m_thumbMainWindow);
    style->applyTo(m_thumbMainWindow);
    m_inner = new QSplitter(m_thumbMainWindow);
    m_inner->setObjectName(QStringLiteral("inner"));
    m_inner->setHandleWidth(kHandleWidth);
    m_thumbMainWindow->setCentralWidget(m_inner);
    style->applyTo(m_inner);
    m_inner->setChildrenCollapsible(false);
    m_outer->setChildrenCollapsible(false);
    // The user's own move makes the sizes the user's again.
    connect(m_outer, &QSplitter::splitterMoved, this, [this] { m_outerSqueezed = false; });

    // Panel 1: the thumbnail view, with the zoom bar it places over itself.
    m_zoomBar = new ThumbZoomBar(nullptr);
    m_thumbView = new ThumbView(m_inner, this);
    m_panels[1] = m_thumbView;
    style->applyTo(m_thumbView);
    m_thumbView->setThumbZoomBar(m_zoomBar);

    // Panel 2: the image panel with the multi-image view.
    auto *image = new QWidget(m_inner);
    image->setObjectName(QStringLiteral("imagePanel"));
    style->applyTo(image);
    auto *imageLayout = new QVBoxLayout(image);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(0);
    // The bar first: the view connects to the bar it finds.
    m_toolBar = new MarletToolBar(image);
    m_imageView = new MultiImageView(image, this);
    imageLayout->addWidget(m_imageView, 0);
    imageLayout->addWidget(m_toolBar, 0);
    m_panels[2] = image;
    m_imageView->setZoomToolbar(m_toolBar);
    m_imageView->setSelectionList(m_thumbView->selected());

    // Panel 0, made last: the focus chain (the Tab key's order) meets the panels in the order
    // they were made, and takes the organize panel after the inner window's two as a layout
    // leaves them (see redoLayout).
    buildOrganizePanel();

    connect(m_dirView, &DirectoryView::folderSelected, this, [this](const QString &folder) {
        if (!folder.isEmpty())
            setBrowseDir(folder, true);
    });

    m_outer->insertWidget(0, m_panels[0]);
    m_outer->insertWidget(1, m_thumbMainWindow);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(m_outer, 0, 0);
    // Each panel was given the style as it was made (given to a panel built, the style goes
    // through its whole tree again).
    for (QWidget *panel : m_panels)
        panel->installEventFilter(this);
    m_layoutReady = true;

    if (QSettings *store = settings())
        store->setValue(QStringLiteral("/UberWindow/count"), store->value(QStringLiteral("/UberWindow/count"), 0).toInt() + 1);
    if (MarletMainWindow *window = mainWindow()) {
        connect(window->getAction(MarletMainWindow::eNextImage), &QAction::triggered, m_thumbView, &ThumbView::selectNext);
        connect(window->getAction(MarletMainWindow::ePreviousImage), &QAction::triggered, m_thumbView,
                &ThumbView::selectPrevious);
        window->setupToolBarActions();
        window->loadShortcuts();
    }
}

UberWindow::~UberWindow()
{
    if (globals)
        globals->removeWindow(this);
    if (QSettings *store = settings())
        store->setValue(QStringLiteral("/UberWindow/count"),
                        std::max(0, store->value(QStringLiteral("/UberWindow/count"), 0).toInt() - 1));
    // The panels that are not children now (a hidden layout's) go with the window.
    for (QWidget *panel : m_panels)
        if (panel && !panel->parent())
            delete panel;
    if (!m_thumbMainWindow->parent())
        delete m_thumbMainWindow;
    delete m_zoomBar;
}

void UberWindow::showContainer(const DbID &container)
{
    auto *window = dynamic_cast<UberWindow *>(globals ? globals->getTopWindow() : nullptr);
    if (!window || !window->m_thumbView || !container.isValid())
        return;
    // A catalogue folder the program shows (the one an import filled) is the work in hand, as one
    // the user picks in the catalogue tree is: the next start shows it again. The temporary
    // catalog's folders (files opened, folders browsed) are not kept from one run to the next.
    if (container.database() != DbManager::tmpDb() && Commander::the())
        Commander::the()->setLastDBSelection({container});
    const AssetPtr<NContainerAsset> shown = window->m_thumbView->container();
    if (shown && shown->singleSourceContainerId() == container)
        return;
    // The folder is no longer shown: choosing it again, or a refresh, shows it once more.
    window->cancelImportJob();
    window->m_lastDir.clear();
    AssetPtr<NContainerAsset> made(new NContainerAsset);
    made->initialize(container);
    window->m_thumbView->setContainer(made);
}

QWidget *UberWindow::getPanel(int index) const
{
    return index >= 0 && index < 3 ? m_panels[index] : nullptr;
}

QToolBar *UberWindow::thumbZoomBar() const
{
    return m_zoomBar;
}

QToolBar *UberWindow::cursorModeBar() const
{
    return m_toolBar;
}

void UberWindow::setCursorMode(int mode)
{
    m_toolBar->setCursorMode(mode, false);
}

int UberWindow::cursorMode() const
{
    return m_toolBar->cursorMode();
}

bool UberWindow::restoreInnerSplitter(const QByteArray &state)
{
    return m_inner && m_inner->restoreState(state);
}

void UberWindow::setThumbLayoutMode(int mode)
{
    if (m_thumbView)
        m_thumbView->setMode(mode);
}

void UberWindow::ensureLastTouchedVisible()
{
    if (m_thumbView)
        m_thumbView->ensureLastTouchedVisible();
}

void UberWindow::refreshFileSystem()
{
    // The tree reads the disk again and chooses the folder once more; the folder is then shown
    // from scratch, as the thumbnails may be of another container now (Recent Files) or stale.
    const QString shown = m_lastDir;
    m_lastDir.clear();
    if (m_dirView)
        m_dirView->refresh();
    if (m_lastDir.isEmpty() && !shown.isEmpty())
        setBrowseDir(shown, false);
}

void UberWindow::beginPanOverride()
{
    if (MarletMainWindow *window = mainWindow())
        window->beginPanOverride();
}

void UberWindow::endPanOverride()
{
    if (MarletMainWindow *window = mainWindow())
        window->endPanOverride();
}

bool UberWindow::clearImageOnlyMode()
{
    MarletMainWindow *window = mainWindow();
    return window && window->clearImageOnlyMode();
}

SelectionList *UberWindow::thumbSelection() const
{
    return m_thumbView ? m_thumbView->selected() : nullptr;
}

void UberWindow::showSlideshow()
{
    SlideshowWindow::showFor(this, m_thumbView);
}

void UberWindow::setView(int mode, bool force)
{
    if (mode < 0 || mode >= ModeSettings::kModes || (mode == m_viewMode && !force))
        return;
    m_switchingModes = true;
    const bool maximized = window()->isMaximized();
    const bool wasVisible = isVisible();
    const ModeSettings layout = ModeSettings::modes()[mode];
    m_applied = layout;
    m_viewMode = layout.mode;
    m_orientation = layout.orientation;
    // The mode's size is the window's only where the browser is a window of its own: as the
    // main window's centre it takes the size the main window gives it.
    if (isWindow() && !maximized && layout.size.isValid() && !layout.size.isEmpty())
        resize(layout.size);
    m_panelOrder = layout.positions;
    redoLayout();
    m_inner->setSizes(layout.innerSizes);
    m_outer->setSizes(layout.outerSizes);
    // A window not yet shown has no real size to share out: its first shown size takes the
    // layout's proportions again.
    m_sizesPending = !wasVisible;
    for (int i = 0; i < 3; ++i)
        if (m_panels[i])
            m_panels[i]->setHidden(layout.hidden[i]);
    keepTheImageAtSmallSizes();
    if (wasVisible && maximized && isWindow())
        showMaximized();
    setupActions();
    m_switchingModes = false;
}

void UberWindow::toggleOrientation()
{
    qDebug("viewmode: %d", m_viewMode);
    setView((m_viewMode + 4) % 8, false);
}

void UberWindow::displayPreferencesChanged()
{
    if (m_imageView)
        m_imageView->guiSettingsChanged();
}

void UberWindow::redoLayout()
{
    if (!m_layoutReady)
        return;
    for (QWidget *panel : m_panels)
        if (panel)
            panel->hide();
    m_outer->setOrientation(Qt::Horizontal);
    m_inner->setOrientation(m_orientation % 2 == 0 ? Qt::Horizontal : Qt::Vertical);
    // The inner window's panels in the layout's order; a panel the layout does not place leaves
    // the window (it is kept, and deleted with it).
    QList<QWidget *> inner;
    for (int position = 1; position <= 2; ++position) {
        for (int index = 0; index < 3; ++index) {
            if (m_panelOrder[index] != position)
                continue;
            if (m_panels[index] && index != 0)
                inner << m_panels[index];
            break;
        }
    }
    QList<QWidget *> placed = inner;
    placed << m_panels[0];
    // Qt styles a moved widget's whole tree again, and the start's two layouts (its mode, then
    // the turned form) took every panel out and put it back twice. A panel stays in its splitter
    // now while the focus chain meets the panels in the layout's order already; otherwise they
    // all leave the window and come back in that order, which is the order Tab goes through them.
    const bool reorder = panelsInFocusOrder() != placed;
    for (QWidget *panel : m_panels)
        if (panel && panel->parent() && (reorder || !placed.contains(panel)))
            panel->setParent(nullptr);
    // Added again, a panel already in the splitter goes to its end: the order comes out right.
    for (QWidget *panel : std::as_const(inner))
        m_inner->addWidget(panel);
    m_outer->insertWidget(0, m_panels[0]);
    m_outer->insertWidget(1, m_thumbMainWindow);
    for (QWidget *panel : m_panels)
        if (panel && panel->parent())
            panel->show();
}

QList<QWidget *> UberWindow::panelsInFocusOrder() const
{
    QList<QWidget *> order;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain())
        if (std::find(m_panels.cbegin(), m_panels.cend(), widget) != m_panels.cend())
            order << widget;
    return order;
}

void UberWindow::togglePanel(int index, bool show)
{
    switch (index) {
    case 2:
        if (show) {
            m_thumbView->enableFreeResize();
            m_thumbView->setModeToggle(0, true);
            m_panels[2]->show();
            m_thumbView->disableFreeResize();
            m_imageView->setupActions(true);
        } else {
            if (m_thumbView->mode() != ThumbView::Grid) {
                m_thumbView->enableFreeResize();
                m_thumbView->setModeToggle(0, false);
                m_panels[2]->hide();
                m_thumbView->disableFreeResize();
            } else {
                m_panels[2]->hide();
            }
            m_imageView->setupActions(false);
        }
        break;
    case 1:
        if (show) {
            m_thumbView->enableFreeResize();
            m_thumbView->show();
            m_thumbView->disableFreeResize();
        } else {
            m_thumbView->hide();
        }
        break;
    case 0:
        m_panels[0]->setVisible(show);
        break;
    default:
        break;
    }
}

void UberWindow::setupActions()
{
    if (isHidden())
        return;
    if (MarletMainWindow *window = mainWindow()) {
        if (MarletMenuBar *menu = window->getMenuBar()) {
            for (QAction *action : {menu->m_selectAllA, menu->m_copySettingsA, menu->m_deselectAllA})
                if (action)
                    action->setEnabled(true);
            menu->updatePasteActions();
        }
    }
    // The profiling button is the developer's, whatever the image view shows.
    if (QAction *profile = m_toolBar->profileAction(); profile && globals && globals->profilerMode())
        profile->setEnabled(true);
    m_imageView->setupActions(m_imageView->isVisible());
}

void UberWindow::setBrowseDir(const QString &folder, bool browse)
{
    if (browse)
        setView(m_viewMode >= 4 ? 5 : 1, false);
    if (folder == m_lastDir)
        return;
    cancelImportJob();
    m_lastDir = folder;
    const QString absolute = QDir(folder).absolutePath();
    const DbIndex tmp = DbManager::tmpDb();
    const MString dataPath(Globals::getDBTmpDataHome().qstring() + makeTmpDBPath(MString(absolute)).qstring());
    if (!DBmkdirRecursive(dataPath, tmp, true))
        qDebug().noquote() << "The browser could not register " + absolute;

    const BaseAssetPtr dataLevel = PathAllocator::instance()->findAsset(dataPath, tmp);
    DbID containerId;
    if (dataLevel && waitOn(dataLevel) == 0) {
        const BaseAssetPtr container =
                AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", dataLevel->id());
        if (container && waitOn(container) == 0)
            if (auto *folderContainer = dynamic_cast<ContainerAsset *>(container.operator->()))
                containerId = folderContainer->ID();
    }
    // The folder's viewed time is written before its versions are read for the view: the cache
    // cleaning leaves a folder alone from the moment that time changes.
    if (dataLevel)
        pointReferences(absolute, dataLevel);
    if (containerId.isValid() && m_thumbView) {
        AssetPtr<NContainerAsset> shown(new NContainerAsset);
        shown->initialize(containerId);
        m_thumbView->setContainer(shown);
    }
    startBrowseImport(absolute, containerId);
}

void UberWindow::showQueryContainer(const AssetPtr<NContainerAsset> &container)
{
    cancelImportJob();
    m_lastDir.clear();
    if (m_thumbView)
        m_thumbView->setContainer(container);
}

void UberWindow::pointReferences(const QString &absolute, const BaseAssetPtr &dataStart)
{
    const DbIndex tmp = DbManager::tmpDb();
    ContainerInfoTable &info = *CatalogTables::instance().containerInfoTable();
    BaseAssetPtr folderLevel = PathAllocator::instance()->findAsset(MString(absolute), tmp);
    if (folderLevel && waitOn(folderLevel) != 0)
        folderLevel = BaseAssetPtr();
    BaseAssetPtr dataLevel = dataStart;
    bool first = true;
    while (folderLevel && dataLevel) {
        ContainerItem item;
        item.setPathID(dataLevel->id());
        if (!info.getForLibPath(item, dataLevel->id().database()))
            break;
        if (first) {
            info.updateViewed(item);
            first = false;
        }
        if (item.referenceID().id() != kReferencePlaceholder)
            break;
        item.setReferenceID(folderLevel->id());
        info.updateRefereceID(item);
        const BaseAssetPtr container = AssetManager::instance().getAsset(item.getID(), "", false);
        if (auto *asset = dynamic_cast<ContainerAsset *>(container.operator->()))
            asset->setReferenceID(folderLevel->id());
        folderLevel = folderLevel->parent();
        dataLevel = dataLevel->parent();
    }
}

void UberWindow::startBrowseImport(const QString &absolute, const DbID &container)
{
    const DbIndex tmp = DbManager::tmpDb();
    ImportSettings job = ImportSettings::inPlace(absolute, DbManager::guidOf(tmp).toString());
    job.LibraryID = container.id();
    job.QueueType = ImportSettings::NoQueue;
    const ImportJobTable::ImportJob record(QUuid(job.LibraryUuid), true, MString(job.toString()));
    m_importJob = CatalogTables::instance().importJobTable()->createJob(record, MUuid::createUuid());
    if (!m_importJob.uid().isNull())
        ImportManager::instance()->setTopJob(m_importJob.uid());
}

void UberWindow::cancelImportJob()
{
    if (m_importJob.uid().isNull())
        return;
    ImportManager::instance()->cancelJob(m_importJob.uid());
    m_importJob = ImportJobTable::ImportJob();
}

void UberWindow::refresh()
{
    const QString folder = m_lastDir;
    m_lastDir.clear();
    setBrowseDir(folder, true);
}

bool UberWindow::emptyOpenedFiles()
{
    const DbIndex tmp = DbManager::tmpDb();
    const DbID topId(tmp, 1);
    const BaseAssetPtr top = AssetManager::instance().getAsset(topId, "", false);
    if (!top) {
        qDebug().noquote() << "UberWindow::showEvent() can't get the top of the db " << topId.id();
        return false;
    }
    if (waitOn(top) != 0) {
        qDebug().noquote() << "UberWindow::showEvent() can't validate cache" << topId.id();
        return false;
    }
    // The path the file opener forms, so that both find the same node.
    const MString path = CFileOpener::openedFilesPath();
    PathTableItem node;
    if (!CatalogTables::instance().pathTable()->doesPathExist(node, tmp, path))
        return true;
    const BaseAssetPtr found = AssetManager::instance().ioAssetManager()->getAsset(MString(), "container", node.getID());
    auto *container = dynamic_cast<ContainerAsset *>(found.operator->());
    if (!container) {
        qDebug("UberWindow::showEvent() can't get a container to use");
        return false;
    }
    if (waitOn(found) != 0) {
        qDebug().noquote() << "UberWindow::showEvent() can't validate opened file container" << container->ID().id();
        return false;
    }
    container->removeAllChildren(true);
    return true;
}

void UberWindow::showEvent(QShowEvent *)
{
    takePendingSizes();
    keepTheImageAtSmallSizes();
    if (!m_firstShow)
        return;
    // The message labels float over the image view also when the start opens files: placed only
    // without them, every message of the run showed at the corner of the screen.
    Commander::the()->setupAlphaMessages();
    if (!m_loadingFile) {
        Commander::the()->restoreLastSelection();
        if (!emptyOpenedFiles())
            return;
    } else if (ProgramArguments *arguments = globals ? globals->programArguments() : nullptr) {
        // Opened once the show is over: a plug-in archive among them asks its questions in a
        // modal loop, and that loop, run inside this show, let deferred deletions change the
        // window's children while Qt was still walking them to show them (a crash at start).
        const QStringList files = arguments->filenamesList();
        if (!files.isEmpty())
            QTimer::singleShot(0, this, [files] { new CFileOpener(files, true); });
    }
    m_firstShow = false;
}

void UberWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    takePendingSizes();
    keepTheImageAtSmallSizes();
}

void UberWindow::takePendingSizes()
{
    if (!m_sizesPending || !isVisible())
        return;
    m_sizesPending = false;
    m_inner->setSizes(shareOut(*m_inner, m_applied.innerSizes));
    m_outer->setSizes(shareOut(*m_outer, m_applied.outerSizes));
}

void UberWindow::keepTheImageAtSmallSizes()
{
    // Only the sizes the user sees count: a window is laid out at a passing size before it is
    // shown maximized.
    if (!m_layoutReady || !isVisible())
        return;
    const bool small = width() < kSmallWidth || height() < kSmallHeight;
    // The grid of a small window is lower than a cell of the smallest zoom (199 pixels): its
    // cells give their pictures' room so that a row shows whole; a large one keeps its cells.
    if (m_thumbView)
        m_thumbView->setKeepsWholeRows(small);
    if (!small) {
        // Grown again: the organize panel's width the user left, and the strip the small window
        // had turned into a grid, come back.
        if (std::exchange(m_outerSqueezed, false) && (!m_toolBox || !m_toolBox->hasGivenWay()))
            giveBackOrganizeWidth();
        if (m_stripBeforeSmall >= 0 && m_thumbView && m_thumbView->mode() == ThumbView::Grid) {
            m_thumbView->enableFreeResize();
            m_thumbView->setMode(m_stripBeforeSmall);
            m_thumbView->disableFreeResize();
        }
        m_stripBeforeSmall = -1;
        return;
    }
    QWidget *folders = m_panels[0];
    if (folders && !folders->isHidden() && m_outer->count() == 2) {
        const QList<int> outer = m_outer->sizes();
        const int least = std::max(folders->minimumSizeHint().width(), folders->minimumWidth());
        if (outer.size() == 2 && outer[0] > least) {
            m_outer->setSizes({least, outer[0] + outer[1] - least});
            m_outerSqueezed = true;
        }
    }
    QWidget *image = m_panels[2];
    const int at = image ? m_inner->indexOf(image) : -1;
    QWidget *thumbnails = m_panels[1];
    if (at < 0 || image->isHidden() || !thumbnails || thumbnails->isHidden() || m_inner->count() != 2)
        return;
    // A strip is one row of cells high, which a small window cannot spare: it scrolls as a grid
    // while the window is small.
    if (m_thumbView && m_thumbView->mode() != ThumbView::Grid) {
        m_stripBeforeSmall = m_thumbView->mode();
        m_thumbView->enableFreeResize();
        m_thumbView->setMode(ThumbView::Grid);
        m_thumbView->disableFreeResize();
    }
    const QList<int> inner = m_inner->sizes();
    const int total = inner[0] + inner[1];
    if (total <= 0 || inner[at] * 2 >= total)
        return;
    // The larger half to the picture.
    QList<int> sizes{total / 2, total - total / 2};
    if (at == 0)
        std::swap(sizes[0], sizes[1]);
    m_inner->setSizes(sizes);
}

bool UberWindow::outerSizesAreTheUsers() const
{
    return !m_outerSqueezed && (!m_toolBox || !m_toolBox->hasGivenWay());
}

void UberWindow::saveSettings()
{
    QSettings *store = settings();
    if (!store)
        return;
    store->setValue(QStringLiteral("/UberWindow/UberWindowGeometry"), saveGeometry());
    store->setValue(QStringLiteral("/UberWindow/UberToolBarState"), m_thumbMainWindow->saveState(0));
    store->setValue(QStringLiteral("/UberWindow/UberToolBarGeometry"), m_thumbMainWindow->saveGeometry());
    store->setValue(QStringLiteral("/UberWindow/ThumbViewGeometry"), m_thumbView->saveGeometry());
    store->setValue(QStringLiteral("/UberWindow/MIViewGeometry"), m_panels[2]->saveGeometry());
    // The organize panel folded or narrowed for a small window is not the user's layout: the
    // store keeps the user's.
    if (outerSizesAreTheUsers())
        store->setValue(QStringLiteral("/UberWindow/outerGeometry"), m_outer->saveState());
    store->setValue(QStringLiteral("/UberWindow/innerGeometry"), m_inner->saveState());
    // The main window's standard view restores its own splitter and thumbnail strip from these.
    if (MarletMainWindow *window = mainWindow(); window && window->viewMode() == MarletMainWindow::eStandardView) {
        if (m_thumbView)
            store->setValue(QStringLiteral("/UberWindow/thumbViewModeViewStandard"), m_thumbView->mode());
        store->setValue(QStringLiteral("/UberWindow/innerGeometryViewStandard"), m_inner->saveState());
    }
    if (m_thumbView) {
        const QList<SelectionRecord> &records = m_thumbView->selected()->selected();
        store->setValue(QStringLiteral("/UberWindow/thumbViewSelection"), selectionText(records));
        store->setValue(QStringLiteral("/UberWindow/thumbViewHotness"), hotnessText(records));
    }
}

void UberWindow::restoreSettings()
{
    QSettings *store = settings();
    if (!store)
        return;
    restoreGeometry(store->value(QStringLiteral("/UberWindow/UberWindowGeometry")).toByteArray());
    m_thumbMainWindow->restoreGeometry(store->value(QStringLiteral("/UberWindow/UberToolBarGeometry")).toByteArray());
    m_thumbMainWindow->restoreState(store->value(QStringLiteral("/UberWindow/UberToolBarState")).toByteArray(), 0);
    // The sizes the user left win over the layout's own proportions.
    const bool outer = m_outer->restoreState(store->value(QStringLiteral("/UberWindow/outerGeometry")).toByteArray());
    const bool inner = m_inner->restoreState(store->value(QStringLiteral("/UberWindow/innerGeometry")).toByteArray());
    if (outer && inner)
        m_sizesPending = false;
    // The last run's selection is taken once its versions are laid out.
    if (m_thumbView && store->contains(QStringLiteral("/UberWindow/thumbViewSelection"))) {
        const QList<HID> selection = parseSelection(store->value(QStringLiteral("/UberWindow/thumbViewSelection")).toString());
        QList<HID> hot;
        if (!selection.isEmpty())
            hot = parseSelection(store->value(QStringLiteral("/UberWindow/thumbViewHotness")).toString());
        m_thumbView->setPendingSelection(selection, hot.isEmpty() ? HID() : hot.first());
    }
    // The main window's view mode decides which panels show, and enables the image tools.
    if (MarletMainWindow *window = mainWindow())
        window->setViewMode(window->viewMode());
}

void UberWindow::closeEvent(QCloseEvent *event)
{
    saveSettings();
    if (QSettings *store = settings())
        store->setValue(QStringLiteral("/LastRun/Maximized"), isMaximized());
    if (isVisible()) {
        hide();
        QCoreApplication::sendPostedEvents();
    }
    closeAll();
    event->accept();
}

void UberWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    for (const QUrl &url : event->mimeData()->urls()) {
        if (openable(QFileInfo(url.toLocalFile()))) {
            event->accept();
            return;
        }
    }
}

void UberWindow::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls()) {
        const QFileInfo info(url.toLocalFile());
        if (url.toLocalFile().isEmpty() || info.isDir())
            continue;
        qDebug().noquote() << "Opening dragged and dropped file " + info.absoluteFilePath();
        files << info.absoluteFilePath();
    }
    if (!files.isEmpty())
        MarletMainWindow::openFileList(files);
}
