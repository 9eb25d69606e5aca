#pragma once

#include <QPointF>

class ThumbItem;

// One animated thumbnail of a layout change: where it goes from and to, and how its opacity
// changes on the way. A plain record; the view owns it for the animation's length.
class ThumbAnimationTweener
{
public:
    ThumbAnimationTweener(ThumbItem *item, QPointF start, QPointF end, double startOpacity, double endOpacity);

    // Places the item at the step (0 the start, 1 the end) and repaints all of it.
    void setStep(double step);
    ThumbItem *item() const { return m_item; }
    QPointF start() const { return m_start; }
    QPointF end() const { return m_end; }
    double startOpacity() const { return m_startOpacity; }
    double endOpacity() const { return m_endOpacity; }

private:
    ThumbItem *m_item;
    QPointF m_start;
    QPointF m_end;
    double m_startOpacity;
    double m_endOpacity;
};
