/*
 * Sharpens a raster by blending each pixel with its Gaussian blur. The sharpening raster owns a
 * vertical blur over the same source, reads one finished row of it and blurs that row horizontally
 * itself. Both passes take their taps from gaussianTaps with the same radius, so the blur is
 * symmetric. Source rows are counted: the rows referenced in refDependencies are released once by
 * computeScanline, after their last use.
 */
#include "JSharpenRasters.h"

#include "JCPUInfo.h"

#include <algorithm>
#include <cmath>

// The radius must not be 0, which would make the centre exponent 0 / 0 and spread NaN to the taps
// through the total. A radius of 1.5 gives n = 2 and 13 taps. Above 3 the kernel is cut short: at
// radius 5 the outermost tap, k = 9, is still exp(-81 / 50), about 0.2 of the centre, and the
// normalisation makes up for the missing tails.
int gaussianTaps(float radius, float *taps)
{
    const int n = std::max(std::min(int(std::ceil(radius)), 3), 1);
    float *centre = taps + 9;
    std::fill(taps, taps + 19, 0.0f);
    float total = 0.0f;
    for (int k = -3 * n; k <= 3 * n; ++k) {
        centre[k] = std::exp(float(k * k) / (radius * (radius * -2.0f)));
        total += centre[k];
    }
    for (int k = -3 * n; k <= 3 * n; ++k)
        centre[k] = centre[k] / total;
    return n;
}

// Each tap is also spread over four lanes for the vector path. Both kernel pointers aim at the
// middle of the object's own arrays, so they can be indexed from -3n to 3n.
JIncrRaster_VBlur::JIncrRaster_VBlur(JIncrRaster &source, float radius)
    : JIncrRaster(source.width(), source.height()), m_source(source), m_radius(radius)
{
    m_n = gaussianTaps(radius, m_taps);
    m_kernel = m_taps + 9;
    for (int i = 0; i < 19; ++i)
        m_taps4[i] = _mm_set1_ps(m_taps[i]);
    m_kernel4 = m_taps4 + 9;
}

// Near the top and bottom these row numbers run outside the image; they are passed on unchanged,
// so the source has to accept them. The range must match the release loops of both compute paths.
void JIncrRaster_VBlur::refDependencies(int row)
{
    for (int k = -3 * m_n; k <= 3 * m_n; ++k)
        m_source.refScanline(row + k);
}

// Entry i is row - 3n + i, which puts the centre row at index 3n.
void JIncrRaster_VBlur::fetchRows(int row, const float **rows)
{
    for (int k = -3 * m_n; k <= 3 * m_n; ++k)
        rows[k + 3 * m_n] = m_source.getScanline(row + k);
}

void JIncrRaster_VBlur::computeScanline(int row, float *out)
{
    if (JCPUInfo::SIMDSupported) {
        // The vector path releases the source rows itself, so returning here keeps the counts
        // balanced.
        computeScanline_SIMD(row, out);
        return;
    }
    const float *rows[19];
    fetchRows(row, rows);
    const int taps = 6 * m_n + 1;
    for (int x = 0; x < width(); ++x) {
        float sum = 0.0f;
        for (int i = 0; i < taps; ++i)
            sum += rows[i][x] * m_kernel[i - 3 * m_n];
        out[x] = sum;
    }
    for (int k = -3 * m_n; k <= 3 * m_n; ++k)
        m_source.unrefScanline(row + k);
}

void JIncrRaster_VBlur::computeScanline_SIMD(int row, float *out)
{
    const float *rows[19];
    fetchRows(row, rows);
    const int taps = 6 * m_n + 1;
    // Moved back by 3n so that kernel[i] belongs to rows[i].
    const __m128 *kernel = m_kernel4 - 3 * m_n;
    int x = 0;
    // Sixteen pixels a step while whole groups fit, then four (the last may reach three pixels
    // into the row's slack). Each sum starts at 0 and adds the taps in order, as the plain path.
    for (; x < width() - 16; x += 16) {
        __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
        for (int i = 0; i < taps; ++i) {
            const float *p = rows[i] + x;
            s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_load_ps(p), kernel[i]));
            s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_load_ps(p + 4), kernel[i]));
            s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_load_ps(p + 8), kernel[i]));
            s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_load_ps(p + 12), kernel[i]));
        }
        _mm_store_ps(out + x, s0);
        _mm_store_ps(out + x + 4, s1);
        _mm_store_ps(out + x + 8, s2);
        _mm_store_ps(out + x + 12, s3);
    }
    for (; x < width(); x += 4) {
        __m128 s = _mm_setzero_ps();
        for (int i = 0; i < taps; ++i)
            s = _mm_add_ps(s, _mm_mul_ps(_mm_load_ps(rows[i] + x), kernel[i]));
        _mm_store_ps(out + x, s);
    }
    for (int k = -3 * m_n; k <= 3 * m_n; ++k)
        m_source.unrefScanline(row + k);
}

// The blur is built from the parameter because m_source is initialised after it.
JIncrRaster_Sharpen::JIncrRaster_Sharpen(JIncrRaster &source, float radius, float amount)
    : JIncrRaster(source.width(), source.height()), m_verticalBlur(new JIncrRaster_VBlur(source, radius)),
      m_source(source), m_radius(radius), m_amount(amount)
{
    m_n = gaussianTaps(radius, m_taps);
    m_kernel = m_taps + 9;
    // The horizontal pass reads 3n columns either side of the blurred rows.
    source.requestReflection(3 * m_n + 4);
    m_verticalBlur->requestReflection(3 * m_n + 4);
}

JIncrRaster_Sharpen::~JIncrRaster_Sharpen()
{
    delete m_verticalBlur;
}

// The source row is referenced in its own right, besides the rows the blur needs, because the
// sharpening formula reads it directly.
void JIncrRaster_Sharpen::refDependencies(int row)
{
    m_source.refScanline(row);
    m_verticalBlur->refScanline(row);
}

void JIncrRaster_Sharpen::computeScanline(int row, float *out)
{
    const float *blurred = m_verticalBlur->getScanline(row);
    const float *source = m_source.getScanline(row);
    for (int x = 0; x < width(); ++x) {
        float b = 0.0f;
        for (int k = -3 * m_n; k <= 3 * m_n; ++k)
            b += blurred[x + k] * m_kernel[k];
        const float s = source[x];
        float value = (s - b) * m_amount + b;
        if (m_suppressHalos) {
            // With s = 0.6, b = 0.5 and amount 5 the value is 1.0; m is 0.4, the limits are 0.8
            // and 0.4, and the result is 0.8.
            const float m = 1.0f - s < s ? 1.0f - s : s;
            const float high = m * 0.5f + s;
            const float low = m * -0.5f + s;
            value = std::max(std::min(value, high), low);
        }
        out[x] = value;
    }
    m_source.unrefScanline(row);
    m_verticalBlur->unrefScanline(row);
}
