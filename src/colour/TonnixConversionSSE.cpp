// The SSE2 forms of the 16-bit Lab-to-RGB conversion: the arithmetic of TonnixLabToRgb.h on two
// groups of four pixels at once, with the branches of the CIE formulas taken by lane masks.
#include "TonnixConversion.h"

#include "MImage.h"
#include "TonnixLabToRgb.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

// The conversion's constants and colour space broadcast to four lanes, once per call.
struct LabVectors
{
    __m128 lScale = _mm_set1_ps(tonnixlab::kLScale);
    __m128 inv256 = _mm_set1_ps(tonnixlab::kInv256);
    __m128 v128 = _mm_set1_ps(128.0f);
    __m128 v16 = _mm_set1_ps(16.0f);
    __m128 inv116 = _mm_set1_ps(tonnixlab::kInv116);
    __m128 epsilon = _mm_set1_ps(tonnixlab::kEpsilon);
    __m128 kappa = _mm_set1_ps(tonnixlab::kKappa);
    __m128 epsilonKappa = _mm_set1_ps(tonnixlab::kEpsilonKappa);
    __m128 invKappa = _mm_set1_ps(tonnixlab::kInvKappa);
    __m128 v002 = _mm_set1_ps(0.002f);
    __m128 v005 = _mm_set1_ps(0.005f);
    __m128 v116 = _mm_set1_ps(116.0f);
    __m128 v65535 = _mm_set1_ps(65535.0f);
    __m128 zero = _mm_setzero_ps();
    __m128 one = _mm_set1_ps(1.0f);
    __m128 white[3];
    __m128 m[3][3];

    // Fills the members that depend on the colour space; the constants above already have their
    // values. m[k][c] weighs X, Y or Z (c = 0, 1, 2) for output channel k.
    explicit LabVectors(const tonnixlab::Setup &s)
    {
        for (int k = 0; k < 3; ++k) {
            white[k] = _mm_set1_ps(s.white[k]);
            for (int c = 0; c < 3; ++c)
                m[k][c] = _mm_set1_ps(s.m[k][c]);
        }
    }
};

// mask ? a : b, lane by lane.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Computes both branches for the four lanes and picks one per lane, so the unused result is simply
// dropped. The comparison is strict, as in the scalar inverseF: a cube equal to epsilon stays the
// cube.
inline __m128 inverseF(const LabVectors &v, __m128 f)
{
    const __m128 cube = _mm_mul_ps(_mm_mul_ps(f, f), f);
    const __m128 linear = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(f, v.v116), v.v16), v.invKappa);
    return select(_mm_cmplt_ps(cube, v.epsilon), linear, cube);
}

// Four pixels' L, a and b codes (as floats) to their three table indices.
inline void labToIndices(const LabVectors &v, __m128 uL, __m128 ua, __m128 ub, __m128i index[3])
{
    // Follows convertPixel operation by operation; regrouping a product or a sum here could change
    // the last bit and part the two forms. Codes (65280, 32768, 32768) give L = 100 and a = b = 0,
    // so f and yr are 1 and X, Y, Z come out as the white, to within float rounding.
    const __m128 L = _mm_mul_ps(uL, v.lScale);
    const __m128 a = _mm_sub_ps(_mm_mul_ps(ua, v.inv256), v.v128);
    const __m128 b = _mm_sub_ps(_mm_mul_ps(ub, v.inv256), v.v128);
    const __m128 f = _mm_mul_ps(_mm_add_ps(L, v.v16), v.inv116);
    const __m128 yr = select(_mm_cmplt_ps(v.epsilonKappa, L), _mm_mul_ps(_mm_mul_ps(f, f), f), _mm_mul_ps(L, v.invKappa));
    const __m128 fyLinear = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(yr, v.kappa), v.v16), v.inv116);
    // Where yr is at or below epsilon, fy is computed anew from yr instead of taken from f, as in
    // the scalar form.
    const __m128 fy = select(_mm_cmplt_ps(v.epsilon, yr), f, fyLinear);
    const __m128 fx = _mm_add_ps(_mm_mul_ps(a, v.v002), fy);
    const __m128 fz = _mm_sub_ps(fy, _mm_mul_ps(b, v.v005));
    const __m128 X = _mm_mul_ps(inverseF(v, fx), v.white[0]);
    const __m128 Y = _mm_mul_ps(yr, v.white[1]);
    const __m128 Z = _mm_mul_ps(inverseF(v, fz), v.white[2]);
    for (int k = 0; k < 3; ++k) {
        const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, v.m[k][0]), _mm_mul_ps(Y, v.m[k][1])), _mm_mul_ps(Z, v.m[k][2]));
        // maxps returns its second operand for a NaN, so with c first a NaN becomes 0. The two
        // limits keep the index in 0..65535.
        const __m128 limited = _mm_min_ps(_mm_max_ps(c, v.zero), v.one);
        index[k] = _mm_cvtps_epi32(_mm_mul_ps(limited, v.v65535));
    }
}

