/*
 * Applies a 3 x 3 matrix, with optional lookup tables before and after it, to planar 16-bit images
 * and 32-bit QImages in place, and from planar 8-bit to 16-bit images or back. The template
 * arguments 0, 1 and 3 count the tables on a side. A planar entry template checks its arguments,
 * limits the maxima and hands over to its SSE form when s_nSIMDVersion is 2 or more; the two-image
 * SSE forms hand on to AVX2 when the processor has it and the switch permits. An 8-bit planar
 * source needs its linear table filled by linearOf8BitCodes first.
 */
#include "TonnixMatrixKernels.h"

#include "MAssert.h"
#include "MImage.h"
#include "TonnixConversion.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>

#include <emmintrin.h>
#include <immintrin.h>

namespace {

// Entries in one 16-bit-indexed table. Three tables lie back to back, so channel 2 starts at entry
// 131072; the type is pointer-wide because it enters pointer arithmetic.
constexpr std::ptrdiff_t kTable16 = 65536;
// Entries in one 8-bit-indexed table; with three tables channel 2 starts at entry 512.
constexpr int kTable8 = 256;

// The region a planar kernel converts and its per-call constants.
struct PlanarRegion
{
    int columns; // whole blocks of eight
    int rows;
    float inScale;
    float outScale;

    // nWidth and nHeight count picture columns and rows without pads; they are cut to the image's
    // size before both pads are added, and the region starts at the top-left pad corner. nMaxIn
    // must not be 0, because its reciprocal is taken; the entry templates see to that with
    // limitCode.
    PlanarRegion(const MImage &image, int nMaxIn, int nMaxOut, int nWidth, int nHeight)
    {
        const int width = nWidth > 0 ? std::min(nWidth, image.width()) + 2 * image.pad() : image.paddedWidth();
        // A width of 100 with a pad of 4 gives 108, rounded up to 112. The rows of the images must
        // therefore have room for up to seven columns more than were asked for, and those columns
        // are converted too.
        columns = (width + 7) & ~7;
        rows = nHeight > 0 ? std::min(nHeight, image.height()) + 2 * image.pad() : image.paddedHeight();
        // The scalar and vector forms multiply by this one reciprocal. Dividing by nMaxIn in one
        // of them could give a different last bit.
        inScale = 1.0f / float(nMaxIn);
        outScale = float(nMaxOut);
    }
};

// The target's planes 0 to 2 past the region a one-pass kernel converts, set to 0: a tile's
// columns and rows past the image's edge and its pads hold no picture, and the target is a fresh
// image whose bytes are a pooled block's leftovers. Its rows have room for the region's rounding.
template <typename T> void clearBeyond(MImage &target, const PlanarRegion &region)
{
    // Width and height include the pads, so the loop below covers whole planes. The strides are
    // turned from bytes into elements of T, as the pointers step in elements.
    const int width = target.paddedWidth(), height = target.paddedHeight();
    const std::ptrdiff_t row = target.rowBytes() / std::ptrdiff_t(sizeof(T));
    const std::ptrdiff_t plane = target.planeBytes() / std::ptrdiff_t(sizeof(T));
    T *const origin = reinterpret_cast<T *>(target.data8());
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < height; ++y) {
            // A row below the region is cleared whole, a row inside it from the first unconverted
            // column. The width test matters: with 112 columns converted and a padded width of
            // 108, the fill would otherwise start past its own end.
            T *line = origin + k * plane + y * row;
            if (y >= region.rows)
                std::fill(line, line + width, T(0));
            else if (region.columns < width)
                std::fill(line + region.columns, line + width, T(0));
        }
}

// Channel k's table of a kind: none, the one shared table, or table k of three.
template <int kind, typename T> const T *channelTable(const T *tables, int k, std::ptrdiff_t size)
{
    // For kind 0 the pointer comes back as it was, null included, and the kernels that allow kind
    // 0 do not read through it. For kind 3, k = 2 and size 65536 the result is tables + 131072.
    return kind == 3 ? tables + k * size : tables;
}

// Zero, negative and too large values all mean the full range: with max 65535, both 0 and 70000
// give 65535, while 4095 stays. The result is at least 1, so its reciprocal is finite.
inline int limitCode(int value, int max)
{
    return value > max || value <= 0 ? max : value;
}

// The comparisons of minps and maxps, so that the scalar twin gives their bits for every input.
inline float minLikeSse(float a, float b) { return a < b ? a : b; }
// The value to limit must be the first argument: a comparison with NaN is false, so
// maxLikeSse(NaN, 0) is 0, whereas swapped arguments would let the NaN through.
inline float maxLikeSse(float a, float b) { return a > b ? a : b; }

// The matrix and output scale of the SSE forms, each coefficient in all four lanes.
struct SseMatrix
{
    // m[i][k] is the share of input channel k in output channel i.
    __m128 m[3][3];
    __m128 outScale;

    SseMatrix(const FMatrixType &matrix, float scale)
    {
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                m[i][k] = _mm_set1_ps(matrix.m[i][k]);
        outScale = _mm_set1_ps(scale);
    }
};

// Entries codes[0..7] of a 16-bit table, built in a register: gathered through memory, a vector
// load of eight narrow stores waits for them to retire.
inline __m128i lookup8(const uint16_t *table, const uint16_t *codes)
{
    // The setr form puts codes[0] in the lowest lane, so the lanes have the order of the pixels in
    // memory. The casts to short keep the 16 bits.
    return _mm_setr_epi16(short(table[codes[0]]), short(table[codes[1]]), short(table[codes[2]]),
                          short(table[codes[3]]), short(table[codes[4]]), short(table[codes[5]]),
                          short(table[codes[6]]), short(table[codes[7]]));
}

