#pragma once

#include <memory>

class Spline;
class float2Array;
class int2Array;

// One of a settings layer's tone curves (master, red, green or blue) in the one space where the
// user shapes it: the encoded 0 .. 65535 scale of the curves editor. The input levels stretch
// the input onto the curve, the gamma bends it, the natural spline through the control points
// gives the curve's value and the output levels place it. The editor draws this curve and the
// curves step builds its tables from it, so the picture follows the line on screen; the step
// alone converts to and from the linear values it maps.
//
// A plain value built once per table or drawing; evaluation only reads and may run on several
// threads at once.
class ToneCurve
{
public:
    struct Arrays
    {
        const int2Array &xs, &ys, &counts, &inHigh, &inLow, &outHigh, &outLow;
        const float2Array &gammas;
    };

    // The curve in row `channel` of the arrays. A point count below 2, or above what the point
    // arrays hold, makes the identity; so does a missing level (read as 65535 past the array).
    ToneCurve(const Arrays &arrays, int channel);
    ~ToneCurve();
    ToneCurve(const ToneCurve &) = delete;
    ToneCurve &operator=(const ToneCurve &) = delete;

    bool isIdentity() const { return !m_spline; }

    // The curve's value at curve coordinate t (0 .. 65536 across the plot, before the output
    // levels): the gamma, then the spline. Not a number where two knots share one x.
    double shaped(double t) const;
    // The encoded output for an encoded input, through the levels, limited to 0 .. 65535; 0
    // where the spline makes no number.
    double at(double encoded) const;

private:
    std::unique_ptr<Spline> m_spline;
    int m_points = 0;
    double m_inLow = 0.0, m_inRange = 65535.0, m_outLow = 0.0, m_outRange = 65535.0;
    double m_gamma = 1.0;
};
