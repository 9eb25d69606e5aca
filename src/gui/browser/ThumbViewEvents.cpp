/*
 * Turns the events that reach the thumbnail view into scrolling, zooming, relayout and selection.
 * Paint and resize events of the viewport pass through eventFilter, which works out what came into
 * sight and places thumbnails or lays them out again. resizeEvent picks the strip or grid mode and
 * hooks the splitter's handles to that same filter. A wheel turn with a modifier goes through the
 * slider, if there is one, to zoomChanged. These paths share m_zoomAnchor, the cell a strip zooms
 * around: -1 means none, and scrolling, keys and resizes reset it.
 */
#include "ThumbView.h"

#include "BrowserWindow.h"
#include "Globals.h"
#include "ThumbZoomBar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QWheelEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

// Every path returns false, so the filter only watches and the handle or viewport still gets its
// events.
bool ThumbView::eventFilter(QObject *object, QEvent *event)
{
    for (QObject *&handle : m_splitterHandles) {
        if (!handle || object != handle)
            continue;
        if (event->type() == QEvent::Close) {
            handle->removeEventFilter(this);
            handle = nullptr;
        } else if (event->type() == QEvent::Destroy) {
            handle = nullptr;
        } else {
            // While a handle is held down, m_freeResize keeps updateSplitter from forcing a strip
            // back to its minimum size.
            if (event->type() == QEvent::MouseButtonPress)
                m_freeResize = true;
            else if (event->type() == QEvent::MouseButtonRelease)
                m_freeResize = false;
            setupSizes();
        }
        return false;
    }
    if (object != viewport())
        return false;

    bool exposed = false;
    bool repaint = false;
    bool fullRepaint = false;
    bool relayout = false;
    if (event->type() == QEvent::Paint) {
        const QTransform transform = viewportTransform();
        if (transform != m_lastTransform || sceneRect() != m_lastSceneRect) {
            // A scroll moves the transform only: the view has already blitted what stays and
            // asked for the strip that came in, so a whole update here painted the full viewport
            // a second time on every scrolled frame. A zoom or a new scene rectangle repaints all.
            const bool moved = transform.m11() == m_lastTransform.m11() && transform.m12() == m_lastTransform.m12()
                && transform.m21() == m_lastTransform.m21() && transform.m22() == m_lastTransform.m22()
                && sceneRect() == m_lastSceneRect;
            m_lastTransform = transform;
            m_lastSceneRect = sceneRect();
            const QRectF before = m_visibleRect;
            computeVisibleRect(viewport()->size());
            exposed = exposedItemsChanged(before, m_visibleRect);
            repaint = true;
            fullRepaint = !moved;
        }
    } else if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        // A grid that keeps whole rows has cells of the new height.
        if (fitCellsToTheView())
            relayout = true;
        // A new width calls for a relayout when it changes the number of columns: with cells of
        // 110, widths of 450 and 500 both hold 4, while 560 holds 5.
        if (m_mode == Grid) {
            const int cell = int(2 * m_spacing + m_templateItem.boundingRect().width());
            if (cell > 0 && quint32(std::max(1, size.width() / cell)) != m_columns)
                relayout = true;
        }
        const QRectF before = m_visibleRect;
        computeVisibleRect(size);
        exposed = exposedItemsChanged(before, m_visibleRect);
        QTimer::singleShot(0, this, &ThumbView::positionZoomBar);
    } else {
        return false;
    }

    if (relayout) {
        m_zoomAnchor = -1;
        // With m_animate off, animateItems places thumbnails directly instead of sliding them to
        // their cells; the previous setting is put back afterwards.
        const bool animate = m_animate;
        m_animate = false;
        assignPositions();
        m_animate = animate;
        m_ensureLastTouchedVisible = true;
    } else if (exposed) {
        ++m_exposurePlacements;
        placeItems(false);
    }
    if (repaint) {
        if (fullRepaint)
            viewport()->update();
        m_zoomAnchor = -1;
    }
    updateSceneRect();
    if (m_ensureLastTouchedVisible) {
        m_ensureLastTouchedVisible = false;
        const HID touched = m_selectionList.lastTouched();
        if (!touched.isNull() && m_positionMap.contains(touched))
            ensureVisibleContent(rectOf(touched), 0, 0);
    }
    return false;
}

void ThumbView::updateSplitter()
{
    m_zoomAnchor = -1;
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (!splitter || m_freeResize || m_mode == Grid)
        return;
    const QSize size = splitter->size();
    // The strip gets its minimum and the other pane the rest: a height of 800 with a minimum of
    // 120 and a handle of 5 gives 120 and 675. Sizes go by pane order, so this relies on the view
    // being the first pane.
    if (m_mode == HorizontalStrip)
        splitter->setSizes({minimumHeight(), size.height() - minimumHeight() - splitter->handleWidth()});
    else if (m_mode == VerticalStrip)
        splitter->setSizes({minimumWidth(), size.width() - minimumWidth() - splitter->handleWidth()});
}

