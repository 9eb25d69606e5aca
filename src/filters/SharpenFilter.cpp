/*
 * Sharpens planar 16-bit RGB by adding one correction to every channel of a pixel, made from the
 * difference between its luminance and a 5 x 5 weighted blur. runLayer reads amount and
 * sensitivity from the layer's options, and rgbSharpenSIMD leads to the integer, SSE2 or AVX2 form
 * of sharpenPlanes. That routine goes down the rows with a ring of five luminance lines and turns
 * them into column sums, then corrections, then new samples. The two vector forms give equal bits,
 * while the integer form rounds differently.
 */
#include "SharpenFilter.h"

#include "OptionIds.h"
#include "SharpenFilterCL.h"

#include "CameraReader.h"
#include "MAssert.h"
#include "MError.h"
#include "MImage.h"
#include "OptionList.h"
#include "Pipes.h"
#include "PipeSettings.h"
#include "Settings.h"
#include "StackTile.h"
#include "T2DBuffer.h"
#include "TonnixMatrixKernels.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const struct SharpenRegistration {
    SharpenRegistration()
    {
        PipeFilterMakers::registerMaker(QStringLiteral("Sharpen"), [](bool openCL) -> PipeFilter * {
            if (openCL)
                return new SharpenFilterCL;
            return new SharpenFilter;
        });
    }
} s_sharpenRegistration;

constexpr int kDefaultAmount = 100;
// Gives hi = 768 and lo = 384 in Parameters: corrections under 384 vanish and those from 768 on
// pass whole.
constexpr int kDefaultSensitivity = 6;

using LumaRing = T2DBuffer<uint16_t, 2, 2, 2, 2, 16u>;
using ColumnSums = T2DBuffer<uint32_t, 2, 2, 0, 0, 16u>;
using Corrections = T2DBuffer<int, 0, 0, 0, 0, 16u>;
using CentreRow = T2DBuffer<uint16_t, 0, 0, 0, 0, 16u>;

// A scaled correction beyond this saturates every sample anyway; the limit keeps huge amounts
// from overflowing the integer conversion (which SSE turns into the most negative integer).
constexpr float kCorrectionLimit = 1073741824.0f; // 2^30

// The numbers that hold for a whole image. hi is a multiple of 128 and lo exactly half of it,
// which makes the ramp in correctionAt meet the unchanged corrections at hi.
struct Parameters
{
    Parameters(int mip, int amount, int sensitivity)
    {
        // Amount 100 gives gain 1, the plain difference from the blur; a negative amount gives a
        // negative gain and so softens.
        gain = float(amount / 100.0);
        // Sensitivities beyond any sample difference act alike; the bound keeps hi in range.
        hi = std::clamp(sensitivity, -(1 << 20), 1 << 20) * 128;
        lo = hi >> 1;
        // With sensitivity 0 this is infinite, but no magnitude is below hi = 0, so the ramp it
        // scales is not chosen. Negative sensitivities skip the ramp in the same way.
        inverse = float(1.0 / lo);
        // Shifting a 32-bit int by a negative count, or by 32 and more, is undefined.
        shift = std::clamp(mip, 0, 30);
    }
    float gain;
    int hi;
    int lo;
    float inverse;
    int shift;
};

// Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2, where the vector blocks round to nearest.
int truncated(float value)
{
    return int(std::clamp(value, -kCorrectionLimit, kCorrectionLimit));
}

// The weights add up to 8 and the 4 rounds to nearest, so a grey pixel keeps its value and the
// result fits 16 bits.
int lumaOf(int red, int green, int blue)
{
    return (2 * red + 5 * green + blue + 4) >> 3;
}

void lumaRow(const uint16_t *red, const uint16_t *green, const uint16_t *blue, uint16_t *luma, int count)
{
    for (int i = 0; i < count; ++i)
        luma[i] = uint16_t(lumaOf(red[i], green[i], blue[i]));
}

// 0.25 R + 0.625 G + 0.125 B in three rounded averages, as the SSE2 blocks form it.
int averagedLumaOf(int red, int green, int blue)
{
    // Must match _mm_avg_epu16, which rounds a half up at each stage. The result can therefore
    // exceed lumaOf's: for (1, 0, 0) the averages are 0, 1 and 1, while lumaOf gives 6 >> 3 = 0.
    const auto average = [](int a, int b) { return (a + b + 1) >> 1; };
    return average(average(average(green, blue), red), green);
}

