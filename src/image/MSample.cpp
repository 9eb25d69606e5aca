/*
 * Resamples a rectangle of a 16-bit source so that it fills the whole destination, with a four-tap
 * cubic filter applied first along rows and then down columns. cubetile works out taps and weights
 * for every destination column, filters source rows into a ring of four per channel, and blends
 * those four rows into each destination row. Ring values keep the 64-fold scale of the row weights
 * until the vertical pass removes both scales with one shift. The scalar and SSE2 kernels are
 * interchangeable: the SSE2 ones hand tails, and taps that are not adjacent, to the scalar ones.
 */
#include "MSample.h"

#include "MImage.h"
#include "MImageKernels.h"

#include <QDebug>
#include <QRect>

#include <algorithm>
#include <vector>

#include <emmintrin.h>

namespace msample {

namespace {

// Weights are in 64ths, so a full-scale sample becomes 65535 x 64 = 4194240 in the ring. That is
// below 2^22, which is what lets verticalSse2 split a value into 15 low and 7 high bits.
constexpr int32_t kRingMax = 65535 * 64;

// The negative outer weights can push a sum below zero or above full scale. The lower bound
// matters beyond the picture: verticalSse2 splits ring values with logical shifts and would
// misread a negative one.
inline int32_t clampRing(int32_t v) { return v < 0 ? 0 : (v > kRingMax ? kRingMax : v); }

// These are the weights cubicWeights gives for t = 0, when the position falls exactly on a source
// sample.
inline bool isIdentity(const int16_t w[4]) { return w[0] == 0 && w[1] == 64 && w[2] == 0 && w[3] == 0; }

// Four 32-bit lanes clamped to 0 .. 65535 and packed to unsigned 16-bit (SSE2 has no unsigned
// 32-to-16 pack): shift into the signed range, pack with signed saturation, shift back.
inline __m128i clampTo16(__m128i v)
{
    const __m128i max16 = _mm_set1_epi32(65535);
    // The arithmetic shift turns a negative lane into all ones, so andnot zeroes it. SSE2 has no
    // 32-bit minimum or maximum, hence the masks.
    v = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
    const __m128i over = _mm_cmpgt_epi32(v, max16);
    return _mm_or_si128(_mm_and_si128(over, max16), _mm_andnot_si128(over, v));
}

inline __m128i packUnsigned16(__m128i lo, __m128i hi)
{
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    // For example 65535 becomes 32767 (0x7FFF) after the bias, and flipping the top bit gives
    // 0xFFFF; 0 becomes -32768 (0x8000) and flips back to 0.
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32)), bias16);
}

} // namespace

// Cubic convolution weights in 64ths for a position a fraction t (0 <= t < 1) past the second of
// four neighbouring samples; weights[0] belongs to the sample before it. t = 0.5 gives -6, 38, 38,
// -6.
void cubicWeights(float t, int16_t weights[4])
{
    const float a = -0.75f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float c3 = a * t3 - 2.0f * a * t2 + a * t;
    const float c2 = (a + 2.0f) * t3 - (a + 3.0f) * t2 + 1.0f;
    const float c1 = -(a + 2.0f) * t3 + (2.0f * a + 3.0f) * t2 - a * t;
    const float c0 = -a * t3 + a * t2;
    // The casts truncate toward zero, so the four weights need not add up to 64: t = 0.01 gives 0,
    // 63, 0, 0. Code that needs the sum has to compute it from the weights.
    weights[0] = int16_t(int(c3 * 64.0f));
    weights[1] = int16_t(int(c2 * 64.0f));
    weights[2] = int16_t(int(c1 * 64.0f));
    weights[3] = int16_t(int(c0 * 64.0f));
}

// Each output column j has four entries in taps, which are word offsets from row, and four in
// weights. Offsets may be negative (left pad) and may repeat where they were clamped.
void filterRowScalar(const uint16_t *row, const int32_t *taps, const int16_t *weights, int32_t *out, int n)
{
    for (int j = 0; j < n; ++j) {
        const int32_t *t = taps + 4 * j;
        const int16_t *w = weights + 4 * j;
        const int32_t sum = int32_t(row[t[0]]) * w[0] + int32_t(row[t[1]]) * w[1] + int32_t(row[t[2]]) * w[2]
            + int32_t(row[t[3]]) * w[3];
        out[j] = clampRing(sum);
    }
}

