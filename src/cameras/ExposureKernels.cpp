/*
 * Scales 16-bit samples in place by an exposure gain, optionally blended through weights, and
 * expands 14-bit samples. exposureGain prepares the gain and clip level that the exposure and
 * blend runs take. Those runs treat whole groups of eight in single precision and the remainder
 * through the two single-sample helpers, which SSE2 and scalar versions share. Where a run starts
 * and ends therefore decides which arithmetic a sample gets, and splitting it at another place can
 * change results by a step.
 */
#include "ExposureKernels.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace exposurekernels {

namespace {

// maxps and minps: the second operand unless the first is larger (smaller).
inline float exposureMax(float a, float b) { return a > b ? a : b; }
inline float exposureMin(float a, float b) { return a < b ? a : b; }
// nearbyint follows the current rounding mode, by default ties to even like the SSE2 conversion:
// 2.5 gives 2, where std::round would give 3 and part the twins.
inline uint16_t roundedSample(float v) { return uint16_t(std::nearbyint(v)); }

// Eight 32-bit results of 0..65535 (two vectors) to eight 16-bit samples: packs saturates to
// signed 16 bits, so the values go down by 32768 around it.
inline __m128i packUnsigned(__m128i low, __m128i high)
{
    // SSE2 has only the signed pack for 32-bit values. 40000 becomes 7232, passes unsaturated, and
    // the flipped top bit restores 40000.
    const __m128i half = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half)),
                         _mm_set1_epi16(int16_t(0x8000)));
}

inline __m128i load8(const uint16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store8(uint16_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
// Interleaving with zeros widens without a sign, so samples above 32767 stay positive.
inline __m128 lowFloats(__m128i v) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())); }
inline __m128 highFloats(__m128i v) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128())); }

inline uint16_t exposureSingle(uint16_t s, const ExposureGain &g)
{
    // Truncation differs from the groups' rounding: 1001 at gain 1.5 gives 1501 here and 1502 in a
    // group.
    const double v = std::trunc(double(s) * g.gain);
    return uint16_t(std::clamp(v, 0.0, double(g.clip)));
}

inline uint16_t exposureBlendSingle(uint16_t s, uint16_t m, const ExposureGain &g)
{
    // Without this exit a weight of 0 would lower the sample: 1000 x 65535 >> 16 is 999.
    if (m == 0)
        return s;
    const double x = std::min(double(s) * g.gain, double(g.clip));
    // The sum fits 32 bits, since the weights add up to 65535 and neither s nor x exceeds 65535.
    return uint16_t((uint32_t(s) * (65535u - m) + uint32_t(double(m) * x)) >> 16);
}

} // namespace

ExposureGain exposureGain(double exposure, long long rawRange)
{
    ExposureGain g;
    g.gain = std::exp2(exposure);
    g.gainF = float(g.gain);
    // The range times the gain, rounded to single precision, plus one half, truncated.
    const double clip = double(float(double(rawRange) * g.gain)) + 0.5;
    // Comparing before the cast keeps the conversion to int in range. A range of 16383 at exposure
    // -1 gives 8191.5 + 0.5, so clip is 8192; at exposure 0 or above, a range of 65535 stays at
    // 65535.
    g.clip = clip >= 65535.0 ? 65535 : clip > 0.0 ? int(clip) : 0;
    g.clipF = float(g.clip);
    return g;
}

void exposureRunSse2(uint16_t *samples, std::ptrdiff_t n, const ExposureGain &g)
{
    const __m128 gain = _mm_set1_ps(g.gainF);
    const __m128 clip = _mm_set1_ps(g.clipF);
    const __m128 zero = _mm_setzero_ps();
    // Limiting comes before the conversion, which cannot represent floats beyond 32 bits, and
    // keeps the results within what packUnsigned accepts.
    auto scale4 = [&](__m128 s) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(s, gain), zero), clip)); };
    std::ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i s = load8(samples + i);
        store8(samples + i, packUnsigned(scale4(lowFloats(s)), scale4(highFloats(s))));
    }
    for (; i < n; ++i)
        samples[i] = exposureSingle(samples[i], g);
}