// The luminance of the SSE form. Its first 6 samples (which bring the luminance pointer to a
// 16-byte boundary) and the samples after the last whole block take the blocks' rounding too, so
// a pixel's luminance does not depend on where its tile's rows start: tiles then give exactly
// the samples of one tile over the whole image.
void lumaRowSse(const uint16_t *red, const uint16_t *green, const uint16_t *blue, uint16_t *luma, int count)
{
    M_ASSERT(((reinterpret_cast<uintptr_t>(red) | reinterpret_cast<uintptr_t>(green) |
               reinterpret_cast<uintptr_t>(blue)) & 15u) == 0,
             "These pointers must be aligned to 16-byte boundaries");
    M_ASSERT((reinterpret_cast<uintptr_t>(luma) & 15u) == 4, "pLuma must be offset 4 bytes from a 16-byte boundary.");
    const auto scalar = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            luma[i] = uint16_t(averagedLumaOf(red[i], green[i], blue[i]));
    };
    // The line starts 4 bytes past a boundary, and 6 samples of 2 bytes bring it to 16, which the
    // aligned store needs. The sources, aligned at their start, are then 12 bytes past a boundary,
    // hence the unaligned loads.
    const int head = std::min(6, count);
    scalar(0, head);
    int i = head;
    for (; i < count - 7; i += 8) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(red + i));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i *>(green + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(blue + i));
        const __m128i y = _mm_avg_epu16(_mm_avg_epu16(_mm_avg_epu16(g, b), r), g);
        _mm_store_si128(reinterpret_cast<__m128i *>(luma + i), y);
    }
    scalar(i, count);
}

// Column sums 1-2-4-2-1 of the ring's lines -2 .. 2 at positions [from, to) counted from the
// sums' first pad.
void verticalSums(const LumaRing &ring, ColumnSums &sums, int from, int to)
{
    // The weights add up to 10 down and, in the corrections, to 10 across, hence the divisor 100.
    // The largest total, 100 x 65535 = 6553500, fits a signed 32-bit lane and lies below 2^24, so
    // a float holds it exactly.
    const uint16_t *l0 = ring.fullLine(-2), *l1 = ring.fullLine(-1), *l2 = ring.fullLine(0), *l3 = ring.fullLine(1),
                   *l4 = ring.fullLine(2);
    uint32_t *out = sums.fullLine(0);
    for (int k = from; k < to; ++k)
        out[k] = uint32_t(l0[k]) + 2u * l1[k] + 4u * l2[k] + 2u * l3[k] + l4[k];
}

// The sums of verticalSums in blocks of eight, counted from the first pad because the aligned
// loads and stores need the start of the full line. Returns where the blocks end; the caller
// finishes the rest with verticalSums.
int verticalSumsSse(const LumaRing &ring, ColumnSums &sums, int count)
{
    const uint16_t *lines[5] = {ring.fullLine(-2), ring.fullLine(-1), ring.fullLine(0), ring.fullLine(1),
                                ring.fullLine(2)};
    uint32_t *out = sums.fullLine(0);
    const __m128i zero = _mm_setzero_si128();
    int k = 0;
    for (; k < count - 7; k += 8) {
        __m128i low[5], high[5];
        for (int i = 0; i < 5; ++i) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(lines[i] + k));
            low[i] = _mm_unpacklo_epi16(v, zero);
            high[i] = _mm_unpackhi_epi16(v, zero);
        }
        const auto sum = [](const __m128i *v) {
            return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(v[0], v[4]), _mm_slli_epi32(_mm_add_epi32(v[1], v[3]), 1)),
                                 _mm_slli_epi32(v[2], 2));
        };
        _mm_store_si128(reinterpret_cast<__m128i *>(out + k), sum(low));
        _mm_store_si128(reinterpret_cast<__m128i *>(out + k + 4), sum(high));
    }
    return k;
}