QSlider *ThumbView::zoomSlider() const
{
    if (m_zoomBar)
        return m_zoomBar->zoomSlider();
    if (auto *window = dynamic_cast<BrowserWindow *>(m_window)) {
        if (auto *bar = qobject_cast<ThumbZoomBar *>(window->thumbZoomBar()))
            return bar->zoomSlider();
    }
    return nullptr;
}

void ThumbView::connectZoomSlider()
{
    QSlider *slider = zoomSlider();
    if (!slider)
        return;
    // Set before the connection is made, so the first call does not run zoomChanged. The unique
    // connection lets this method be called again without zoomChanged running twice for one
    // change.
    slider->setValue(m_thumbSize);
    connect(slider, &QSlider::valueChanged, this, &ThumbView::zoomChanged, Qt::UniqueConnection);
}

void ThumbView::zoomChanged(int size)
{
    int anchor = m_zoomAnchor;
    bool animate = m_animate;
    const bool strip = m_mode == HorizontalStrip || m_mode == VerticalStrip;
    if (strip) {
        if (anchor == -1)
            anchor = indexAtPoint(m_visibleRect.center());
        animate = false;
    }
    m_thumbSize = size;
    m_controller.setSize(QSize(size, size));
    const bool wasAnimating = m_animate;
    m_animate = animate;
    assignPositions();
    m_animate = wasAnimating;
    thumbSizeChanged();
    if (QSettings *store = globals ? globals->appSettings() : nullptr)
        store->setValue(QStringLiteral("/Browser/thumbIndex"), m_thumbSize);
    if (strip) {
        centerOn(rectOfIndex(anchor).center());
        // Stored after centerOn, so that the next slider step zooms around the same cell instead
        // of a newly found centre, until a paint after scrolling, a key or a resize resets it.
        m_zoomAnchor = anchor;
    }
    viewport()->update();
}

void ThumbView::wheelEvent(QWheelEvent *event)
{
    // Qt 6 gives the turn as an angle; a sideways swipe has only x.
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    bool handled = false;
    if (event->modifiers() != Qt::NoModifier) {
        QSettings *store = globals ? globals->appSettings() : nullptr;
        const bool upZoomsIn = store ? store->value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool() : true;
        const int d = upZoomsIn ? delta : -delta;
        QSlider *slider = zoomSlider();
        const int minimum = slider ? slider->minimum() : ThumbZoomBar::kMinimumSize;
        const int maximum = slider ? slider->maximum() : ThumbZoomBar::kMaximumSize;
        // Qt counts the turn in eighths of a degree, so the size changes by one per degree: a
        // usual notch of 120 takes 100 to 115.
        int size = int(m_thumbSize + d / 8.0);
        if (size < minimum)
            size = minimum;
        else if (size >= maximum)
            size = maximum - 1;
        const int before = m_thumbSize;
        m_thumbSize = size;
        // Once connected, the slider runs zoomChanged through its signal when its value changes.
        // Without a slider the call is made here, and only for a real change of size.
        if (slider)
            slider->setValue(size);
        else if (size != before)
            zoomChanged(size);
        handled = true;
    } else if (m_mode == HorizontalStrip && horizontalScrollBar()) {
        horizontalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
        handled = true;
    }
    if (handled) {
        m_zoomAnchor = -1;
        event->accept();
    } else {
        QGraphicsView::wheelEvent(event);
    }
}

// Skips empty cells in the given direction, then activates the thumbnail it reaches. With cells 5
// and 6 empty, a move from 4 to 5 in direction 1 ends at 7. A target outside the layout or equal
// to current changes nothing.
void ThumbView::moveHotTo(int target, int direction, int current, Qt::KeyboardModifiers modifiers)
{
    const int count = positionCount();
    while (target > 0 && target < count && m_positionList.at(target) < 0)
        target += direction;
    if (target < 0 || target >= count || target == current)
        return;
    activateThumb(hidAt(target), modifiers);
    ensureVisibleContent(rectOfIndex(target), 0, 0);
}

