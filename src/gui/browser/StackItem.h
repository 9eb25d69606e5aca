#pragma once

#include "DbID.h"

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QRectF>

class ThumbViewHost;

// The outline with rounded corners that the thumbnail view draws behind the thumbnails of one
// stack: around the first member while the stack is closed, around all members while it is open,
// following them across the rows of the view's grid. Clicking the outline, or its one context
// menu entry, opens or closes the stack. The view makes one per stack shown, feeds it the member
// HIDs and tells each member which outline it belongs to; members pass their hover on
// (setHover). It lies at z -1, behind the thumbnails at 0, and takes presses only where no
// thumbnail is, so a press on a member reaches the member. Owned by the view's scene; GUI thread
// only.
class StackItem : public QGraphicsItem
{
public:
    // Distance of the outline from a member's rectangle, before the line width is taken off.
    static constexpr int kMargin = 3;
    static constexpr int kLineWidth = 1;
    static constexpr qreal kCornerRadius = 6;

    StackItem(ThumbViewHost *view, const DbID &stackId);
    ~StackItem() override;

    DbID stackId() const { return m_stackId; }
    const QList<HID> &hids() const { return m_members; }
    // Appends the member unless it is one already; the outline is made again either way.
    void addHID(const HID &hid);
    // Removes every occurrence of the member, which must be one.
    void removeHID(const HID &hid);
    // The members in the reverse of the given order.
    void setHids(const QList<HID> &hids);
    // No members; the outline drawn last stays until members come again.
    void clearHIDs();
    // Whether the mouse is over one of the members.
    void setHover(bool hovered);
    bool isHovered() const { return m_hovered; }
    bool isMemberHovered() const { return m_memberHovered; }
    bool isExpanded() const { return m_expanded; }
    // Whether the stack is drawn open, as the view's stack state says; the view is not asked.
    void setExpanded(bool expanded);
    // Opens a closed stack or closes an open one, in the outline and through the view.
    void toggleExpanded();

    // The outline in item coordinates; the item sits at the centre of its first member.
    const QPainterPath &outline() const { return m_outline; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    // Makes the corner points from the members' rectangles in the view and the outline through
    // them.
    void updateBoundingRect();

    ThumbViewHost *m_view;
    DbID m_stackId;
    QList<HID> m_members;
    bool m_hovered = false;
    bool m_memberHovered = false;
    bool m_expanded = false;
    QRectF m_boundingRect;
    QPainterPath m_outline;
};
