#pragma once

#include <cstdint>

#include <emmintrin.h>

// Mixing a sample d with a layer result s by a 16-bit coverage a, the same everywhere a layer's
// result goes through its alpha image: (d (65535 - a) + s a) / 65535, rounded to nearest. a = 0
// keeps d and a = 65535 gives s exactly. The sum stays below 2^32.
inline uint16_t blendExact(uint32_t d, uint32_t s, uint32_t a)
{
    return uint16_t((d * (65535u - a) + s * a + 32767u) / 65535u);
}

// Eight lanes of blendExact at once, bit for bit the same: the 32-bit products come from the
// 16-bit multiplies' low and high halves, and v / 65535 for v below 2^32 is
// (v + 1 + (v >> 16)) >> 16.
inline __m128i blendExact8(__m128i d, __m128i s, __m128i a)
{
    const __m128i keep = _mm_xor_si128(a, _mm_set1_epi16(-1)); // 65535 - a
    const __m128i dLo = _mm_mullo_epi16(d, keep), dHi = _mm_mulhi_epu16(d, keep);
    const __m128i sLo = _mm_mullo_epi16(s, a), sHi = _mm_mulhi_epu16(s, a);
    const __m128i rounding = _mm_set1_epi32(32767);
    const __m128i one = _mm_set1_epi32(1);
    auto divide = [&](__m128i x, __m128i y) {
        const __m128i v = _mm_add_epi32(_mm_add_epi32(x, y), rounding);
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(v, one), _mm_srli_epi32(v, 16)), 16);
    };
    const __m128i low = divide(_mm_unpacklo_epi16(dLo, dHi), _mm_unpacklo_epi16(sLo, sHi));
    const __m128i high = divide(_mm_unpackhi_epi16(dLo, dHi), _mm_unpackhi_epi16(sLo, sHi));
    // packs saturates to signed 16 bits: move the 0..65535 results down by 32768 around it.
    const __m128i half = _mm_set1_epi32(32768);
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half)),
                         _mm_set1_epi16(int16_t(0x8000)));
}
