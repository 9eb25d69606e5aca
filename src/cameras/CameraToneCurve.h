#pragma once

#include <QPointF>
#include <QVector>

#include <cstdint>
#include <memory>
#include <mutex>

// The camera tone curves: the shoulder and toe a camera's rendering gives linear scene light,
// applied after the move into the working space. A reader names its curve by number
// (CameraReader::toneCurve, 10 by default); the curves are numbered 5 to 10.
//
// Each curve is a set of knots in [0, 1] joined by a monotone piecewise cubic (Fritsch and
// Butland's harmonic-mean slopes inside, a one-sided three-point slope at the ends, limited so
// the curve never overshoots). The knots start at 0, 0 and end at 1, 1, so 0 maps to 0 and
// 65535 to 65535.
class CameraToneCurve
{
public:
    class CurveLut
    {
    public:
        explicit CurveLut(QVector<QPointF> knots);
        const QVector<QPointF> &knots() const { return m_knots; }
        // The curve at x in [0, 1] (x outside is clamped).
        double value(double x) const;
        // The 65536-entry table of the curve (entry i = the curve at i / 65535, times 65535,
        // rounded). Built on the first call, from any thread; it lives as long as the curve.
        const uint16_t *lut() const;

    private:
        QVector<QPointF> m_knots;
        QVector<double> m_slopes;
        mutable std::once_flag m_built;
        mutable std::unique_ptr<uint16_t[]> m_lut;
    };

    static CameraToneCurve *instance();
    // The curve of that number; null when there is none.
    const CurveLut *curve(int number) const;

    static constexpr int kFirstCurve = 5;
    static constexpr int kLastCurve = 10;

private:
    CameraToneCurve();
    std::unique_ptr<CurveLut> m_curves[kLastCurve - kFirstCurve + 1];
};