// The integer correction of pixel x: sums point at x = 0.
int correctionAt(const uint32_t *sums, int x, int centre, const Parameters &p)
{
    const uint32_t total = sums[x - 2] + 2u * sums[x - 1] + 4u * sums[x] + 2u * sums[x + 1] + sums[x + 2];
    const int blur = int(total / 100u);
    int d = truncated(float(centre - blur) * p.gain);
    const int magnitude = std::abs(d);
    // Below lo the correction is dropped, from lo to hi it fades in, from hi on it stays. With hi
    // = 768 and lo = 384, d = 576 gives 192 x 576 / 384 = 288, and near 768 the ramp reaches d
    // itself, so there is no jump. The product is 64-bit because both factors can run to about
    // 2^27.
    if (magnitude < p.hi)
        d = magnitude < p.lo ? 0 : truncated(float(int64_t(magnitude - p.lo) * d) * p.inverse);
    // Higher mips are sharpened less: a correction of 100 becomes 50 and then 75 at mip 1, and 25
    // and then 37 at mip 2. The shift rounds negative values down, while the halving rounds toward
    // zero.
    d >>= p.shift;
    if (p.shift > 0)
        d += d / 2;
    return d;
}

// Four corrections from x on, in floats rounded once to nearest.
__m128i correctionsSse(const uint32_t *sums, int x, const uint16_t *centre, const Parameters &p)
{
    const auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + x + k)); };
    const __m128i total = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(at(-2), at(2)),
                                                      _mm_slli_epi32(_mm_add_epi32(at(-1), at(1)), 1)),
                                        _mm_slli_epi32(at(0), 2));
    // The blur keeps its fraction here, unlike the integer division in correctionAt, so the two
    // can differ slightly.
    const __m128 blur = _mm_mul_ps(_mm_cvtepi32_ps(total), _mm_set1_ps(0.01f));
    const __m128i middle =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(centre + x)), _mm_setzero_si128());
    __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(middle), blur), _mm_set1_ps(p.gain));
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), d);
    const __m128 lo = _mm_set1_ps(float(p.lo)), hi = _mm_set1_ps(float(p.hi));
    __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(a, lo), d), _mm_set1_ps(p.inverse));
    // Lanes cannot branch, so both outcomes are computed and masks choose: t is zeroed below lo,
    // then t is taken below hi and d elsewhere. With hi at 0 or less the second mask is empty,
    // which also discards whatever an infinite inverse made of t.
    t = _mm_andnot_ps(_mm_cmplt_ps(a, lo), t);
    const __m128 ramp = _mm_cmplt_ps(a, hi);
    d = _mm_or_ps(_mm_and_ps(ramp, t), _mm_andnot_ps(ramp, d));
    d = _mm_min_ps(_mm_max_ps(d, _mm_set1_ps(-kCorrectionLimit)), _mm_set1_ps(kCorrectionLimit));
    __m128i c = _mm_sra_epi32(_mm_cvtps_epi32(d), _mm_cvtsi32_si128(p.shift));
    // The shift rounds down where correctionAt's d / 2 rounds toward zero: -3 becomes -5 here and
    // -4 there.
    if (p.shift > 0)
        c = _mm_add_epi32(c, _mm_srai_epi32(c, 1));
    return c;
}

// Sums as int and clamps, so a bright sample stops at 65535 instead of wrapping. Both rows may be
// the same, as each sample is read before it is written.
void addCorrections(const uint16_t *from, uint16_t *to, const int *corrections, int begin, int end)
{
    for (int x = begin; x < end; ++x)
        to[x] = uint16_t(std::clamp(int(from[x]) + corrections[x], 0, 65535));
}

int addCorrectionsSse(const uint16_t *from, uint16_t *to, const int *corrections, int count)
{
    // SSE2 narrows 32-bit lanes to 16 bits with signed saturation, so the range is moved down by
    // 32768 and back. A sample of 65000 with a correction of 1000 becomes 33232, saturates at
    // 32767, and flipping the top bit makes it 65535.
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768), flip = _mm_set1_epi16(short(0x8000));
    int x = 0;
    for (; x < count - 7; x += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x));
        const __m128i low = _mm_add_epi32(_mm_unpacklo_epi16(s, zero),
                                          _mm_load_si128(reinterpret_cast<const __m128i *>(corrections + x)));
        const __m128i high = _mm_add_epi32(_mm_unpackhi_epi16(s, zero),
                                           _mm_load_si128(reinterpret_cast<const __m128i *>(corrections + x + 4)));
        // Clamped to 0 .. 65535 by the signed saturation of the values less 32768.
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x), _mm_xor_si128(packed, flip));
    }
    return x;
}

