#pragma once

#include <array>
#include <optional>

// The 3 x 3 matrix arithmetic of RGB primaries: Little CMS builds the same matrix inside its
// profile writer but does not export the routine, so it is written here from the definition.
using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

struct ChromaticityXy
{
    double x = 0.0;
    double y = 0.0;
};

// The matrix from linear RGB (1.0 = white) to D50 XYZ for the given white point and red, green
// and blue primaries: the primaries scaled so that RGB (1, 1, 1) gives the white with Y = 1, then
// adapted from that white to D50 (X 0.9642, Y 1, Z 0.8249) by the Bradford transform. Empty when
// the white has y = 0 or the primaries are degenerate (collinear, or one with y = 0).
std::optional<Matrix3> buildRgbToXyzMatrix(const ChromaticityXy &white, const ChromaticityXy &red,
                                           const ChromaticityXy &green, const ChromaticityXy &blue);

// Empty when the matrix is singular.
std::optional<Matrix3> invertMatrix3(const Matrix3 &m);
Vector3 applyMatrix3(const Matrix3 &m, const Vector3 &v);
Matrix3 multiplyMatrix3(const Matrix3 &a, const Matrix3 &b);
