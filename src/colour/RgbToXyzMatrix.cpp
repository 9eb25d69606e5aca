/*
 * Works out an RGB-to-XYZ matrix from four chromaticities in plain double arithmetic.
 * buildRgbToXyzMatrix inverts the matrix of primaries to find how much of each makes up the white,
 * scales the columns by those amounts and multiplies the Bradford adaptation to D50 on the left. A
 * singular matrix or a zero divisor gives an empty optional, which the callers here test and pass
 * on.
 */
#include "RgbToXyzMatrix.h"

#include <cmath>

namespace {

// Below this determinant a matrix counts as singular (the same limit Little CMS uses).
constexpr double kSingularLimit = 1e-10;

// The Bradford cone response matrix.
constexpr Matrix3 kBradford = {{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Vector3 kD50 = {0.9642, 1.0, 0.8249};

// The Bradford adaptation from one white (XYZ) to another.
std::optional<Matrix3> bradfordAdaptation(const Vector3 &from, const Vector3 &to)
{
    const std::optional<Matrix3> inverse = invertMatrix3(kBradford);
    if (!inverse)
        return std::nullopt;
    const Vector3 coneFrom = applyMatrix3(kBradford, from);
    const Vector3 coneTo = applyMatrix3(kBradford, to);
    // Zeroed first, because the loop fills the diagonal alone.
    Matrix3 scale = {};
    for (int i = 0; i < 3; ++i) {
        // A cone response of exactly 0 in the source white leaves no ratio to scale by.
        if (coneFrom[i] == 0.0)
            return std::nullopt;
        scale[i][i] = coneTo[i] / coneFrom[i];
    }
    // Read from the right: XYZ to cone responses, each scaled by its ratio, then back to XYZ.
    // Equal whites give ratios of 1 and so the identity, up to rounding.
    return multiplyMatrix3(*inverse, multiplyMatrix3(scale, kBradford));
}

} // namespace

std::optional<Matrix3> invertMatrix3(const Matrix3 &a)
{
    // The cofactors of the first row serve twice, for the determinant and as the first column of
    // the inverse. For diag(2, 4, 5), c0 = 20 and det = 40, so r[0][0] = 0.5.
    const double c0 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c1 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c2 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c0 + a[0][1] * c1 + a[0][2] * c2;
    // A NaN determinant compares false with the limit, so it needs the separate finite test.
    if (!std::isfinite(det) || std::fabs(det) < kSingularLimit)
        return std::nullopt;
    Matrix3 r;
    r[0][0] = c0 / det;
    r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r[1][0] = c1 / det;
    r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r[2][0] = c2 / det;
    r[2][1] = (a[2][0] * a[0][1] - a[0][0] * a[2][1]) / det;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    return r;
}

Vector3 applyMatrix3(const Matrix3 &m, const Vector3 &v)
{
    Vector3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Matrix3 multiplyMatrix3(const Matrix3 &a, const Matrix3 &b)
{
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

std::optional<Matrix3> buildRgbToXyzMatrix(const ChromaticityXy &white, const ChromaticityXy &red,
                                           const ChromaticityXy &green, const ChromaticityXy &blue)
{
    if (white.y == 0.0)
        return std::nullopt;
    // Each column holds a primary's chromaticity as x, y, z = 1 - x - y.
    const ChromaticityXy p[3] = {red, green, blue};
    Matrix3 primaries;
    for (int c = 0; c < 3; ++c) {
        primaries[0][c] = p[c].x;
        primaries[1][c] = p[c].y;
        primaries[2][c] = 1.0 - p[c].x - p[c].y;
    }
    const std::optional<Matrix3> inverse = invertMatrix3(primaries);
    if (!inverse)
        return std::nullopt;
    // A white of x = 0.3127, y = 0.3290 becomes about (0.9505, 1, 1.0891).
    const Vector3 whiteXyz = {white.x / white.y, 1.0, (1.0 - white.x - white.y) / white.y};
    // The amount of each primary that makes up the white.
    const Vector3 amounts = applyMatrix3(*inverse, whiteXyz);
    // With column c scaled by its amount, each row sums to the matching part of whiteXyz, which is
    // what RGB (1, 1, 1) maps to.
    Matrix3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = primaries[r][c] * amounts[c];
    const std::optional<Matrix3> adapt = bradfordAdaptation(whiteXyz, kD50);
    if (!adapt)
        return std::nullopt;
    return multiplyMatrix3(*adapt, m);
}
