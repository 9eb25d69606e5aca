#include "ThumbView.h"

#include "CImageCountWidget.h"
#include "Commander.h"
#include "DbManager.h"
#include "Globals.h"
#include "MarletMainWindow.h"
#include "MarletMenuBar.h"
#include "NContainerAsset.h"
#include "StackItem.h"
#include "ThumbAnimationTweener.h"
#include "ThumbFilter.h"
#include "ThumbZoomBar.h"
#include "TopToolBar.h"
#include "VersionAsset.h"

#include <QAction>
#include <QScrollBar>
#include <QSettings>

namespace {

const QString kModeKey = QStringLiteral("/Browser/ThumbViewMode");
const QString kSizeKey = QStringLiteral("/Browser/thumbIndex");

QSettings *thumbViewSettings()
{
    return globals ? globals->appSettings() : nullptr;
}

std::function<void(ThumbView &, ThumbFilter &)> &toolBarConnector()
{
    static std::function<void(ThumbView &, ThumbFilter &)> connector;
    return connector;
}

// A stored mode outside the three layouts reads as the horizontal strip, the default.
int storedMode()
{
    QSettings *store = thumbViewSettings();
    const int mode = store ? store->value(kModeKey, 1).toInt() : 1;
    return mode >= ThumbView::Grid && mode <= ThumbView::VerticalStrip ? mode : ThumbView::HorizontalStrip;
}

int storedThumbSize()
{
    QSettings *store = thumbViewSettings();
    const int size = store ? store->value(kSizeKey, 14).toInt() : 14;
    return qBound(95, size, 500);
}

// The main window's top tool bar sends its sort field, order and filter to the new filter, and
// re-sends its current choices so that the filter starts with them. The filter is a QObject, so
// deleting it at the next container disconnects it.
void connectTopToolBar(ThumbFilter &filter)
{
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    TopToolBar *bar = window ? window->topToolBar() : nullptr;
    if (!bar)
        return;
    QObject::connect(bar, &TopToolBar::setSort1, &filter, &ThumbFilter::setSort1);
    QObject::connect(bar, &TopToolBar::setOrder, &filter, &ThumbFilter::setOrders);
    QObject::connect(bar, &TopToolBar::setFilterSpec, &filter, &ThumbFilter::setFilterSpec);
    bar->pushAll();
}

} // namespace

void ThumbView::setToolBarConnector(std::function<void(ThumbView &, ThumbFilter &)> connector)
{
    toolBarConnector() = std::move(connector);
}

ThumbView::ThumbView(QWidget *parent, QWidget *window)
    : QGraphicsView(parent), m_scene(this), m_controller(this), m_templateItem(&m_controller, HID()), m_window(window)
{
    m_inResize = true;
    setBasePriority(kBasePriority);
    setFrameStyle(QFrame::NoFrame);

    m_scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(&m_scene);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setWindowTitle(QStringLiteral("Container View"));
    setBackgroundBrush(QBrush(QColor(QStringLiteral("#292929"))));
    // The opaque background brush fills every exposed pixel of the viewport, so nothing beneath
    // it (the view's own window background) needs painting first: a whole second fill per frame.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    setMode(storedMode());

    viewport()->installEventFilter(this);

    m_placementTimer.setInterval(100);
    m_placementTimer.setSingleShot(true);
    connect(&m_placementTimer, &QTimer::timeout, this, &ThumbView::doFollowupPlacement);
    m_watcherTimer.setInterval(1000);
    m_watcherTimer.setSingleShot(true);
    connect(&m_watcherTimer, &QTimer::timeout, this, &ThumbView::updateWatcher);

    connect(&m_selectionList,
            qOverload<QList<SelectionRecord> &, QList<SelectionRecord> &, QList<SelectionRecord> &>(
                &SelectionList::selectionChanged),
            this, &ThumbView::handleSelectionChange);
    if (MarletMainWindow *main = globals ? globals->getMainWindow() : nullptr) {
        if (MarletMenuBar *menu = main->getMenuBar()) {
            if (menu->m_selectAllA)
                connect(menu->m_selectAllA, &QAction::triggered, this, &ThumbView::selectAll);
            if (menu->m_deselectAllA)
                connect(menu->m_deselectAllA, &QAction::triggered, this, &ThumbView::selectNone);
        }
        connectActions(*main);
    }
    connect(&m_selectionList, qOverload<>(&SelectionList::selectionChanged), Commander::the(),
            &Commander::handleSelectionListChange);
    connect(&m_selectionList, qOverload<>(&SelectionList::selectionChanged), this, &ThumbView::updateStackAction);
    updateStackAction();

    m_thumbSize = storedThumbSize();
    m_controller.setSize(QSize(m_thumbSize, m_thumbSize));
    connectZoomSlider();
    thumbSizeChanged();

    m_timeLine.setUpdateInterval(20);
    m_timeLine.setFrameRange(0, 100);
    connect(&m_timeLine, &QTimeLine::valueChanged, this, &ThumbView::setStep);
    connect(&m_timeLine, &QTimeLine::finished, this, qOverload<>(&ThumbView::animationComplete));

    m_dataAsset = AssetPtr<ThumbDataAsset>(new ThumbDataAsset(this));
    m_thumbAsset = AssetPtr<ThumbThumbAsset>(new ThumbThumbAsset(this));
    m_pathAsset = AssetPtr<ThumbPathAsset>(new ThumbPathAsset(this));
    for (const BaseAssetPtr &asset : {BaseAssetPtr(m_dataAsset), BaseAssetPtr(m_thumbAsset), BaseAssetPtr(m_pathAsset)}) {
        if (!asset.isNull())
            addAsset(asset, kAssetOffset);
    }
    setupFeatures();
    m_inResize = false;
}

