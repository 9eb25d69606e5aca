/*
 * Scales a row of wavelet coefficients according to how far the local variance exceeds the noise
 * expected at each pixel's colour. Five source rasters supply the coefficients, the colour and the
 * variance, and one or two maps supply the noise and the floor. A row is computed either by the
 * plain path or four pixels at a time, and both fetch the five rows, fill the output and release
 * them. Rows have to be referenced through refDependencies before that, as each path gives back
 * one reference per source.
 */
#include "JShrinkRaster.h"

#include "J3DMap.h"
#include "JCPUInfo.h"

#include <cmath>

#include <emmintrin.h>

JIncrRaster_Shrink::JIncrRaster_Shrink(JIncrRaster &coefficients, JIncrRaster &y, JIncrRaster &cr, JIncrRaster &cb,
                                       JIncrRaster &variance, const J3DMap &noiseMap, const J3DMap *strengthMap)
    : JIncrRaster(coefficients.width(), coefficients.height()), m_coefficients(coefficients), m_y(y), m_cr(cr),
      m_cb(cb), m_variance(variance), m_noiseMap(noiseMap), m_strengthMap(strengthMap)
{
}

void JIncrRaster_Shrink::refDependencies(int row)
{
    m_coefficients.refScanline(row);
    m_y.refScanline(row);
    m_cr.refScanline(row);
    m_cb.refScanline(row);
    m_variance.refScanline(row);
}

JIncrRaster_Shrink::Rows JIncrRaster_Shrink::fetchRows(int row)
{
    return {m_coefficients.getScanline(row), m_y.getScanline(row), m_cr.getScanline(row), m_cb.getScanline(row),
            m_variance.getScanline(row)};
}

void JIncrRaster_Shrink::releaseRows(int row)
{
    m_coefficients.unrefScanline(row);
    m_y.unrefScanline(row);
    m_cr.unrefScanline(row);
    m_cb.unrefScanline(row);
    m_variance.unrefScanline(row);
}

// With variance 4e-4 and noise 3e-4 the ratio is 0.25 and the gain 0.5; a floor of 0.7 would raise
// it to 0.7. Noise at or above the variance makes the ratio 0, so the floor alone decides. The
// minimum also keeps the division finite where a band is flat.
float JIncrRaster_Shrink::shrink1(float coefficient, float variance, float noise, float floor) const
{
    // Written so that a NaN variance counts as the minimum and a NaN ratio as 0.
    const float v = variance > 1e-8f ? variance : 1e-8f;
    float r = (v - noise) / v;
    r = r > 0.0f ? r : 0.0f;
    float g = std::sqrt(r);
    g = g > floor ? g : floor;
    return coefficient * m_contrast * g;
}

void JIncrRaster_Shrink::computeScanline(int row, float *out)
{
    if (JCPUInfo::SIMDSupported) {
        computeScanline_SIMD(row, out);
        return;
    }
    const Rows in = fetchRows(row);
    // This holds for the whole row without a strength map; with one, each pixel replaces it and
    // the threshold has no effect.
    float floor = m_threshold;
    for (int x = 0; x < width(); ++x) {
        const float noise = m_noiseMap.lookup(in.y[x], in.cr[x], in.cb[x]);
        if (m_strengthMap)
            floor = m_strengthMap->lookup(in.y[x], in.cr[x], in.cb[x]);
        out[x] = shrink1(in.coefficients[x], in.variance[x], noise, floor);
    }
    releaseRows(row);
}

namespace {

// The map's values at four cell indices.
inline __m128 gatherCells(const float *values, __m128i index)
{
    alignas(16) int cells[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(cells), index);
    return _mm_setr_ps(values[cells[0]], values[cells[1]], values[cells[2]], values[cells[3]]);
}

} // namespace

void JIncrRaster_Shrink::computeScanline_SIMD(int row, float *out)
{
    const Rows in = fetchRows(row);
    const float *noiseValues = m_noiseMap.values();
    const float *strengthValues = m_strengthMap ? m_strengthMap->values() : nullptr;
    const __m128 contrast = _mm_set1_ps(m_contrast);
    const __m128 minimum = _mm_set1_ps(1e-8f);
    const __m128 zero = _mm_setzero_ps();
    __m128 floor = _mm_set1_ps(m_threshold);
    // Whole groups of four: up to three pixels past the width, within every row's slack.
    for (int x = 0; x < width(); x += 4) {
        // One set of indices serves both maps, so the noise and strength maps must share the same
        // grid and cell order.
        const __m128i cells = indexOf_SIMD(_mm_load_ps(in.y + x), _mm_load_ps(in.cr + x), _mm_load_ps(in.cb + x));
        const __m128 noise = gatherCells(noiseValues, cells);
        if (strengthValues)
            floor = gatherCells(strengthValues, cells);
        // maxps answers its second operand when the first is NaN: a NaN variance becomes the
        // minimum and a NaN ratio 0, as on the plain path.
        const __m128 v = _mm_max_ps(_mm_load_ps(in.variance + x), minimum);
        // The reciprocal is approximate: noise 0 gives a ratio close to 1 here, where the plain
        // path gives exactly 1. Holding v at the minimum keeps the reciprocal finite.
        __m128 r = _mm_mul_ps(_mm_sub_ps(v, noise), _mm_rcp_ps(v));
        r = _mm_max_ps(r, zero);
        const __m128 g = _mm_max_ps(_mm_sqrt_ps(r), floor);
        _mm_store_ps(out + x, _mm_mul_ps(_mm_mul_ps(contrast, g), _mm_load_ps(in.coefficients + x)));
    }
    releaseRows(row);
}
