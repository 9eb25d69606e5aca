#include "Roots3And4.h"

#include <algorithm>
#include <cmath>

namespace {

// Near zero: strictly within 1e-9, the tolerance the published solver uses.
bool isZero(double value)
{
    return value > -1e-9 && value < 1e-9;
}

constexpr double kThirdOfPi = 1.0471975511965976;

} // namespace

int SolveQuadric(const double c[3], double s[2])
{
    // x^2 + 2p x + q = 0
    const double p = c[1] / (2 * c[2]);
    const double q = c[0] / c[2];
    const double d = p * p - q;
    if (isZero(d)) {
        s[0] = -p;
        return 1;
    }
    if (d < 0)
        return 0;
    if (d > 0) {
        const double root = std::sqrt(d);
        s[0] = root - p;
        s[1] = -root - p;
        return 2;
    }
    return 0; // not a number
}

int SolveCubic(const double c[4], double s[3])
{
    // x^3 + A x^2 + B x + C = 0
    const double a = c[2] / c[3];
    const double b = c[1] / c[3];
    const double cc = c[0] / c[3];

    // x = y - A/3 removes the quadratic term: y^3 + 3p y + 2q = 0
    const double squareA = a * a;
    const double p = 1.0 / 3 * (-1.0 / 3 * squareA + b);
    const double q = 1.0 / 2 * (2.0 / 27 * a * squareA - 1.0 / 3 * a * b + cc);
    const double cubeP = p * p * p;
    const double d = q * q + cubeP;

    int count;
    if (isZero(d)) {
        if (isZero(q)) {
            s[0] = 0; // one triple root
            count = 1;
        } else {
            const double u = std::cbrt(-q); // a single and a double root
            s[0] = 2 * u;
            s[1] = -u;
            count = 2;
        }
    } else if (d < 0) {
        // Three real roots. Rounding may carry the cosine a hair past 1, where acos has none.
        const double cosine = std::clamp(-q / std::sqrt(-cubeP), -1.0, 1.0);
        const double phi = 1.0 / 3 * std::acos(cosine);
        const double t = 2 * std::sqrt(-p);
        s[0] = t * std::cos(phi);
        s[1] = -t * std::cos(phi + kThirdOfPi);
        s[2] = -t * std::cos(phi - kThirdOfPi);
        count = 3;
    } else {
        const double root = std::sqrt(d);
        s[0] = std::cbrt(root - q) - std::cbrt(root + q);
        count = 1;
    }

    const double shift = 1.0 / 3 * a;
    for (int i = 0; i < count; ++i)
        s[i] -= shift;
    return count;
}

int SolveQuartic(const double c[5], double s[4])
{
    // x^4 + A x^3 + B x^2 + C x + D = 0
    const double a = c[3] / c[4];
    const double b = c[2] / c[4];
    const double cc = c[1] / c[4];
    const double dd = c[0] / c[4];

    // x = y - A/4 removes the cubic term: y^4 + p y^2 + q y + r = 0
    const double squareA = a * a;
    const double p = -3.0 / 8 * squareA + b;
    const double q = 1.0 / 8 * squareA * a - 1.0 / 2 * a * b + cc;
    const double r = -3.0 / 256 * squareA * squareA + 1.0 / 16 * squareA * b - 1.0 / 4 * a * cc + dd;

    int count;
    if (isZero(r)) {
        // y (y^3 + p y + q) = 0
        const double cubic[4] = {q, p, 0, 1};
        count = SolveCubic(cubic, s);
        s[count++] = 0;
    } else {
        // The resolvent cubic; one of its roots is enough.
        const double resolvent[4] = {1.0 / 2 * r * p - 1.0 / 8 * q * q, -r, -1.0 / 2 * p, 1};
        double roots[3];
        SolveCubic(resolvent, roots);
        const double z = roots[0];

        double u = z * z - r;
        double v = 2 * z - p;
        if (isZero(u))
            u = 0;
        else if (u > 0)
            u = std::sqrt(u);
        else
            return 0;
        if (isZero(v))
            v = 0;
        else if (v > 0)
            v = std::sqrt(v);
        else
            return 0;

        const double first[3] = {z - u, q < 0 ? -v : v, 1};
        count = SolveQuadric(first, s);
        const double second[3] = {z + u, q < 0 ? v : -v, 1};
        count += SolveQuadric(second, s + count);
    }

    const double shift = 1.0 / 4 * a;
    for (int i = 0; i < count; ++i)
        s[i] -= shift;
    return count;
}