ThumbView::~ThumbView()
{
    // No run of the side-file scanner reads the view from here on.
    if (!m_pathAsset.isNull())
        m_pathAsset->forgetView();
    // Nor of the bulk loaders: an image that ends after the view is gone still frees its slot,
    // and the restart it causes completes at once.
    m_dataAsset->detachView();
    m_thumbAsset->detachView();
    m_timeLine.stop();
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    {
        m_dyingItems.clear();
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.clear();
        m_versionsWanted.clear();
        m_versionsAsked.clear();
        m_stackItems.clear();
        m_scene.clear();
    }
    delete m_filter;
    m_filter = nullptr;
    setScene(nullptr);
}

void ThumbView::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    m_zoomAnchor = -1;
    if (QSettings *store = thumbViewSettings())
        store->setValue(kModeKey, mode);
    Qt::Orientation barOrientation = Qt::Horizontal;
    if (mode == HorizontalStrip) {
        barOrientation = Qt::Vertical;
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_splitterOrientation = Qt::Vertical;
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_splitterOrientation = mode == VerticalStrip ? Qt::Horizontal : Qt::Vertical;
    }
    if (m_zoomBar)
        m_zoomBar->setOrientation(barOrientation);
    // Only a grid keeps whole rows: a strip's cells are the height their width makes them.
    fitCellsToTheView();
    setupSizes();
    assignPositions();
    const HID touched = m_selectionList.lastTouched();
    if (!touched.isNull() && m_positionMap.contains(touched))
        ensureVisibleContent(rectOf(touched), 0, 0);
}

void ThumbView::setModeToggle(int mode, bool restore)
{
    if (restore) {
        if (m_savedMode != -1) {
            setMode(m_savedMode);
            m_savedMode = -1;
        }
        return;
    }
    m_savedMode = m_mode;
    setMode(mode);
}

void ThumbView::setThumbZoomBar(ThumbZoomBar *bar)
{
    if (bar == m_zoomBar)
        return;
    delete m_zoomBar;
    m_zoomBar = bar;
    if (bar) {
        bar->setOrientation(Qt::Vertical);
        bar->setParent(this);
        bar->move(0, 0);
        bar->show();
        connectZoomSlider();
    }
    const int mode = m_mode;
    m_mode = -1;
    setMode(mode);
}

void ThumbView::setContainer(const AssetPtr<NContainerAsset> &container)
{
    if (!m_container.isNull()) {
        if (m_filter) {
            m_filter->disconnect(this);
            disconnect(m_filter);
            delete m_filter;
            m_filter = nullptr;
        }
        removeAsset(m_container);
    }
    m_container = container;
    if (!container.isNull()) {
        addAsset(container, 0);
        m_filter = new ThumbFilter;
        connect(m_filter, &ThumbFilter::containerChanged, this, &ThumbView::assignPositionsSlot);
        // The status bar's count follows what the filter lets through and what is selected.
        if (CImageCountWidget *count = CImageCountWidget::current()) {
            connect(m_filter, &ThumbFilter::containerChanged, count, &CImageCountWidget::imageCountChanged,
                    Qt::UniqueConnection);
            connect(&m_selectionList, qOverload<>(&SelectionList::selectionChanged), count,
                    &CImageCountWidget::imageCountChanged, Qt::UniqueConnection);
        }
        connect(&m_selectionList,
                qOverload<QList<SelectionRecord> &, QList<SelectionRecord> &, QList<SelectionRecord> &>(
                    &SelectionList::selectionChanged),
                m_filter, &ThumbFilter::updateSelection);
        m_filter->setContainer(container);
        m_filter->setSelectionList(&m_selectionList);
        if (toolBarConnector())
            toolBarConnector()(*this, *m_filter);
        else
            connectTopToolBar(*m_filter);
        centerOn(0, 0);
    }
    m_zoomAnchor = -1;
    m_actionHids.clear();
    if (container.isNull()) {
        // Nothing to show: the previous layout and its items go, a running animation first.
        if (m_timeLine.state() == QTimeLine::Running) {
            m_timeLine.stop();
            animationComplete(true);
        }
        m_prevPositionList = m_positionList;
        m_prevPositionMap = m_positionMap;
        m_prevHidList = m_hidList;
        m_positionList.clear();
        m_positionMap.clear();
        m_hidList.clear();
        m_stackPositions.clear();
        m_stackOfHid.clear();
        m_stackMembers.clear();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (ThumbItem *item : std::as_const(m_items))
                deleteItem(item);
            m_items.clear();
            m_versionsWanted.clear();
            m_versionsAsked.clear();
            updateStackItems();
            updateSceneRect();
        }
        emit thumbPositionsChanged();
        return;
    }
    assignPositions();
    if (container->id().database() == DbManager::tmpDb())
        m_watcherTimer.start(5000);
    else if (!m_watcherTimer.isActive())
        m_watcherTimer.start(1000);
}

void ThumbView::setMenuTarget(const HID &hid, const DbID &version)
{
    m_menuTarget = hid;
    m_menuTargetId = version;
}

void ThumbView::updateWatcher()
{
    if (!m_pathAsset.isNull())
        m_pathAsset->restart();
}

QMap<HID, AssetPtr<VersionAsset>> ThumbView::shownVersions()
{
    // An item made without its version waits for the data loader to bring it; the hand-over
    // schedules the next scan (applyLoadedData), so the scanner skips it until then instead of
    // reporting it on every pass while the view scrolls.
    QMap<HID, AssetPtr<VersionAsset>> shown;
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        AssetPtr<VersionAsset> version = it.value()->version();
        if (!version.isNull())
            shown.insert(it.key(), std::move(version));
    }
    return shown;
}

void ThumbView::paintEvent(QPaintEvent *event)
{
    QGraphicsView::paintEvent(event);
}