void exposureRunScalar(uint16_t *samples, std::ptrdiff_t n, const ExposureGain &g)
{
    // The same split as the SSE2 loop: of 20 samples, 16 go by group arithmetic and 4 singly.
    const std::ptrdiff_t groups = n / 8 * 8;
    for (std::ptrdiff_t i = 0; i < groups; ++i)
        samples[i] = roundedSample(exposureMin(exposureMax(float(samples[i]) * g.gainF, 0.0f), g.clipF));
    for (std::ptrdiff_t i = groups; i < n; ++i)
        samples[i] = exposureSingle(samples[i], g);
}

void exposureBlendRunSse2(uint16_t *samples, const uint16_t *weights, std::ptrdiff_t n, const ExposureGain &g)
{
    const __m128 gain = _mm_set1_ps(g.gainF);
    const __m128 clip = _mm_set1_ps(g.clipF);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(65535.0f);
    const __m128 inverse = _mm_set1_ps(1.0f / 65536.0f);
    const __m128i full = _mm_set1_epi32(65535);
    auto blend4 = [&](__m128 s, __m128i m) {
        const __m128 x = _mm_min_ps(_mm_mul_ps(s, gain), clip);
        // Weight 0 has no exit of its own here: 1000 comes to 999.98 and rounds back to 1000,
        // while 40000 comes to 39999.39 and gives 39999.
        const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(m), x), _mm_mul_ps(s, _mm_cvtepi32_ps(_mm_sub_epi32(full, m))));
        return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(b, inverse), zero), top));
    };
    std::ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i s = load8(samples + i);
        const __m128i m = load8(weights + i);
        store8(samples + i,
               packUnsigned(blend4(lowFloats(s), _mm_unpacklo_epi16(m, _mm_setzero_si128())),
                            blend4(highFloats(s), _mm_unpackhi_epi16(m, _mm_setzero_si128()))));
    }
    for (; i < n; ++i)
        samples[i] = exposureBlendSingle(samples[i], weights[i], g);
}

void exposureBlendRunScalar(uint16_t *samples, const uint16_t *weights, std::ptrdiff_t n, const ExposureGain &g)
{
    const std::ptrdiff_t groups = n / 8 * 8;
    for (std::ptrdiff_t i = 0; i < groups; ++i) {
        const float s = float(samples[i]);
        const float x = exposureMin(s * g.gainF, g.clipF);
        // Both products are rounded to single precision before the sum, as in the SSE2 twin; a
        // fused multiply-add would skip one rounding and could change the last bit.
        const float b = float(weights[i]) * x + s * float(65535 - int(weights[i]));
        samples[i] = roundedSample(exposureMin(exposureMax(b * (1.0f / 65536.0f), 0.0f), 65535.0f));
    }
    for (std::ptrdiff_t i = groups; i < n; ++i)
        samples[i] = exposureBlendSingle(samples[i], weights[i], g);
}

void preColorRunSse2(uint16_t *samples, std::ptrdiff_t n)
{
    std::ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i s = load8(samples + i);
        // Two saturating doublings make the factor 4: 10000 goes to 20000 and 40000, while 16384
        // goes to 32768 and then stops at 65535.
        const __m128i twice = _mm_adds_epu16(s, s);
        store8(samples + i, _mm_adds_epu16(twice, twice));
    }
    // The remainder can go to the scalar twin because groups and single samples share one rule
    // here.
    preColorRunScalar(samples + i, n - i);
}

void preColorRunScalar(uint16_t *samples, std::ptrdiff_t n)
{
    // 16383 gives 65532, the largest product that fits; 4 x 16384 would wrap to 0 in 16 bits.
    for (std::ptrdiff_t i = 0; i < n; ++i)
        samples[i] = samples[i] < 16384 ? uint16_t(4 * samples[i]) : uint16_t(65535);
}

} // namespace exposurekernels
