/*
 * Shows the selected versions as a grid of viewports, or just the hot one when multi view is off.
 * A change of selection, mode or thumbnail order runs updateItems, which picks the versions, adds
 * and removes viewports, sorts them and calls positionItems. That computes the places and starts
 * the shared timeline if a viewport must move; animationDone then ends the round and reveals the
 * new viewports. Zoom and centre are remembered per version, with one more entry under the invalid
 * DbID for the viewport that moved last. The zoom tool bar is wired to the hot viewport alone,
 * again at the end of updateItems.
 */
#include "MultiImageView.h"

#include "AssetManager.h"
#include "BrowserWindow.h"
#include "Commander.h"
#include "CursorMode.h"
#include "Globals.h"
#include "ImageItem.h"
#include "ImageViewportItem.h"
#include "ImageZoomToolBar.h"
#include "MAssert.h"
#include "MIVGraphicsScene.h"
#include "MarletMainWindow.h"
#include "ResourceManager.h"
#include "SelectionCommand.h"
#include "SelectionList.h"
#include "ThumbView.h"
#include "VersionAllocator.h"
#include "VersionAsset.h"
#include "ViewportAnimationTweener.h"

#include <QAbstractSlider>
#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QEasingCurve>
#include <QGraphicsSimpleTextItem>
#include <QPaintEvent>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

QMap<int, QCursor> MultiImageView::s_cursors;

namespace {

constexpr int kPanelThumbView = 1;
// The click tools' pictures point with their tip at this pixel.
const QPoint kClickToolHotSpot(2, 22);

// Falls back to a cross when the picture cannot be loaded, so a tool keeps a usable cursor without
// its file.
QCursor pictureCursor(const QString &file)
{
    const QString path = (globals ? globals->getSystemHome().qstring() : QString()) + QStringLiteral("/images/") + file;
    const QPixmap picture(path);
    if (picture.isNull())
        return QCursor(Qt::CrossCursor);
    return QCursor(picture, kClickToolHotSpot.x(), kClickToolHotSpot.y());
}

// A mode without an entry here gets the arrow in doCursor.
void fillCursors(QMap<int, QCursor> &cursors)
{
    cursors.insert(CursorMode::ePan, QCursor(Qt::OpenHandCursor));
    cursors.insert(CursorMode::eClickWhite, pictureCursor(QStringLiteral("clickwhite32.png")));
    cursors.insert(CursorMode::eStraighten, QCursor(Qt::UpArrowCursor));
    for (int regionTool = 6; regionTool <= 9; ++regionTool)
        cursors.insert(regionTool, QCursor(Qt::CrossCursor));
    cursors.insert(100, pictureCursor(QStringLiteral("clickwhite32.png")));
    cursors.insert(101, pictureCursor(QStringLiteral("clickgrey32.png")));
    cursors.insert(102, pictureCursor(QStringLiteral("clickblack32.png")));
}

// Null without globals, a main window or such an action, so callers test the result before they
// connect to it.
QAction *mainAction(int id)
{
    MarletMainWindow *window = globals ? globals->getMainWindow() : nullptr;
    return window ? window->getAction(MarletMainWindow::Actions(id)) : nullptr;
}

} // namespace

// Null for a null viewport, a viewport without an image, or an image that is not an ImageItem;
// callers test for it.
ImageItem *MultiImageView::imageItemOf(const ImageViewportItem *viewport)
{
    return viewport ? dynamic_cast<ImageItem *>(viewport->imageItem()) : nullptr;
}

