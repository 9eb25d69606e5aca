#include "NearestPoint.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCubic = 3;
constexpr int kDistanceDegree = 2 * kCubic - 1; // (B - p), degree 3, times B', degree 2
constexpr int kMaxDepth = 32;
// A degree-five polynomial has at most five roots, and halving never adds sign changes.
constexpr int kMaxRoots = kDistanceDegree;
const double kFlatness = std::ldexp(1.0, -(kMaxDepth + 1));

double binomial(int n, int k)
{
    double result = 1;
    for (int i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return result;
}

// The Bernstein coefficients of f(t) = (B(t) - p) . B'(t), as points (k / 5, coefficient k), so
// that the polynomial's control polygon can be cut and tested like a curve's. The product of the
// cubic c (coefficients B_i - p) and the quadratic d (3 (B_{i+1} - B_i)) has, in degree five,
// coefficient k = sum over i + j = k of C(3, i) C(2, j) / C(5, k) (d_j . c_i).
void distanceForm(const Vector2 &point, const Vector2 control[4], Vector2 form[kDistanceDegree + 1])
{
    Vector2 c[kCubic + 1];
    Vector2 d[kCubic];
    for (int i = 0; i <= kCubic; ++i)
        c[i] = V2Sub(control[i], point);
    for (int j = 0; j < kCubic; ++j)
        d[j] = V2Scale(V2Sub(control[j + 1], control[j]), kCubic);
    for (int k = 0; k <= kDistanceDegree; ++k)
        form[k] = Vector2{double(k) / kDistanceDegree, 0.0};
    for (int i = 0; i <= kCubic; ++i)
        for (int j = 0; j < kCubic; ++j) {
            const int k = i + j;
            const double weight = binomial(kCubic, i) * binomial(kCubic - 1, j) / binomial(kDistanceDegree, k);
            form[k].y += weight * V2Dot(d[j], c[i]);
        }
}

// The point at t by de Casteljau's construction; left and right (when given) receive the control
// points of the two halves [0, t] and [t, 1].
Vector2 casteljau(const Vector2 *control, int degree, double t, Vector2 *left, Vector2 *right)
{
    Vector2 row[kDistanceDegree + 1];
    std::copy(control, control + degree + 1, row);
    if (left)
        left[0] = row[0];
    if (right)
        right[degree] = row[degree];
    for (int level = 1; level <= degree; ++level) {
        for (int i = 0; i + level <= degree; ++i)
            row[i] = V2Lerp(row[i], row[i + 1], t);
        if (left)
            left[level] = row[0];
        if (right)
            right[degree - level] = row[degree - level];
    }
    return row[0];
}

// Sign changes along the control polygon's heights, zero counting as positive: an upper bound on
// the roots the span holds (Descartes' rule for the Bernstein form).
int signChanges(const Vector2 *form, int degree)
{
    int changes = 0;
    bool negative = form[0].y < 0;
    for (int i = 1; i <= degree; ++i) {
        const bool here = form[i].y < 0;
        if (here != negative)
            ++changes;
        negative = here;
    }
    return changes;
}

// The polygon lies between two lines parallel to its chord through its farthest points on either
// side; where those lines meet the t axis bounds the root. Flat when that interval's half-width is
// below the tolerance. Called only for one sign change, so the chord is never level.
bool flatEnough(const Vector2 *form, int degree)
{
    const Vector2 &first = form[0], &last = form[degree];
    // a x + b y + c = 0 through both ends.
    const double a = first.y - last.y;
    const double b = last.x - first.x;
    const double c = first.x * last.y - last.x * first.y;
    double above = 0, below = 0;
    for (int i = 1; i < degree; ++i) {
        const double side = a * form[i].x + b * form[i].y + c;
        above = std::max(above, side);
        below = std::min(below, side);
    }
    // The parallel lines a x + b y + c = s meet y = 0 at x = (s - c) / a.
    const double halfWidth = 0.5 * (above - below) / std::abs(a);
    return halfWidth < kFlatness;
}

// Where the chord from the first to the last control point meets the t axis.
double chordIntercept(const Vector2 *form, int degree)
{
    const Vector2 &first = form[0], &last = form[degree];
    return first.x - first.y * (last.x - first.x) / (last.y - first.y);
}

// Appends the roots in [0, 1] of the polynomial whose control polygon is form; answers how many.
int findRoots(const Vector2 *form, int degree, double *roots, int room, int depth)
{
    if (room <= 0)
        return 0;
    switch (signChanges(form, degree)) {
    case 0:
        return 0;
    case 1:
        if (depth >= kMaxDepth) {
            roots[0] = 0.5 * (form[0].x + form[degree].x);
            return 1;
        }
        if (flatEnough(form, degree)) {
            roots[0] = chordIntercept(form, degree);
            return 1;
        }
        break;
    default:
        break;
    }
    Vector2 left[kDistanceDegree + 1], right[kDistanceDegree + 1];
    casteljau(form, degree, 0.5, left, right);
    const int found = findRoots(left, degree, roots, room, depth + 1);
    return found + findRoots(right, degree, roots + found, room - found, depth + 1);
}

} // namespace

Vector2 NearestPointOnCurve(const Vector2 &point, const Vector2 control[4], double *parameter)
{
    Vector2 form[kDistanceDegree + 1];
    distanceForm(point, control, form);
    double roots[kMaxRoots];
    const int count = findRoots(form, kDistanceDegree, roots, kMaxRoots, 0);

    double bestT = 0;
    double best = V2SquaredLength(V2Sub(point, control[0]));
    for (int i = 0; i < count; ++i) {
        const Vector2 on = casteljau(control, kCubic, roots[i], nullptr, nullptr);
        const double distance = V2SquaredLength(V2Sub(point, on));
        if (distance < best) {
            best = distance;
            bestT = roots[i];
        }
    }
    if (V2SquaredLength(V2Sub(point, control[kCubic])) < best)
        bestT = 1;
    if (parameter)
        *parameter = bestT;
    // The ends exactly: interpolation at t = 1 may land an ulp beside the last control point.
    if (bestT == 0)
        return control[0];
    if (bestT == 1)
        return control[kCubic];
    return casteljau(control, kCubic, bestT, nullptr, nullptr);
}
