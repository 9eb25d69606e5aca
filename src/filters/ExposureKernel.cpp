/*
 * Scales or remaps 16-bit samples in place, optionally mixing each result with the old sample by a
 * weight. applyGain derives the constants once, then sends every row of every plane through one
 * run function; applyTable does its lookups directly. The SSE2 and scalar runs must agree bit for
 * bit, because the SSE2 run finishes each row with the scalar one, so a change to one belongs in
 * the other too.
 */
#include "ExposureKernel.h"

#include "AlphaBlend.h"
#include "MImage.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace exposurekernel {

namespace {

// maxps and minps answer the second operand unless the first is larger (smaller); the twin keeps
// that, so a NaN lane comes out alike.
inline float gainMax(float a, float b) { return a > b ? a : b; }
inline float gainMin(float a, float b) { return a < b ? a : b; }

// The lower limit comes first: a NaN, such as 0 times an infinite gain, fails the comparison in
// gainMax and becomes 0.
inline float gainScaled(float f, const GainConstants &g) { return gainMin(gainMax(f * g.gain, 0.0f), g.whiteF); }

// cvtps2dq under the default rounding mode: to nearest, ties to even.
inline uint16_t gainRounded(float v) { return uint16_t(std::lrintf(v)); }

// Eight 32-bit results of 0..65535 to eight 16-bit samples: packs saturates to signed 16 bits, so
// the values are moved down by 32768 around it.
inline __m128i gainPack(__m128i low, __m128i high)
{
    // For example, 65535 moves to 32767 and 0 to -32768, both within the signed range; flipping
    // the top bit afterwards restores 65535 and 0. Packed directly, everything above 32767 would
    // saturate.
    const __m128i half = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half)),
                         _mm_set1_epi16(int16_t(0x8000)));
}

// Interleaving with zeros widens the samples as unsigned values, so those above 32767 do not turn
// negative.
inline __m128 gainLow(__m128i v) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())); }
inline __m128 gainHigh(__m128i v) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128())); }

using RowRun = void (*)(uint16_t *, const uint16_t *, int, const GainConstants &);

} // namespace

GainConstants gainConstants(double gain)
{
    GainConstants g;
    g.gain = float(gain);
    // 65535 x gain in double, rounded to single precision, then half up; capped before it
    // becomes an int.
    const double white = std::trunc(double(float(65535.0 * gain)) + 0.5);
    // A gain of 0.5 gives 32767.5 + 0.5, so white is 32768; a gain of 2 gives 131070, capped at
    // 65535.
    g.white = int(std::clamp(white, 0.0, 65535.0));
    g.whiteF = float(g.white);
    return g;
}

void gainRunSse2(uint16_t *samples, const uint16_t *weights, int n, const GainConstants &g)
{
    const __m128 gain = _mm_set1_ps(g.gain);
    const __m128 white = _mm_set1_ps(g.whiteF);
    const __m128 zero = _mm_setzero_ps();
    // The vector form of gainScaled and gainRounded. The operand order of max and min decides what
    // a NaN becomes, so it must not be swapped.
    auto scale4 = [&](__m128 f) { return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(f, gain), zero), white)); };
    int x = 0;
    if (!weights) {
        for (; x + 8 <= n; x += 8) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + x));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(samples + x), gainPack(scale4(gainLow(s)), scale4(gainHigh(s))));
        }
    } else {
        for (; x + 8 <= n; x += 8) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + x));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + x));
            const __m128i t = gainPack(scale4(gainLow(s)), scale4(gainHigh(s)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(samples + x), blendExact8(s, t, w));
        }
    }
    // The 0 to 7 samples left over: with n = 19, two steps cover 16 and the twin does 3. Null
    // weights are passed on as null, not offset by x.
    gainRunScalar(samples + x, weights ? weights + x : nullptr, n - x, g);
}

void gainRunScalar(uint16_t *samples, const uint16_t *weights, int n, const GainConstants &g)
{
    if (!weights) {
        for (int x = 0; x < n; ++x)
            samples[x] = gainRounded(gainScaled(float(samples[x]), g));
        return;
    }
    for (int x = 0; x < n; ++x)
        samples[x] = blendExact(samples[x], gainRounded(gainScaled(float(samples[x]), g)), weights[x]);
}

void applyGain(MImage &image, const MImage *alpha, double gain, bool simd)
{
    const GainConstants g = gainConstants(gain);
    const RowRun run = simd ? gainRunSse2 : gainRunScalar;
    const int width = image.paddedWidth();
    for (int c = 0; c < image.numChannels(); ++c) {
        uint16_t *plane = image.data16() + c * image.planeWords();
        for (int y = 0; y < image.paddedHeight(); ++y) {
            // The alpha image has a single plane, so every channel reads the same weights row,
            // with no plane offset.
            const uint16_t *weights = alpha ? alpha->data16() + std::ptrdiff_t(y) * image.rowWords() : nullptr;
            run(plane + std::ptrdiff_t(y) * image.rowWords(), weights, width, g);
        }
    }
}

void applyTable(MImage &image, const MImage *alpha, const uint16_t *table)
{
    const int width = image.paddedWidth();
    for (int c = 0; c < image.numChannels(); ++c) {
        uint16_t *plane = image.data16() + c * image.planeWords();
        for (int y = 0; y < image.paddedHeight(); ++y) {
            uint16_t *row = plane + std::ptrdiff_t(y) * image.rowWords();
            if (!alpha) {
                // Any 16-bit value may be an index, so the table must hold all 65536 entries.
                for (int x = 0; x < width; ++x)
                    row[x] = table[row[x]];
                continue;
            }
            const uint16_t *weights = alpha->data16() + std::ptrdiff_t(y) * image.rowWords();
            // Weight 0 keeps the sample, so those pixels skip both lookup and blend.
            for (int x = 0; x < width; ++x)
                if (weights[x] != 0)
                    row[x] = blendExact(row[x], table[row[x]], weights[x]);
        }
    }
}

} // namespace exposurekernel