// The eight linear pixels of x (channel, low and high four) through the matrix, limited to 0..1,
// scaled and rounded to nearest even, then through the output tables when there are any; the
// codes of channel i go to d[i] + c.
template <int nNumGammaOut>
inline void storeBlock(const SseMatrix &m, const __m128 (&x)[3][2], const uint16_t *const (&out)[3],
                       uint16_t *const (&d)[3], int c)
{
    // Works on whole blocks of eight: x is already limited to at most 1 by whoever filled it, and
    // c is a multiple of eight. Since x holds copies of the three channels, d may point into the
    // planes they were read from.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < 3; ++i) {
        __m128i q[2];
        for (int h = 0; h < 2; ++h) {
            // The first two products are added before the third, as in the scalar loops. Float
            // addition is not associative, so another order could change the result's last bit.
            const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m.m[i][0], x[0][h]), _mm_mul_ps(m.m[i][1], x[1][h])),
                                          _mm_mul_ps(m.m[i][2], x[2][h]));
            // The sum comes first in both calls, so a NaN turns into 0 as it does in maxLikeSse.
            // Negative sums, which negative coefficients can produce, end at 0 as well.
            const __m128 limited = _mm_min_ps(_mm_max_ps(sum, zero), one);
            // Sign-extends the low 16 bits, so that the signed pack keeps them as they are.
            const __m128i rounded = _mm_cvtps_epi32(_mm_mul_ps(limited, m.outScale));
            q[h] = _mm_srai_epi32(_mm_slli_epi32(rounded, 16), 16);
        }
        // Given 40000 directly, the signed pack would saturate to 32767. Sign-extended it is
        // -25536, which passes unchanged, and its bits read as unsigned are 40000 again.
        const __m128i codes = _mm_packs_epi32(q[0], q[1]);
        // Chosen at compile time, so a kernel without output tables contains no lookup. The table
        // index runs from 0 to the output maximum: with a maximum of 4095 the entries from 4096 on
        // are not read.
        if constexpr (nNumGammaOut != 0) {
            alignas(16) uint16_t block[8];
            _mm_store_si128(reinterpret_cast<__m128i *>(block), codes);
            for (int j = 0; j < 8; ++j)
                d[i][c + j] = out[i][block[j]];
        } else {
            // An aligned store: the planes' rows must start on 16 bytes, and c, a multiple of
            // eight 16-bit codes, keeps that alignment.
            _mm_store_si128(reinterpret_cast<__m128i *>(d[i] + c), codes);
        }
    }
}

// A null table is accepted where its count is 0, which is what the wrappers for linear input pass.
// With a count of 3 the pointer must lead to three tables in a row, which cannot be checked here.
template <int nNumGammaIn, int nNumGammaOut>
void checkArguments(const void *image, const void *pGammaIn, const void *pGammaOut)
{
    M_ASSERT(image, "pImg should not be NULL.");
    M_ASSERT(nNumGammaIn == 0 || pGammaIn, "pGammaIn must not be NULL if nNumGammaIn is non-zero");
    M_ASSERT(nNumGammaOut == 0 || pGammaOut, "pGammaOut must not be NULL if nNumGammaOut is non-zero");
}

} // namespace

namespace Tonnix {

// Lets a single function use AVX2 instructions while the rest is compiled for the ordinary target.
// Such a function must be reached only after s_hasAvx2 has been tested; on a processor without
// AVX2 its instructions would fault.
#define LUMORA_AVX2 __attribute__((target("avx2")))

// Asked while the library loads, which may be before libgcc has looked at the processor.
const bool s_hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
// Atomic because one thread may flip it while others convert. It guards no other data, so relaxed
// order is enough, and each conversion reads it at most once, so a call keeps one form from start
// to end.
std::atomic<bool> s_avx2Allowed{true};

// Converts the region in place. The scalar loops below give the reference result for the SSE form;
// a change to the arithmetic has to be made in both.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbPlanar16(MImage *pImg, const FMatrixType &matrix, const uint16_t *pGammaIn,
                            const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    checkArguments<nNumGammaIn, nNumGammaOut>(pImg, pGammaIn, pGammaOut);
    M_ASSERT(pImg->planer() && pImg->bytesPerChannel() == 2 && pImg->numChannels() >= 3 && pImg->strips() == 1,
             "A planar 16-bit image of one strip and three channels");
    // Limited before the hand-over, because the SSE form takes the two maxima as they are and
    // divides by nMaxIn.
    nMaxIn = limitCode(nMaxIn, 65535);
    nMaxOut = limitCode(nMaxOut, 65535);
    if (CTonnixConversion::s_nSIMDVersion >= 2) {
        matrixRgbToRgbPlanar16SIMD<nNumGammaIn, nNumGammaOut>(pImg, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut,
                                                              nWidth, nHeight);
        return;
    }

    // The scalar loop also covers the columns rounded up to a block of eight, so it touches the
    // same pixels as the SSE form.
    const PlanarRegion region(*pImg, nMaxIn, nMaxOut, nWidth, nHeight);
    const uint16_t *in[3], *out[3];
    for (int k = 0; k < 3; ++k) {
        in[k] = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable16);
    }
    const auto &m = matrix.m;
    const std::ptrdiff_t plane = pImg->planeWords();
    for (int row = 0; row < region.rows; ++row) {
        uint16_t *p = pImg->data16() + std::ptrdiff_t(row) * pImg->rowWords();
        for (int c = 0; c < region.columns; ++c) {
            // The three inputs of a pixel are gathered before the first output is written. As the
            // planes are overwritten in place, output 0 would otherwise be read back as input for
            // channels 1 and 2.
            float x[3];
            for (int k = 0; k < 3; ++k) {
                const uint16_t code = p[c + k * plane];
                // The code indexes the input table unscaled and unlimited, so a table needs its
                // full 65536 entries whatever nMaxIn is.
                const float decoded = nNumGammaIn ? float(in[k][code]) : float(code);
                // Limits what was decoded, not the code: without an input table and with nMaxIn
                // 4095, code 5000 gives about 1.22 and becomes 1. No lower limit is needed, as the
                // codes are unsigned.
                x[k] = minLikeSse(decoded * region.inScale, 1.0f);
            }
            for (int i = 0; i < 3; ++i) {
                const float o = (m[i][0] * x[0] + m[i][1] * x[1]) + m[i][2] * x[2];
                const float limited = minLikeSse(maxLikeSse(o, 0.0f), 1.0f);
                // lrint rounds ties to even in the default rounding mode, as cvtps2dq does: 0.5 x
                // 65535 = 32767.5 becomes 32768. Adding 0.5 and truncating would part from the SSE
                // form at other ties, such as 0.5 with a maximum of 1.
                const auto code = uint16_t(std::lrint(limited * region.outScale));
                p[c + i * plane] = nNumGammaOut ? out[i][code] : code;
            }
        }
    }
}

