/*
 * Computes the wavelet's blurs, differences and sums one row at a time, and reduces a raster to
 * its mean absolute value. For the row rasters, refDependencies takes a reference on each input
 * row and computeScanline later fetches and releases exactly those rows, so the two must change
 * together, their turbo branches included. JCPUInfo::SIMDSupported picks the plain or the
 * four-column path. The vector loops store whole groups of four at aligned addresses, so their
 * rows need room up to the next multiple of four: a width of 10 touches columns 8 to 11 in its
 * last step.
 */
#include "JWaveletRasters.h"

#include "JCPUInfo.h"
#include "JEx.h"

#include <algorithm>
#include <cmath>

// Sums the absolute deviations from centre along both diagonals, the row and the column, and keeps
// the smallest sum. Beside a vertical edge the column through x stays on one side, so its sum is
// near 0 however large the step across the edge is.
float directedVariance5x5(int x, int step, float centre, const float *const *rows)
{
    const int s = step;
    const float c = centre;
    const float d0 = std::fabs(rows[0][x] - c);
    float a = d0, b = d0, h = d0, v = d0;
    a += std::fabs(rows[-2][x - 2 * s] - c);
    a += std::fabs(rows[-1][x - s] - c);
    a += std::fabs(rows[1][x + s] - c);
    a += std::fabs(rows[2][x + 2 * s] - c);
    b += std::fabs(rows[-2][x + 2 * s] - c);
    b += std::fabs(rows[-1][x + s] - c);
    b += std::fabs(rows[1][x - s] - c);
    b += std::fabs(rows[2][x - 2 * s] - c);
    h += std::fabs(rows[0][x - 2 * s] - c);
    h += std::fabs(rows[0][x - s] - c);
    h += std::fabs(rows[0][x + s] - c);
    h += std::fabs(rows[0][x + 2 * s] - c);
    v += std::fabs(rows[-2][x] - c);
    v += std::fabs(rows[-1][x] - c);
    v += std::fabs(rows[1][x] - c);
    v += std::fabs(rows[2][x] - c);
    const float m = std::min(std::min(a, b), std::min(h, v));
    // The mean deviation along the five taps of the flattest direction.
    return float(double(m) * 0.2);
}

// The tolerance t caps the weight at 1 / t. For a spike of 100 among zeros all four directions sum
// to 400, so t is 80 * 1.27 = 101.6, all eight neighbours weigh the same and the result is 0. For
// a centre of 10 with 10 to its left and in its column and 110 to its right, t is about 1e-10; the
// five equal neighbours weigh about 1e10 each, the three others 0.01, and the result stays 10.
float directedBlur1(int x, int step, const float *const *rows)
{
    const int s = step;
    const float c = rows[0][x];
    const float t = directedVariance5x5(x, s, c, rows) * 1.27f + 1e-10f;
    float weights = 1e-10f;
    float sum = 0.0f;
    const float neighbours[8] = {rows[-1][x - s], rows[-1][x], rows[-1][x + s], rows[0][x - s],
                                 rows[0][x + s],  rows[1][x - s], rows[1][x],     rows[1][x + s]};
    for (float p : neighbours) {
        const float d = std::fabs(p - c);
        const float w = 1.0f / (d > t ? d : t);
        sum += p * w;
        weights += w;
    }
    return sum / weights;
}

// The same four sums for columns x to x + 3 at once. The loads are unaligned because dx moves them
// off the multiples of four.
__m128 directedVariance5x5_SIMD(int x, int step, __m128 centre, const float *const *rows)
{
    const int s = step;
    auto dev = [&](int k, int dx) { return fabs_SIMD(_mm_sub_ps(_mm_loadu_ps(rows[k] + x + dx), centre)); };
    const __m128 d0 = dev(0, 0);
    __m128 a = d0, b = d0, h = d0, v = d0;
    a = _mm_add_ps(a, dev(-2, -2 * s));
    a = _mm_add_ps(a, dev(-1, -s));
    a = _mm_add_ps(a, dev(1, s));
    a = _mm_add_ps(a, dev(2, 2 * s));
    b = _mm_add_ps(b, dev(-2, 2 * s));
    b = _mm_add_ps(b, dev(-1, s));
    b = _mm_add_ps(b, dev(1, -s));
    b = _mm_add_ps(b, dev(2, -2 * s));
    h = _mm_add_ps(h, dev(0, -2 * s));
    h = _mm_add_ps(h, dev(0, -s));
    h = _mm_add_ps(h, dev(0, s));
    h = _mm_add_ps(h, dev(0, 2 * s));
    v = _mm_add_ps(v, dev(-2, 0));
    v = _mm_add_ps(v, dev(-1, 0));
    v = _mm_add_ps(v, dev(1, 0));
    v = _mm_add_ps(v, dev(2, 0));
    const __m128 m = _mm_min_ps(_mm_min_ps(_mm_min_ps(a, b), h), v);
    return _mm_mul_ps(m, _mm_set1_ps(0.2f));
}

