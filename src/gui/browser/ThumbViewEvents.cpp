#include "ThumbView.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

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
    bool relayout = false;
    if (event->type() == QEvent::Paint) {
        if (viewportTransform() != m_lastTransform || sceneRect() != m_lastSceneRect) {
            m_lastTransform = viewportTransform();
            m_lastSceneRect = sceneRect();
            const QRectF before = m_visibleRect;
            computeVisibleRect(viewport()->size());
            exposed = exposedItemsChanged(before, m_visibleRect);
            repaint = true;
        }
    } else if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent *>(event)->size();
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
    if (m_mode == HorizontalStrip)
        splitter->setSizes({minimumHeight(), size.height() - minimumHeight() - splitter->handleWidth()});
    else if (m_mode == VerticalStrip)
        splitter->setSizes({minimumWidth(), size.width() - minimumWidth() - splitter->handleWidth()});
}
