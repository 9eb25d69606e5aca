/*
 * Builds the numbered tone curves from short knot lists and serves them as functions or as 16-bit
 * tables. The single instance makes every curve up front, and each curve works out its slopes in
 * its constructor. value() interpolates from those slopes, and lut() samples value() once, on
 * first demand. After that nothing changes, so the pointers handed out stay valid as long as the
 * instance.
 */
#include "CameraToneCurve.h"

#include <algorithm>
#include <cmath>

namespace {

int sign(double v)
{
    return (v > 0.0) - (v < 0.0);
}

// The end slope from the two end intervals, kept from overshooting.
double endSlope(double h0, double h1, double m0, double m1)
{
    // For curve 10's first two intervals (widths 0.05 and 0.13, slopes 0.8 and about 1.23) this
    // gives about 0.68.
    const double d = ((2.0 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
    if (sign(d) != sign(m0))
        return 0.0;
    if (sign(m0) != sign(m1) && std::fabs(d) > 3.0 * std::fabs(m0))
        return 3.0 * m0;
    return d;
}

// The curves' knots (linear light in, linear light out). 10 is the readers' default; 5 to 9 run
// from the gentlest shoulder to the strongest.
const QVector<QPointF> &curveKnots(int number)
{
    static const QVector<QPointF> knots[] = {
        {{0, 0}, {0.05, 0.045}, {0.18, 0.18}, {0.5, 0.55}, {1, 1}},  // 5
        {{0, 0}, {0.05, 0.04}, {0.18, 0.19}, {0.5, 0.6}, {1, 1}},    // 6
        {{0, 0}, {0.05, 0.038}, {0.18, 0.2}, {0.5, 0.64}, {1, 1}},   // 7
        {{0, 0}, {0.05, 0.035}, {0.18, 0.21}, {0.5, 0.68}, {1, 1}},  // 8
        {{0, 0}, {0.05, 0.032}, {0.18, 0.22}, {0.5, 0.72}, {1, 1}},  // 9
        {{0, 0}, {0.05, 0.04}, {0.18, 0.2}, {0.5, 0.62}, {1, 1}},    // 10
    };
    // The row order is the numbering and the index is unchecked; the constructor's loop passes
    // only valid numbers.
    return knots[number - CameraToneCurve::kFirstCurve];
}

} // namespace

CameraToneCurve::CurveLut::CurveLut(QVector<QPointF> knots) : m_knots(std::move(knots))
{
    // Needs at least two knots with strictly rising x, because the interval widths are divisors
    // here and in value().
    const qsizetype n = m_knots.size();
    m_slopes.resize(n);
    QVector<double> h(n - 1), m(n - 1);
    for (qsizetype k = 0; k + 1 < n; ++k) {
        h[k] = m_knots[k + 1].x() - m_knots[k].x();
        m[k] = (m_knots[k + 1].y() - m_knots[k].y()) / h[k];
    }
    // Two knots make a straight line; endSlope would need a second interval.
    if (n == 2) {
        m_slopes[0] = m_slopes[1] = m[0];
        return;
    }
    for (qsizetype k = 1; k + 1 < n; ++k) {
        // A peak, a dip or a flat neighbour gets slope 0, which keeps the curve monotone between
        // knots and the harmonic mean below free of division by zero.
        if (sign(m[k - 1]) != sign(m[k]) || m[k - 1] == 0.0 || m[k] == 0.0) {
            m_slopes[k] = 0.0;
            continue;
        }
        const double w1 = 2.0 * h[k] + h[k - 1];
        const double w2 = h[k] + 2.0 * h[k - 1];
        // At curve 10's knot 0.05 the slopes 0.8 and 1.23 give about 0.94, nearer the smaller one.
        m_slopes[k] = (w1 + w2) / (w1 / m[k - 1] + w2 / m[k]);
    }
    m_slopes[0] = endSlope(h[0], h[1], m[0], m[1]);
    // The last end is handled as a mirror image, outermost interval first.
    m_slopes[n - 1] = endSlope(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
}

double CameraToneCurve::CurveLut::value(double x) const
{
    x = std::clamp(x, m_knots.front().x(), m_knots.back().x());
    // Only the inner knots are searched, so k always names a whole interval: x = 1 falls in the
    // last one with t = 1.
    const auto upper = std::upper_bound(m_knots.begin() + 1, m_knots.end() - 1, x,
                                        [](double v, const QPointF &knot) { return v < knot.x(); });
    const qsizetype k = upper - m_knots.begin() - 1;
    const double x0 = m_knots[k].x(), h = m_knots[k + 1].x() - x0;
    const double t = (x - x0) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * m_knots[k].y() + (t3 - 2 * t2 + t) * h * m_slopes[k] +
           (-2 * t3 + 3 * t2) * m_knots[k + 1].y() + (t3 - t2) * h * m_slopes[k + 1];
}

const uint16_t *CameraToneCurve::CurveLut::lut() const
{
    // Threads that arrive during the first build wait for the finished table. If the build throws,
    // the next call tries again.
    std::call_once(m_built, [this] {
        auto table = std::make_unique<uint16_t[]>(65536);
        for (int i = 0; i < 65536; ++i)
            table[i] = uint16_t(std::clamp(std::lround(value(i / 65535.0) * 65535.0), 0L, 65535L));
        m_lut = std::move(table);
    });
    return m_lut.get();
}

CameraToneCurve::CameraToneCurve()
{
    for (int number = kFirstCurve; number <= kLastCurve; ++number)
        m_curves[number - kFirstCurve] = std::make_unique<CurveLut>(curveKnots(number));
}

CameraToneCurve *CameraToneCurve::instance()
{
    static CameraToneCurve curves;
    return &curves;
}

const CameraToneCurve::CurveLut *CameraToneCurve::curve(int number) const
{
    if (number < kFirstCurve || number > kLastCurve)
        return nullptr;
    return m_curves[number - kFirstCurve].get();
}