// The AVX2 forms of the SSE2 routines above: the same operations on eight lanes instead of four
// (the luminance on sixteen), so the same bits, with the blocks of eight pixels where the SSE2
// form has them; a row's corrections go straight onto its samples. Called only when the
// processor has AVX2 (checked at run time).
#define LUMORA_AVX2 __attribute__((target("avx2")))

// Past the head the luminance pointer is known to be aligned to 16 bytes, not 32, hence the
// unaligned stores. Up to 15 samples remain for the scalar loop, whose rounding equals the
// vector's, so the larger block changes no value.
LUMORA_AVX2 void lumaRowAvx2(const uint16_t *red, const uint16_t *green, const uint16_t *blue, uint16_t *luma,
                             int count)
{
    const int head = std::min(6, count);
    for (int i = 0; i < head; ++i)
        luma[i] = uint16_t(averagedLumaOf(red[i], green[i], blue[i]));
    int i = head;
    for (; i < count - 15; i += 16) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(red + i));
        const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(green + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blue + i));
        const __m256i y = _mm256_avg_epu16(_mm256_avg_epu16(_mm256_avg_epu16(g, b), r), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(luma + i), y);
    }
    for (; i < count; ++i)
        luma[i] = uint16_t(averagedLumaOf(red[i], green[i], blue[i]));
}

LUMORA_AVX2 inline __m256i widen8Words(const uint16_t *p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

LUMORA_AVX2 inline __m256i load(const uint32_t *q)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
}

LUMORA_AVX2 int verticalSumsAvx2(const LumaRing &ring, ColumnSums &sums, int count)
{
    const uint16_t *l0 = ring.fullLine(-2), *l1 = ring.fullLine(-1), *l2 = ring.fullLine(0), *l3 = ring.fullLine(1),
                   *l4 = ring.fullLine(2);
    uint32_t *out = sums.fullLine(0);
    int k = 0;
    for (; k < count - 7; k += 8) {
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_add_epi32(widen8Words(l0 + k), widen8Words(l4 + k)),
                             _mm256_slli_epi32(_mm256_add_epi32(widen8Words(l1 + k), widen8Words(l3 + k)), 1)),
            _mm256_slli_epi32(widen8Words(l2 + k), 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + k), sum);
    }
    return k;
}

// Eight corrections from x on: correctionsSse's operations in the same order.
LUMORA_AVX2 inline __m256i correctionsAvx2(const uint32_t *sums, int x, const uint16_t *centre, const Parameters &p)
{
    const uint32_t *at = sums + x;
    const __m256i total = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_add_epi32(load(at - 2), load(at + 2)),
                         _mm256_slli_epi32(_mm256_add_epi32(load(at - 1), load(at + 1)), 1)),
        _mm256_slli_epi32(load(at), 2));
    const __m256 blur = _mm256_mul_ps(_mm256_cvtepi32_ps(total), _mm256_set1_ps(0.01f));
    __m256 d = _mm256_mul_ps(_mm256_sub_ps(_mm256_cvtepi32_ps(widen8Words(centre + x)), blur), _mm256_set1_ps(p.gain));
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), d);
    const __m256 lo = _mm256_set1_ps(float(p.lo)), hi = _mm256_set1_ps(float(p.hi));
    __m256 t = _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(a, lo), d), _mm256_set1_ps(p.inverse));
    // The same ordered comparison as _mm_cmplt_ps, so the same lanes take the ramp in both vector
    // forms.
    t = _mm256_andnot_ps(_mm256_cmp_ps(a, lo, _CMP_LT_OS), t);
    const __m256 ramp = _mm256_cmp_ps(a, hi, _CMP_LT_OS);
    d = _mm256_or_ps(_mm256_and_ps(ramp, t), _mm256_andnot_ps(ramp, d));
    d = _mm256_min_ps(_mm256_max_ps(d, _mm256_set1_ps(-kCorrectionLimit)), _mm256_set1_ps(kCorrectionLimit));
    __m256i c = _mm256_sra_epi32(_mm256_cvtps_epi32(d), _mm_cvtsi32_si128(p.shift));
    if (p.shift > 0)
        c = _mm256_add_epi32(c, _mm256_srai_epi32(c, 1));
    return c;
}

