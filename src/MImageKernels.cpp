/*
 * Converts one row of samples at a time between 16-bit planes, interleaved pixels and 8-bit
 * samples, with plain loops and one SSE2 path for planar 16-bit to interleaved 8-bit. That
 * conversion picks its path at each call from a process-wide flag, and the SSE2 path hands its
 * last pixels to the scalar one. Going to 8 bits drops the low byte; going to 16 bits leaves the
 * low byte zero.
 */
#include "MImageKernels.h"

#include <atomic>

#include <emmintrin.h>

namespace mimagekernels {

namespace {
// Relaxed order is enough: the flag guards no other data, and both paths write the same bytes, so
// a row that reads an old value still comes out right.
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

void planar16ToChunky8x3Sse2(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n)
{
    // 16 pixels a round: the high bytes of each plane packed to 16 bytes, interleaved to RGB0
    // quadruples, and each quadruple group squeezed to 12 bytes (two pixels per 64-bit lane,
    // then the two lanes side by side). Stores write exactly 12 bytes, never past the row.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low24 = _mm_set_epi32(0, 0x00ffffff, 0, 0x00ffffff);
    const __m128i next24 = _mm_set_epi32(0x0000ffff, static_cast<int>(0xff000000u), 0x0000ffff, static_cast<int>(0xff000000u));
    const __m128i low6 = _mm_set_epi32(0, 0, 0x0000ffff, -1);
    // In each 64-bit lane R0 G0 B0 0 R1 G1 B1 0 becomes R0 G0 B0 R1 G1 B1 0 0; moving the register
    // down 2 bytes then brings the upper lane's six bytes from offset 8 to offset 6.
    auto squeezeStore = [&](__m128i rgb0, uint8_t *out) {
        const __m128i lanes = _mm_or_si128(_mm_and_si128(rgb0, low24), _mm_and_si128(_mm_srli_epi64(rgb0, 8), next24));
        const __m128i packed = _mm_or_si128(_mm_and_si128(lanes, low6), _mm_andnot_si128(low6, _mm_srli_si128(lanes, 2)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
        const int tail = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
        __builtin_memcpy(out + 8, &tail, 4);
    };
    auto highBytes = [](const uint16_t *s) {
        // The shift leaves 0 to 255 in each word. The pack reads words as signed and saturates, so
        // an unshifted 0x8000 would come out as 0 and 0x1234 as 255.
        const __m128i a = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), 8);
        const __m128i b = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8)), 8);
        return _mm_packus_epi16(a, b);
    };
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i r = highBytes(s0 + x);
        const __m128i g = highBytes(s1 + x);
        const __m128i b = highBytes(s2 + x);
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
    // Takes the 0 to 15 pixels left over: with n = 37 two rounds end at x = 32 and five pixels go
    // here; a row shorter than 16 comes here whole.
    planar16ToChunky8x3Scalar(s0 + x, s1 + x, s2 + x, d + 3 * x, n - x);
}

void planar16ToChunky8x3Scalar(const uint16_t *s0, const uint16_t *s1, const uint16_t *s2, uint8_t *d, int n)
{
    for (int x = 0; x < n; ++x) {
        d[3 * x] = uint8_t(s0[x] >> 8);
        d[3 * x + 1] = uint8_t(s1[x] >> 8);
        d[3 * x + 2] = uint8_t(s2[x] >> 8);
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
        d0[x] = uint16_t(s[3 * x] << 8);
        d1[x] = uint16_t(s[3 * x + 1] << 8);
        d2[x] = uint16_t(s[3 * x + 2] << 8);
    }
}

void narrow16To8(const uint16_t *s, uint8_t *d, int n)
{
    // Truncates without rounding: 0x12FF gives 0x12.
    for (int i = 0; i < n; ++i)
        d[i] = uint8_t(s[i] >> 8);
}

void widen8To16(const uint8_t *s, uint16_t *d, int n)
{
    // 0xFF becomes 0xFF00, not 0xFFFF; narrow16To8 gives the original byte back.
    for (int i = 0; i < n; ++i)
        d[i] = uint16_t(s[i] << 8);
}

} // namespace mimagekernels
