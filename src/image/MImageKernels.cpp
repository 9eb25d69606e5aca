/*
 * Moves rows of image samples between separate planes and interleaved triples at 8 or 16 bits, and
 * sharpens 16-bit rows by adding back their scaled difference from a 5x5 blur. The SSE2 routines
 * work in fixed blocks and pass the remaining samples to their scalar twins, so both must produce
 * the same values or a seam would show near the row's end. A process-wide flag picks the path
 * inside planar16ToChunky8x3 alone; unsharpRowSse2 does not consult it. For sharpening,
 * unsharpParams first turns the user settings into the limits that both row functions then read.
 */
#include "MImageKernels.h"

#include <atomic>

#include <emmintrin.h>

namespace mimagekernels {

namespace {
// Relaxed ordering is enough because the flag publishes no other data; a change takes effect at
// the next call that reads it, not within a row.
std::atomic<bool> g_vectorKernels{true};
} // namespace

void setVectorKernelsEnabled(bool enabled) { g_vectorKernels.store(enabled, std::memory_order_relaxed); }
bool vectorKernelsEnabled() { return g_vectorKernels.load(std::memory_order_relaxed); }

void planar16ToChunky8x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n)
{
    if (vectorKernelsEnabled())
        planar16ToChunky8x3Sse2(s0, s1, s2, d, n);
    else
        planar16ToChunky8x3Scalar(s0, s1, s2, d, n);
}

// Here n counts pixels, so d receives 3 * n bytes. With n = 20 one round covers 16 pixels and the
// scalar call does the last 4; below 16 the scalar call does everything.
void planar16ToChunky8x3Sse2(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n)
{
    // 16 pixels a round: the nearest codes of each plane packed to 16 bytes, interleaved to RGB0
    // quadruples, and each quadruple group squeezed to 12 bytes (two pixels per 64-bit lane,
    // then the two lanes side by side). Stores write exactly 12 bytes, never past the row.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low24 = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
    const __m128i next24 = _mm_set_epi32(0x0000ffff, static_cast<int>(0xff000000u), 0x0000ffff, static_cast<int>(0xff000000u));
    const __m128i low6 = _mm_set_epi32(0, 0, 0x0000ffff, -1);
    auto squeezeStore = [&](__m128i rgb0, uint8_t *out) {
        // Each 64-bit lane holds R0 G0 B0 0 R1 G1 B1 0. The first mask keeps bytes 0-2, and the
        // shift by one byte moves the second pixel down to bytes 3-5, closing the gap left by the
        // zero.
        const __m128i lanes = _mm_or_si128(_mm_and_si128(rgb0, low24), _mm_and_si128(_mm_srli_epi64(rgb0, 8), next24));
        // The upper lane's six bytes start at byte 8 and move down to 6-11, directly behind the
        // lower lane's bytes 0-5.
        const __m128i packed = _mm_or_si128(_mm_and_si128(lanes, low6), _mm_andnot_si128(low6, _mm_srli_si128(lanes, 2)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        __builtin_memcpy(out + 8, &tail, 4);
    };
    auto nearestCodes = [](const uint16_t *s) {
        const __m128i a = nearest8Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
        const __m128i b = nearest8Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8)));
        // The pack reads its inputs as signed 16-bit and saturates to 0..255, so codes in that
        // range pass unchanged and stay in pixel order.
        return _mm_packus_epi16(a, b);
    };
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i r = nearestCodes(s0 + x);
        const __m128i g = nearestCodes(s1 + x);
        const __m128i b = nearestCodes(s2 + x);
        const __m128i rgLo = _mm_unpacklo_epi8(r, g);
        const __m128i rgHi = _mm_unpackhi_epi8(r, g);
        const __m128i b0Lo = _mm_unpacklo_epi8(b, zero);
        const __m128i b0Hi = _mm_unpackhi_epi8(b, zero);
        uint8_t *out = d + 3 * x;
        squeezeStore(_mm_unpacklo_epi16(rgLo, b0Lo), out);
        squeezeStore(_mm_unpackhi_epi16(rgLo, b0Lo), out + 12);
        squeezeStore(_mm_unpacklo_epi16(rgHi, b0Hi), out + 24);
        squeezeStore(_mm_unpackhi_epi16(rgHi, b0Hi), out + 36);
    }
    planar16ToChunky8x3Scalar(s0 + x, s1 + x, s2 + x, d + 3 * x, n - x);
}

void planar16ToChunky8x3Scalar(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n)
{
    for (int x = 0; x < n; ++x) {
        d[3 * x] = nearest8(s0[x]);
        d[3 * x + 1] = nearest8(s1[x]);
        d[3 * x + 2] = nearest8(s2[x]);
    }
}

