#include "ToneCurve.h"

#include "CurveArrays.h"
#include "Spline.h"

#include <algorithm>
#include <cmath>

ToneCurve::ToneCurve(const Arrays &arrays, int channel)
{
    const int n = arrays.counts.get(0, channel);
    if (n < 2 || n > arrays.xs.cols() || n > arrays.ys.cols())
        return;
    m_points = n;
    m_spline = std::make_unique<Spline>(n);
    for (int i = 1; i <= n; ++i) {
        m_spline->x[i] = arrays.xs.get(i - 1, channel);
        m_spline->y[i] = arrays.ys.get(i - 1, channel);
    }
    m_spline->initSpline(n);
    m_inLow = arrays.inLow.get(0, channel);
    m_inRange = double(arrays.inHigh.get(0, channel)) - m_inLow;
    m_outLow = arrays.outLow.get(0, channel);
    m_outRange = double(arrays.outHigh.get(0, channel)) - m_outLow;
    // A gamma no array row holds (read as -1), or any other that is not a positive number,
    // would send every input to infinity or nowhere: it counts as no gamma.
    const double gamma = arrays.gammas.get(0, channel);
    m_gamma = gamma > 0.0 && std::isfinite(gamma) ? gamma : 1.0;
}

ToneCurve::~ToneCurve() = default;

double ToneCurve::shaped(double t) const
{
    if (!m_spline)
        return t;
    if (m_gamma != 1.0)
        t = std::pow(std::clamp(t, 0.0, 65536.0) * (1.0 / 65535.0), m_gamma) * 65535.0;
    double y = 0.0;
    m_spline->applySpline(m_points, t, y);
    return y;
}

double ToneCurve::at(double encoded) const
{
    if (!m_spline)
        return std::clamp(encoded, 0.0, 65535.0);
    // The stretch takes the input max level to 65536, the top of the scale that the output's
    // range / 65536 undoes; equal input levels put every input at the top of the curve.
    double t = m_inRange != 0.0 ? (encoded - m_inLow) * 65536.0 / m_inRange : 65535.0;
    t = std::clamp(t, 0.0, 65536.0);
    const double y = shaped(t) * m_outRange / 65536.0 + m_outLow;
    if (!(y >= 0.0))
        return 0.0;
    return std::min(y, 65535.0);
}