void ThumbView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Home && key != Qt::Key_End && key != Qt::Key_PageUp && key != Qt::Key_PageDown
        && key != Qt::Key_Left && key != Qt::Key_Up && key != Qt::Key_Right && key != Qt::Key_Down) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // A hidden view still handles keys, but drops the modifiers, and its paging keys move the hot
    // thumbnail. In a visible view the paging keys scroll and leave the selection alone.
    const bool visible = isVisible();
    const Qt::KeyboardModifiers modifiers = visible ? event->modifiers() : Qt::NoModifier;
    const int count = positionCount();
    const HID hot = m_selectionList.hotness().hid();
    const bool hotLaidOut = !hot.isNull() && m_positionMap.contains(hot);
    const int current = hotLaidOut ? m_positionMap.value(hot) : 0;
    const bool paging = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (paging && visible) {
        QScrollBar *bar = m_mode == HorizontalStrip ? horizontalScrollBar() : verticalScrollBar();
        const QAbstractSlider::SliderAction action = key == Qt::Key_Home   ? QAbstractSlider::SliderToMinimum
                                                     : key == Qt::Key_End  ? QAbstractSlider::SliderToMaximum
                                                     : key == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                             : QAbstractSlider::SliderPageStepAdd;
        bar->triggerAction(action);
    } else if (paging) {
        QSettings *store = globals ? globals->appSettings() : nullptr;
        // A page is this many thumbnails: with 10 and a layout of 30 cells, Page Down from 25
        // stops at 29.
        const int lines = store ? store->value(QStringLiteral("/Preferences/General/ScrollLines"), 10).toInt() : 10;
        // The directions passed for the paging keys point back into the layout, so empty cells at
        // either end are skipped inwards.
        if (key == Qt::Key_Home)
            moveHotTo(0, 1, current, modifiers);
        else if (key == Qt::Key_End)
            moveHotTo(count - 1, -1, current, modifiers);
        else if (key == Qt::Key_PageUp)
            moveHotTo(hotLaidOut ? std::max(current - lines, 0) : 0, 1, current, modifiers);
        else
            moveHotTo(hotLaidOut ? std::min(current + lines, count - 1) : count - 1, -1, current, modifiers);
    } else if (hot.isNull()) {
        if (count > 0) {
            // With nothing hot, Right and Down start at the last thumbnail, Left and Up at the
            // first.
            const int target = key == Qt::Key_Right || key == Qt::Key_Down ? count - 1 : 0;
            activateThumb(hidAt(target), modifiers);
            ensureVisibleContent(rectOfIndex(target), 0, 0);
        }
    } else if (hotLaidOut) {
        // Up and Down move by a row of the grid: with 4 columns, 6 goes to 2 or 10. A hot
        // thumbnail outside the layout gives no starting point, so the arrows then do nothing.
        const bool byOne = m_mode == HorizontalStrip || !visible;
        const int row = byOne ? 1 : int(m_columns);
        if (key == Qt::Key_Left)
            moveHotTo(current - 1, -1, current, modifiers);
        else if (key == Qt::Key_Right)
            moveHotTo(current + 1, 1, current, modifiers);
        else if (key == Qt::Key_Up)
            moveHotTo(current - row, -1, current, modifiers);
        else
            moveHotTo(current + row, 1, current, modifiers);
    }
    m_zoomAnchor = -1;
    event->accept();
}

// Goes through keyPressEvent to follow the same rules as the Right key, so with nothing hot it
// picks the last thumbnail.
void ThumbView::selectNext()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), false, 1);
    keyPressEvent(&press);
}

void ThumbView::selectPrevious()
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), false, 1);
    keyPressEvent(&press);
}

void ThumbView::resizeEvent(QResizeEvent *event)
{
    // A resize that arrives while the mode is being set goes to the base class alone, so the mode
    // is not chosen again from inside itself.
    if (m_inResize) {
        QGraphicsView::resizeEvent(event);
        return;
    }
    m_inResize = true;
    m_zoomAnchor = -1;
    bool atMinHeight = event->size().height() <= minimumHeight();
    bool atMinWidth = event->size().width() <= minimumWidth();
    bool orientationChanged = false;
    if (auto *splitter = qobject_cast<QSplitter *>(parentWidget())) {
        orientationChanged = splitter->orientation() != m_splitterOrientation;
        m_splitterOrientation = splitter->orientation();
        const int index = splitter->indexOf(this);
        for (int k = 0; k < 2; ++k) {
            // handle(index) lies before the view and handle(index + 1) after it; behind the last
            // pane there is none. When a handle is replaced the filter moves with it, so the old
            // one no longer reports here.
            QObject *handle = index + k < splitter->count() ? splitter->handle(index + k) : nullptr;
            if (handle != m_splitterHandles[k] || orientationChanged) {
                if (m_splitterHandles[k])
                    m_splitterHandles[k]->removeEventFilter(this);
                m_splitterHandles[k] = handle;
                if (handle)
                    handle->installEventFilter(this);
            }
        }
        // The handles change the size along the splitter's orientation, so being at the minimum
        // across it does not make the view a strip.
        if (splitter->orientation() == Qt::Horizontal)
            atMinHeight = false;
        else
            atMinWidth = false;
    }
    int mode = HorizontalStrip;
    // A strip stays a strip when the splitter turns, whatever the new sizes are. Otherwise being
    // at neither minimum means a grid, and being at the minimum height, or at both, leaves the
    // horizontal strip set above.
    if (orientationChanged && m_mode == VerticalStrip)
        mode = HorizontalStrip;
    else if (orientationChanged && m_mode == HorizontalStrip)
        mode = VerticalStrip;
    else if (!atMinWidth && !atMinHeight)
        mode = Grid;
    else if (atMinWidth && !atMinHeight)
        mode = VerticalStrip;
    setMode(mode);
    m_inResize = false;
    QGraphicsView::resizeEvent(event);
}
