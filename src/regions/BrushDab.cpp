// The brush dab, the path through a stroke's points and the walk that stamps dabs along it: the
// pieces every brush rendering (the mask's stroke images, the viewer's tiles) is built from.

#include "BrushRegion.h"

#include "QImageTile.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

QImage CBrushRegion::createBrushImage(int size, QColor colour, double intensity, double scale)
{
    const int side = size + 2;
    if (side <= 0)
        return QImage();
    QImage dab(side, side, QImage::Format_ARGB32_Premultiplied);
    if (dab.isNull())
        return QImage();
    QImageTile::fastZero(&dab);
    {
        QPainter painter(&dab);
        drawBrush(painter, dab.size(), colour, intensity);
    }
    if (scale != 1.0) {
        const double width = scale * (side + 0.5);
        // A scale that leaves no pixel (or no number) draws nothing rather than asking Qt for
        // an image it warns about.
        if (!(width >= 1.0) || width > double(std::numeric_limits<int>::max()))
            return QImage();
        dab = dab.scaledToWidth(int(width), Qt::SmoothTransformation);
    }
    return dab;
}

void CBrushRegion::drawBrush(QPainter &painter, QSize area, QColor colour, double intensity)
{
    const int diameter = area.width() - 2;
    QRadialGradient gradient(QPointF(area.width() * 0.5, area.height() * 0.5), diameter * 0.5);
    // An intensity from outside the range 0 .. 1 (a damaged record) keeps the alpha and the
    // stop where Qt takes them; within it these are the plain values.
    QColor solid = colour;
    solid.setAlpha(std::clamp(int(255.0 * intensity), 0, 255));
    QColor clear = colour;
    clear.setAlpha(0);
    gradient.setColorAt(0.0, solid);
    gradient.setColorAt(std::clamp(0.9 * intensity, 0.0, 1.0), solid);
    gradient.setColorAt(1.0, clear);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    const QPoint centre(int((area.width() + 0.5) * 0.5), int((area.height() + 0.5) * 0.5));
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

QPixmap CBrushRegion::createBrushPixmap(int size, QColor colour, double intensity)
{
    const int side = size + 2;
    if (side <= 0)
        return QPixmap();
    QPixmap dab(side, side);
    dab.fill(QColor(0, 0, 0, 0));
    QPainter painter(&dab);
    drawBrush(painter, dab.size(), colour, intensity);
    return dab;
}

QPainterPath CBrushRegion::buildPath(const QList<QPoint> &points, int first, int last)
{
    QPainterPath path;
    if (first < 0 || last >= points.size() || first >= last)
        return path;
    path.moveTo(points.at(first));
    for (int i = first + 1; i <= last; ++i)
        path.lineTo(points.at(i));
    return path;
}

void CBrushRegion::walkDabs(const QPainterPath &path, QSize dab, double spacing,
                            const std::function<void(const QPoint &topLeft)> &stamp)
{
    // The positions are those of QPainterPath::pointAtPercent on a path of lines, bit for bit:
    // the same length sum, the same choice of segment (the first whose end reaches t of the
    // length) and the same cubic through the segment's thirds. pointAtPercent walks from the
    // start and sums the whole length again for every dab, which made a long stroke quadratic.
    const int count = path.elementCount();
    if (count < 2 || dab.isEmpty())
        return;
    QList<double> lengths(count, 0.0);
    double total = 0.0;
    for (int i = 1; i < count; ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        if (e.type != QPainterPath::LineToElement)
            continue;
        lengths[i] = QLineF(path.elementAt(i - 1), e).length();
        total += lengths[i];
    }
    if (!(total > 0.0))
        return;
    const double step = spacing / total;
    if (!(step > 0.0))
        return;
    const QPoint centre(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
    const auto cubic = [](double x1, double x2, double x3, double x4, double u) {
        const double m = 1.0 - u;
        double a = x1 * m + x2 * u;
        double b = x2 * m + x3 * u;
        const double c = x3 * m + x4 * u;
        a = a * m + b * u;
        b = b * m + c * u;
        return a * m + b * u;
    };
    int segment = 1;
    double before = 0.0; // the length of the elements before segment, summed in order
    for (double t = 0.0; t < 1.0; t += step) {
        // The first line element whose end reaches t, the last one at worst. t only grows, so
        // the search goes on from the segment of the previous dab.
        while (segment < count - 1) {
            if (path.elementAt(segment).type == QPainterPath::LineToElement) {
                if ((before + lengths[segment]) / total >= t)
                    break;
                before += lengths[segment];
            }
            ++segment;
        }
        const QPointF a = path.elementAt(segment - 1);
        const QPointF e = path.elementAt(segment);
        const QPointF delta = e - a;
        const QPointF second = a + delta / 3, third = a + 2 * delta / 3;
        // qBound's order: a segment of no length answers NaN here, which counts as 0.
        const double along = qBound(0.0, (total * t - before) / lengths[segment], 1.0);
        const QPointF point(cubic(a.x(), second.x(), third.x(), e.x(), along),
                            cubic(a.y(), second.y(), third.y(), e.y(), along));
        stamp(point.toPoint() - centre);
    }
}