// Row y's corrections in blocks of eight added to every channel's samples (addCorrectionsSse's
// clamp); returns where the blocks end.
LUMORA_AVX2 int correctRowAvx2(const uint32_t *sums, const uint16_t *centre, const Parameters &p,
                               const uint16_t *const *from, uint16_t *const *to, int channels, int width)
{
    const __m128i flip = _mm_set1_epi16(short(0x8000));
    const __m256i half = _mm256_set1_epi32(32768);
    int x = 0;
    for (; x < width - 7; x += 8) {
        // The 32768 comes off the correction once here instead of off each channel's sum.
        const __m256i c = _mm256_sub_epi32(correctionsAvx2(sums, x, centre, p), half);
        for (int k = 0; k < channels; ++k) {
            const __m256i v = _mm256_add_epi32(widen8Words(from[k] + x), c);
            // The halves go in separately because a 256-bit pack works within each 128-bit half
            // and would leave the samples out of order.
            const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to[k] + x), _mm_xor_si128(packed, flip));
        }
    }
    return x;
}

#undef LUMORA_AVX2

// Selects sharpenPlanes' routines at compile time.
enum class Form { Integer, Sse2, Avx2 };

// The padded area's part a tile's later steps read: its active part and its pads, and two more
// columns and rows (the kernel's reach), so that every sample of that part sees the neighbours
// it sees in the whole tile; the columns rounded up to whole blocks of eight, where the vector
// forms' roundings stay those of the whole tile. The whole padded area for an inner tile, or with
// no active size.
QSize sharpenedArea(const MImage &image, const QSize &active)
{
    const int width = image.paddedWidth(), height = image.paddedHeight();
    if (!active.isValid())
        return QSize(width, height);
    const int pad = image.pad();
    // An active width of 100 with pad 4 needs 110 columns and gets 117 / 8 * 8 = 112; the image's
    // own width still caps it.
    const int columns = (active.width() + 2 * pad + 2 + 7) / 8 * 8;
    return QSize(std::min(width, columns), std::min(height, active.height() + 2 * pad + 2));
}

