#include "StackItem.h"

#include "ThumbViewHost.h"

#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace {

// A member's rectangle as the outline goes round it.
QRectF grown(const QRectF &rect)
{
    const qreal by = StackItem::kMargin - StackItem::kLineWidth;
    return rect.adjusted(-by, -by, by, by);
}

// The outline through the corner points, each rounded with a quadratic curve. A point between
// two neighbours straight above each other lies on a vertical edge and gets no corner.
QPainterPath roundedOutline(const QList<QPointF> &points)
{
    const qreal r = StackItem::kCornerRadius;
    QPainterPath path;
    QPointF firstStart;
    bool started = false;
    const qsizetype count = points.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF &c = points[i];
        const QPointF &p = points[(i + count - 1) % count];
        const QPointF &n = points[(i + 1) % count];
        if (p.x() == n.x() && p.y() != n.y())
            continue;
        const bool rightward = n.x() > p.x();
        const bool upward = n.y() < p.y();
        const bool leavesAcross = c.x() != p.x();
        QPointF d1;
        QPointF d2;
        if (leavesAcross) {
            // Arrived along a horizontal edge: the corner starts before c on it.
            d1 = QPointF(rightward ? -r : r, 0);
            d2 = QPointF(0, upward ? -r : r);
        } else {
            // Arrived along a vertical edge.
            d1 = QPointF(0, upward ? r : -r);
            d2 = QPointF(rightward ? r : -r, 0);
        }
        const QPointF start = c + d1;
        if (!started) {
            path.moveTo(start);
            firstStart = start;
            started = true;
        } else {
            path.lineTo(start);
        }
        path.quadTo(c, c + d2);
    }
    if (started)
        path.lineTo(firstStart);
    return path;
}

} // namespace

StackItem::StackItem(ThumbViewHost *view, const DbID &stackId) : m_view(view), m_stackId(stackId)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setZValue(-1);
}

StackItem::~StackItem() = default;

void StackItem::addHID(const HID &hid)
{
    if (!m_members.contains(hid))
        m_members.append(hid);
    updateBoundingRect();
}

void StackItem::removeHID(const HID &hid)
{
    m_members.removeAll(hid);
    updateBoundingRect();
}

void StackItem::setHids(const QList<HID> &hids)
{
    m_members = hids;
    std::reverse(m_members.begin(), m_members.end());
    updateBoundingRect();
}

void StackItem::clearHIDs()
{
    m_members.clear();
    updateBoundingRect();
}

void StackItem::setHover(bool hovered)
{
    m_memberHovered = hovered;
    update();
}

void StackItem::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (!m_members.isEmpty())
        updateBoundingRect();
}

void StackItem::toggleExpanded()
{
    m_expanded = !m_expanded;
    m_view->toggleStack(m_stackId);
}

QRectF StackItem::boundingRect() const
{
    return m_boundingRect;
}

QPainterPath StackItem::shape() const
{
    // The whole enclosed area, so that a press on the margin between outline and thumbnail hits.
    return m_outline;
}

void StackItem::updateBoundingRect()
{
    prepareGeometryChange();
    QList<QPointF> points;
    qsizetype at = 0;
    QRectF previous;
    bool rowChanged = false;
    QPointF origin;
    // Inserting leaves the position on the point inserted, so the next one goes before it.
    const auto insert = [&](const QPointF &point) { points.insert(at, point - origin); };
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const QRectF member = grown(m_view->rectOf(m_members[i]));
        if (i == 0) {
            const QPoint centre =
                member.topLeft().toPoint() + QPoint(member.size().toSize().width() / 2, member.size().toSize().height() / 2);
            setPos(centre);
            origin = centre;
            points << member.topLeft() - origin << member.bottomLeft() - origin;
            at = 1;
            if (!m_expanded)
                break;
        }
        if (!previous.isEmpty() && previous.top() != member.top()) {
            // A new row: the outline goes down the end of the row above and back under it.
            rowChanged = true;
            insert(previous.bottomRight());
            insert(previous.topRight());
            at += 2;
            insert(member.topLeft());
            insert(member.bottomLeft());
        }
        previous = member;
    }
    if (m_members.isEmpty())
        return;
    const QRectF last = grown(m_view->rectOf(m_expanded ? m_members.last() : m_members.first()));
    insert(last.bottomRight());
    insert(last.topRight() - QPointF(0, rowChanged ? 2 : 0));
    m_outline = roundedOutline(points);
    m_boundingRect = m_outline.boundingRect();
}

void StackItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    QPen pen(QColor(QStringLiteral("#808080")), 2.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_hovered || m_memberHovered)
        pen = QPen(Qt::white);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_outline);
    painter->restore();
}

void StackItem::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    qDebug() << "Finally ******* contextMenuEvent";
    QMenu menu;
    QAction *entry = menu.addAction(m_expanded ? QStringLiteral("Close") : QStringLiteral("Expand"));
    if (m_view->runMenu(menu, event->screenPos()) == entry)
        toggleExpanded();
}

void StackItem::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = true;
    update();
}

void StackItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    m_hovered = false;
    update();
}

void StackItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Only where no thumbnail lies above the outline: a press on a member is the member's.
    const QList<QGraphicsItem *> under = scene() ? scene()->items(event->scenePos()) : QList<QGraphicsItem *>();
    if (!under.isEmpty() && under.first() == this)
        event->accept();
    else
        event->ignore();
}

void StackItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    toggleExpanded();
}

QVariant StackItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    return QGraphicsItem::itemChange(change, value);
}
