// Editing a curve in the viewer: the press, drag and release of its points (edits committed
// without a forced reset), scaling with the handles, and drawing the outline.

#include "BezierRegion.h"

#include "ShapeOutline.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtDebug>

void CBezierRegion::mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item)
{
    // The curve's edits are posted without a forced reset: the handles are recalculated for
    // the copy, and its outline is rendered anew anyway.
    pressToEdit(event, item, false);
}

bool CBezierRegion::mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *)
{
    if (inputMode() == eEditShape) {
        // The handles follow with the temporary point in place of the dragged one.
        setTempPoint(event->pos().toPoint());
        calculateControlPoints();
    }
    return true;
}

void CBezierRegion::mouseReleaseEvent(QGraphicsSceneMouseEvent *, RegionItemLink *item)
{
    CShapeRegion *copy = releaseGrabbedPoint();
    if (!copy)
        return;
    calculateControlPoints();
    postShapeChange(copy, item, tr("Move Point"), false);
}

void CBezierRegion::removeLastControlPoint()
{
    {
        const auto lock = lockShape();
        if (m_controlPoints.isEmpty())
            return;
        m_controlPoints.removeLast();
    }
    emit shapeChanged();
}

void CBezierRegion::scale(double factor)
{
    QList<QPoint> points = this->points();
    QPointF before;
    if (polyCentroid(points, before) != 0) {
        qDebug("Couldn't compute Centroid - WTF!!!");
        return;
    }
    for (QPoint &point : points)
        point *= factor;
    QPointF after;
    if (polyCentroid(points, after) != 0) {
        qDebug("Couldn't compute Centroid - WTF!!!");
        return;
    }
    const QPoint offset = (before - after).toPoint();
    for (QPoint &point : points)
        point += offset;
    {
        const auto lock = lockShape();
        pointList() = points;
        for (QPair<QPoint, QPoint> &pair : m_controlPoints) {
            pair.first = pair.first * factor + offset;
            pair.second = pair.second * factor + offset;
        }
        // Dirty: the outline and its polygons are built again.
        dropTempPointLocked();
    }
    emit shapeChanged();
}

CProBezierEventHandler::CProBezierEventHandler(CBezierRegion *region) : m_region(region) {}

CProBezierEventHandler::~CProBezierEventHandler() = default;

void CProBezierEventHandler::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *)
{
    m_region->setInputMode(CShapeRegion::eEditShape);
}

void CProBezierEventHandler::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_region->inputMode() == CShapeRegion::eCreateShape)
        m_region->setTempPoint(event->pos().toPoint());
}

void CProBezierEventHandler::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_region->inputMode() == CShapeRegion::eCreateShape)
        m_region->addPoint(event->pos().toPoint(), -1);
}

void CProBezierEventHandler::mouseReleaseEvent(QGraphicsSceneMouseEvent *) {}
