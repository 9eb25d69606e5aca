// Painting a brush region in the viewer: the stroke grows with the mouse and is committed on the
// release as "Add brush stroke"; the wheel and the bracket keys change the brush size without an
// undo step (the size is stored with the next change).

#include "BrushRegion.h"

#include "BrushStroke.h"
#include "Globals.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QSettings>

#include <algorithm>

void CBrushRegion::mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *)
{
    if (event->modifiers() & Qt::ShiftModifier)
        m_temporaryEraser = true;
    addPoint(event->pos().toPoint(), -1);
}

bool CBrushRegion::mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *)
{
    addPoint(event->pos().toPoint(), -1);
    return true;
}

void CBrushRegion::mouseReleaseEvent(QGraphicsSceneMouseEvent *, RegionItemLink *item)
{
    auto *stroke = new CBrushStroke(m_brushSize, m_intensity, m_colour, m_temporaryEraser ? Eraser : m_paintMode);
    m_temporaryEraser = false;
    auto *copy = static_cast<CBrushRegion *>(workingCopy());
    stroke->setPoints(points());
    // The stroke being painted is done; the shown region gains it when the change is applied.
    clear();
    m_lastDrawnIndex = 0;
    copy->appendStroke(stroke);
    copy->clear();
    copy->setLastDrawnIndex(0);
    postShapeChange(copy, item, tr("Add brush stroke"), false);
    if (item)
        item->scheduleChange();
}

void CBrushRegion::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *, RegionItemLink *item)
{
    setInputMode(eEditShape);
    if (item)
        item->scheduleChange();
}

void CBrushRegion::hoverMoveEvent(QGraphicsSceneHoverEvent *event, RegionItemLink *item)
{
    // The outline follows the mouse.
    event->ignore();
    if (item)
        item->repaintItem();
}

void CBrushRegion::wheelEvent(QGraphicsSceneWheelEvent *event, RegionItemLink *item)
{
    double delta = event->delta();
    if (globals && globals->appSettings()
        && !globals->appSettings()->value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool())
        delta = -delta;
    const double divisor = (event->modifiers() & Qt::ShiftModifier) ? 64.0 : 16.0;
    setBrushSize(std::max(int(m_brushSize + delta / divisor), int(kMinBrushSize)));
    if (item)
        item->repaintItem();
}

void CBrushRegion::keyPressEvent(QKeyEvent *event, RegionItemLink *item)
{
    bool repaint = false;
    const int key = event->key();
    if (key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight) {
        setFeatherRadius(m_brushSize + (key == Qt::Key_BracketLeft ? -1 : 1));
        repaint = true;
    }
    if (key == Qt::Key_Space) {
        if (!spaceDown()) {
            setSpaceDown(true);
            repaint = true;
        }
    } else if (spaceDown()) {
        setSpaceDown(false);
        repaint = true;
    }
    if (repaint && item)
        item->repaintItem();
}