MultiImageView::MultiImageView(QWidget *parent, BrowserWindow *window)
    : QGraphicsView(parent), m_scene(new MIVGraphicsScene(this, this)), m_timeline(kAnimationMs), m_window(window)
{
    // Only a start value: eventFilter sets the scene rectangle to the widget's real size on its
    // first resize.
    m_scene->setSceneRect(0, 0, 100, 100);
    // Items are few and move on each animation step, so an index of their positions would cost
    // more upkeep than it saves.
    m_scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_scene);
    m_timeline.setUpdateInterval(kAnimationStepMs);
    m_timeline.setEasingCurve(QEasingCurve::InOutSine);
    m_caption = new QGraphicsSimpleTextItem;
    m_caption->setBrush(QBrush(Qt::white));
    m_caption->hide();
    // The scene owns the caption from here on, which is why the destructor does not delete it.
    m_scene->addItem(m_caption);

    setObjectName(QStringLiteral("MultiImageView"));
    setFrameShape(QFrame::NoFrame);
    setWindowTitle(tr("Image"));
    resize(1024, 768);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(100);
    policy.setVerticalStretch(100);
    setSizePolicy(policy);
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_scene->setBackgroundBrush(QBrush(QColor::fromRgba(globals ? globals->imageBackground() : 0xff292929u)));

    // The filter watches the inner viewport widget, whose size is the drawable area, and not the
    // view's own frame.
    viewport()->installEventFilter(this);
    connect(&m_timeline, &QTimeLine::finished, this, &MultiImageView::animationDone);
    fillCursors(s_cursors);

    if (m_window)
        if (auto *bar = qobject_cast<ImageZoomToolBar *>(m_window->cursorModeBar()))
            connect(bar, &ImageZoomToolBar::cursorModeChanged, this, &MultiImageView::cursorChange);
    if (QAction *multi = mainAction(MarletMainWindow::eMultiView))
        connect(multi, &QAction::toggled, this, &MultiImageView::doMulti);
    if (ThumbView *thumbs = thumbView())
        connect(thumbs, &ThumbView::thumbPositionsChanged, this, qOverload<>(&MultiImageView::updateItems));
    // The action's signal reports only later changes, so the stored mode is applied once by hand.
    doMulti(globals && globals->multiView());
}

MultiImageView::~MultiImageView()
{
    // The timeline stops first so that no further step reaches a tweener, and the tweeners go
    // before the viewports they point to.
    m_timeline.stop();
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    m_pendingPositions.clear();
    qDeleteAll(m_viewports);
    m_viewports.clear();
    // The map is static: left filled, its pixmap cursors would live on until static destruction,
    // after the application object is gone.
    s_cursors.clear();
}

ThumbView *MultiImageView::thumbView() const
{
    return m_window ? qobject_cast<ThumbView *>(m_window->panel(kPanelThumbView)) : nullptr;
}

void MultiImageView::doMulti(bool on)
{
    if (globals)
        globals->setMultiView(on);
    m_multi = on;
    // The invalid id holds the position shared under lock zoom. It is seeded with the last known
    // position so that addViewport finds one even if no viewport has moved since the saved
    // positions were cleared.
    if (on && !m_savedPositions.contains(DbID()))
        m_savedPositions.insert(DbID(), m_lastPosition);
    updateItems();
}

void MultiImageView::selectedChanged()
{
    updateItems(false);
}

void MultiImageView::updateItems()
{
    updateItems(false);
}

// The order matters twice in multi view: it decides which versions are kept when there are too
// many, and in which cell each one stands.
QList<SelectionRecord> MultiImageView::shownRecords() const
{
    const QList<SelectionRecord> &visible = m_selectionList->visible();
    if (const ThumbView *thumbs = thumbView())
        return thumbs->screenOrder(visible);
    return visible;
}

