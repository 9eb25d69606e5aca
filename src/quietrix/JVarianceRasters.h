#pragma once

#include "JIncrRaster.h"

// Local energy of a wavelet band around every pixel, for the shrinkage. Bands are centred on
// zero, so neither subtracts a local mean: both stand for the local variance. With turbo on,
// every odd row is a copy of the even row above it.

// The mean of the squared values over a (2r + 1)-square window, r clamped to 1 .. 5. A running
// sum carries across the row (two values per window row per pixel); its rounding accumulates
// from left to right, the same way on the plain and the vector path.
class JIncrRaster_Variance : public JIncrRaster
{
public:
    JIncrRaster_Variance(JIncrRaster &source, int radius);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;

private:
    JIncrRaster &m_source;
    int m_radius;
};

// The square of the mean absolute value over a sparse (2r + 1)-square window whose samples lie
// `step` pixels apart, r 1 .. 3 and step 1 .. 64. Radius 2 keeps one running sum per column
// residue modulo the step.
class JIncrRaster_VarianceStepAbs : public JIncrRaster
{
public:
    static constexpr int MaxStep = 64;
    JIncrRaster_VarianceStepAbs(JIncrRaster &source, int radius, int step);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;

private:
    JIncrRaster &m_source;
    int m_radius;
    int m_step;
};
