#pragma once

// The program's mark, shared by the splash picture, the icons and the warning dialog's picture.
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>

namespace artwork {

// The aperture mark: six blades around an open centre, in the given box.
inline void drawMark(QPainter &painter, const QRectF &box)
{
    const QPointF centre = box.center();
    const double radius = box.width() / 2.0;
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, QColor(0xf6, 0xb2, 0x4c));
    glow.setColorAt(1.0, QColor(0xc2, 0x5a, 0x1c));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(box);
    painter.setBrush(QColor(0x1d, 0x22, 0x2b, 200));
    for (int blade = 0; blade < 6; ++blade) {
        painter.save();
        painter.translate(centre);
        painter.rotate(blade * 60.0);
        QPainterPath path;
        path.moveTo(radius * 0.30, -radius * 0.10);
        path.lineTo(radius * 0.86, -radius * 0.42);
        path.lineTo(radius * 0.86, radius * 0.20);
        path.closeSubpath();
        painter.drawPath(path);
        painter.restore();
    }
    painter.setBrush(QColor(0x1d, 0x22, 0x2b));
    painter.drawEllipse(centre, radius * 0.22, radius * 0.22);
}

} // namespace artwork
