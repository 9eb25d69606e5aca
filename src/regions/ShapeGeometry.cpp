// The plane geometry the shape kinds share. Coordinates reach the regions' limit of 131070 px,
// so integer products are taken in 64 bits and every sign is that of exact arithmetic.

#include "ShapeRegion.h"

#include <algorithm>

namespace {

// The sign of the cross product of (a - origin) and (b - origin), exact for any int coordinates:
// the differences need 33 bits and their products 66.
int crossSign(const QPoint &a, const QPoint &b, const QPoint &origin)
{
    const __int128 ax = qint64(a.x()) - origin.x(), ay = qint64(a.y()) - origin.y();
    const __int128 bx = qint64(b.x()) - origin.x(), by = qint64(b.y()) - origin.y();
    const __int128 cross = ax * by - bx * ay;
    return cross < 0 ? -1 : (cross > 0 ? 1 : 0);
}

} // namespace

qint64 CShapeRegion::crossProd(const QPoint &a, const QPoint &b)
{
    return qint64(a.x()) * b.y() - qint64(b.x()) * a.y();
}

double CShapeRegion::crossProd(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double CShapeRegion::dotProd(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double CShapeRegion::distSquared(const QPointF &a, const QPointF &b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

bool CShapeRegion::linesIntersect(const QPoint &p1, const QPoint &p2, const QPoint &p3, const QPoint &p4)
{
    const bool boxesMeet = std::max(p1.x(), p2.x()) >= std::min(p3.x(), p4.x())
                           && std::max(p3.x(), p4.x()) >= std::min(p1.x(), p2.x())
                           && std::max(p1.y(), p2.y()) >= std::min(p3.y(), p4.y())
                           && std::max(p3.y(), p4.y()) >= std::min(p1.y(), p2.y());
    if (!boxesMeet)
        return false;
    // crossProd(p3 - p1, p2 - p1) and the same for p4, without the int differences' overflow.
    return (crossSign(p3, p2, p1) < 0) != (crossSign(p4, p2, p1) < 0);
}

QPointF CShapeRegion::nearestPointToLine(const QPointF &a, const QPointF &b, const QPointF &p)
{
    if (a == b)
        return a;
    const QPointF edge = b - a;
    const double t = dotProd(p - a, edge) / dotProd(edge, edge);
    if (t < 0)
        return a;
    if (t > 1)
        return b;
    return a + edge * t;
}

bool CShapeRegion::isClockwise(const QList<QPoint> &points)
{
    const qsizetype count = points.size();
    int turns = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QPoint &here = points.at(i);
        const QPoint &next = points.at((i + 1) % count);
        const QPoint &previous = points.at(i == 0 ? count - 1 : i - 1);
        turns += crossSign(previous, next, here);
    }
    return turns > 0;
}

int CShapeRegion::polyCentroid(const QList<QPoint> &points, QPointF &centroid, double *area)
{
    const qsizetype count = points.size();
    if (count == 0)
        return 1;
    if (count == 1) {
        centroid = points.first();
        return 0;
    }
    if (count == 2) {
        centroid = (QPointF(points.at(0)) + QPointF(points.at(1))) / 2.0;
        return 0;
    }
    // The terms are exact in 64 bits; the sums are taken in double as the published method does,
    // each term exact below 2^53.
    double twiceArea = 0, sumX = 0, sumY = 0;
    for (qsizetype i = 0, j = count - 1; i < count; j = i++) {
        const QPoint &pi = points.at(i), &pj = points.at(j);
        const double term = double(qint64(pj.x()) * pi.y() - qint64(pi.x()) * pj.y());
        twiceArea += term;
        sumX += double(qint64(pi.x()) + pj.x()) * term;
        sumY += double(qint64(pi.y()) + pj.y()) * term;
    }
    if (area)
        *area = twiceArea / 2.0;
    if (twiceArea == 0.0)
        return 2;
    centroid = QPointF(sumX / (3.0 * twiceArea), sumY / (3.0 * twiceArea));
    return 0;
}