void MultiImageView::updateItems(bool)
{
    if (!m_selectionList)
        return;
    const QList<SelectionRecord> records = shownRecords();
    QList<DbID> taken;
    QMap<DbID, int> keys;
    const SelectionRecord &hot = m_selectionList->hotness();
    if (m_multi) {
        const int most = globals ? globals->maxMultiviewImages() : 6;
        // Walks from the end, so the last versions in the order win when there are more than fit.
        // With A, B, C, D and a limit of 3 it takes D, C, B with the keys 3, 2, 1. A version met
        // again does not count twice; it moves to the lower key, its earlier place.
        for (qsizetype i = records.size() - 1; i >= 0 && taken.size() < most; --i) {
            const DbID id = records[i].versionId();
            if (keys.contains(id)) {
                keys[id] = int(i);
                continue;
            }
            taken << id;
            keys.insert(id, int(i));
        }
        DbID hotId;
        if (!records.isEmpty() && hot.isVisible())
            hotId = hot.versionId();
        // The hot version is shown even if the walk stopped before reaching it. It replaces the
        // first one taken, which is the last in the order: with A hot in the example above, D goes
        // and A, B, C remain. Since the walk ended after it, a hot version from the records
        // precedes all those kept, and key 0 sorts it first.
        if (hotId.isValid() && !keys.contains(hotId)) {
            if (!taken.isEmpty())
                keys.remove(taken.takeFirst());
            taken.prepend(hotId);
            keys.insert(hotId, 0);
        }
    } else if (hot.hid().isValid() && hot.isVisible()) {
        taken << hot.versionId();
        keys.insert(hot.versionId(), 0);
    }

    // Starts with everything wanted and strikes out what a viewport already shows. A viewport
    // without a valid version matches no key and is removed, so the sort below can use version()
    // without a test.
    QList<DbID> toAdd = taken;
    QList<ImageViewportItem *> removed;
    for (ImageViewportItem *viewport : std::as_const(m_viewports)) {
        const AssetPtr<VersionAsset> version = viewport->imageItem() ? viewport->imageItem()->version() : AssetPtr<VersionAsset>();
        const DbID id = version.isNull() ? DbID() : version->getID();
        if (id.isValid() && keys.contains(id))
            toAdd.removeAll(id);
        else
            removed << viewport;
    }
    // One image replacing everything shown counts as a switch: remembered positions are dropped
    // before addViewport looks for them, so the new image can only take m_lastPosition, which is
    // held separately. The viewports removed below still save theirs afterwards.
    if (toAdd.size() == 1 && removed.size() == m_viewports.size())
        m_savedPositions.clear();
    for (const DbID &id : std::as_const(toAdd)) {
        const AssetPtr<VersionAsset> version(dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(id, "", false).asset()));
        if (version.isNull())
            continue;
        addViewport(version);
    }
    for (ImageViewportItem *viewport : std::as_const(removed)) {
        m_viewports.removeAll(viewport);
        m_newViewports.removeAll(viewport);
        // The tool bar's connections are cut and the pointer cleared before the viewport they
        // refer to is deleted.
        if (m_zoomViewport == viewport) {
            disconnectZoomToolbar();
            m_zoomViewport = nullptr;
        }
        // Must come before the pending entry is removed and the viewport deleted, as it reads
        // both.
        savePosition(viewport);
        m_pendingPositions.remove(viewport);
        delete viewport;
    }
    m_orderKeys = keys;
    // Viewports are paired with places by index, so this order decides which cell each gets.
    std::stable_sort(m_viewports.begin(), m_viewports.end(), [&keys](ImageViewportItem *a, ImageViewportItem *b) {
        return keys.value(a->imageItem()->version()->getID()) < keys.value(b->imageItem()->version()->getID());
    });
    positionItems();
    connectZoomToolbar();
    m_scene->update();
}

