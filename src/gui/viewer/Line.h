#pragma once

class QDebug;
class QPointF;

// A straight line in the image plane, held as a·x + b·y = c with the coefficients exactly as
// they were computed (no normalisation, so one line has many triples). The slope forms cannot
// hold a vertical line: two points with the same x give an infinite slope, and only the three
// coefficients hold x = x0 as (1, 0, x0). Nothing here guards a division: parallel or identical
// lines, and a default line (0, 0, 0), intersect in infinities or NaNs, which callers test with
// std::isfinite. A value type.
class Line
{
public:
    Line() = default;
    Line(double a, double b, double c) : m_a(a), m_b(b), m_c(c) {}
    // The line through p with slope m: m·x − y = m·p.x − p.y.
    Line(const QPointF &p, double m);
    // The line through p1 with the slope from p1 to p2.
    Line(const QPointF &p1, const QPointF &p2);

    // The point both lines pass through, by Cramer's rule.
    QPointF intersection(const Line &other) const;

    double a() const { return m_a; }
    double b() const { return m_b; }
    double c() const { return m_c; }

private:
    double m_a = 0;
    double m_b = 0;
    double m_c = 0;
};

// "Line( a x  +  b y  =  c )" with the stream's own spacing.
QDebug operator<<(QDebug stream, const Line &line);
