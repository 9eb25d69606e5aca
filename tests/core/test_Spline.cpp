#include "Spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <random>
#include <vector>

namespace {

// A natural cubic spline built independently: the second derivatives M solve the tridiagonal
// system h[i-1] M[i-1] + 2 (h[i-1] + h[i]) M[i] + h[i] M[i+1] = 6 (slope[i] - slope[i-1]) with
// M at both ends 0 (Thomas algorithm), and each interval is evaluated in power form around its
// left point.
struct ReferenceSpline {
    ReferenceSpline(const std::vector<double> &xs, const std::vector<double> &ys)
        : x(xs)
        , y(ys)
        , m(xs.size(), 0.0)
    {
        const size_t n = xs.size();
        if (n < 3)
            return;
        std::vector<double> h(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            h[i] = x[i + 1] - x[i];
        // Unknowns M[1 .. n-2]; sub-diagonal a, diagonal b, super-diagonal c, right side d.
        const size_t k = n - 2;
        std::vector<double> a(k), b(k), c(k), d(k);
        for (size_t j = 0; j < k; ++j) {
            const size_t i = j + 1;
            a[j] = h[i - 1];
            b[j] = 2.0 * (h[i - 1] + h[i]);
            c[j] = h[i];
            d[j] = 6.0 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
        }
        for (size_t j = 1; j < k; ++j) {
            const double w = a[j] / b[j - 1];
            b[j] -= w * c[j - 1];
            d[j] -= w * d[j - 1];
        }
        m[k] = d[k - 1] / b[k - 1];
        for (size_t j = k - 1; j-- > 0;)
            m[j + 1] = (d[j] - c[j] * m[j + 2]) / b[j];
    }

    double operator()(double t) const
    {
        const size_t n = x.size();
        size_t i = 0; // interval [x[i], x[i+1]]; the end intervals carry on outside
        while (i + 2 < n && t >= x[i + 1])
            ++i;
        const double h = x[i + 1] - x[i];
        const double dx = t - x[i];
        const double slope = (y[i + 1] - y[i]) / h - h * (2.0 * m[i] + m[i + 1]) / 6.0;
        return y[i] + slope * dx + m[i] / 2.0 * dx * dx + (m[i + 1] - m[i]) / (6.0 * h) * dx * dx * dx;
    }

    std::vector<double> x, y, m;
};

void randomPoints(std::mt19937 &rng, int n, std::vector<double> &xs, std::vector<double> &ys)
{
    std::uniform_real_distribution<double> step(0.05, 1.0);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    xs.assign(n, 0.0);
    ys.assign(n, 0.0);
    double at = value(rng);
    for (int i = 0; i < n; ++i) {
        xs[i] = at;
        ys[i] = value(rng);
        at += step(rng);
    }
}

} // namespace

TEST(Spline, AgreesWithTheNaturalCubicSpline)
{
    std::mt19937 rng(42);
    for (int n : {3, 4, 5, 8, 40, 299}) {
        std::vector<double> xs, ys;
        randomPoints(rng, n, xs, ys);
        Spline s;
        s.init(n, xs.data(), ys.data());
        ASSERT_EQ(s.n, n);
        const ReferenceSpline ref(xs, ys);

        for (int k = 1; k <= n; ++k)
            EXPECT_NEAR(s.y2[k], ref.m[k - 1], 1e-9 * (1 + std::abs(ref.m[k - 1]))) << "n = " << n << ", k = " << k;
        // Between the points, on them, and beyond both ends.
        const double lo = xs.front() - 0.7, hi = xs.back() + 0.7;
        for (int j = 0; j <= 997; ++j) {
            const double t = lo + (hi - lo) * j / 997.0;
            const double expected = ref(t);
            EXPECT_NEAR(s.apply(t), expected, 1e-9 * (1 + std::abs(expected))) << "n = " << n << ", t = " << t;
        }
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(s.apply(xs[k]), ys[k], 1e-12 * (1 + std::abs(ys[k]))) << "n = " << n << ", point " << k;
    }
}

TEST(Spline, TwoPointsGiveTheLineThroughThem)
{
    const double xs[] = {1.0, 3.0};
    const double ys[] = {2.0, -2.0};
    Spline s(2);
    s.init(2, xs, ys);
    EXPECT_EQ(s.y2[1], 0.0);
    EXPECT_EQ(s.y2[2], 0.0);
    for (double t : {-4.0, 1.0, 1.5, 2.0, 3.0, 7.25})
        EXPECT_NEAR(s.apply(t), 2.0 - 2.0 * (t - 1.0), 1e-12) << t;
}

TEST(Spline, OnePointAndNoneEvaluateToZero)
{
    Spline one(1);
    const double xs[] = {0.5};
    const double ys[] = {3.0};
    one.init(1, xs, ys);
    EXPECT_EQ(one.n, 1);
    EXPECT_EQ(one.y2[1], 0.0);
    for (double t : {-1.0, 0.5, 2.0})
        EXPECT_EQ(one.apply(t), 0.0);

    Spline none;
    none.init(0, nullptr, nullptr);
    EXPECT_EQ(none.n, 0);
    EXPECT_EQ(none.apply(0.3), 0.0);
    none.initSpline(-5);
    EXPECT_EQ(none.n, 0);
    double result = 1.0;
    none.applySpline(-1, 0.3, result);
    EXPECT_EQ(result, 0.0);
}

TEST(Spline, StraightLineAndCoincidingPoints)
{
    Spline line;
    line.init({{0.0, 1.0}, {0.5, 2.0}, {1.0, 3.0}});
    EXPECT_EQ(line.n, 3);
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(line.y2[k], 0.0, 1e-15);
    for (double t : {-1.0, 0.25, 0.5, 0.9, 2.0})
        EXPECT_NEAR(line.apply(t), 1.0 + 2.0 * t, 1e-12);
    // The reference argument is read, not written.
    double t = 0.75, result = 0.0;
    line.applySpline(3, t, result);
    EXPECT_EQ(t, 0.75);
    EXPECT_NEAR(result, 2.5, 1e-12);

    // Two points on the same abscissa: the interval between them has no width and gives 0.
    Spline flat;
    flat.init({{1.0, 4.0}, {1.0, 5.0}});
    EXPECT_EQ(flat.apply(1.0), 0.0);
}

TEST(Spline, CapacityAndGrowth)
{
    Spline s;
    EXPECT_EQ(s.capacity(), 299);
    EXPECT_EQ(s.n, 299);
    s.x[299] = s.y[299] = s.y2[299] = 1.0; // the last element of each array
    // Not built yet: the arrays are cleared, so evaluation is defined (and 0).
    EXPECT_EQ(Spline(5).apply(0.5), 0.0);

    // init with more points than the spline holds grows it rather than writing past the end.
    std::mt19937 rng(7);
    std::vector<double> xs, ys;
    randomPoints(rng, 12, xs, ys);
    Spline small(3);
    QVector<QPair<double, double>> points;
    for (int i = 0; i < 12; ++i)
        points.append({xs[i], ys[i]});
    small.init(points);
    EXPECT_EQ(small.capacity(), 12);
    EXPECT_EQ(small.n, 12);
    EXPECT_EQ(small.x[0], 0.0);
    EXPECT_EQ(small.y[0], 0.0);
    const ReferenceSpline ref(xs, ys);
    for (double t = xs.front(); t <= xs.back(); t += 0.1)
        EXPECT_NEAR(small.apply(t), ref(t), 1e-9 * (1 + std::abs(ref(t))));

    EXPECT_THROW(Spline(-1), std::bad_alloc);
}

TEST(SplineDeathTest, CountBeyondCapacityAsserts)
{
    Spline s(4);
    EXPECT_DEATH(s.initSpline(5), "Spline holds fewer points");
    double r;
    EXPECT_DEATH(s.applySpline(5, 0.0, r), "Spline holds fewer points");
}