void filterRowSse2(const uint16_t *row, const int32_t *taps, const int16_t *weights, int32_t *out, int n)
{
    // Two columns per register: their four adjacent taps side by side, multiplied pairwise with
    // the weights by pmaddwd. The samples are unsigned, pmaddwd signed, so each sample enters as
    // s - 32768 and 32768 x (sum of the weights) is added back.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i ringMax = _mm_set1_epi32(kRingMax);
    // Adds the two neighbouring products of each column, giving a0+a1, a2+a3, b0+b1, b2+b3: one
    // sum for each of the four columns, in order.
    auto pairSums = [](__m128i a, __m128i b) {
        const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm_add_epi32(even, odd);
    };
    auto load4 = [row](int32_t tap) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + tap)); };
    int j = 0;
    for (; j + 4 <= n; j += 4) {
        const int32_t *t = taps + 4 * j;
        // load4 reads four consecutive words from the first tap, so it only fits taps that run on
        // without a gap. Columns clamped at the edge of the pad repeat an offset and fail this
        // test; their group of four goes through the scalar code.
        if (t[3] != t[0] + 3 || t[7] != t[4] + 3 || t[11] != t[8] + 3 || t[15] != t[12] + 3) {
            filterRowScalar(row, t, weights + 4 * j, out + j, 4);
            continue;
        }
        const __m128i a = _mm_xor_si128(_mm_unpacklo_epi64(load4(t[0]), load4(t[4])), flip);
        const __m128i b = _mm_xor_si128(_mm_unpacklo_epi64(load4(t[8]), load4(t[12])), flip);
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + 4 * j));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(weights + 4 * j + 8));
        __m128i sum = pairSums(_mm_madd_epi16(a, wa), _mm_madd_epi16(b, wb));
        const __m128i weightSum = pairSums(_mm_madd_epi16(ones, wa), _mm_madd_epi16(ones, wb));
        // The shift by 15 is the multiplication by 32768. The weight sum is taken per column
        // because truncation can leave it different from 64.
        sum = _mm_add_epi32(sum, _mm_slli_epi32(weightSum, 15));
        sum = _mm_andnot_si128(_mm_srai_epi32(sum, 31), sum);
        const __m128i over = _mm_cmpgt_epi32(sum, ringMax);
        sum = _mm_or_si128(_mm_and_si128(over, ringMax), _mm_andnot_si128(over, sum));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), sum);
    }
    filterRowScalar(row, taps + 4 * j, weights + 4 * j, out + j, n - j);
}

void verticalScalar(const int32_t *r0, const int32_t *r1, const int32_t *r2, const int32_t *r3, const int16_t w[4],
                    uint16_t *out, int step, int n)
{
    // A shortcut with the same result as the general sum: r1 x 64 >> 12 equals r1 >> 6.
    if (isIdentity(w)) {
        for (int j = 0; j < n; ++j)
            out[std::ptrdiff_t(j) * step] = uint16_t(r1[j] >> 6);
        return;
    }
    for (int j = 0; j < n; ++j) {
        // The shift by 12 divides by 64 x 64, the scales of both passes. A flat area of 1000 is
        // 64000 in the ring, 4096000 after the weights and 1000 again here.
        const int32_t sum = (r0[j] * w[0] + r1[j] * w[1] + r2[j] * w[2] + r3[j] * w[3]) >> 12;
        out[std::ptrdiff_t(j) * step] = uint16_t(std::clamp(sum, 0, 65535));
    }
}