template <Form F>
void sharpenPlanes(const MImage &source, MImage &destination, const Parameters &p, const QSize &active = QSize())
{
    constexpr bool Sse = F != Form::Integer;
    const QSize area = sharpenedArea(source, active);
    const int width = area.width(), height = area.height();
    if (width <= 0 || height <= 0)
        return;
    LumaRing ring;
    ColumnSums sums;
    Corrections corrections;
    ring.setSize(width, 1);
    sums.setSize(width, 1);
    corrections.setSize(width, 1);
    if (ring.isNull() || sums.isNull() || corrections.isNull())
        THROW_MERROR(QStringLiteral("SharpenFilter: no memory for the line buffers"), -1);

    const auto row = [](const MImage &image, int c, int y) {
        return image.data16() + c * image.planeWords() + std::ptrdiff_t(y) * image.rowWords();
    };
    const auto loadLuma = [&](int line, int y) {
        if constexpr (F == Form::Avx2)
            lumaRowAvx2(row(source, 0, y), row(source, 1, y), row(source, 2, y), ring.line(line), width);
        else if constexpr (Sse)
            lumaRowSse(row(source, 0, y), row(source, 1, y), row(source, 2, y), ring.line(line), width);
        else
            lumaRow(row(source, 0, y), row(source, 1, y), row(source, 2, y), ring.line(line), width);
        // The column sums cover the two pads at either end as well, so these need values before
        // the sums are taken.
        ring.mirrorEdges(line);
    };

    for (int r = 0; r < 3; ++r)
        loadLuma(r, reflectWithoutRepeat(r, height)); // planes of fewer than three rows reflect
    ring.mirrorCopy(-2, ring.line(2), width);
    ring.mirrorCopy(-1, ring.line(1), width);

    const int channels = source.numChannels();
    std::vector<const uint16_t *> from(static_cast<std::size_t>(channels));
    std::vector<uint16_t *> to(static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y) {
        if (y + 2 < height)
            loadLuma(2, y + 2);
        else
            ring.mirrorCopy(2, ring.line(-2), width);
        // The sums are taken before the ring moves on, while lines -2 .. 2 hold rows y - 2 .. y + 2.
        int summed = 0;
        // The extra 4 are the two pads on each side, whose sums the row kernel reads for the first
        // and last two columns.
        if constexpr (F == Form::Avx2)
            summed = verticalSumsAvx2(ring, sums, width + 4);
        else if constexpr (Sse)
            summed = verticalSumsSse(ring, sums, width + 4);
        verticalSums(ring, sums, summed, width + 4);
        ring.nextLine(1);
        // Row y's luminance, now line -1, stays as it is until the next row's is loaded.
        const uint16_t *middle = ring.line(-1);

        for (int c = 0; c < channels; ++c) {
            from[std::size_t(c)] = row(source, c, y);
            to[std::size_t(c)] = row(destination, c, y);
        }
        const uint32_t *s = sums.line(0);
        int *d = corrections.line(0);
        int x = 0;
        if constexpr (F == Form::Avx2) {
            // Writes its blocks straight to the destination and leaves corrections unset for them,
            // so the adding loop below must start at blocks.
            x = correctRowAvx2(s, middle, p, from.data(), to.data(), channels, width);
        } else if constexpr (Sse) {
            for (; x < width - 7; x += 8) {
                _mm_store_si128(reinterpret_cast<__m128i *>(d + x), correctionsSse(s, x, middle, p));
                _mm_store_si128(reinterpret_cast<__m128i *>(d + x + 4), correctionsSse(s, x + 4, middle, p));
            }
        }
        // The last width % 8 pixels take the integer rule in the vector forms too. Their blocks
        // must therefore end at the same column, and sharpenedArea rounds to eight so that a cut
        // area does not move that end.
        const int blocks = x;
        for (; x < width; ++x)
            d[x] = correctionAt(s, x, middle[x], p);

        for (int c = 0; c < channels; ++c) {
            const uint16_t *in = from[std::size_t(c)];
            uint16_t *out = to[std::size_t(c)];
            int done = F == Form::Avx2 ? blocks : 0;
            if constexpr (F == Form::Sse2)
                done = addCorrectionsSse(in, out, d, width);
            addCorrections(in, out, d, done, width);
        }
    }
}

// The vector form the processor runs: AVX2 when it has it.
void sharpenVector(const MImage &source, MImage &destination, const Parameters &p, const QSize &active)
{
    // The check has to come first, since AVX2 instructions fault on a processor without them.
    if (Tonnix::hasAvx2())
        sharpenPlanes<Form::Avx2>(source, destination, p, active);
    else
        sharpenPlanes<Form::Sse2>(source, destination, p, active);
}

// Both images planar 16-bit RGB, the destination at least as large as the source.
void requireImagePair(const MImage &source, const MImage &destination)
{
    requirePlanarRgb16(&source);
    requirePlanarRgb16(&destination);
    // Padded sizes count, because the pads are sharpened too and both images are addressed with
    // the same row and column.
    if (destination.paddedWidth() < source.paddedWidth() || destination.paddedHeight() < source.paddedHeight())
        THROW_MERROR(QStringLiteral("Bad tile format"), StackTile::kFailed);
}

// Pointers borrowed from the tile; for the main layer both name the same image.
struct LayerImages
{
    MImage *source = nullptr;
    MImage *destination = nullptr;
};

// The main layer is sharpened in place. A further layer starts from the tile's main-layer image,
// not from tile.image(), and writes the scratch image. Blending is switched on last, so a throw
// for a missing or unsuitable image leaves the flag alone.
LayerImages layerImages(StackTile &tile, bool mainLayer)
{
    LayerImages images;
    if (mainLayer) {
        images.source = images.destination = tile.image();
    } else {
        images.source = tile.hasMainLayerImage() ? tile.mainLayerImage() : nullptr;
        images.destination = tile.tempImage();
    }
    if (!images.source || !images.destination)
        THROW_MERROR(QStringLiteral("SharpenFilter::rgbSharpen: Image is NULL"), MError::eNullImage);
    requireImagePair(*images.source, *images.destination);
    if (!mainLayer)
        tile.setAlphaBlending(true);
    return images;
}