// Eight pixels whose codes are in the three eight-lane vectors: their table indices.
inline void eightPixels(const LabVectors &v, __m128i L, __m128i a, __m128i b, int32_t (*index)[8])
{
    // Interleaving with zero widens the codes as unsigned: 40000 stays 40000 although the lanes
    // count as signed. The low halves carry pixels 0 to 3, the high halves pixels 4 to 7.
    const __m128i zero = _mm_setzero_si128();
    __m128i low[3], high[3];
    labToIndices(v, _mm_cvtepi32_ps(_mm_unpacklo_epi16(L, zero)), _mm_cvtepi32_ps(_mm_unpacklo_epi16(a, zero)),
                 _mm_cvtepi32_ps(_mm_unpacklo_epi16(b, zero)), low);
    labToIndices(v, _mm_cvtepi32_ps(_mm_unpackhi_epi16(L, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(a, zero)),
                 _mm_cvtepi32_ps(_mm_unpackhi_epi16(b, zero)), high);
    for (int k = 0; k < 3; ++k) {
        // Aligned stores, so the caller's index array must start on 16 bytes; its rows are 32
        // bytes long, which keeps each row and its middle aligned too.
        _mm_store_si128(reinterpret_cast<__m128i *>(index[k]), low[k]);
        _mm_store_si128(reinterpret_cast<__m128i *>(index[k] + 4), high[k]);
    }
}

} // namespace

void CTonnixConversion::DoLabToRGBPlanarSIMD()
{
    if (!m_sbHasSSE2) {
        DoLabToRGBSinglePlanar();
        return;
    }
    // Must come before setupFor, which takes the m_pOutLut that this call makes current.
    InitGammaLut();
    const tonnixlab::Setup setup = tonnixlab::setupFor(m_params, m_pOutLut);
    const LabVectors vectors(setup);
    // A band may reach past the image: 4 rows from row 8 end at row 10 when the padded height is
    // 10.
    const int lastRow = std::min(m_nStripRow + m_nStripRows, m_pImage->paddedHeight());
    const int columns = m_pImage->paddedWidth();
    const std::ptrdiff_t plane = m_pImage->planeWords();
    alignas(16) int32_t index[3][8];
    for (int row = m_nStripRow; row < lastRow; ++row) {
        uint16_t *p[3];
        p[0] = m_pImage->data16() + std::ptrdiff_t(row) * m_pImage->rowWords();
        p[1] = p[0] + plane;
        p[2] = p[0] + 2 * plane;
        int x = 0;
        // Rows and planes start on 16 bytes, so every group of eight is one aligned load.
        for (; x + 8 <= columns; x += 8) {
            // The three planes are read before the loop below writes to one of them, since each
            // output code depends on L, a and b together.
            eightPixels(vectors, _mm_load_si128(reinterpret_cast<const __m128i *>(p[0] + x)),
                        _mm_load_si128(reinterpret_cast<const __m128i *>(p[1] + x)),
                        _mm_load_si128(reinterpret_cast<const __m128i *>(p[2] + x)), index);
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 8; ++i)
                    p[k][x + i] = setup.lut[k][index[k][i]];
        }
        // With 21 columns the vector loop covers 0 to 15 and this one 16 to 20.
        for (; x < columns; ++x)
            tonnixlab::convertPixel(setup, p[0][x], p[1][x], p[2][x]);
    }
}

void CTonnixConversion::DoLabToRGBChunkySIMD()
{
    if (!m_sbHasSSE2) {
        DoLabToRGBSingleChunky();
        return;
    }
    InitGammaLut();
    const tonnixlab::Setup setup = tonnixlab::setupFor(m_params, m_pOutLut);
    const LabVectors vectors(setup);
    const int lastRow = std::min(m_nStripRow + m_nStripRows, m_pImage->paddedHeight());
    const int columns = m_pImage->paddedWidth();
    const int step = m_pImage->nextPixel16();
    // Holds the unsigned codes as bit patterns in signed lanes; eightPixels widens them as
    // unsigned.
    alignas(16) int16_t codes[3][8];
    alignas(16) int32_t index[3][8];
    for (int row = m_nStripRow; row < lastRow; ++row) {
        uint16_t *p = m_pImage->data16() + std::ptrdiff_t(row) * m_pImage->rowWords();
        int x = 0;
        // p moves along with x, so the closing loop goes on from the first pixel left over.
        // Channels past the third keep their codes.
        for (; x + 8 <= columns; x += 8, p += 8 * step) {
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 3; ++k)
                    codes[k][i] = int16_t(p[i * step + k]);
            eightPixels(vectors, _mm_load_si128(reinterpret_cast<const __m128i *>(codes[0])),
                        _mm_load_si128(reinterpret_cast<const __m128i *>(codes[1])),
                        _mm_load_si128(reinterpret_cast<const __m128i *>(codes[2])), index);
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 3; ++k)
                    p[i * step + k] = setup.lut[k][index[k][i]];
        }
        // A padded width that is no multiple of eight ends pixel by pixel, inside the row.
        for (; x < columns; ++x, p += step)
            tonnixlab::convertPixel(setup, p[0], p[1], p[2]);
    }
}