ImageViewportItem *MultiImageView::addViewport(const AssetPtr<VersionAsset> &version)
{
    // The image gets its version before the viewport takes the item, and the viewport joins
    // m_newViewports so that positionItems places it without animation and animationDone reveals
    // it once the others have arrived.
    auto *viewport = new ImageViewportItem;
    viewport->setMultiImageView(this);
    connect(this, &MultiImageView::viewportPosChanged, viewport, &ImageViewportItem::doViewportPosChanged);
    connect(this, &MultiImageView::viewportZoomChanged, viewport, &ImageViewportItem::doViewportZoomChanged);
    connect(this, &MultiImageView::viewportCenterChanged, viewport, &ImageViewportItem::doViewportCenterChanged);
    m_viewports << viewport;

    auto *item = new ImageItem;
    connectItemTools(item);
    item->setImage(version);
    viewport->setImageItem(item);
    // In a hidden view the item starts inactive; showEvent activates it with the rest.
    if (!isVisible())
        item->setActive(false);
    m_scene->addItem(viewport);
    viewport->show();
    m_newViewports << viewport;

    // The version's own position comes first, then the shared one under lock zoom in multi view,
    // then the last one if zoom is to be kept between images. With none of these the viewport
    // stays fitted, as it starts out.
    const DbID id = version->getID();
    if (m_savedPositions.contains(id))
        applyPosition(viewport, m_savedPositions.value(id));
    else if (m_multi && globals && globals->doLockZoom() && m_savedPositions.contains(DbID()))
        applyPosition(viewport, m_savedPositions.value(DbID()));
    else if (globals && globals->maintainZoomWhenSwitchingImages())
        applyPosition(viewport, m_lastPosition);
    return viewport;
}

void MultiImageView::applyPosition(ImageViewportItem *viewport, const Position &position)
{
    // A zoom and centre mean nothing for an image without its size: they wait for it.
    if (ImageItem *item = imageItemOf(viewport); item && !item->isSetUp()) {
        m_pendingPositions.insert(viewport, position);
        return;
    }
    m_pendingPositions.remove(viewport);
    // The zoom is set without animation and before the centre, so that the centre applies at the
    // final scale.
    viewport->setZoomIndex(position.first, false);
    viewport->centerOn(position.second);
}

void MultiImageView::applyPendingPositions()
{
    for (auto it = m_pendingPositions.begin(); it != m_pendingPositions.end();) {
        // The key is dereferenced only if it is still among the viewports; an entry whose viewport
        // or image item is gone is dropped.
        ImageItem *item = m_viewports.contains(it.key()) ? imageItemOf(it.key()) : nullptr;
        if (!item) {
            it = m_pendingPositions.erase(it);
        } else if (item->isSetUp()) {
            // Viewport and position are copied first, because erase destroys the entry and only
            // returns the next one.
            ImageViewportItem *viewport = it.key();
            const Position position = it.value();
            it = m_pendingPositions.erase(it);
            viewport->setZoomIndex(position.first, false);
            viewport->centerOn(position.second);
        } else {
            ++it;
        }
    }
}

void MultiImageView::savePosition(ImageViewportItem *viewport)
{
    const AssetPtr<VersionAsset> version = viewport->imageItem() ? viewport->imageItem()->version() : AssetPtr<VersionAsset>();
    if (version.isNull())
        return;
    // A viewport that went before its item was set up keeps the position it was waiting for.
    if (const auto pending = m_pendingPositions.constFind(viewport); pending != m_pendingPositions.constEnd())
        m_savedPositions.insert(version->getID(), *pending);
    else if (viewport->fitToScreen())
        m_savedPositions.remove(version->getID());
    else
        m_savedPositions.insert(version->getID(), Position(viewport->zoomValue(), viewport->center()));
}

void MultiImageView::setSelectionList(SelectionList *list)
{
    // Connections, pending entries and the list of new viewports all refer to viewports, so they
    // are cleared before the viewports are deleted. Nothing is saved here: positions of the old
    // list's viewports are kept only as far as viewportMoved recorded them.
    disconnectZoomToolbar();
    m_zoomViewport = nullptr;
    m_newViewports.clear();
    m_pendingPositions.clear();
    qDeleteAll(m_viewports);
    m_viewports.clear();
    if (m_selectionList)
        disconnect(m_selectionList, nullptr, this, nullptr);
    m_selectionList = list;
    if (!list)
        return;
    for (const SelectionRecord &record : list->visible()) {
        const AssetPtr<VersionAsset> version(
                dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(record.versionId(), "", false).asset()));
        if (!version.isNull())
            addViewport(version);
    }
    positionItems();
    connect(list, qOverload<>(&SelectionList::selectionChanged), this, qOverload<>(&MultiImageView::updateItems));
}

