// The SSE2 form of the histogram data's levels stretch.
#include "HistogramAssetData.h"

#include "MImage.h"
#include "MImageKernels.h"

#include <emmintrin.h>

bool HistogramAssetData::applyDataSIMD(MImage *image, QSize size, int low, int high, int bits) const
{
    if (m_snSIMDVersion < 2 || !mimagekernels::vectorKernelsEnabled())
        return applyData(image, size, low, high, bits);
    if (!stretchable(image, size, low, high, bits, "HistogramAssetData::applyDataSIMD"))
        return false;
    const float scale = stretchScale(low, high, bits);
    const __m128 vScale = _mm_set1_ps(scale);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(65535.0f);
    const __m128i vLow = _mm_set1_epi32(low);
    const __m128i izero = _mm_setzero_si128();
    // packs saturates to signed 16 bits: results are moved down by 32768 around it.
    const __m128i half = _mm_set1_epi32(32768);
    // Flipping the top bit adds the 32768 back: a result of 40000 becomes 7232, passes the pack
    // unsaturated, and 7232 ^ 0x8000 is 40000 again.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    auto stretch4 = [&](__m128i samples) {
        const __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(samples, vLow)), vScale);
        // The limits come before the conversion, which turns floats beyond the int range into
        // 0x80000000. v is the first operand of the max, so a value that is not a number yields
        // zero, as in stretchSample().
        return _mm_sub_epi32(_mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top)), half);
    };
    const int width = size.width();
    for (int k = 0; k < image->numChannels(); ++k)
        for (int y = 0; y < size.height(); ++y) {
            uint16_t *row = image->data16() + k * image->planeWords() + std::ptrdiff_t(y) * image->rowWords();
            int x = 0;
            // Rows start on 16 bytes, so each group is one aligned block.
            for (; x + 8 <= width; x += 8) {
                auto *block = reinterpret_cast<__m128i *>(row + x);
                const __m128i samples = _mm_load_si128(block);
                // Pairing with zero widens the samples as unsigned; the low and high halves go
                // back through the pack in the same order.
                const __m128i low4 = stretch4(_mm_unpacklo_epi16(samples, izero));
                const __m128i high4 = stretch4(_mm_unpackhi_epi16(samples, izero));
                _mm_store_si128(block, _mm_xor_si128(_mm_packs_epi32(low4, high4), flip));
            }
            // A width of 21 leaves 5 samples for this loop after two groups of eight.
            for (; x < width; ++x)
                row[x] = stretchSample(row[x], low, scale);
        }
    return true;
}