void verticalSse2(const int32_t *r0, const int32_t *r1, const int32_t *r2, const int32_t *r3, const int16_t w[4],
                  uint16_t *out, int step, int n)
{
    // The ring values (0 .. 65535 x 64) are split into 15-bit low and 7-bit high halves so that
    // pmaddwd can multiply them by the signed weights: v x w = (hi x w) << 15 + lo x w, exact.
    const bool identity = isIdentity(w);
    const __m128i low15 = _mm_set1_epi32(0x7FFF);
    // Two weights share each 32-bit lane, the first in the low half, matching the order in lo01
    // and hi01. The uint16_t casts keep the sign bits of a negative weight out of its neighbour's
    // half.
    const __m128i w01 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(w[0])) | (uint32_t(uint16_t(w[1])) << 16)));
    const __m128i w23 = _mm_set1_epi32(int32_t(uint32_t(uint16_t(w[2])) | (uint32_t(uint16_t(w[3])) << 16)));
    auto four = [&](int j) {
        auto load = [j](const int32_t *r) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + j)); };
        if (identity)
            return _mm_srai_epi32(load(r1), 6);
        const __m128i v0 = load(r0), v1 = load(r1), v2 = load(r2), v3 = load(r3);
        const __m128i lo01 = _mm_or_si128(_mm_and_si128(v0, low15), _mm_slli_epi32(_mm_and_si128(v1, low15), 16));
        const __m128i lo23 = _mm_or_si128(_mm_and_si128(v2, low15), _mm_slli_epi32(_mm_and_si128(v3, low15), 16));
        const __m128i hi01 = _mm_or_si128(_mm_srli_epi32(v0, 15), _mm_slli_epi32(_mm_srli_epi32(v1, 15), 16));
        const __m128i hi23 = _mm_or_si128(_mm_srli_epi32(v2, 15), _mm_slli_epi32(_mm_srli_epi32(v3, 15), 16));
        const __m128i lo = _mm_add_epi32(_mm_madd_epi16(lo01, w01), _mm_madd_epi16(lo23, w23));
        const __m128i hi = _mm_add_epi32(_mm_madd_epi16(hi01, w01), _mm_madd_epi16(hi23, w23));
        return clampTo16(_mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 15), lo), 12));
    };
    int j = 0;
    alignas(16) uint16_t scratch[8];
    for (; j + 8 <= n; j += 8) {
        const __m128i packed = packUnsigned16(four(j), four(j + 4));
        if (step == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j), packed);
        } else {
            // With interleaved channels only every step-th word belongs to this channel, so the
            // eight results are written singly and the words between stay untouched.
            _mm_store_si128(reinterpret_cast<__m128i *>(scratch), packed);
            for (int k = 0; k < 8; ++k)
                out[std::ptrdiff_t(j + k) * step] = scratch[k];
        }
    }
    verticalScalar(r0 + j, r1 + j, r2 + j, r3 + j, w, out + std::ptrdiff_t(j) * step, step, n - j);
}

} // namespace msample

namespace {

// A strip stands for the buffer it belongs to; a multi-strip parent is its own whole.
const MImage *wholeOf(const MImage *image)
{
    MImage *parent = image->parent();
    return parent && parent != image ? parent : image;
}

// Row r of a buffer at its column 0, channel 0, for r from -pad lines to height + pad lines - 1:
// pad rows are reached from the first or the last image row, which keeps them inside the
// first or last strip of a multi-strip buffer.
const uint16_t *rowAt(const MImage *image, int r)
{
    // With a height of 100, row 101 is row 99 plus two row strides, and row -2 is row 0 minus two.
    const int h = image->height();
    if (r < 0)
        return image->scanLine16(0) - std::ptrdiff_t(-r) * image->rowWords();
    if (r >= h)
        return image->scanLine16(h - 1) + std::ptrdiff_t(r - h + 1) * image->rowWords();
    return image->scanLine16(r);
}

// Destination columns handled in one pass, which bounds the ring however wide the destination is.
constexpr int kBlock = 16384;

} // namespace