void MultiImageView::positionItems()
{
    // An item that has just been set up lays the view out again: its position can be taken now.
    applyPendingPositions();
    const QList<QRectF> places = layoutPlaces();
    // While the timeline runs, a viewport's own geometry is only a point on its way, so the new
    // places are compared with the tweeners' targets. A viewport without a tweener is compared
    // where it stands.
    if (m_timeline.state() == QTimeLine::Running) {
        // An animation already heading for these places goes on: an item that sets itself up
        // meanwhile lays the view out again, and mostly changes nothing.
        bool same = places.size() == m_viewports.size();
        for (int i = 0; same && i < int(m_viewports.size()); ++i) {
            ImageViewportItem *viewport = m_viewports[i];
            QRectF heading(viewport->pos(), viewport->size());
            for (const ViewportAnimationTweener *tweener : std::as_const(m_tweeners))
                if (tweener->viewport() == viewport)
                    heading = tweener->target();
            same = heading == places[i];
        }
        if (same)
            return;
        // QTimeLine::stop does not emit finished, so animationDone is called by hand. It deletes
        // the old tweeners and empties m_newViewports, so viewports that were still waiting are
        // shown and move like the others below, each starting from where it stands now.
        m_timeline.stop();
        animationDone();
    }
    bool moved = false;
    // layoutPlaces returns one place for each viewport, in the same order, or none if there are no
    // viewports.
    for (int i = 0; i < int(places.size()); ++i) {
        ImageViewportItem *viewport = m_viewports[i];
        const QRectF &place = places[i];
        // A new viewport has no earlier place to move from: it takes its cell at once and stays
        // hidden until animationDone.
        if (m_newViewports.contains(viewport)) {
            viewport->resetTransform();
            viewport->setSize(place.size());
            viewport->setPos(place.topLeft());
            viewport->hide();
            continue;
        }
        const QRectF present(viewport->pos(), viewport->size());
        auto *tweener = new ViewportAnimationTweener(viewport, present, place);
        m_tweeners << tweener;
        connect(&m_timeline, &QTimeLine::valueChanged, tweener, &ViewportAnimationTweener::setStep);
        if (present != place) {
            moved = true;
            if (ImageItem *item = imageItemOf(viewport))
                item->setAnimationMode(true);
        }
    }
    // With nothing to move the timeline would only delay the new viewports, so the round is
    // finished directly; this also deletes the tweeners just made.
    if (moved)
        m_timeline.start();
    else
        animationDone();
}