void planar16ToChunky16x3(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint16_t *d, int n)
{
    for (int x = 0; x < n; ++x) {
        d[3 * x] = s0[x];
        d[3 * x + 1] = s1[x];
        d[3 * x + 2] = s2[x];
    }
}

void chunky16ToPlanar16x3(const uint16_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n)
{
    for (int x = 0; x < n; ++x) {
        d0[x] = s[3 * x];
        d1[x] = s[3 * x + 1];
        d2[x] = s[3 * x + 2];
    }
}

void chunky8ToPlanar16x3(const uint8_t *s, uint16_t *d0, uint16_t *d1, uint16_t *d2, int n)
{
    for (int x = 0; x < n; ++x) {
        d0[x] = widen8(s[3 * x]);
        d1[x] = widen8(s[3 * x + 1]);
        d2[x] = widen8(s[3 * x + 2]);
    }
}

void narrow16To8(const uint16_t *s, uint8_t *d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = nearest8(s[i]);
}

// Buffers must not start at the same address: writing d[0] would overwrite s[1] before it is read.
void widen8To16(const uint8_t *s, uint16_t *d, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = widen8(s[i]);
}

} // namespace mimagekernels

namespace mimagekernels {

// Amount is a percentage, so 150 gives a factor of 1.5. Threshold 1 gives H = 128 and J = 64;
// since H is a multiple of 128, halving is exact and J is nonzero whenever H is, which the
// division by J relies on. Clamping mip to 30 keeps it a valid shift count for 32-bit values.
UnsharpParams unsharpParams(int amount, int threshold, int mip)
{
    UnsharpParams p;
    p.factor = float(double(amount) / 100.0);
    p.H = std::clamp(threshold, 0, 65535) * 128;
    p.J = p.H / 2;
    p.mip = std::clamp(mip, 0, 30);
    return p;
}

// Step is the distance between samples of one channel, so interleaved rows can be processed in
// place of planes; the elements of out between steps are left untouched. The index is widened
// before multiplying so that it cannot overflow int.
void unsharpRowScalar(const uint16_t *const rows[5], int step, uint16_t *out, int n, const UnsharpParams &p)
{
    for (int x = 0; x < n; ++x) {
        const int32_t s = rows[2][std::ptrdiff_t(x) * step];
        const int32_t b = unsharpBlurSum(rows, x, step) / 52;
        out[std::ptrdiff_t(x) * step] = uint16_t(unsharpSample(s, b, p));
    }
}

namespace {

// Four 32-bit lanes of the shared arithmetic: blur sum and original sample in, sharpened and
// clamped value out (still 32-bit).
inline __m128i unsharpFour(__m128i sum, __m128i s, const UnsharpParams &p)
{
    // sum < 2^22 is exact in a float, and a quotient that is not whole lies at least 1/52 from
    // the next integer, far more than a float step below 65536: the truncated float division is
    // the integer division.
    const __m128i blur = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(52.0f)));
    __m128 scaled = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(s, blur)), _mm_set1_ps(p.factor));
    // Limiting before the conversion matters because a float outside the int32 range would convert
    // to INT_MIN, whatever its sign.
    scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(-kUnsharpLimit)), _mm_set1_ps(kUnsharpLimit));
    __m128i v = _mm_cvttps_epi32(scaled);
    // Soft threshold: magnitudes below J become 0, those from J up to H are ramped, and larger
    // ones pass unchanged. With H = 128 and J = 64, 96 becomes 96 * 32 / 64 = 48 and -96 becomes
    // -48. The ramp yields 0 at J and would yield H at H, so there is no jump at either end.
    if (p.H > 0) {
        const __m128i H = _mm_set1_epi32(p.H), J = _mm_set1_epi32(p.J);
        const __m128i sign = _mm_srai_epi32(v, 31);
        // Absolute value without a branch: sign is all ones for negative lanes, so the xor and
        // subtraction negate just those.
        const __m128i a = _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
        const __m128i small = _mm_cmplt_epi32(a, J);
        const __m128i band = _mm_andnot_si128(small, _mm_cmplt_epi32(a, H));
        if (_mm_movemask_epi8(band)) {
            // |v| x (v -+ J) / J in double: the product (< 2^47) is exact, and the quotient
            // truncates like the integer division (see unsharpSample).
            const __m128i positive = _mm_cmpgt_epi32(v, _mm_setzero_si128());
            const __m128i t = _mm_or_si128(_mm_and_si128(positive, _mm_sub_epi32(v, J)),
                                           _mm_andnot_si128(positive, _mm_add_epi32(v, J)));
            const __m128d Jd = _mm_set1_pd(double(p.J));
            const __m128i q01 = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(a), _mm_cvtepi32_pd(t)), Jd));
            const __m128i q23 = _mm_cvttpd_epi32(_mm_div_pd(
                _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(a, 8)), _mm_cvtepi32_pd(_mm_srli_si128(t, 8))), Jd));
            // Each double conversion fills only the low two lanes, so the two halves are joined
            // here.
            const __m128i q = _mm_unpacklo_epi64(q01, q23);
            v = _mm_or_si128(_mm_and_si128(band, q), _mm_andnot_si128(band, v));
        }
        v = _mm_andnot_si128(small, v);
    }
    __m128i u = _mm_sra_epi32(v, _mm_cvtsi32_si128(p.mip));
    // Above level 0 the shifted value grows by half, with the half truncated toward zero: 100 at
    // mip 1 becomes 50 + 25 = 75. Adding the sign bit first provides that truncation for
    // negatives, so -3 gains -1 rather than -2.
    if (p.mip > 0)
        u = _mm_add_epi32(u, _mm_srai_epi32(_mm_add_epi32(u, _mm_srli_epi32(u, 31)), 1));
    __m128i r = _mm_add_epi32(s, u);
    // SSE2 has no 32-bit min or max, so negative lanes are cleared through their sign mask and
    // lanes above 65535 are replaced through a compare.
    r = _mm_andnot_si128(_mm_srai_epi32(r, 31), r);
    const __m128i max16 = _mm_set1_epi32(65535);
    const __m128i over = _mm_cmpgt_epi32(r, max16);
    return _mm_or_si128(_mm_and_si128(over, max16), _mm_andnot_si128(over, r));
}

} // namespace

