#pragma once

#include <algorithm>
#include <cstdint>

#include <emmintrin.h>

// The row kernels of MImage::copy's depth and layout conversions. Each converts n pixels (or n
// samples, for the one-plane kernels) of one row; the buffers never overlap.
namespace mimagekernels {

// An 8-bit code k and a 16-bit sample k x 257 stand for the same k / 255 of full scale, as in
// Little CMS and the colour engine's own 8-bit tables: 8-bit samples widen by 257 and 16-bit
// ones narrow to the nearest code, round(v / 255 x 65535) = round(v / 257). Taking the high byte
// instead put every computed colour half a code low on average (a tenth of the light of a dark
// channel in a gamma-2.2 thumbnail), while widened 8-bit samples narrow back to themselves
// either way.
inline uint8_t nearest8(uint16_t v)
{
    // (t - t / 256) / 256 with t = v + 128 (held at 65535) is round(v / 257) for every v.
    const uint32_t t = std::min<uint32_t>(uint32_t(v) + 128u, 65535u);
    return uint8_t((t - (t >> 8)) >> 8);
}
inline uint16_t widen8(uint8_t k) { return uint16_t(k * 257); }
// nearest8 of eight 16-bit lanes, each answer in its lane's low byte.
inline __m128i nearest8Lanes(__m128i v)
{
    const __m128i t = _mm_adds_epu16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_sub_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Three 16-bit planes into interleaved 8-bit pixels: each sample's nearest code. The SSE2 and
// the scalar form give the same bytes; the first runs unless the vector kernels are switched off.
void planar16ToChunky8x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n);
void planar16ToChunky8x3Scalar(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n);
void planar16ToChunky8x3Sse2(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n);

// Test seam: switches the vector kernels off (false) or back on; on by default.
void setVectorKernelsEnabled(bool enabled);
bool vectorKernelsEnabled();
// Three 16-bit planes into interleaved 16-bit pixels, and back.
void planar16ToChunky16x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint16_t *d, int n);
void chunky16ToPlanar16x3(const uint16_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n);
// Interleaved 8-bit pixels into three 16-bit planes: value x 257.
void chunky8ToPlanar16x3(const uint8_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n);
// n samples: 16-bit to their nearest code, and 8-bit to value x 257.
void narrow16To8(const uint16_t *s, uint8_t *d, int n);
void widen8To16(const uint8_t *s, uint16_t *d, int n);

// --- Unsharp masking ---

// The per-call constants of the unsharp mask. amount is in percent; threshold counts steps of
// 128 sample units (J = H / 2 is where the softening starts); mip shifts the effect right.
// Out-of-range inputs are brought into the ranges the arithmetic is exact for: threshold to
// 0 .. 65535, mip to 0 .. 30, and the scaled difference to +-2^30 before it becomes an int
// (a difference that large saturates the sample at any mip level the pipeline uses).
struct UnsharpParams {
    float factor;
    int32_t H;
    int32_t J;
    int32_t mip;
};
UnsharpParams unsharpParams(int amount, int threshold, int mip);

constexpr float kUnsharpLimit = 1073741824.0f;

// The weighted 5 x 5 sum (weights adding up to 52) around column x of the five rows y - 2 ..
// y + 2 (rows[0] .. rows[4], each at column 0 of the channel), neighbours `step` samples apart.
inline int32_t unsharpBlurSum(const uint16_t *const rows[5], int x, int step)
{
    static constexpr int32_t w[5][5] = {
        {1, 1, 2, 1, 1}, {1, 2, 4, 2, 1}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}, {1, 1, 2, 1, 1}};
    int32_t sum = 0;
    for (int r = 0; r < 5; ++r)
        for (int d = -2; d <= 2; ++d)
            sum += w[r][d + 2] * int32_t(rows[r][std::ptrdiff_t(x + d) * step]);
    return sum;
}

// The sharpened value of sample s whose blur is b.
inline int32_t unsharpSample(int32_t s, int32_t b, const UnsharpParams &p)
{
    const float scaled = std::min(std::max(float(s - b) * p.factor, -kUnsharpLimit), kUnsharpLimit);
    int32_t v = int32_t(scaled);
    if (p.H > 0) {
        const int32_t a = v < 0 ? -v : v;
        if (a < p.J)
            v = 0;
        else if (a < p.H)
            v = int32_t(int64_t(a) * (v > 0 ? v - p.J : v + p.J) / p.J);
    }
    int32_t u = v >> p.mip;
    if (p.mip > 0)
        u += u / 2;
    return std::clamp(s + u, 0, 65535);
}

// One row of the in-place mask: rows[0] .. rows[4] are the rows y - 2 .. y + 2 of the channel at
// column 0, rows[2] holding the original samples of row y; out (which none of the rows may
// share) receives the n sharpened samples. The scalar form steps `step` samples between
// neighbours; the SSE2 form serves planar rows (step 1) and gives the same bits.
void unsharpRowScalar(const uint16_t *const rows[5], int step, uint16_t *out, int n, const UnsharpParams &p);
void unsharpRowSse2(const uint16_t *const rows[5], uint16_t *out, int n, const UnsharpParams &p);

} // namespace mimagekernels