// Maps rectIn of the source onto the whole destination and writes the first three channels only.
// Answers false for missing images or unsuitable formats, and true with nothing written when
// either image has no area.
bool cubetile(const MImage *source, MImage *destination, const QRect &rectIn)
{
    if (!source || !destination || source->isNull() || destination->isNull()) {
        qDebug("cubetile: no image");
        return false;
    }
    const MImage *src = wholeOf(source);
    MImage *dst = const_cast<MImage *>(wholeOf(destination));
    if (src->bytesPerChannel() != 2 || dst->bytesPerChannel() != 2 || src->numChannels() < 3 || dst->numChannels() < 3) {
        qDebug("cubetile: only 16-bit buffers of three or more channels are resampled");
        return false;
    }
    const int Wd = dst->width(), Hd = dst->height();
    const int Ws = src->width(), Hs = src->height();
    if (Wd < 1 || Hd < 1 || Ws < 1 || Hs < 1)
        return true;

    QRect rect = rectIn;
    // An empty rectangle stands for the whole source.
    if (rect.width() < 1 || rect.height() < 1)
        rect = QRect(0, 0, Ws, Hs);
    const int Wr = rect.width(), Hr = rect.height(), left = rect.left(), top = rect.top();

    // Everything read stays in the padded area.
    const int padW = src->pad();
    const int padH = (src->paddedHeight() - Hs) / 2;
    auto clampCol = [&](int64_t c) { return int(std::clamp<int64_t>(c, -padW, int64_t(Ws) + padW - 1)); };
    auto clampRow = [&](int64_t r) { return int(std::clamp<int64_t>(r, -padH, int64_t(Hs) + padH - 1)); };

    // Source positions are exact: destination column j starts at floor(j x Wr / Wd) with the
    // fraction (j x Wr mod Wd) / Wd, so the taps and their weights always agree.
    const int srcStep = src->nextPixel16();
    std::vector<int32_t> taps(std::size_t(Wd) * 4);
    std::vector<int16_t> colWeights(std::size_t(Wd) * 4);
    for (int j = 0; j < Wd; ++j) {
        const int64_t num = int64_t(j) * Wr;
        const int64_t p = num / Wd;
        msample::cubicWeights(float(num % Wd) / float(Wd), &colWeights[std::size_t(j) * 4]);
        // With Wr = 300 and Wd = 200, column 3 lies at 900 / 200 = 4 with fraction 0.5, so its
        // taps are columns left + 3 to left + 6. The offsets already include the channel step.
        for (int k = 0; k < 4; ++k)
            taps[std::size_t(j) * 4 + k] = clampCol(left + p - 1 + k) * srcStep;
    }

    const bool vectors = mimagekernels::vectorKernelsEnabled();
    // The SSE2 row filter loads adjacent words as neighbouring samples, which holds only for a
    // step of 1. The vertical kernels read the ring, where samples are always adjacent, and so
    // take any destination step.
    const auto filterRow = vectors && srcStep == 1 ? msample::filterRowSse2 : msample::filterRowScalar;
    const auto vertical = vectors ? msample::verticalSse2 : msample::verticalScalar;

    const std::ptrdiff_t srcPlane = src->planeWords(), dstPlane = dst->planeWords();
    const int dstStep = dst->nextPixel16();
    const int ringWidth = (std::min(Wd, kBlock) + 15) / 16 * 16;
    std::vector<int32_t> ring(std::size_t(ringWidth) * 12);
    auto slot = [&](int channel, int s) { return ring.data() + std::size_t(channel * 4 + s) * ringWidth; };

    // The ring holds the columns of one block only, so every block runs through all destination
    // rows and starts by refilling it.
    for (int j0 = 0; j0 < Wd; j0 += kBlock) {
        const int bw = std::min(kBlock, Wd - j0);
        const int32_t *blockTaps = taps.data() + std::size_t(j0) * 4;
        const int16_t *blockWeights = colWeights.data() + std::size_t(j0) * 4;
        auto filterInto = [&](int64_t sourceRow, int s) {
            const uint16_t *row = rowAt(src, clampRow(sourceRow));
            for (int c = 0; c < 3; ++c)
                filterRow(row + c * srcPlane, blockTaps, blockWeights, slot(c, s), bw);
        };
        int64_t previous = 0;
        int start = 0;
        for (int i = 0; i < Hd; ++i) {
            const int64_t num = int64_t(i) * Hr;
            const int64_t r = top + num / Hd - 1;
            int16_t w[4];
            msample::cubicWeights(float(num % Hd) / float(Hd), w);
            if (i == 0) {
                start = 0;
                for (int k = 0; k < 4; ++k)
                    filterInto(r + k, k);
            } else {
                // d is how many source rows the window moved down, never negative. Rows still
                // needed stay in their slots and only start moves; the new ones overwrite the
                // oldest. With start 0 and d = 1, start becomes 1 and the single new row goes to
                // slot (1 + 3) & 3 = 0. d = 0 filters nothing, and d of 4 or more refills all four
                // slots.
                const int64_t d = r - previous;
                start = int((start + d) & 3);
                for (int k = int(std::max<int64_t>(0, 4 - d)); k < 4; ++k)
                    filterInto(r + k, (start + k) & 3);
            }
            previous = r;
            uint16_t *out = dst->scanLine16(i) + std::ptrdiff_t(j0) * dstStep;
            // Slots are passed from start onward, so the topmost source row meets w[0] wherever it
            // lies in the ring.
            for (int c = 0; c < 3; ++c)
                vertical(slot(c, start), slot(c, (start + 1) & 3), slot(c, (start + 2) & 3), slot(c, (start + 3) & 3), w,
                         out + c * dstPlane, dstStep, bw);
        }
    }
    return true;
}
