#include "JVarianceRasters.h"

#include "JCPUInfo.h"
#include "JEx.h"
#include "JWaveletRasters.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace {

// Window kernels. rows holds the window's rows from the top, each pointing at column 0.

// The mean of squares of the window around column x: row by row from the top, left to right.
template <int R>
float varianceDirect(int x, const float *const *rows)
{
    constexpr int n = 2 * R + 1;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
        for (int j = -R; j <= R; ++j)
            sum += rows[k][x + j] * rows[k][x + j];
    return sum / float(n * n);
}

// Carries the running sum of squares s along the row: per window row, the leaving column goes
// out before the entering one comes in.
template <int R>
void varianceIncr(const float *const *rows, int width, float &s, float *out)
{
    constexpr int n = 2 * R + 1;
    for (int x = 0; x < width; ++x) {
        for (int k = 0; k < n; ++k) {
            const float leaving = rows[k][x - R - 1];
            const float entering = rows[k][x + R];
            s -= leaving * leaving;
            s += entering * entering;
        }
        out[x] = s / float(n * n);
    }
}

// Four columns a step: the entering and leaving squares are summed over the window rows for
// four columns at once, then their differences join s in column order.
template <int R>
void varianceIncr_SIMD(const float *const *rows, int width, float &s, float *out)
{
    constexpr int n = 2 * R + 1;
    const float inverse = 1.0f / float(n * n);
    for (int x = 0; x < width; x += 4) {
        __m128 entering = _mm_setzero_ps();
        __m128 leaving = _mm_setzero_ps();
        for (int k = 0; k < n; ++k) {
            const __m128 in = _mm_loadu_ps(rows[k] + x + R);
            const __m128 out4 = _mm_loadu_ps(rows[k] + x - R - 1);
            entering = _mm_add_ps(entering, _mm_mul_ps(in, in));
            leaving = _mm_add_ps(leaving, _mm_mul_ps(out4, out4));
        }
        alignas(16) float differences[4];
        _mm_store_ps(differences, _mm_sub_ps(entering, leaving));
        for (int j = 0; j < 4; ++j) {
            s += differences[j];
            out[x + j] = s * inverse;
        }
    }
}

template <int R>
void varianceRow(const float *const *rows, int width, float *out)
{
    constexpr int n = 2 * R + 1;
    float s = varianceDirect<R>(-1, rows) * float(n * n);
    if (R >= 3 && JCPUInfo::SIMDSupported)
        varianceIncr_SIMD<R>(rows, width, s, out);
    else
        varianceIncr<R>(rows, width, s, out);
}

// The squared mean absolute value of the sparse window around column x.
float varianceStepAbsDirect(int x, int radius, int step, const float *const *rows)
{
    const int n = 2 * radius + 1;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k)
        for (int j = -radius; j <= radius; ++j)
            sum += std::fabs(rows[k][x + j * step]);
    const float mean = sum / float(n * n);
    return mean * mean;
}

// Radius 2: one running absolute sum per column residue modulo the step; the window of column
// x differs from that of x - step by the leaving column x - 3 step and the entering x + 2 step.
void variance5x5StepAbsIncr(const float *const *rows, int step, int width, float *out)
{
    float sums[JIncrRaster_VarianceStepAbs::MaxStep];
    const int direct = std::min(step, width);
    for (int x = 0; x < direct; ++x) {
        out[x] = varianceStepAbsDirect(x, 2, step, rows);
        sums[x] = std::sqrt(out[x]) * 25.0f;
    }
    for (int x = step; x < width; ++x) {
        float sum = sums[x % step];
        for (int k = 0; k < 5; ++k) {
            sum -= std::fabs(rows[k][x - 3 * step]);
            sum += std::fabs(rows[k][x + 2 * step]);
        }
        sums[x % step] = sum;
        const float mean = sum / 25.0f;
        out[x] = mean * mean;
    }
}

