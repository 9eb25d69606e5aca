// Drawing and editing a shape region in the viewer: the handlers the region's item forwards its
// events to, and the commit of every lasting edit as an undoable settings change.

#include "ShapeRegion.h"

#include "Globals.h"
#include "ImageMasterAsset.h"
#include "RegionEditRecord.h"
#include "RegionImageAssets.h"
#include "RegionServices.h"
#include "Settings.h"
#include "VersionAsset.h"

#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QSettings>
#include <QtDebug>

#include <cmath>
#include <memory>

namespace {

bool wheelUpZoomsIn()
{
    return !globals || !globals->appSettings()
           || globals->appSettings()->value(QStringLiteral("/Preferences/wheelUpZoomsIn"), true).toBool();
}

} // namespace

int CShapeRegion::findPointIndex(const QPoint &position)
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const QPoint &q = m_points.at(i);
        if (position.x() - kPointReach < q.x() && q.x() < position.x() + kPointReach
            && position.y() - kPointReach < q.y() && q.y() < position.y() + kPointReach)
            return int(i);
    }
    return -1;
}

void CShapeRegion::dropTempPoint()
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_tempPointValid = false;
    m_tempIndex = -1;
    m_dirty = true;
}

void CShapeRegion::hoverMoveEvent(QGraphicsSceneHoverEvent *event, RegionItemLink *item)
{
    const QPoint pos = event->pos().toPoint();
    bool repaint = false;
    if (inputMode() == eCreateShape) {
        setTempPoint(pos);
        repaint = true;
    } else if (const int i = findPointIndex(pos); i != -1) {
        setTempPoint(points().value(i));
        setTempIndex(i);
        repaint = true;
    } else {
        int edge = -1;
        if ((event->modifiers() & Qt::ShiftModifier)
            && std::sqrt(distSquared(event->pos(), &edge)) <= kInsertDistance) {
            // Where a Shift click would insert.
            setTempPoint(pos);
            setTempIndex(-1);
            repaint = true;
        } else {
            if (m_tempPointValid)
                repaint = true;
            const std::lock_guard<std::mutex> lock(m_shapeMutex);
            m_tempPointValid = false;
            m_tempIndex = -1;
        }
    }
    event->ignore();
    if (repaint && item)
        item->repaintItem();
}

void CShapeRegion::mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item)
{
    pressToEdit(event, item, true);
}

void CShapeRegion::pressToEdit(QGraphicsSceneMouseEvent *event, RegionItemLink *item, bool forceEdits)
{
    const QPoint pos = event->pos().toPoint();
    CShapeRegion *copy = nullptr;
    QString text;
    bool force = false;
    if (inputMode() == eCreateShape) {
        copy = workingCopy();
        copy->addPoint(pos, -1);
        text = tr("Add Point");
    } else {
        const int i = findPointIndex(pos);
        if (i == -1 && (event->modifiers() & Qt::ShiftModifier)) {
            int edge = -1;
            const double distance = std::sqrt(distSquared(event->pos(), &edge));
            qDebug("Add Point at: %d, dist = %f", edge + 1, distance);
            if (distance <= kInsertDistance) {
                copy = workingCopy();
                copy->addPoint(pos, edge + 1);
                force = forceEdits;
                text = tr("Add Point");
            }
        } else if (i != -1 && (event->modifiers() & Qt::AltModifier)) {
            copy = workingCopy();
            copy->removePoint(i);
            force = forceEdits;
            text = tr("Remove Point");
        } else if (i != -1) {
            // Grabbed: the drag moves it, the release commits it.
            setTempPoint(points().value(i));
            setTempIndex(i);
        }
    }
    if (copy && inputMode() == eEditShape) {
        // The hover before the press may have highlighted the point: an insert or a removal
        // ends that, or the release would commit it as a move of whatever point then has its
        // index (after a removal that asks for a deletion, a needless "Move Point").
        dropTempPoint();
    }
    if (copy)
        postShapeChange(copy, item, text, force);
}

bool CShapeRegion::mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *)
{
    if (inputMode() != eEditShape)
        return false;
    setTempPoint(event->pos().toPoint());
    return true;
}

void CShapeRegion::mouseReleaseEvent(QGraphicsSceneMouseEvent *, RegionItemLink *item)
{
    if (CShapeRegion *copy = releaseGrabbedPoint())
        postShapeChange(copy, item, tr("Move Point"), true);
}

