/*
 * Derives the coefficients of a line from a slope or two points and solves two lines for their
 * common point.
 */
#include "Line.h"

#include <QDebug>
#include <QPointF>

Line::Line(const QPointF &p, double m) : m_a(m), m_b(-1.0), m_c(m * p.x() - p.y()) {}

Line::Line(const QPointF &p1, const QPointF &p2) : Line(p1, (p2.y() - p1.y()) / (p2.x() - p1.x())) {}

QPointF Line::intersection(const Line &other) const
{
    // With x + y = 2 and x − y = 0, det is −2, giving (1, 1).
    const double det = other.m_b * m_a - other.m_a * m_b;
    const double x = (other.m_b * m_c - other.m_c * m_b) / det;
    const double y = (other.m_c * m_a - other.m_a * m_c) / det;
    return QPointF(x, y);
}

QDebug operator<<(QDebug stream, const Line &line)
{
    stream << "Line(" << line.a() << "x  +  " << line.b() << "y  =  " << line.c() << ")";
    return stream;
}