// Handles adjacent samples only. Every row must be readable from two samples before its start to
// two past n, and out must not overlap the rows, because the next round reads again the last two
// samples of the current block.
void unsharpRowSse2(const uint16_t *const rows[5], uint16_t *out, int n, const UnsharpParams &p)
{
    // The kernel is A x (r-1 + 2 r0 + r+1) + B x (r-2 + r+2) with the row weights
    // A = (1 2 4 2 1) and B = (1 1 2 1 1); eight samples a round in two halves of 32-bit lanes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128i v1[5][2], v2[5][2];
        for (int d = -2; d <= 2; ++d) {
            __m128i r[5][2];
            for (int k = 0; k < 5; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + x + d));
                r[k][0] = _mm_unpacklo_epi16(v, zero);
                r[k][1] = _mm_unpackhi_epi16(v, zero);
            }
            for (int h = 0; h < 2; ++h) {
                // Vertical sums are formed once per horizontal offset d, stored at index d + 2,
                // with h choosing the low or high four samples.
                v1[d + 2][h] = _mm_add_epi32(_mm_add_epi32(r[1][h], r[3][h]), _mm_slli_epi32(r[2][h], 1));
                v2[d + 2][h] = _mm_add_epi32(r[0][h], r[4][h]);
            }
        }
        __m128i result[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i ones = _mm_add_epi32(
                _mm_add_epi32(_mm_add_epi32(v1[0][h], v1[4][h]), _mm_add_epi32(v2[0][h], v2[4][h])),
                _mm_add_epi32(v2[1][h], v2[3][h]));
            const __m128i twos = _mm_add_epi32(_mm_add_epi32(v1[1][h], v1[3][h]), v2[2][h]);
            // Grouping by weight 1, 2 and 4 replaces multiplications with shifts. The weights
            // total 4 * 10 + 2 * 6 = 52, the divisor in unsharpFour, so a flat area blurs to
            // itself and comes out unchanged.
            const __m128i sum = _mm_add_epi32(_mm_add_epi32(ones, _mm_slli_epi32(twos, 1)), _mm_slli_epi32(v1[2][h], 2));
            const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[2] + x));
            const __m128i s = h == 0 ? _mm_unpacklo_epi16(centre, zero) : _mm_unpackhi_epi16(centre, zero);
            result[h] = unsharpFour(sum, s, p);
        }
        // SSE2 packs 32-bit lanes only with signed saturation, so 0..65535 is shifted to
        // -32768..32767 first and the xor undoes it: 65535 packs as 32767 and returns to 65535.
        const __m128i packed = _mm_xor_si128(
            _mm_packs_epi32(_mm_sub_epi32(result[0], bias32), _mm_sub_epi32(result[1], bias32)), bias16);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), packed);
    }
    // Advancing the row pointers keeps the left neighbours reachable at negative offsets, so the
    // scalar tail sees the same surroundings as a full scalar pass.
    const uint16_t *const rest[5] = {rows[0] + x, rows[1] + x, rows[2] + x, rows[3] + x, rows[4] + x};
    unsharpRowScalar(rest, 1, out + x, n - x, p);
}

} // namespace mimagekernels