void variance5x5StepAbsIncr_SIMD(const float *const *rows, int step, int width, float *out)
{
    float sums[JIncrRaster_VarianceStepAbs::MaxStep];
    // Direct columns seed the sums until the first multiple of four from which every residue
    // has its sum.
    int x = 0;
    for (; x < width && (x < step || x % 4 != 0); ++x) {
        out[x] = varianceStepAbsDirect(x, 2, step, rows);
        sums[x % step] = std::sqrt(out[x]) * 25.0f;
    }
    for (; x < width; x += 4) {
        __m128 entering = _mm_setzero_ps();
        __m128 leaving = _mm_setzero_ps();
        for (int k = 0; k < 5; ++k) {
            entering = _mm_add_ps(entering, fabs_SIMD(_mm_loadu_ps(rows[k] + x + 2 * step)));
            leaving = _mm_add_ps(leaving, fabs_SIMD(_mm_loadu_ps(rows[k] + x - 3 * step)));
        }
        alignas(16) float differences[4];
        _mm_store_ps(differences, _mm_sub_ps(entering, leaving));
        for (int j = 0; j < 4; ++j) {
            float &sum = sums[(x + j) % step];
            sum += differences[j];
            const float mean = sum * 0.04f;
            out[x + j] = mean * mean;
        }
    }
}

} // namespace

JIncrRaster_Variance::JIncrRaster_Variance(JIncrRaster &source, int radius)
    : JIncrRaster(source.width(), source.height()), m_source(source), m_radius(std::clamp(radius, 1, 5))
{
    source.requestReflection(m_radius + 1);
}

void JIncrRaster_Variance::refDependencies(int row)
{
    if (turbo() && row % 2 == 1) {
        refScanline(row - 1);
        return;
    }
    for (int k = -m_radius; k <= m_radius; ++k)
        m_source.refScanline(row + k);
}

void JIncrRaster_Variance::computeScanline(int row, float *out)
{
    if (turbo() && row % 2 == 1) {
        copyScanline(row - 1, out);
        unrefScanline(row - 1);
        return;
    }
    const float *rows[11];
    for (int k = -m_radius; k <= m_radius; ++k)
        rows[k + m_radius] = m_source.getScanline(row + k);
    switch (m_radius) {
    case 1: varianceRow<1>(rows, width(), out); break;
    case 2: varianceRow<2>(rows, width(), out); break;
    case 3: varianceRow<3>(rows, width(), out); break;
    case 4: varianceRow<4>(rows, width(), out); break;
    default: varianceRow<5>(rows, width(), out); break;
    }
    for (int k = -m_radius; k <= m_radius; ++k)
        m_source.unrefScanline(row + k);
}

JIncrRaster_VarianceStepAbs::JIncrRaster_VarianceStepAbs(JIncrRaster &source, int radius, int step)
    : JIncrRaster(source.width(), source.height()), m_source(source), m_radius(radius), m_step(step)
{
    if (radius < 1 || radius > 3 || step < 1 || step > MaxStep)
        throw JEx("Invalid variance window");
    source.requestReflection(step * (radius + 1) + 4);
}

void JIncrRaster_VarianceStepAbs::refDependencies(int row)
{
    if (turbo() && row % 2 == 1) {
        refScanline(row - 1);
        return;
    }
    for (int k = -m_radius; k <= m_radius; ++k)
        m_source.refScanline(row + k * m_step);
}

void JIncrRaster_VarianceStepAbs::computeScanline(int row, float *out)
{
    if (turbo() && row % 2 == 1) {
        copyScanline(row - 1, out);
        unrefScanline(row - 1);
        return;
    }
    const float *rows[7];
    for (int k = -m_radius; k <= m_radius; ++k)
        rows[k + m_radius] = m_source.getScanline(row + k * m_step);
    if (m_radius != 2) {
        for (int x = 0; x < width(); ++x)
            out[x] = varianceStepAbsDirect(x, m_radius, m_step, rows);
    } else if (JCPUInfo::SIMDSupported) {
        variance5x5StepAbsIncr_SIMD(rows, m_step, width(), out);
    } else {
        variance5x5StepAbsIncr(rows, m_step, width(), out);
    }
    for (int k = -m_radius; k <= m_radius; ++k)
        m_source.unrefScanline(row + k * m_step);
}