// Checks nothing itself: called directly, it needs non-null tables for its counts, maxima in
// 1..65535, and a planar 16-bit image whose rows and planes start on 16 bytes.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbPlanar16SIMD(MImage *pImg, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    // Columns come as whole blocks of eight, which is why the loop below has no remainder to
    // finish.
    const PlanarRegion region(*pImg, nMaxIn, nMaxOut, nWidth, nHeight);
    const __m128 inScale = _mm_set1_ps(region.inScale);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i zeroi = _mm_setzero_si128();
    const SseMatrix m(matrix, region.outScale);
    const uint16_t *in[3], *out[3];
    for (int k = 0; k < 3; ++k) {
        in[k] = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable16);
    }

    const std::ptrdiff_t plane = pImg->planeWords();
    for (int row = 0; row < region.rows; ++row) {
        uint16_t *p[3];
        p[0] = pImg->data16() + std::ptrdiff_t(row) * pImg->rowWords();
        p[1] = p[0] + plane;
        p[2] = p[1] + plane;
        for (int c = 0; c < region.columns; c += 8) {
            // Every channel of the block is read before any result is written.
            __m128 x[3][2];
            // Fills x[k][0] with pixels c to c + 3 and x[k][1] with c + 4 to c + 7, the layout
            // storeBlock expects.
            for (int k = 0; k < 3; ++k) {
                __m128i codes;
                // The lookup reads the codes one at a time and asks for no alignment; the plain
                // load does, and relies on c being a multiple of eight.
                if constexpr (nNumGammaIn != 0)
                    codes = lookup8(in[k], p[k] + c);
                else
                    codes = _mm_load_si128(reinterpret_cast<const __m128i *>(p[k] + c));
                // Interleaving with zero widens the codes as unsigned, so those of 32768 and above
                // do not turn negative before they become floats.
                x[k][0] = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(codes, zeroi)), inScale), one);
                x[k][1] = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(codes, zeroi)), inScale), one);
            }
            storeBlock<nNumGammaOut>(m, x, out, p, c);
        }
    }
}

// Computes the linear value of each 8-bit code in advance, so that the kernels for 8-bit sources
// need one lookup per channel and no knowledge of the input tables. With no table or a shared one
// the three rows come out equal, but they are still filled, as the kernels read row k for channel
// k.
template <int nNumGammaIn> void linearOf8BitCodes(const uint16_t *pGammaIn, float (&linear)[3][256])
{
    M_ASSERT(nNumGammaIn == 0 || pGammaIn, "pGammaIn must not be NULL if nNumGammaIn is non-zero");
    const float inScale = 1.0f / 65535.0f;
    for (int k = 0; k < 3; ++k) {
        const uint16_t *in = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        for (int code = 0; code < kTable8; ++code) {
            // Spreads 0..255 evenly over 0..65535: 128 becomes 32896 and 255 becomes 65535, so
            // white meets the last entry of the 16-bit table.
            const int widened = 257 * code;
            const float decoded = nNumGammaIn ? float(in[widened]) : float(widened);
            linear[k][code] = minLikeSse(decoded * inScale, 1.0f);
        }
    }
}

// Reads one image and writes another, taking input through the table linearOf8BitCodes fills. That
// is why there is no count of input tables and no input maximum: the values in linear are already
// in 0..1.
template <int nNumGammaOut>
void matrixRgb8ToRgbPlanar16(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                             const float (&linear)[3][256], const uint16_t *pGammaOut, int nMaxOut, int nWidth,
                             int nHeight)
{
    M_ASSERT(pSource && pTarget, "Both images");
    M_ASSERT(nNumGammaOut == 0 || pGammaOut, "pGammaOut must not be NULL if nNumGammaOut is non-zero");
    M_ASSERT(pSource->planer() && pSource->bytesPerChannel() == 1 && pSource->numChannels() >= 3
                 && pSource->strips() == 1,
             "A planar 8-bit source of one strip and three channels");
    M_ASSERT(pTarget->planer() && pTarget->bytesPerChannel() == 2 && pTarget->numChannels() >= 3
                 && pTarget->strips() == 1,
             "A planar 16-bit target of one strip and three channels");
    // One region, computed from the target, addresses both images. The pads must agree for a
    // column index to mean the same pixel in each, and the source's rows are read up to the
    // rounded width as well.
    M_ASSERT(pSource->width() == pTarget->width() && pSource->height() == pTarget->height()
                 && pSource->pad() == pTarget->pad(),
             "Source and target of one size");
    nMaxOut = limitCode(nMaxOut, 65535);
    if (CTonnixConversion::s_nSIMDVersion >= 2) {
        matrixRgb8ToRgbPlanar16SIMD<nNumGammaOut>(pSource, pTarget, matrix, linear, pGammaOut, nMaxOut, nWidth,
                                                  nHeight);
        return;
    }

    // The 65535 only serves the region's input scale, which is not used here because linear is
    // already scaled.
    const PlanarRegion region(*pTarget, 65535, nMaxOut, nWidth, nHeight);
    clearBeyond<uint16_t>(*pTarget, region);
    const uint16_t *out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable16);
    const auto &m = matrix.m;
    for (int row = 0; row < region.rows; ++row) {
        // The source is stepped in bytes and the target in 16-bit words, each with its own row and
        // plane stride.
        const uint8_t *s[3];
        uint16_t *d[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = pSource->data8() + std::ptrdiff_t(row) * pSource->rowBytes() + k * pSource->planeBytes();
            d[k] = pTarget->data16() + std::ptrdiff_t(row) * pTarget->rowWords() + k * pTarget->planeWords();
        }
        for (int c = 0; c < region.columns; ++c) {
            // No upper limit is applied here, because linearOf8BitCodes has limited the entries to
            // 1.
            const float x[3] = {linear[0][s[0][c]], linear[1][s[1][c]], linear[2][s[2][c]]};
            for (int i = 0; i < 3; ++i) {
                const float o = (m[i][0] * x[0] + m[i][1] * x[1]) + m[i][2] * x[2];
                const float limited = minLikeSse(maxLikeSse(o, 0.0f), 1.0f);
                const auto code = uint16_t(std::lrint(limited * region.outScale));
                d[i][c] = nNumGammaOut ? out[i][code] : code;
            }
        }
    }
}