QList<QRectF> MultiImageView::layoutPlaces()
{
    QRectF area = m_scene->sceneRect();
    const int most = globals ? globals->maxMultiviewImages() : 6;
    const int selected = m_selectionList ? int(m_selectionList->visible().size()) : 0;
    // The caption takes a strip from the bottom before the grid is computed, so cells never cover
    // it. With 9 selected and a limit of 6 it reads "and 3 others...".
    if (m_multi && selected > most) {
        area.setBottom(area.bottom() - kCaptionHeight);
        m_caption->setText(tr("and %1 others...").arg(selected - most));
        const QRectF text = m_caption->boundingRect();
        m_caption->setPos(area.left() + (area.width() - text.width()) / 2,
                          area.bottom() - (kCaptionHeight - text.height()) / 2 + 2);
        m_caption->show();
    } else {
        m_caption->hide();
    }
    const int count = int(m_viewports.size());
    if (count == 0)
        return {};

    // The geometric mean treats wide and tall images evenly: ratios of 2 and 0.5 give 1, where the
    // arithmetic mean would give 1.25.
    double product = 1.0;
    for (const ImageViewportItem *viewport : std::as_const(m_viewports))
        product *= viewport->imageAspectRatio();
    const double ratio = std::pow(product, 1.0 / count);
    int rows = 1;
    int columns = count;
    double best = -1;
    for (int r = 1; r <= count; ++r) {
        // Rounds up, so that every image has a cell: 5 images in 2 rows need (5 + 2 − 1) / 2 = 3
        // columns.
        const int c = (count + r - 1) / r;
        // Both values are the height an image of the mean ratio can have, limited by the cell's
        // width or by its height; the smaller one holds. For 4 images of ratio 1.5 in 1200 × 800,
        // one row gives min(200, 800) = 200 and two rows give min(400, 400) = 400, so two rows
        // win. The ratio is the same for each r and does not affect the choice.
        const double byWidth = area.width() / ratio / c;
        const double byHeight = area.height() / r;
        const double m = std::min(byWidth, byHeight);
        const double score = m * m / ratio;
        // On a tie the smaller number of rows stays. A grid with empty rows has the same columns
        // as a shorter one tried earlier and cannot beat it, so row rows − 1 below is the last row
        // in use.
        if (score > best) {
            best = score;
            rows = r;
            columns = c;
        }
    }
    // Subtracting 0.5 before qRound rounds down to whole pixels, so the grid never outgrows the
    // area. For a width of 1200 and 2 columns, 1198 / 2 − 0.5 = 598.5 becomes 599, and the 2
    // pixels left over are split by originX = 1.
    const int cellWidth = qRound((area.width() - 2) / columns - 0.5);
    const int cellHeight = qRound((area.height() - 2) / rows - 0.5);
    const int originX = int((area.width() - cellWidth * columns) / 2);
    const int originY = int((area.height() - cellHeight * rows) / 2);
    // Centres a last row that is not full by half a cell for each empty one: 5 images in 3 columns
    // leave 1 empty, so half a cell. The outer modulo turns a full row's result, columns, into 0.
    const int lastRowShift = cellWidth * ((columns - count % columns) % columns) / 2;

    QList<QRectF> places;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const int shift = row == rows - 1 ? lastRowShift : 0;
        // Each place is inset by 1 pixel on every side, which leaves 2 pixels between neighbours.
        places << QRectF(cellWidth * column + originX + 1 + shift, cellHeight * row + originY + 1, cellWidth - 2,
                         cellHeight - 2);
    }
    return places;
}

// Ends a layout round, whether the timeline finished, positionItems interrupted it or nothing had
// to move. The timeline must be stopped by then, since the tweeners it drives are deleted here.
void MultiImageView::animationDone()
{
    M_ASSERT(m_timeline.state() != QTimeLine::Running, "Why is the timeline still running?");
    qDeleteAll(m_tweeners);
    m_tweeners.clear();
    for (ImageViewportItem *viewport : std::as_const(m_newViewports)) {
        viewport->show();
        viewport->showHack();
    }
    m_newViewports.clear();
    for (ImageViewportItem *viewport : std::as_const(m_viewports)) {
        if (ImageItem *item = imageItemOf(viewport))
            item->setAnimationMode(false);
        // Frames held back while the viewports moved (or were hidden) start before the paint.
        viewport->startImageFrame();
    }
    viewport()->update();
}

void MultiImageView::viewportMoved(ViewportItem *moved)
{
    auto *viewport = dynamic_cast<ImageViewportItem *>(moved);
    if (!viewport)
        return;
    // A fitted viewport is recorded as kFitted and not by its index, because the index that fits
    // depends on the size of the cell.
    m_lastPosition = Position(viewport->fitToScreen() ? kFitted : viewport->zoomValue(), viewport->center());
    m_savedPositions.insert(DbID(), m_lastPosition);
    const AssetPtr<VersionAsset> version = viewport->imageItem() ? viewport->imageItem()->version() : AssetPtr<VersionAsset>();
    if (!version.isNull())
        m_savedPositions.insert(version->getID(), m_lastPosition);
}

void MultiImageView::setZoomToolbar(ImageZoomToolBar *bar)
{
    M_ASSERT(m_marletToolBar == nullptr, "Can't really swap ImageZoomToolBars right now, sorry");
    m_marletToolBar = bar;
    connectZoomToolbar();
}