void directedBlur_SIMD(const float *const *rows, int step, int width, float *out)
{
    const int s = step;
    for (int x = 0; x < width; x += 4) {
        const __m128 c = _mm_load_ps(rows[0] + x);
        // The small constant keeps t above zero in flat areas; the reciprocal of zero is infinite
        // and would turn the quotient into NaN.
        const __m128 t = _mm_add_ps(_mm_mul_ps(directedVariance5x5_SIMD(x, s, c, rows), _mm_set1_ps(1.27f)),
                                    _mm_set1_ps(1e-8f));
        __m128 weights = _mm_set1_ps(1e-8f);
        __m128 sum = _mm_setzero_ps();
        const struct {
            int row;
            int dx;
        } taps[8] = {{-1, -s}, {-1, 0}, {-1, s}, {0, -s}, {0, s}, {1, -s}, {1, 0}, {1, s}};
        for (const auto &tap : taps) {
            const __m128 p = _mm_loadu_ps(rows[tap.row] + x + tap.dx);
            const __m128 w = _mm_rcp_ps(_mm_max_ps(t, fabs_SIMD(_mm_sub_ps(p, c))));
            sum = _mm_add_ps(sum, _mm_mul_ps(p, w));
            weights = _mm_add_ps(weights, w);
        }
        _mm_store_ps(out + x, _mm_mul_ps(sum, _mm_rcp_ps(weights)));
    }
}

JIncrRaster_DirectedBlur::JIncrRaster_DirectedBlur(JIncrRaster &source, int step)
    : JIncrRaster(source.width(), source.height()), m_source(source), m_step(step)
{
    // The taps reach 2 * step columns to either side, and a four-column load can run up to three
    // further; step 8 asks for 20.
    source.requestReflection(2 * step + 4);
}

void JIncrRaster_DirectedBlur::refDependencies(int row)
{
    // An odd turbo row depends on this raster's own even neighbours, not on the source: row 5
    // needs rows 4 and 6. Even rows take the full path, so the recursion stops after one level.
    if (turbo() && row % 2 == 1) {
        refScanline(row - 1);
        refScanline(row + 1);
        return;
    }
    // The rows asked for can lie outside the image: with step 4, row 0 needs -8, -4, 0, 4 and 8.
    for (int k = -2; k <= 2; ++k)
        m_source.refScanline(row + k * m_step);
}

void JIncrRaster_DirectedBlur::computeScanline(int row, float *out)
{
    if (turbo() && row % 2 == 1) {
        avgScanlines(row - 1, row + 1, out);
        unrefScanline(row - 1);
        unrefScanline(row + 1);
        return;
    }
    if (JCPUInfo::SIMDSupported) {
        // The vector version fetches and releases the source rows itself, so falling through would
        // release them twice.
        computeScanline_SIMD(row, out);
        return;
    }
    const float *fetched[5];
    for (int k = -2; k <= 2; ++k)
        fetched[k + 2] = m_source.getScanline(row + k * m_step);
    // Passing fetched + 2 makes the indices -2 to 2 of the kernels valid.
    for (int x = 0; x < width(); ++x)
        out[x] = directedBlur1(x, m_step, fetched + 2);
    for (int k = -2; k <= 2; ++k)
        m_source.unrefScanline(row + k * m_step);
}

void JIncrRaster_DirectedBlur::computeScanline_SIMD(int row, float *out)
{
    const float *fetched[5];
    for (int k = -2; k <= 2; ++k)
        fetched[k + 2] = m_source.getScanline(row + k * m_step);
    directedBlur_SIMD(fetched + 2, m_step, width(), out);
    for (int k = -2; k <= 2; ++k)
        m_source.unrefScanline(row + k * m_step);
}

// The size comes from a alone, so b must cover at least the same rows and columns.
JIncrRaster_Subtract::JIncrRaster_Subtract(JIncrRaster &a, JIncrRaster &b)
    : JIncrRaster(a.width(), a.height()), m_a(a), m_b(b)
{
}

void JIncrRaster_Subtract::refDependencies(int row)
{
    m_a.refScanline(row);
    m_b.refScanline(row);
}

void JIncrRaster_Subtract::computeScanline(int row, float *out)
{
    if (JCPUInfo::SIMDSupported) {
        computeScanline_SIMD(row, out);
        return;
    }
    const float *a = m_a.getScanline(row);
    const float *b = m_b.getScanline(row);
    for (int x = 0; x < width(); ++x)
        out[x] = a[x] - b[x];
    m_a.unrefScanline(row);
    m_b.unrefScanline(row);
}