// The AVX2 form of matrixRgb8ToRgbPlanar16SIMD: the same operations on eight lanes instead of
// four (no fused multiply-adds), so the same bits. Each lane's linear value is loaded on its own
// into the register: the processor's gathers are slower here.
template <int nNumGammaOut>
LUMORA_AVX2 void matrixRgb8ToRgbPlanar16Avx2(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                                             const float (&linear)[3][256], const uint16_t *pGammaOut,
                                             const PlanarRegion &region)
{
    // Runs after matrixRgb8ToRgbPlanar16SIMD has worked out the region and cleared what lies
    // beyond it; neither is done again here.
    const __m256 outScale = _mm256_set1_ps(region.outScale);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    __m256 m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m[i][k] = _mm256_set1_ps(matrix.m[i][k]);
    const uint16_t *out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable16);
    for (int row = 0; row < region.rows; ++row) {
        const uint8_t *s[3];
        uint16_t *d[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = pSource->data8() + std::ptrdiff_t(row) * pSource->rowBytes() + k * pSource->planeBytes();
            d[k] = pTarget->data16() + std::ptrdiff_t(row) * pTarget->rowWords() + k * pTarget->planeWords();
        }
        for (int c = 0; c < region.columns; c += 8) {
            __m256 x[3];
            for (int k = 0; k < 3; ++k) {
                // Eight bytes are read per step at c, and c goes up to the rounded column count.
                const uint8_t *b = s[k] + c;
                const float *l = linear[k];
                x[k] = _mm256_setr_ps(l[b[0]], l[b[1]], l[b[2]], l[b[3]], l[b[4]], l[b[5]], l[b[6]], l[b[7]]);
            }
            for (int i = 0; i < 3; ++i) {
                const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[i][0], x[0]), _mm256_mul_ps(m[i][1], x[1])),
                                                 _mm256_mul_ps(m[i][2], x[2]));
                const __m256 limited = _mm256_min_ps(_mm256_max_ps(sum, zero), one);
                // The limits come before the conversion to integers, and the scale is at most
                // 65535, so no lane can exceed what the pack below can hold. That pack needs
                // SSE4.1, which AVX2 includes; the SSE2 code in storeBlock uses a sign extension
                // instead.
                const __m256i rounded = _mm256_cvtps_epi32(_mm256_mul_ps(limited, outScale));
                // 0..65535 in every lane, which the unsigned pack keeps as they are.
                const __m128i codes = _mm_packus_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
                if constexpr (nNumGammaOut != 0) {
                    alignas(16) uint16_t block[8];
                    _mm_store_si128(reinterpret_cast<__m128i *>(block), codes);
                    for (int j = 0; j < 8; ++j)
                        d[i][c + j] = out[i][block[j]];
                } else {
                    // A 128-bit aligned store: eight 16-bit codes fill 16 bytes, so the alignment
                    // needed is 16 and not 32.
                    _mm_store_si128(reinterpret_cast<__m128i *>(d[i] + c), codes);
                }
            }
        }
    }
}

// Takes nMaxOut as it is, so a direct caller must pass 1..65535. It chooses between the SSE and
// AVX2 loops once per call.
template <int nNumGammaOut>
void matrixRgb8ToRgbPlanar16SIMD(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                                 const float (&linear)[3][256], const uint16_t *pGammaOut, int nMaxOut, int nWidth,
                                 int nHeight)
{
    const PlanarRegion region(*pTarget, 65535, nMaxOut, nWidth, nHeight);
    // Done before the choice below, so the target is cleared beyond the region whichever loop
    // runs.
    clearBeyond<uint16_t>(*pTarget, region);
    // Both conditions are needed: the first says what the processor can do, the second whether it
    // is wanted. The switch therefore cannot force AVX2 onto a processor that lacks it.
    if (s_hasAvx2 && s_avx2Allowed.load(std::memory_order_relaxed)) {
        matrixRgb8ToRgbPlanar16Avx2<nNumGammaOut>(pSource, pTarget, matrix, linear, pGammaOut, region);
        return;
    }
    const SseMatrix m(matrix, region.outScale);
    const uint16_t *out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable16);
    for (int row = 0; row < region.rows; ++row) {
        const uint8_t *s[3];
        uint16_t *d[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = pSource->data8() + std::ptrdiff_t(row) * pSource->rowBytes() + k * pSource->planeBytes();
            d[k] = pTarget->data16() + std::ptrdiff_t(row) * pTarget->rowWords() + k * pTarget->planeWords();
        }
        for (int c = 0; c < region.columns; c += 8) {
            __m128 x[3][2];
            for (int k = 0; k < 3; ++k) {
                const uint8_t *b = s[k] + c;
                const float *l = linear[k];
                // The eight table values are split over two registers of four, the low half first,
                // as storeBlock expects.
                x[k][0] = _mm_setr_ps(l[b[0]], l[b[1]], l[b[2]], l[b[3]]);
                x[k][1] = _mm_setr_ps(l[b[4]], l[b[5]], l[b[6]], l[b[7]]);
            }
            storeBlock<nNumGammaOut>(m, x, out, d, c);
        }
    }
}

