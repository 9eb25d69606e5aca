/*
 * Paints a line marker around the item's own origin, so the view places it by position alone.
 * Length and direction are fixed at construction; only the lean changes later.
 */
#include "InsertionItem.h"

#include <QPainter>
#include <QPen>

// Centred on the origin: a horizontal marker of length 100 gets the rectangle from (-50, -5), 100
// by 10.
InsertionItem::InsertionItem(double length, bool horizontal)
    : m_horizontal(horizontal),
      m_rect(horizontal ? QRectF(-length / 2, -kShiftDistance, length, 2 * kShiftDistance)
                        : QRectF(-kShiftDistance, -length / 2, 2 * kShiftDistance, length))
{
}

InsertionItem::~InsertionItem() = default;

void InsertionItem::setShift(Shift shift)
{
    m_shift = shift;
    // The rectangle does not depend on the shift, so a repaint is requested without a geometry
    // change.
    update(m_rect);
}

void InsertionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setPen(QPen(QBrush(Qt::white, Qt::SolidPattern), 3, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    const int offset = m_shift == ShiftBefore ? -kShiftDistance : m_shift == ShiftAfter ? kShiftDistance : 0;
    // The ends stay inside the rectangle by the line's rounded caps.
    if (m_horizontal) {
        // A width of 100 draws from -45 to 45.
        const double w = m_rect.width();
        painter->drawLine(QPoint(int(-w / 2 + kShiftDistance), offset), QPoint(int(w / 2 - kShiftDistance), offset));
    } else {
        const double h = m_rect.height();
        painter->drawLine(QPoint(offset, int(-h / 2 + kShiftDistance)), QPoint(offset, int(h / 2 - kShiftDistance)));
    }
    painter->restore();
}
