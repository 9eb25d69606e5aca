#pragma once

#include <QObject>
#include <QRectF>

class ViewportItem;

// Moves and resizes one viewport from one place in its view's scene to another as a layout
// animation steps. The view makes one per moving viewport and deletes it when the animation ends.
class ViewportAnimationTweener : public QObject
{
    Q_OBJECT

public:
    ViewportAnimationTweener(ViewportItem *viewport, const QRectF &from, const QRectF &to);

    ViewportItem *viewport() const { return m_viewport; }
    QRectF target() const { return m_to; }

public slots:
    // Step 0 places the viewport at the from rectangle, 1 at the to rectangle.
    void setStep(qreal step);

private:
    ViewportItem *m_viewport;
    QRectF m_from;
    QRectF m_to;
};