// Encodes straight from linear to 8 bits through tables of 65536 byte entries, so the fine steps
// of the linear value are kept until the last lookup. The result is always looked up, so
// nNumGammaOut must be 1 or 3, and there is no output maximum to pass.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbPlanar16ToRgb8(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                             const uint16_t *pGammaIn, const uint8_t *pEncode8, int nMaxIn, int nWidth, int nHeight)
{
    M_ASSERT(pSource && pTarget, "Both images");
    checkArguments<nNumGammaIn, nNumGammaOut>(pSource, pGammaIn, pEncode8);
    M_ASSERT(pSource->planer() && pSource->bytesPerChannel() == 2 && pSource->numChannels() >= 3
                 && pSource->strips() == 1,
             "A planar 16-bit source of one strip and three channels");
    M_ASSERT(pTarget->planer() && pTarget->bytesPerChannel() == 1 && pTarget->numChannels() >= 3
                 && pTarget->strips() == 1,
             "A planar 8-bit target of one strip and three channels");
    M_ASSERT(pSource->width() == pTarget->width() && pSource->height() == pTarget->height()
                 && pSource->pad() == pTarget->pad(),
             "Source and target of one size");
    // The input maximum is limited before the hand-over, as the SSE form does not limit it.
    nMaxIn = limitCode(nMaxIn, 65535);
    if (CTonnixConversion::s_nSIMDVersion >= 2) {
        matrixRgbPlanar16ToRgb8SIMD<nNumGammaIn, nNumGammaOut>(pSource, pTarget, matrix, pGammaIn, pEncode8, nMaxIn,
                                                               nWidth, nHeight);
        return;
    }

    // The output scale is fixed at 65535 so that 1.0 reaches the last entry of an encoding table.
    const PlanarRegion region(*pSource, nMaxIn, 65535, nWidth, nHeight);
    clearBeyond<uint8_t>(*pTarget, region);
    const uint16_t *in[3];
    const uint8_t *out[3];
    for (int k = 0; k < 3; ++k) {
        in[k] = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        // The stride between tables is 65536 although their entries are bytes: it follows the
        // 16-bit index, not the 8-bit result.
        out[k] = channelTable<nNumGammaOut>(pEncode8, k, kTable16);
    }
    const auto &m = matrix.m;
    for (int row = 0; row < region.rows; ++row) {
        const uint16_t *s[3];
        uint8_t *d[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = pSource->data16() + std::ptrdiff_t(row) * pSource->rowWords() + k * pSource->planeWords();
            d[k] = pTarget->data8() + std::ptrdiff_t(row) * pTarget->rowBytes() + k * pTarget->planeBytes();
        }
        for (int c = 0; c < region.columns; ++c) {
            float x[3];
            for (int k = 0; k < 3; ++k) {
                const uint16_t code = s[k][c];
                const float decoded = nNumGammaIn ? float(in[k][code]) : float(code);
                x[k] = minLikeSse(decoded * region.inScale, 1.0f);
            }
            for (int i = 0; i < 3; ++i) {
                const float o = (m[i][0] * x[0] + m[i][1] * x[1]) + m[i][2] * x[2];
                const float limited = minLikeSse(maxLikeSse(o, 0.0f), 1.0f);
                // The limits above confine the index to 0..65535. A linear 0.5 reads entry 32768.
                d[i][c] = out[i][std::lrint(limited * region.outScale)];
            }
        }
    }
}

// The AVX2 form of matrixRgbPlanar16ToRgb8SIMD: the same operations on eight lanes instead of
// four (no fused multiply-adds), so the same bits; the tables are still read one entry at a time,
// which beats the processor's gathers.
template <int nNumGammaIn, int nNumGammaOut>
LUMORA_AVX2 void matrixRgbPlanar16ToRgb8Avx2(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                                             const uint16_t *pGammaIn, const uint8_t *pEncode8,
                                             const PlanarRegion &region)
{
    // Expects the region and the clearing to be done by matrixRgbPlanar16ToRgb8SIMD, which calls
    // it after testing for AVX2.
    const __m256 inScale = _mm256_set1_ps(region.inScale);
    const __m256 outScale = _mm256_set1_ps(region.outScale);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    __m256 m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            m[i][k] = _mm256_set1_ps(matrix.m[i][k]);
    const uint16_t *in[3];
    const uint8_t *out[3];
    for (int k = 0; k < 3; ++k) {
        in[k] = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        out[k] = channelTable<nNumGammaOut>(pEncode8, k, kTable16);
    }
    for (int row = 0; row < region.rows; ++row) {
        const uint16_t *s[3];
        uint8_t *d[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = pSource->data16() + std::ptrdiff_t(row) * pSource->rowWords() + k * pSource->planeWords();
            d[k] = pTarget->data8() + std::ptrdiff_t(row) * pTarget->rowBytes() + k * pTarget->planeBytes();
        }
        for (int c = 0; c < region.columns; c += 8) {
            __m256 x[3];
            for (int k = 0; k < 3; ++k) {
                __m128i codes;
                // With a table the codes are read singly, without one by an aligned load of 16
                // bytes, so the source's rows must start on 16 bytes.
                if constexpr (nNumGammaIn != 0)
                    codes = lookup8(in[k], s[k] + c);
                else
                    codes = _mm_load_si128(reinterpret_cast<const __m128i *>(s[k] + c));
                // Widens eight codes as unsigned and in order, so lane j is pixel c + j. The limit
                // at 1 takes care of codes above nMaxIn, as in the scalar loop.
                x[k] = _mm256_min_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(codes)), inScale), one);
            }
            for (int i = 0; i < 3; ++i) {
                const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[i][0], x[0]), _mm256_mul_ps(m[i][1], x[1])),
                                                 _mm256_mul_ps(m[i][2], x[2]));
                const __m256 limited = _mm256_min_ps(_mm256_max_ps(sum, zero), one);
                // Aligned to 32 bytes for the 256-bit store that follows. The indices stay 32-bit,
                // which spares packing them before the lookups.
                alignas(32) int32_t index[8];
                _mm256_store_si256(reinterpret_cast<__m256i *>(index), _mm256_cvtps_epi32(_mm256_mul_ps(limited, outScale)));
                const uint8_t *table = out[i];
                uint8_t *to = d[i] + c;
                for (int j = 0; j < 8; ++j)
                    to[j] = table[index[j]];
            }
        }
    }
}