CShapeRegion *CShapeRegion::releaseGrabbedPoint()
{
    const int i = m_tempIndex;
    if (inputMode() != eEditShape || !m_tempPointValid || i == -1)
        return nullptr;
    CShapeRegion *copy = workingCopy();
    copy->setPoint(i, m_tempPoint);
    dropTempPoint();
    return copy;
}

void CShapeRegion::endShapeCreation(RegionItemLink *item)
{
    CShapeRegion *copy = workingCopy();
    copy->setInputMode(eEditShape);
    postShapeChange(copy, item, tr("End shape creation"), false);
}

void CShapeRegion::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *, RegionItemLink *item)
{
    if (inputMode() == eCreateShape)
        endShapeCreation(item);
}

void CShapeRegion::keyPressEvent(QKeyEvent *event, RegionItemLink *item)
{
    const int key = event->key();
    bool repaint = false;
    if (key == Qt::Key_Escape && inputMode() == eCreateShape)
        endShapeCreation(item);
    if (key == Qt::Key_BracketLeft || key == Qt::Key_BracketRight) {
        // Below the smallest radius the setter ignores it; the release still posts.
        setFeatherRadius(getFeatherRadius() + (key == Qt::Key_BracketLeft ? -1 : 1));
        m_featherKeyPending = true;
    }
    if (key == Qt::Key_Space) {
        if (!m_spaceDown) {
            m_spaceDown = true;
            repaint = true;
        }
    } else if (m_spaceDown) {
        m_spaceDown = false;
        repaint = true;
    }
    if ((isDirty() || m_featherKeyPending || repaint) && item)
        item->repaintItem();
}

void CShapeRegion::keyReleaseEvent(QKeyEvent *event, RegionItemLink *item)
{
    if (m_featherKeyPending) {
        // The copy carries the radius the keys reached.
        postShapeChange(workingCopy(), item, tr("Scale Feather Radius"), false);
        m_featherKeyPending = false;
    }
    if (event->key() == Qt::Key_Space) {
        m_spaceDown = false;
        if (item)
            item->repaintItem();
    }
}

void CShapeRegion::wheelEvent(QGraphicsSceneWheelEvent *event, RegionItemLink *item)
{
    double delta = event->delta();
    if (!wheelUpZoomsIn())
        delta = -delta;
    const double divisor = (event->modifiers() & Qt::ShiftModifier) ? 64.0 : 16.0;
    if (contains(event->pos())) {
        const double factor = std::max(1.0 + 0.01 * delta / (divisor * 8.0), 0.1);
        CShapeRegion *copy = workingCopy();
        copy->scale(factor);
        postShapeChange(copy, item, tr("Scale Shape"), false);
        return;
    }
    const int radius = std::max(int(double(getFeatherRadius()) + delta / divisor), int(kMinFeatherRadius));
    CShapeRegion *copy = workingCopy();
    copy->setFeatherRadius(radius);
    postShapeChange(copy, item, tr("Scale Feather Radius"), false);
}

void CShapeRegion::scale(double factor)
{
    QList<QPoint> scaled = points();
    QPointF before;
    if (polyCentroid(scaled, before) != 0) {
        qDebug("Couldn't compute Centroid - WTF!!!");
        return;
    }
    for (QPoint &point : scaled)
        point *= factor;
    QPointF after;
    if (polyCentroid(scaled, after) == 0) {
        const QPoint shift = (before - after).toPoint();
        for (QPoint &point : scaled)
            point += shift;
    } else {
        qDebug("Couldn't compute Centroid - WTF!!!");
    }
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        m_points = scaled;
        m_dirty = true;
        m_tempPointValid = false;
    }
    emit shapeChanged();
}

void CShapeRegion::setPoints(const QList<QPoint> &points)
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        m_points = points;
        m_dirty = true;
        m_tempPointValid = false;
    }
    emit shapeChanged();
}

bool CShapeRegion::cutToPicture(QSize picture)
{
    if (!picture.isValid() || picture.isEmpty() || type() != SettingsRegion::Polygon)
        return false;
    // The square of the picture's longer side grown by the feather's reach, as the region's
    // images take it: the picture and its tiles' pads see the same mask as from the whole shape.
    const int side = std::max(picture.width(), picture.height());
    const int reach = RegionImageAsset::reachBeyondPicture(featherRadius());
    const QRect reached = QRect(0, 0, side, side).adjusted(-reach, -reach, reach, reach);
    const QList<QPoint> inside = clippedToRect(points(), reached.translated(-getPos()));
    if (inside.size() < 3)
        return false;
    setPoints(inside);
    const QRect bounds = boundingRect();
    return qint64(bounds.width()) * qint64(bounds.height()) < kMaxArea;
}

