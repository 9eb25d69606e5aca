#pragma once

#include <QPair>
#include <QVector>

// A natural cubic spline (second derivative 0 at both ends) through a list of points. Users fill
// the points (directly or through init), build once with initSpline and then evaluate many
// times, typically once per entry of a look-up table; evaluation only reads, so a built spline
// may be evaluated from several threads at once.
//
// The arrays are used from index 1: point k (k = 1 ... n) is (x[k], y[k]); index 0 is not a
// point. A spline of capacity c has arrays of c + 1 doubles and holds at most c points. The
// abscissas must ascend for the curve to mean anything; two equal abscissas make the interval
// between them evaluate to 0 and spoil the second derivatives of their neighbours.
//
// Fewer than one point: initSpline with count < 1 leaves an empty spline (n = 0) and every
// evaluation over fewer than one point gives 0, as a single point does.
class Spline
{
public:
    Spline(); // capacity 299 points, n = 299
    explicit Spline(int capacity); // n = capacity; a negative capacity throws std::bad_alloc
    ~Spline();

    Spline(const Spline &) = delete;
    Spline &operator=(const Spline &) = delete;

    int capacity() const { return m_capacity; }

    // Copy count points (abscissas xs[0 ... count-1], ordinates ys[...]) to points 1 ... count,
    // clear index 0 and build. A count above the capacity grows the arrays to hold it.
    void init(int count, const double *xs, const double *ys);
    void init(const QVector<QPair<double, double>> &points);

    // Compute y2[1 ... count] for points 1 ... count and set n = count. The count must not
    // exceed the capacity (asserted).
    void initSpline(int count);

    // The spline over points 1 ... count at t, into result. Outside [x[1], x[count]] the cubic of
    // the first or last interval carries on. The count must not exceed the capacity (asserted).
    void applySpline(int count, const double &t, double &result) const;

    // The spline over its n points at t.
    double apply(double t) const
    {
        double result;
        applySpline(n, t, result);
        return result;
    }

    double *x;  // abscissas, x[1 ... n]
    double *y;  // ordinates, y[1 ... n]
    double *y2; // second derivatives at the points, written by initSpline
    int n;      // points in use

private:
    void allocate(int capacity);
    void release();

    int m_capacity;
};