// Throws for a null layer too, so its callers can use the layer afterwards without another check.
const OptionList &optionsOf(SettingsLayer *layer)
{
    if (!layer || !layer->options())
        THROW_MERROR(QStringLiteral("Option list is NULL"), MError::eNullOptionList);
    return *layer->options();
}

int intOption(const OptionList &options, int id, int absent)
{
    bool found = false;
    return options.contains(id, 0) ? options.getInt(id, 0, found) : absent;
}

// A layer without the switch counts as not sharpened.
bool sharpenOn(const OptionList &options)
{
    bool found = false;
    return options.contains(optionid::sharpenon, 0) && options.getBool(optionid::sharpenon, 0, found);
}

} // namespace

QString SharpenFilter::name() const
{
    return QStringLiteral("Sharpen");
}

// layerImages takes a further layer's source from the main-layer image and throws when the tile
// has none.
bool SharpenFilter::needsMainLayerCopy() const
{
    return true;
}

bool SharpenFilter::needsToRunLayer(const ProcessingSettings &, const PipeSettings &, SettingsLayer *layer) const
{
    const OptionList &options = optionsOf(layer);
    return sharpenOn(options) && intOption(options, optionid::newsharpen, kDefaultAmount) != 0;
}

void SharpenFilter::runLayer(const ProcessingSettings &, const PipeSettings &pipe, StackTile &tile,
                             SettingsLayer *layer) const
{
    int amount = 0, sensitivity = 0;
    if (!layerSharpening(layer, amount, sensitivity))
        return;
    rgbSharpenSIMD(tile, pipe.mip(), amount, sensitivity, layer->layerID() == 0);
}

// Fills both outputs even when it returns false, so the return value, not the numbers, says
// whether to sharpen.
bool SharpenFilter::layerSharpening(SettingsLayer *layer, int &amount, int &sensitivity)
{
    const OptionList &options = optionsOf(layer);
    amount = intOption(options, optionid::newsharpen, 0);
    sensitivity = intOption(options, optionid::sharpensense, kDefaultSensitivity);
    return sharpenOn(options) && amount != 0;
}

// Uses the integer form whatever the processor offers. Tiles of one image need the same form
// throughout if their shared samples are to agree exactly.
void SharpenFilter::rgbSharpen(StackTile &tile, int mip, int amount, int sensitivity, bool mainLayer) const
{
    const LayerImages images = layerImages(tile, mainLayer);
    sharpenPlanes<Form::Integer>(*images.source, *images.destination, Parameters(mip, amount, sensitivity),
                                 tile.activeSize());
}

void SharpenFilter::rgbSharpenSIMD(StackTile &tile, int mip, int amount, int sensitivity, bool mainLayer) const
{
    // The level is the camera reader's copy, which tests lower to reach the integer routine.
    if (CameraReader::m_snSIMDVersion <= 1) {
        rgbSharpen(tile, mip, amount, sensitivity, mainLayer);
        return;
    }
    // The level just admits the vector forms; sharpenVector's own processor check settles which
    // one runs.
    const LayerImages images = layerImages(tile, mainLayer);
    sharpenVector(*images.source, *images.destination, Parameters(mip, amount, sensitivity), tile.activeSize());
}

// Works on images directly, without a tile. The flag picks SSE2 or the integer form regardless of
// the SIMD level, and SSE2 even where AVX2 is present. An invalid active size means the whole
// padded area.
void SharpenFilter::sharpenImage(const MImage &source, MImage &destination, int mip, int amount, int sensitivity,
                                 bool sse, const QSize &active)
{
    requireImagePair(source, destination);
    const Parameters p(mip, amount, sensitivity);
    if (sse)
        sharpenPlanes<Form::Sse2>(source, destination, p, active);
    else
        sharpenPlanes<Form::Integer>(source, destination, p, active);
}

// Without AVX2 it returns false before the images are checked or touched, so the destination then
// holds no result. Otherwise it covers the whole padded area, as no active size is passed on.
bool SharpenFilter::sharpenImageAvx2(const MImage &source, MImage &destination, int mip, int amount, int sensitivity)
{
    if (!Tonnix::hasAvx2())
        return false;
    requireImagePair(source, destination);
    sharpenPlanes<Form::Avx2>(source, destination, Parameters(mip, amount, sensitivity));
    return true;
}
