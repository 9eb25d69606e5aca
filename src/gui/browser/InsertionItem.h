#pragma once

#include "DbID.h"

#include <QGraphicsItem>
#include <QList>
#include <QRectF>

// The marker that shows where a drag of thumbnails over the thumbnail view would land: a white
// line between two rows (horizontal) or two columns (vertical), centred on the item's position.
// It can lean 5 pixels towards the thumbnail before or after the boundary, to say that the drop
// goes into the stack on that side. The view makes it at a drag's first move and deletes it when
// the drag leaves or drops; it has no parent item. GUI thread only.
class InsertionItem : public QGraphicsItem
{
public:
    enum Shift { NoShift = 0, ShiftBefore = 1, ShiftAfter = 2 };
    // How far a leaning line moves across its own axis.
    static constexpr int kShiftDistance = 5;

    InsertionItem(double length, bool horizontal);
    ~InsertionItem() override;

    QRectF boundingRect() const override { return m_rect; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    void setShift(Shift shift);
    Shift shift() const { return m_shift; }
    bool horizontal() const { return m_horizontal; }

private:
    Shift m_shift = NoShift;
    bool m_horizontal;
    QRectF m_rect;
};

// Where a drop lands: the container whose children get a new order (a stack, or the shown
// container), that order and the place in it where the dragged versions go.
struct ThumbDropPlan {
    DbID target;
    QList<HID> order;
    int insertionIndex = -1;
};
