/*
 * Solves for the second derivatives once, then evaluates the piecewise cubic from them. Both init
 * overloads grow the arrays if needed, copy the points to index 1 upward and end in initSpline.
 * applySpline reads x, y and y2, and gives the natural spline only after a build over the same
 * count.
 */
#include "Spline.h"

#include "MAssert.h"

#include <cstddef>
#include <new>
#include <vector>

Spline::Spline()
    : Spline(299)
{
}

Spline::Spline(int capacity)
    : x(nullptr)
    , y(nullptr)
    , y2(nullptr)
    , n(capacity)
    , m_capacity(0)
{
    allocate(capacity);
}

Spline::~Spline()
{
    release();
}

void Spline::allocate(int capacity)
{
    if (capacity < 0)
        throw std::bad_alloc();
    // Zero-filled, so that a spline evaluated before it is built reads defined values.
    const std::size_t size = std::size_t(capacity) + 1;
    double *nx = new double[size]();
    double *ny = nullptr;
    double *ny2 = nullptr;
    try {
        ny = new double[size]();
        ny2 = new double[size]();
    } catch (...) {
        delete[] nx;
        delete[] ny;
        throw;
    }
    // The old arrays go only once all three new ones exist, so a failed allocation leaves the
    // spline intact. Old points are not carried over.
    release();
    x = nx;
    y = ny;
    y2 = ny2;
    m_capacity = capacity;
}

void Spline::release()
{
    delete[] x;
    delete[] y;
    delete[] y2;
    x = y = y2 = nullptr;
    m_capacity = 0;
}

void Spline::init(int count, const double *xs, const double *ys)
{
    if (count > m_capacity)
        allocate(count);
    n = count;
    x[0] = 0.0;
    y[0] = 0.0;
    for (int i = 0; i < count; ++i) {
        x[i + 1] = xs[i];
        y[i + 1] = ys[i];
    }
    initSpline(count);
}

void Spline::init(const QVector<QPair<double, double>> &points)
{
    M_ASSERT(points.size() <= 0x7fffffff, "Too many spline points.");
    const int count = int(points.size());
    if (count > m_capacity)
        allocate(count);
    n = count;
    x[0] = 0.0;
    y[0] = 0.0;
    for (int i = 0; i < count; ++i) {
        x[i + 1] = points[i].first;
        y[i + 1] = points[i].second;
    }
    initSpline(count);
}

void Spline::initSpline(int count)
{
    M_ASSERT(count <= m_capacity, "Spline holds fewer points.");
    // At capacity 0 only index 0 exists, so y2[1] must not be touched.
    if (count < 1) {
        n = 0;
        return;
    }
    n = count;

    // Tridiagonal system of the natural spline, solved by one forward sweep (decomposition into
    // y2 and u) and one back-substitution.
    std::vector<double> u(std::size_t(count) + 2, 0.0);
    y2[1] = 0.0;
    u[1] = 0.0;
    for (int i = 2; i <= count - 1; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        // For (0,0), (1,1), (2,0) at i = 2: sig is 0.5, p is 2 and the slope difference -2, so
        // u[2] and finally y2[2] become -3.
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (u[i] * 6.0 / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[count] = 0.0; // natural end
    // Runs downward because y2[k], so far only a factor, needs the final y2[k + 1].
    for (int k = count - 1; k >= 1; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
}

void Spline::applySpline(int count, const double &t, double &result) const
{
    M_ASSERT(count <= m_capacity, "Spline holds fewer points.");
    if (count < 1) {
        result = 0.0;
        return;
    }
    int lo = 1;
    int hi = count;
    // A t equal to an inner abscissa takes the interval to its right; one outside the range ends
    // in the first or last.
    while (hi - lo > 1) {
        const int mid = (hi + lo) >> 1;
        if (x[mid] > t)
            hi = mid;
        else
            lo = mid;
    }
    const double h = x[hi] - x[lo];
    // A single point arrives here with lo and hi both 1.
    if (h == 0.0) {
        result = 0.0;
        return;
    }
    const double a = (x[hi] - t) / h;
    const double b = (t - x[lo]) / h;
    result = h * h * ((b * b * b - b) * y2[hi] + (a * a * a - a) * y2[lo]) / 6.0 + (b * y[hi] + a * y[lo]);
}