// Expects nMaxIn in 1..65535 and arguments that meet the checks of matrixRgbPlanar16ToRgb8, none
// of which are repeated here.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbPlanar16ToRgb8SIMD(const MImage *pSource, MImage *pTarget, const FMatrixType &matrix,
                                 const uint16_t *pGammaIn, const uint8_t *pEncode8, int nMaxIn, int nWidth,
                                 int nHeight)
{
    // The region comes from the source; the target has the same size and pad, so it fits both.
    const PlanarRegion region(*pSource, nMaxIn, 65535, nWidth, nHeight);
    // Clears in bytes, the target's element size, and before the choice of loop, so that the AVX2
    // form is covered too.
    clearBeyond<uint8_t>(*pTarget, region);
    if (s_hasAvx2 && s_avx2Allowed.load(std::memory_order_relaxed)) {
        matrixRgbPlanar16ToRgb8Avx2<nNumGammaIn, nNumGammaOut>(pSource, pTarget, matrix, pGammaIn, pEncode8, region);
        return;
    }
    const __m128 inScale = _mm_set1_ps(region.inScale);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128i zeroi = _mm_setzero_si128();
    const SseMatrix m(matrix, region.outScale);
    const uint16_t *in[3];
    const uint8_t *out[3];
    for (int k = 0; k < 3; ++k) {
        in[k] = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        out[k] = channelTable<nNumGammaOut>(pEncode8, k, kTable16);
    }
    for (int row = 0; row < region.rows; ++row) {
        const uint16_t *s[3];
        uint8_t *d[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = pSource->data16() + std::ptrdiff_t(row) * pSource->rowWords() + k * pSource->planeWords();
            d[k] = pTarget->data8() + std::ptrdiff_t(row) * pTarget->rowBytes() + k * pTarget->planeBytes();
        }
        for (int c = 0; c < region.columns; c += 8) {
            __m128 x[3][2];
            for (int k = 0; k < 3; ++k) {
                __m128i codes;
                if constexpr (nNumGammaIn != 0)
                    codes = lookup8(in[k], s[k] + c);
                else
                    codes = _mm_load_si128(reinterpret_cast<const __m128i *>(s[k] + c));
                // Same decoding as in the in-place SSE kernel: widened as unsigned, scaled,
                // limited to 1, low four pixels first.
                x[k][0] = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(codes, zeroi)), inScale), one);
                x[k][1] = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(codes, zeroi)), inScale), one);
            }
            for (int i = 0; i < 3; ++i) {
                // The indices stay 32-bit: 0..65535, looked up from the lanes as they are.
                alignas(16) int32_t index[8];
                // storeBlock is not used here because it writes 16-bit codes; the sum keeps its
                // order of additions and its limits.
                for (int h = 0; h < 2; ++h) {
                    const __m128 sum = _mm_add_ps(
                        _mm_add_ps(_mm_mul_ps(m.m[i][0], x[0][h]), _mm_mul_ps(m.m[i][1], x[1][h])),
                        _mm_mul_ps(m.m[i][2], x[2][h]));
                    const __m128 limited = _mm_min_ps(_mm_max_ps(sum, zero), one);
                    // Half h goes to entries 4h to 4h + 3, so index[j] belongs to pixel c + j, and
                    // both halves lie on 16 bytes.
                    _mm_store_si128(reinterpret_cast<__m128i *>(index + 4 * h),
                                    _mm_cvtps_epi32(_mm_mul_ps(limited, m.outScale)));
                }
                const uint8_t *table = out[i];
                uint8_t *to = d[i] + c;
                for (int j = 0; j < 8; ++j)
                    to[j] = table[index[j]];
            }
        }
    }
}

// Converts the top-left columns x rows of the image in place; there are no pads and no rounding to
// blocks. The fourth byte of a pixel is neither read nor written, so an alpha value there
// survives.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbChunky8(QImage *pImg, const FMatrixType &matrix, const uint8_t *pGammaIn, const uint8_t *pGammaOut,
                           int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    checkArguments<nNumGammaIn, nNumGammaOut>(pImg, pGammaIn, pGammaOut);
    M_ASSERT(pImg->depth() == 32, "A QImage of 32-bit pixels");
    // The maxima are limited to 255 here, because the codes and both kinds of table are 8-bit.
    nMaxIn = limitCode(nMaxIn, 255);
    nMaxOut = limitCode(nMaxOut, 255);
    const int columns = nWidth > 0 ? std::min(nWidth, pImg->width()) : pImg->width();
    const int rows = nHeight > 0 ? std::min(nHeight, pImg->height()) : pImg->height();
    const float inScale = 1.0f / float(nMaxIn);
    const float outScale = float(nMaxOut);
    const uint8_t *in[3], *out[3];
    for (int k = 0; k < 3; ++k) {
        in[k] = channelTable<nNumGammaIn>(pGammaIn, k, kTable8);
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable8);
    }
    const auto &m = matrix.m;
    for (int row = 0; row < rows; ++row) {
        // QImage's non-const scanLine detaches the image, so when its pixels are shared with
        // another QImage they are copied first and the other one keeps its content.
        uint8_t *pixel = pImg->scanLine(row);
        for (int c = 0; c < columns; ++c, pixel += 4) {
            // Channel k (red, green, blue) is byte 2 - k.
            float x[3];
            for (int k = 0; k < 3; ++k) {
                // Here the limit is on the code before the table, unlike in the planar kernels:
                // with nMaxIn 200, code 230 reads entry 200.
                const int code = std::min(int(pixel[2 - k]), nMaxIn);
                x[k] = float(nNumGammaIn ? in[k][code] : code) * inScale;
            }
            for (int i = 0; i < 3; ++i) {
                const float o = (m[i][0] * x[0] + m[i][1] * x[1]) + m[i][2] * x[2];
                // Rounds halves up by adding 0.5 and truncating below: 0.5 with nMaxOut 255 gives
                // 127.5 + 0.5 and so 128.
                const float scaled = o * outScale + 0.5f;
                // The limits come before the cast because converting an out-of-range float to int
                // is undefined. A NaN fails both comparisons and gives 0, so the index always lies
                // inside a 256-entry table.
                const int code = scaled >= 255.0f ? 255 : (scaled > 0.0f ? int(scaled) : 0);
                pixel[2 - i] = nNumGammaOut ? out[i][code] : uint8_t(code);
            }
        }
    }
}

