#pragma once

#include <QByteArray>
#include <QString>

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

// The CIE xy chromaticity of an EXIF LightSource code's white.
void dngIlluminantWhite(int illuminant, double &x, double &y);
