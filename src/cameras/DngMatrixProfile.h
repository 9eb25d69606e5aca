#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// The ICC profile of a camera from a DNG colour matrix: a matrix-shaper profile with linear
// curves, made by Little CMS, for the camera's white-balanced samples. The colour matrix maps
// CIE XYZ under its calibration illuminant to the camera's samples; white-balanced samples of
// (1, 1, 1) are that illuminant's white, which the profile adapts to the D50 of the ICC
// connection space with the Bradford transform. Illuminants are EXIF LightSource codes; 0 and
// codes without a defined white count as D65.
//
// Empty when the matrix is not 3 x 3, not invertible, or sees the white as no colour.
QByteArray dngMatrixProfile(const std::vector<double> &colorMatrix, int illuminant, const QString &description);

// XYZ to the camera's samples as a DNG's colour model has it: analogBalance (a diagonal) times
// the calibration (3 x 3, row after row; empty: the identity) times the colour matrix. The colour
// matrix as it is when it is not 3 x 3 or the calibration is neither empty nor 3 x 3.
std::vector<double> dngCalibratedMatrix(const std::vector<double> &colorMatrix, const std::vector<double> &calibration,
                                        const std::array<double, 3> &analogBalance);

// The CIE xy chromaticity of an EXIF LightSource code's white.
void dngIlluminantWhite(int illuminant, double &x, double &y);