// The 8-bit pixels go through 16-bit tables here, so the rounding to 8 bits happens once, at the
// end, and dark tones keep more steps than with 8-bit tables. Both scales are fixed at 65535, so
// no maxima are passed.
template <int nNumGammaIn, int nNumGammaOut>
void matrixRgbToRgbChunky8With16BitTables(QImage *pImg, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                          const uint16_t *pGammaOut, int nWidth, int nHeight)
{
    checkArguments<nNumGammaIn, nNumGammaOut>(pImg, pGammaIn, pGammaOut);
    M_ASSERT(pImg->depth() == 32, "A QImage of 32-bit pixels");
    const int columns = nWidth > 0 ? std::min(nWidth, pImg->width()) : pImg->width();
    const int rows = nHeight > 0 ? std::min(nHeight, pImg->height()) : pImg->height();
    // The linear value of each 8-bit code, per channel.
    float linear[3][kTable8];
    // Done once per call: 768 values, after which a pixel's decoding is three lookups without
    // scaling. Code 255 uses table entry 65535 and code 1 entry 257.
    for (int k = 0; k < 3; ++k) {
        const uint16_t *in = channelTable<nNumGammaIn>(pGammaIn, k, kTable16);
        for (int code = 0; code < kTable8; ++code)
            linear[k][code] = float(nNumGammaIn ? in[257 * code] : 257 * code) * (1.0f / 65535.0f);
    }
    const uint16_t *out[3];
    for (int k = 0; k < 3; ++k)
        out[k] = channelTable<nNumGammaOut>(pGammaOut, k, kTable16);
    const auto &m = matrix.m;
    for (int row = 0; row < rows; ++row) {
        uint8_t *pixel = pImg->scanLine(row);
        for (int c = 0; c < columns; ++c, pixel += 4) {
            // Channel k (red, green, blue) is byte 2 - k.
            float x[3];
            for (int k = 0; k < 3; ++k)
                x[k] = linear[k][pixel[2 - k]];
            for (int i = 0; i < 3; ++i) {
                const float o = (m[i][0] * x[0] + m[i][1] * x[1]) + m[i][2] * x[2];
                // The limit comes before the scaling, so index ends in 0..65535 and the lookup
                // stays inside the table, for a NaN too, which becomes 0.
                const float limited = minLikeSse(maxLikeSse(o, 0.0f), 1.0f);
                // Truncation after adding 0.5 rounds halves up; 1.0 gives 65535.5 and so 65535,
                // not one more.
                const int index = int(limited * 65535.0f + 0.5f);
                // Back to 8 bits, 32768 becomes (32768 + 128) / 257 = 128 and 65535 becomes 255.
                // An unchanged code c returns as c, since 257 x c + 128 divided by 257 truncates
                // to c.
                const int value = nNumGammaOut ? out[i][index] : index;
                // value x 255 / 65535 rounded: 65535 is 255 x 257.
                pixel[2 - i] = uint8_t((value + 128) / 257);
            }
        }
    }
}

// The templates are defined in a source file, so the combinations that other source files call
// must be instantiated here; a new pair of table counts that is not listed compiles there but
// fails to link.
#define LUMORA_TONNIX_MEMBERS(in, out)                                                                                 \
    template void matrixRgbToRgbPlanar16<in, out>(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, \
                                                  int, int, int, int);                                             \
    template void matrixRgbToRgbPlanar16SIMD<in, out>(MImage *, const FMatrixType &, const uint16_t *,              \
                                                      const uint16_t *, int, int, int, int);                       \
    template void matrixRgbToRgbChunky8<in, out>(QImage *, const FMatrixType &, const uint8_t *, const uint8_t *,   \
                                                 int, int, int, int);                                              \
    template void matrixRgbToRgbChunky8With16BitTables<in, out>(QImage *, const FMatrixType &, const uint16_t *,     \
                                                                const uint16_t *, int, int);
// Pairs of input and output table counts. (1, 0) and (3, 0) are left to the planar list that
// follows, so the QImage kernels are not instantiated here for tables in and linear codes out.
LUMORA_TONNIX_MEMBERS(0, 0)
LUMORA_TONNIX_MEMBERS(0, 1)
LUMORA_TONNIX_MEMBERS(0, 3)
LUMORA_TONNIX_MEMBERS(1, 1)
LUMORA_TONNIX_MEMBERS(3, 1)
LUMORA_TONNIX_MEMBERS(1, 3)
LUMORA_TONNIX_MEMBERS(3, 3)
#undef LUMORA_TONNIX_MEMBERS

#define LUMORA_TONNIX_PLANAR(in, out)                                                                                  \
    template void matrixRgbToRgbPlanar16<in, out>(MImage *, const FMatrixType &, const uint16_t *, const uint16_t *, \
                                                  int, int, int, int);                                             \
    template void matrixRgbToRgbPlanar16SIMD<in, out>(MImage *, const FMatrixType &, const uint16_t *,              \
                                                      const uint16_t *, int, int, int, int);
LUMORA_TONNIX_PLANAR(1, 0)
LUMORA_TONNIX_PLANAR(3, 0)
#undef LUMORA_TONNIX_PLANAR

#define LUMORA_TONNIX_TO8(in, out)                                                                                     \
    template void matrixRgbPlanar16ToRgb8<in, out>(const MImage *, MImage *, const FMatrixType &, const uint16_t *,  \
                                                   const uint8_t *, int, int, int);                               \
    template void matrixRgbPlanar16ToRgb8SIMD<in, out>(const MImage *, MImage *, const FMatrixType &,              \
                                                       const uint16_t *, const uint8_t *, int, int, int);
LUMORA_TONNIX_TO8(0, 1)
LUMORA_TONNIX_TO8(0, 3)
LUMORA_TONNIX_TO8(1, 1)
LUMORA_TONNIX_TO8(3, 1)
LUMORA_TONNIX_TO8(1, 3)
LUMORA_TONNIX_TO8(3, 3)
#undef LUMORA_TONNIX_TO8