QList<QPoint> CShapeRegion::clippedToRect(const QList<QPoint> &points, const QRect &rect)
{
    if (points.size() < 3 || rect.isEmpty())
        return {};
    struct Edge
    {
        int axis;     // 0: x, 1: y
        double limit; // the kept side's bound
        bool below;   // kept where the coordinate is at most the limit
    };
    const Edge edges[4] = {{0, double(rect.left()), false}, {0, double(rect.right()), true},
                           {1, double(rect.top()), false}, {1, double(rect.bottom()), true}};
    QList<QPointF> polygon;
    for (const QPoint &point : points)
        polygon << QPointF(point);
    for (const Edge &edge : edges) {
        const auto coordinate = [&edge](const QPointF &p) { return edge.axis == 0 ? p.x() : p.y(); };
        const auto inside = [&](const QPointF &p) {
            return edge.below ? coordinate(p) <= edge.limit : coordinate(p) >= edge.limit;
        };
        QList<QPointF> kept;
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF &from = polygon[(i + polygon.size() - 1) % polygon.size()];
            const QPointF &to = polygon[i];
            if (inside(from) != inside(to)) {
                const double t = (edge.limit - coordinate(from)) / (coordinate(to) - coordinate(from));
                kept << from + (to - from) * t;
            }
            if (inside(to))
                kept << to;
        }
        polygon = kept;
        if (polygon.isEmpty())
            return {};
    }
    QList<QPoint> result;
    for (const QPointF &point : polygon) {
        const QPoint rounded = point.toPoint();
        if (result.isEmpty() || result.last() != rounded)
            result << rounded;
    }
    if (result.size() > 1 && result.first() == result.last())
        result.removeLast();
    return result.size() >= 3 ? result : QList<QPoint>();
}

CShapeRegion *CShapeRegion::workingCopy() const
{
    const auto lock = lockShape();
    return createMipShape(0);
}

void CShapeRegion::postShapeChange(CShapeRegion *shape, RegionItemLink *item, QString text, bool forceUpdate)
{
    std::unique_ptr<CShapeRegion> copy(shape);
    if (!copy || !item)
        return;
    const RegionServices services = RegionServices::current();
    // A brush's bounds are the whole image, which the rule would refuse for every stroke on an
    // image of 40 M px and more.
    if (copy->inputMode() == eEditShape && copy->type() != SettingsRegion::Brush) {
        const QRect bounds = copy->boundingRect();
        // In 64 bits: a large box passes 2^31 square pixels.
        const qint64 area = qint64(bounds.width()) * qint64(bounds.height());
        QSize image;
        if (AssetPtr<VersionAsset> version = item->versionAsset(); !version.isNull())
            if (const AssetPtr<ImageMasterAsset> master = version->imageMaster(); !master.isNull())
                image = master->mipSize(0);
        const bool tooLargeForImage =
                image.isValid() && area > 3 * qint64(image.width()) * qint64(image.height());
        if (tooLargeForImage || area >= kMaxArea) {
            // Only the part that can reach the picture is ever drawn (the region's images cut the
            // frame the same way), so a straight-edged shape is cut to it and kept. Curves cannot
            // be cut without changing them.
            if (!copy->cutToPicture(image)) {
                qDebug("Region area is too large.");
                if (services.tellUser)
                    services.tellUser(QObject::tr("The shape is too large for this picture and was not changed."));
                return;
            }
        }
    }
    if (copy->points().size() <= 1 && copy->type() != SettingsRegion::Brush) {
        // The manager deletes it as an undoable change of its own, once this handler is done
        // with the region and its item.
        if (services.postRegionDeletion)
            services.postRegionDeletion(item->layerID(), item->regionID());
        else
            qDebug("CShapeRegion::postShapeChange: no region manager to delete region %d", item->regionID());
        return;
    }
    Settings *delta = shapeChange(copy.release(), item, forceUpdate);
    if (services.pushSettingsChange) {
        services.pushSettingsChange(item->versionID(), delta, text);
    } else {
        delete delta;
        qDebug("CShapeRegion::postShapeChange: no undo stack for \"%s\"", qPrintable(text));
    }
    if (inputMode() != eCreateShape)
        item->scheduleChange();
}

Settings *CShapeRegion::shapeChange(CShapeRegion *shape, RegionItemLink *item, bool forceUpdate)
{
    auto *delta = new Settings(false);
    delta->addLayer(
            regionEditRecord(item->layerID(), item->layerPos(), item->layerEnabled(), item->regionID(), shape), -1);
    delta->setForceReset(forceUpdate);
    return delta;
}
