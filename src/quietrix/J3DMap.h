#pragma once

#include <emmintrin.h>

// A value per cell of an 8 x 8 x 8 grid over the engine's YCrCb space (each axis 0 .. 1,
// neutral chroma at 0.5): a noise level, a decay ratio or a gain floor per colour. It is filled
// from scattered samples; endSampling turns the sums into means and gives every cell no sample
// reached an inverse-square-distance mean of the cells that were reached. A plain value: no
// dynamic storage, copied and owned by value.
//
// A coordinate v falls into cell trunc(v * 7.999) & 7, so 1.0 lies in cell 7, values just
// below 0 in cell 0, and values further out wrap (-0.2 is cell 7, 1.2 cell 1); a NaN or a value
// beyond the int range falls into cell 0. Lookups take the cell's value as it is, without
// interpolating.
//
// Sampling (addSample, endSampling) runs on one thread; once sampled the map is read-only and
// any number of threads may look values up.
class J3DMap
{
public:
    static constexpr int Cells = 512;

    J3DMap() { clear(); }

    // All three zero every value and count.
    void clear();
    void beginSampling() { clear(); }

    static int cellCount() { return Cells; }
    // Linear cell index 64 * Y cell + 8 * Cr cell + Cb cell, 0 .. 511, not range-checked.
    float getCellValue(int index) const { return m_value[index]; }
    void setCellValue(int index, float value) { m_value[index] = value; }
    const float *values() const { return m_value; }

    void addSample(float y, float cr, float cb, float value);
    void endSampling();
    bool hasSample(float y, float cr, float cb) const { return m_count[indexOf(y, cr, cb)] > 0; }
    float lookup(float y, float cr, float cb) const { return m_value[indexOf(y, cr, cb)]; }

    static int cellOf(float coordinate)
    {
        // The conversion instruction's answer for NaN and overflow (INT_MIN) keeps the rule
        // defined where a C++ cast would not be.
        return _mm_cvtt_ss2si(_mm_set_ss(coordinate * 7.999f)) & 7;
    }
    static int indexOf(float y, float cr, float cb) { return 64 * cellOf(y) + 8 * cellOf(cr) + cellOf(cb); }

private:
    // The value of the empty cell (i, j, k): the weighted mean of every sampled cell.
    float interpolate(int i, int j, int k) const;

    float m_value[Cells];
    int m_count[Cells];
};

// The interpolation weight between cells (i, j, k) and (a, b, c): one over their squared
// distance plus 1e-6, the whole grid spanning 1.
float weight(int i, int a, int j, int b, int k, int c);

// The cell indices of four colours at once, by the rule of J3DMap::indexOf.
inline __m128i indexOf_SIMD(__m128 y, __m128 cr, __m128 cb)
{
    const __m128 scale = _mm_set1_ps(7.999f);
    const __m128i seven = _mm_set1_epi32(7);
    const __m128i iy = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(y, scale)), seven);
    const __m128i icr = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(cr, scale)), seven);
    const __m128i icb = _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(cb, scale)), seven);
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(iy, 6), _mm_slli_epi32(icr, 3)), icb);
}