void JIncrRaster_Subtract::computeScanline_SIMD(int row, float *out)
{
    const float *a = m_a.getScanline(row);
    const float *b = m_b.getScanline(row);
    for (int x = 0; x < width(); x += 4)
        _mm_store_ps(out + x, _mm_sub_ps(_mm_load_ps(a + x), _mm_load_ps(b + x)));
    m_a.unrefScanline(row);
    m_b.unrefScanline(row);
}

namespace {

// Called from the base initialiser, so a bad count throws before m_inputs copies the list.
JIncrRaster &firstOfSum(JIncrRaster *const *inputs, int count)
{
    if (count < 1 || count > JIncrRaster_Sum::MaxInputs)
        throw JEx("Invalid number of rasters to sum");
    return *inputs[0];
}

} // namespace

JIncrRaster_Sum::JIncrRaster_Sum(JIncrRaster *const *inputs, int count)
    : JIncrRaster(firstOfSum(inputs, count).width(), inputs[0]->height()), m_inputs(inputs, inputs + count)
{
}

void JIncrRaster_Sum::refDependencies(int row)
{
    for (JIncrRaster *input : m_inputs)
        input->refScanline(row);
}

void JIncrRaster_Sum::computeScanline(int row, float *out)
{
    if (JCPUInfo::SIMDSupported) {
        computeScanline_SIMD(row, out);
        return;
    }
    const float *first = m_inputs[0]->getScanline(row);
    // Copying the first row spares clearing out, which may hold anything on entry.
    std::copy(first, first + width(), out);
    for (std::size_t i = 1; i < m_inputs.size(); ++i) {
        const float *in = m_inputs[i]->getScanline(row);
        for (int x = 0; x < width(); ++x)
            out[x] += in[x];
    }
    for (JIncrRaster *input : m_inputs)
        input->unrefScanline(row);
}

void JIncrRaster_Sum::computeScanline_SIMD(int row, float *out)
{
    const float *first = m_inputs[0]->getScanline(row);
    for (int x = 0; x < width(); x += 4)
        _mm_store_ps(out + x, _mm_load_ps(first + x));
    for (std::size_t i = 1; i < m_inputs.size(); ++i) {
        const float *in = m_inputs[i]->getScanline(row);
        for (int x = 0; x < width(); x += 4)
            _mm_store_ps(out + x, _mm_add_ps(_mm_load_ps(out + x), _mm_load_ps(in + x)));
    }
    for (JIncrRaster *input : m_inputs)
        input->unrefScanline(row);
}

// m_right and m_bottom are exclusive bounds, which is how the last column and row drop out: a 5 x
// 4 raster uses columns 0 to 3 and rows 0 to 2. The loop here and the one in calcResult must cover
// the same rows, or references are left over or released without being taken.
JIncrRaster_MeanAbs::JIncrRaster_MeanAbs(JIncrRaster &source)
    : JIncrRaster(source.width(), source.height()), m_source(source), m_left(0), m_top(0),
      m_right(source.width() - 1), m_bottom(source.height() - 1)
{
    for (int y = m_top; y < m_bottom; ++y)
        m_source.refScanline(y);
}

// Nothing to add per row: the constructor already holds the source rows.
void JIncrRaster_MeanAbs::refDependencies(int) {}

float JIncrRaster_MeanAbs::calcResult()
{
    // The rows were released by the first call.
    if (m_done)
        return m_result;
    double sum = 0.0;
    for (int y = m_top; y < m_bottom; ++y) {
        const float *row = m_source.getScanline(y);
        for (int x = m_left; x < m_right; ++x)
            sum += std::fabs(double(row[x]));
        m_source.unrefScanline(y);
    }
    // The small addend keeps the divisor above zero when a raster is one pixel wide or high; the
    // sum is then 0 and so is the result, not NaN.
    const double divisor = double(float((m_right - m_left) * (m_bottom - m_top)) + 0.0001f);
    m_result = float(sum / divisor);
    m_done = true;
    return m_result;
}

// With 3 levels the blurs use steps 1, 2 and 4. Each low pass but the last is read by its own
// detail band, the next blur and the next detail band, all by reference, so it must not be deleted
// while those are in use.
void buildIncrWavelet(JIncrRaster *source, int levels, JIncrRaster **details, JIncrRaster **lowPasses)
{
    JIncrRaster *current = source;
    for (int k = 0; k < levels; ++k) {
        lowPasses[k] = new JIncrRaster_DirectedBlur(*current, 1 << k);
        details[k] = new JIncrRaster_Subtract(*current, *lowPasses[k]);
        current = lowPasses[k];
    }
}
