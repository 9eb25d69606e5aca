#pragma once

#include "JIncrRaster.h"

#include <emmintrin.h>

// The unsharp mask of the denoised luminance: a separable Gaussian of radius r (sigma = r) over
// 6n + 1 taps, n = ceil(r) held to 1 .. 3, whose vertical pass is a raster of its own (cached
// per row like every raster) and whose horizontal pass runs inside the sharpening raster. Rows
// may be computed by several threads at once; the kernels never change after construction.

// The Gaussian's taps: kernel[k] = exp(-k^2 / 2r^2) for k = -3n .. 3n, normalised to sum 1.
// taps holds 19 floats, tap k at taps[9 + k] (unused taps 0); returns n.
int gaussianTaps(float radius, float *taps);

// The vertical pass. The vector path sums in the same order and gives the same bits.
class JIncrRaster_VBlur : public JIncrRaster
{
public:
    JIncrRaster_VBlur(JIncrRaster &source, float radius);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;
    virtual void computeScanline_SIMD(int row, float *out);

    int halfTaps() const { return 3 * m_n; }
    const float *kernel() const { return m_kernel; }

private:
    // The source rows row - 3n .. row + 3n.
    void fetchRows(int row, const float **rows);

    JIncrRaster &m_source;
    float m_radius;
    int m_n;
    float m_taps[19];
    float *m_kernel;
    alignas(16) __m128 m_taps4[19];
    __m128 *m_kernel4;
};

// out = (s - b) * amount + b, b being the Gaussian of the source s; amount 1 leaves s. With
// halo suppression each value stays within half of min(s, 1 - s) of s, so values at 0 or 1
// never move and overshoot near the ends of the range is damped.
class JIncrRaster_Sharpen : public JIncrRaster
{
public:
    JIncrRaster_Sharpen(JIncrRaster &source, float radius, float amount);
    ~JIncrRaster_Sharpen() override;
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;

    // Set before any row is requested.
    void suppressHalos(bool on) { m_suppressHalos = on; }

private:
    bool m_suppressHalos = false;
    JIncrRaster_VBlur *m_verticalBlur;
    JIncrRaster &m_source;
    float m_radius;
    float m_amount;
    int m_n;
    float m_taps[19];
    float *m_kernel;
};