void MultiImageView::disconnectZoomToolbar()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_zoomConnections))
        disconnect(connection);
    m_zoomConnections.clear();
}

void MultiImageView::connectZoomToolbar()
{
    if (!m_selectionList || !m_marletToolBar)
        return;
    // Old connections go first, so repeated calls never leave two viewports, or one viewport
    // twice, listening to the tool bar.
    disconnectZoomToolbar();
    m_zoomViewport = nullptr;
    const SelectionRecord &hot = m_selectionList->hotness();
    if (hot.hid().isNull() && hot.versionId().isNull() && hot.stackId().isNull())
        return;
    ImageViewportItem *found = nullptr;
    for (ImageViewportItem *viewport : std::as_const(m_viewports)) {
        const AssetPtr<VersionAsset> version = viewport->imageItem() ? viewport->imageItem()->version() : AssetPtr<VersionAsset>();
        if (!version.isNull() && version->getID() == hot.versionId())
            found = viewport;
    }
    if (!found)
        return;
    m_zoomConnections << connect(found, &ImageViewportItem::zoomIndexChanged, m_marletToolBar, &ImageZoomToolBar::zoomChanged);
    m_zoomConnections << connect(found, &ImageViewportItem::zoomLevelsChanged, m_marletToolBar,
                                 &ImageZoomToolBar::zoomRangeChanged);
    // sliderMoved is a protected slot, so it is called by name through the meta-object. Passing
    // found as the context ends the connection when the viewport is deleted, which keeps the
    // captured pointer valid whenever the lambda runs.
    m_zoomConnections << connect(m_marletToolBar->slider(), &QAbstractSlider::valueChanged, found,
                                 [found](int index) { QMetaObject::invokeMethod(found, "sliderMoved", Q_ARG(int, index)); });
    const std::pair<int, void (ImageViewportItem::*)()> actions[] = {
            {MarletMainWindow::eZoom100, &ImageViewportItem::setZoomOneToOne},
            {MarletMainWindow::eToggle100, &ImageViewportItem::toggleZoomOneToOne},
            {MarletMainWindow::eZoomFit, &ImageViewportItem::setZoomFit},
            {MarletMainWindow::eToggleFit, &ImageViewportItem::toggleZoomFit},
            {MarletMainWindow::eZoomIn, &ImageViewportItem::incrementZoom},
            {MarletMainWindow::eZoomOut, &ImageViewportItem::decrementZoom},
    };
    for (const auto &[id, slot] : actions)
        if (QAction *action = mainAction(id))
            m_zoomConnections << connect(action, &QAction::triggered, found, slot);
    // Comes after the connections, so that the signals it emits reach the tool bar.
    found->pushZoom();
    m_zoomViewport = found;
}

void MultiImageView::setupActions(bool enable)
{
    if (!m_marletToolBar)
        return;
    const int tools[] = {CursorMode::ePan, CursorMode::eClickWhite, CursorMode::eStraighten, CursorMode::eCrop};
    for (int mode : tools)
        if (QAction *action = m_marletToolBar->cursorAction(mode))
            action->setEnabled(enable);
    const int mode = m_marletToolBar->cursorMode();
    if (mode == CursorMode::ePan || mode == CursorMode::eClickWhite || mode == CursorMode::eCrop
        || mode == CursorMode::eStraighten)
        if (QAction *action = m_marletToolBar->cursorAction(mode))
            action->setChecked(true);
}

void MultiImageView::cursorChange(int mode)
{
    doCursor(mode);
}

void MultiImageView::doCursor(int mode)
{
    // A mode of -1 asks for the tool bar's current mode; without a tool bar it stays -1 and the
    // cursor is left as it is.
    if (mode == -1 && m_marletToolBar)
        mode = m_marletToolBar->cursorMode();
    if (mode == -1) {
        qDebug() << "MultiImageView::doCursor() Invalid cursor mode";
        return;
    }
    setCursor(s_cursors.value(mode, QCursor(Qt::ArrowCursor)));
}

