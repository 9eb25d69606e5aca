/*
 * Paints a tone spline into the largest centred square that fits the widget. setSpline stores the
 * pointer and asks for a repaint; paintEvent draws the guides, then the curve through drawSpline,
 * then the knots on top. The spline must outlive its use here.
 */
#include "SplineWidget.h"

#include "LumoraStyle.h"
#include "Spline.h"

#include <QPainter>
#include <QPainterPath>

SplineWidget::SplineWidget(QWidget *parent) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
}

void SplineWidget::setSpline(Spline *spline)
{
    m_spline = spline;
    update();
}

QRect SplineWidget::square() const
{
    const int s = std::min(width(), height());
    // A widget 100 wide and 60 high gets a square of 60 starting at x 20.
    if (s == width())
        return QRect(0, height() / 2 - s / 2, s, s);
    return QRect(width() / 2 - s / 2, 0, s, s);
}

void SplineWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect s = square();
    const int side = s.width();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::darkBlue, 3));
    painter.drawRect(s);
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.drawRect(QRect(s.left(), s.top() + side / 2, side / 2, side / 2));
    painter.setPen(QPen(Qt::darkBlue, 1));
    painter.drawRect(QRect(s.left(), s.top() + (3 * side) / 4, side / 4, side / 4));
    if (!m_spline)
        return;

    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSpline(painter, s);
    QPen dots(Qt::darkGreen, 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(dots);
    painter.setBrush(QBrush(Qt::darkGreen));
    // Knots count from 1 up to and including n, so starting at 2 leaves out the first.
    for (int k = 2; k <= m_spline->n; ++k) {
        // Screen y grows downward, so the value is subtracted from the bottom edge.
        const QPointF at(s.left() + side * m_spline->x[k], s.bottom() - side * m_spline->y[k]);
        painter.drawEllipse(at, 2.0, 2.0);
    }
}

void SplineWidget::drawSpline(QPainter &painter, const QRect &r) const
{
    painter.setPen(QPen(Qt::darkRed, 0));
    const int w = r.width();
    QPainterPath path(QPointF(r.left(), r.bottom()));
    double t = 0.0;
    // One sample per pixel column, in steps of 1/w. The caller has already ruled out a null
    // spline.
    for (int i = 0; i < w; ++i) {
        double y = 0.0;
        m_spline->applySpline(m_spline->n, t, y);
        path.lineTo(r.left() + w * t, r.bottom() - w * y);
        t += 1.0 / w;
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setBrush(QBrush(Qt::darkGreen));
}