void setAvx2Allowed(bool allowed)
{
    // Affects the conversions that start afterwards; one already running has made its choice. The
    // in-place planar kernels do not look at this switch, as they have no AVX2 form.
    s_avx2Allowed.store(allowed, std::memory_order_relaxed);
}

bool hasAvx2()
{
    // Tells what the processor can do, whatever setAvx2Allowed was given, so it stays true while
    // the switch is off.
    return s_hasAvx2;
}

// One instance per number of input tables; the output side plays no part in building the linear
// values.
template void linearOf8BitCodes<0>(const uint16_t *, float (&)[3][256]);
template void linearOf8BitCodes<1>(const uint16_t *, float (&)[3][256]);
template void linearOf8BitCodes<3>(const uint16_t *, float (&)[3][256]);
// Covers the entry template and its SSE form. The AVX2 form needs no line of its own, as the SSE
// form's call instantiates it.
#define LUMORA_TONNIX_FROM8(out)                                                                                       \
    template void matrixRgb8ToRgbPlanar16<out>(const MImage *, MImage *, const FMatrixType &, const float (&)[3][256], \
                                               const uint16_t *, int, int, int);                                   \
    template void matrixRgb8ToRgbPlanar16SIMD<out>(const MImage *, MImage *, const FMatrixType &,                   \
                                                   const float (&)[3][256], const uint16_t *, int, int, int);
// Only the number of output tables varies here, because the source's tables are already worked
// into linear.
LUMORA_TONNIX_FROM8(0)
LUMORA_TONNIX_FROM8(1)
LUMORA_TONNIX_FROM8(3)
#undef LUMORA_TONNIX_FROM8

#undef LUMORA_AVX2

} // namespace Tonnix

// The wrappers: the table kinds by name ("Linear": none in; "Rgb": one; "RgbGamma3": three).

void CTonnixConversion::matrixLinearRgbToRgb_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaOut,
                                                 int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    // A null table is a valid choice here and selects the kernel that stores the rounded linear
    // codes. The choice is made before the call, since the table count is a template argument.
    if (pGammaOut)
        Tonnix::matrixRgbToRgbPlanar16<0, 1>(image, matrix, nullptr, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
    else
        Tonnix::matrixRgbToRgbPlanar16<0, 0>(image, matrix, nullptr, nullptr, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixLinearRgbToRgbGamma3_P16(MImage *image, const FMatrixType &matrix,
                                                       const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                                       int nHeight)
{
    // pGammaOut must lead to three tables in a row, 196608 entries for red, green and blue. Unlike
    // in matrixLinearRgbToRgb_P16, null does not mean linear output.
    Tonnix::matrixRgbToRgbPlanar16<0, 3>(image, matrix, nullptr, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbToRgb_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                           const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    // One input and one output table serve the three channels, and both are required.
    Tonnix::matrixRgbToRgbPlanar16<1, 1>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbGamma3ToRgb_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                                 const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                                 int nHeight)
{
    // Three input tables, 196608 entries in a row, and one shared output table.
    Tonnix::matrixRgbToRgbPlanar16<3, 1>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbToRgbGamma3_P16(MImage *image, const FMatrixType &matrix, const uint16_t *pGammaIn,
                                                 const uint16_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                                 int nHeight)
{
    // The shared table is on the input side here and the three consecutive ones on the output
    // side; swapping the two pointers would read past the end of the shared table.
    Tonnix::matrixRgbToRgbPlanar16<1, 3>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbGamma3ToRgbGamma3_P16(MImage *image, const FMatrixType &matrix,
                                                       const uint16_t *pGammaIn, const uint16_t *pGammaOut, int nMaxIn,
                                                       int nMaxOut, int nWidth, int nHeight)
{
    // Both pointers must lead to three consecutive tables of 65536 entries, in the order of planes
    // 0, 1 and 2.
    Tonnix::matrixRgbToRgbPlanar16<3, 3>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixLinearRgbToRgb_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaOut,
                                                int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    // The same choice for 32-bit QImages: null stores the rounded code itself, otherwise one table
    // of 256 entries encodes all three channels.
    if (pGammaOut)
        Tonnix::matrixRgbToRgbChunky8<0, 1>(image, matrix, nullptr, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
    else
        Tonnix::matrixRgbToRgbChunky8<0, 0>(image, matrix, nullptr, nullptr, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixLinearRgbToRgbGamma3_C8(QImage *image, const FMatrixType &matrix,
                                                      const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                                      int nHeight)
{
    // Needs three output tables of 256 entries in a row, 768 in total, ordered red, green, blue
    // although blue is the first byte of a pixel.
    Tonnix::matrixRgbToRgbChunky8<0, 3>(image, matrix, nullptr, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbToRgb_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                          const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth, int nHeight)
{
    // One 256-entry table on each side, neither of which may be null.
    Tonnix::matrixRgbToRgbChunky8<1, 1>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbGamma3ToRgb_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                                const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                                int nHeight)
{
    // Input tables start at entries 0, 256 and 512 for red, green and blue; the output table is
    // shared.
    Tonnix::matrixRgbToRgbChunky8<3, 1>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbToRgbGamma3_C8(QImage *image, const FMatrixType &matrix, const uint8_t *pGammaIn,
                                                const uint8_t *pGammaOut, int nMaxIn, int nMaxOut, int nWidth,
                                                int nHeight)
{
    // Decodes through one shared table and encodes through three, so pGammaIn needs 256 entries
    // and pGammaOut 768.
    Tonnix::matrixRgbToRgbChunky8<1, 3>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}

void CTonnixConversion::matrixRgbGamma3ToRgbGamma3_C8(QImage *image, const FMatrixType &matrix,
                                                      const uint8_t *pGammaIn, const uint8_t *pGammaOut, int nMaxIn,
                                                      int nMaxOut, int nWidth, int nHeight)
{
    // Both sides need 768 entries in the order red, green, blue.
    Tonnix::matrixRgbToRgbChunky8<3, 3>(image, matrix, pGammaIn, pGammaOut, nMaxIn, nMaxOut, nWidth, nHeight);
}