void MultiImageView::guiSettingsChanged()
{
    // The background the display preferences may just have changed.
    m_scene->setBackgroundBrush(QBrush(QColor::fromRgba(globals ? globals->imageBackground() : 0xff292929u)));
    for (ImageViewportItem *viewport : std::as_const(m_viewports))
        if (ImageItem *item = imageItemOf(viewport))
            item->guiSettingsChanged();
    m_scene->update();
    if (VersionAllocator *versions = VersionAllocator::instance())
        versions->doGuiSettingsChanged();
}

void MultiImageView::viewportPressed(ImageViewportItem *viewport)
{
    if (!m_selectionList)
        return;
    const AssetPtr<VersionAsset> version = viewport->imageItem() ? viewport->imageItem()->version() : AssetPtr<VersionAsset>();
    if (version.isNull() || version->getID() == m_selectionList->hotness().versionId())
        return;
    // The hot record is set by its hid, so the version has to be traced back to a visible record
    // first. The first match is used, and without one nothing is pushed.
    for (const SelectionRecord &record : m_selectionList->visible()) {
        if (record.versionId() != version->getID())
            continue;
        auto *command = new SelectionCommand(*m_selectionList);
        command->setText(tr("Selection"));
        command->list()->setHot(record.hid(), true);
        command->finalize();
        Commander::the()->push(command);
        // Leaving at once also ends the walk over the visible list, which the pushed command may
        // have changed.
        return;
    }
}

bool MultiImageView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the inner widget's resize counts; the event still goes on to the base class.
    if (watched == viewport() && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        m_scene->setSceneRect(0, 0, size.width(), size.height());
        positionItems();
    }
    return QGraphicsView::eventFilter(watched, event);
}

void MultiImageView::paintEvent(QPaintEvent *event)
{
    ResourceManager::snatch();
    // With several viewports the scene is painted twice: the first pass runs with the dry flag set
    // on all of them, the second draws. The flags must be cleared in between, or the second pass
    // would be dry too.
    if (m_viewports.size() > 1) {
        for (ImageViewportItem *viewport : std::as_const(m_viewports))
            viewport->setDryPaint(true);
        QGraphicsView::paintEvent(event);
        for (ImageViewportItem *viewport : std::as_const(m_viewports))
            viewport->setDryPaint(false);
    }
    QGraphicsView::paintEvent(event);
}

void MultiImageView::keyPressEvent(QKeyEvent *event)
{
    // The thumbnails handle the keys here, so this view passes them on and does not process them
    // itself.
    if (ThumbView *thumbs = thumbView(); thumbs && globals && globals->getTopWindow()) {
        QCoreApplication::sendEvent(thumbs, event);
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void MultiImageView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    setItemsActive(true);
}

void MultiImageView::hideEvent(QHideEvent *event)
{
    QGraphicsView::hideEvent(event);
    setItemsActive(false);
}

void MultiImageView::setItemsActive(bool on)
{
    for (ImageViewportItem *viewport : std::as_const(m_viewports))
        if (ImageItem *item = imageItemOf(viewport))
            item->setActive(on);
}

void MultiImageView::connectItemTools(ImageItem *item)
{
    // Falls back to the window's own bar, as items can be created before setZoomToolbar is called.
    ImageZoomToolBar *bar = m_marletToolBar;
    if (!bar && m_window)
        bar = qobject_cast<ImageZoomToolBar *>(m_window->cursorModeBar());
    if (!bar)
        return;
    connect(bar, &ImageZoomToolBar::cursorModeChanged, item, &ImageItem::cursorModeChanged, Qt::UniqueConnection);
    connect(bar, &ImageZoomToolBar::cropToolEnabled, item, &ImageItem::cropToolEnabled, Qt::UniqueConnection);
    connect(bar, &ImageZoomToolBar::straightenEnabled, item, &ImageItem::straightenToolEnabled, Qt::UniqueConnection);
}
