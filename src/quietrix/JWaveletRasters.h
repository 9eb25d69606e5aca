#pragma once

#include "JIncrRaster.h"

#include <emmintrin.h>
#include <vector>

// The rasters of the undecimated (a trous) wavelet: an edge-preserving blur per level, the
// detail bands as differences of successive blurs, and the sum that puts a channel back
// together. All work on one float per pixel; none owns its sources, which must outlive it.

// The edge-preserving low pass. Each pixel becomes a weighted mean of its eight neighbours at
// distance `step`: neighbours within a tolerance of the centre weigh most, those further away
// in inverse proportion to their distance. The tolerance grows with the texture along the
// flattest of four directions, so edges keep their side and an isolated spike leaves the low
// pass (and stays in the detail band). With turbo on, odd rows are the mean of their
// neighbours. The vector path uses approximate reciprocals and differs by about 1e-3 relative.
class JIncrRaster_DirectedBlur : public JIncrRaster
{
public:
    JIncrRaster_DirectedBlur(JIncrRaster &source, int step);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;
    virtual void computeScanline_SIMD(int row, float *out);

private:
    JIncrRaster &m_source;
    int m_step;
};

// A detail band: a - b.
class JIncrRaster_Subtract : public JIncrRaster
{
public:
    JIncrRaster_Subtract(JIncrRaster &a, JIncrRaster &b);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;
    virtual void computeScanline_SIMD(int row, float *out);

private:
    JIncrRaster &m_a;
    JIncrRaster &m_b;
};

// The sum of 1 to 10 rasters, added in list order.
class JIncrRaster_Sum : public JIncrRaster
{
public:
    static constexpr int MaxInputs = 10;
    JIncrRaster_Sum(JIncrRaster *const *inputs, int count);
    void computeScanline(int row, float *out) override;
    void refDependencies(int row) override;
    virtual void computeScanline_SIMD(int row, float *out);

private:
    std::vector<JIncrRaster *> m_inputs;
};

// Reduces a raster to the mean absolute value of its pixels, the last row and column left out.
// It references the rows when constructed; calcResult reads and releases them.
class JIncrRaster_MeanAbs : public JIncrRaster
{
public:
    explicit JIncrRaster_MeanAbs(JIncrRaster &source);
    void refDependencies(int row) override;
    float calcResult();

private:
    JIncrRaster &m_source;
    int m_left;
    int m_top;
    int m_right;
    int m_bottom;
    bool m_done = false;
    float m_result = 0;
};

// Splits source into `levels` detail bands and low passes: lowPasses[k] blurs the previous low
// pass (the source for k = 0) with step 2^k, details[k] is that previous image minus
// lowPasses[k]. The source is the sum of all details and the last low pass. The caller owns
// the new rasters.
void buildIncrWavelet(JIncrRaster *source, int levels, JIncrRaster **details, JIncrRaster **lowPasses);

// The kernels of the directed blur at column x, rows[k] being source row y + k * step for
// k = -2 .. 2 (rows points at the middle one).
float directedVariance5x5(int x, int step, float centre, const float *const *rows);
float directedBlur1(int x, int step, const float *const *rows);
__m128 directedVariance5x5_SIMD(int x, int step, __m128 centre, const float *const *rows);
void directedBlur_SIMD(const float *const *rows, int step, int width, float *out);
inline __m128 fabs_SIMD(__m128 v)
{
    return _mm_max_ps(v, _mm_sub_ps(_mm_setzero_ps(), v));
}
