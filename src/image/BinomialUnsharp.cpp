#include "BinomialUnsharp.h"

#include "MImage.h"
#include "MImageKernels.h"
#include "T2DBuffer.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace {

using SampleLines = T2DBuffer<uint16_t, 2, 2, 2, 2, 16u>;
using SumLines = T2DBuffer<uint32_t, 2, 2, 2, 2, 16u>;

// The float constants of the group columns. Differences are limited to +-2^30 before they
// become integers, so an amount far beyond any setting saturates the sample instead of turning
// into the conversion's out-of-range value.
struct BinomialParams
{
    mimagekernels::UnsharpParams integer;
    float amount;
    float ramp;  // T, where a change applies in full
    float start; // J, where it starts
    float inverseStart;
};

BinomialParams binomialParams(int amount, int threshold, int mip)
{
    BinomialParams p;
    p.integer = mimagekernels::unsharpParams(amount, threshold, mip);
    p.amount = p.integer.factor;
    p.ramp = float(p.integer.H);
    p.start = float(p.integer.J);
    p.inverseStart = float(1.0 / double(p.integer.J));
    return p;
}

inline int32_t groupShift(int32_t k, int32_t mip)
{
    k >>= mip;
    return mip > 0 ? k + (k >> 1) : k;
}

// One group column in scalar form: the same single-precision steps as the vector lanes.
inline uint16_t groupSample(int32_t s, uint32_t blurSum, const BinomialParams &p)
{
    const float b = float(blurSum) * 0.01f;
    float d = (float(s) - b) * p.amount;
    const float size = std::fabs(d);
    if (!(size >= p.ramp))
        d = size < p.start ? 0.0f : ((size - p.start) * d) * p.inverseStart;
    d = std::min(std::max(d, -mimagekernels::kUnsharpLimit), mimagekernels::kUnsharpLimit);
    const int32_t k = groupShift(int32_t(std::nearbyint(d)), p.integer.mip);
    return uint16_t(std::clamp(s + k, 0, 65535));
}

// Eight group columns in SSE2: sums V(c - 2 .. c + 9) at v, samples S(c .. c + 7) at s.
inline void groupSse2(const uint32_t *v, uint16_t *s, const BinomialParams &p)
{
    const __m128 hundredth = _mm_set1_ps(0.01f);
    const __m128 amount = _mm_set1_ps(p.amount);
    const __m128 ramp = _mm_set1_ps(p.ramp);
    const __m128 start = _mm_set1_ps(p.start);
    const __m128 inverseStart = _mm_set1_ps(p.inverseStart);
    const __m128 limit = _mm_set1_ps(mimagekernels::kUnsharpLimit);
    const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)));
    const __m128i mip = _mm_cvtsi32_si128(p.integer.mip);
    const __m128i samples = _mm_load_si128(reinterpret_cast<const __m128i *>(s));
    auto four = [&](const uint32_t *at, __m128i s32) {
        auto sum = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + k)); };
        const __m128i twice = _mm_add_epi32(sum(1), sum(3));
        const __m128i blur = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(sum(0), sum(4)), _mm_slli_epi32(twice, 1)),
                                           _mm_slli_epi32(sum(2), 2));
        const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(blur), hundredth);
        __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(s32), b), amount);
        const __m128 size = _mm_andnot_ps(signBit, d);
        const __m128 ramped = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(size, start), d), inverseStart);
        const __m128 soft = _mm_andnot_ps(_mm_cmplt_ps(size, start), ramped);
        const __m128 full = _mm_cmpge_ps(size, ramp);
        d = _mm_or_ps(_mm_and_ps(full, d), _mm_andnot_ps(full, soft));
        d = _mm_min_ps(_mm_max_ps(d, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
        __m128i k = _mm_sra_epi32(_mm_cvtps_epi32(d), mip);
        if (p.integer.mip > 0)
            k = _mm_add_epi32(k, _mm_srai_epi32(k, 1));
        return _mm_add_epi32(s32, k);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = four(v, _mm_unpacklo_epi16(samples, zero));
    const __m128i high = four(v + 4, _mm_unpackhi_epi16(samples, zero));
    // Limited to 0..65535 through signed saturation around 32768.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half));
    _mm_store_si128(reinterpret_cast<__m128i *>(s), _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000))));
}

template <bool Vectors>
void binomialStrip(MImage &image, int plane, const BinomialParams &p)
{
    const int width = image.paddedWidth();
    const int height = image.paddedHeight();
    auto row = [&](int r) { return image.data16() + plane * image.planeWords() + std::ptrdiff_t(r) * image.rowWords(); };
    SampleLines lines;
    SumLines sums;
    lines.setSize(width, 1);
    sums.setSize(width, 1);
    if (lines.isNull() || sums.isNull()) {
        qDebug("binomialUnsharpPlane: no memory for the line buffers");
        return;
    }
    // Rows -2 .. 1 of the mirrored plane; the five newest lines then hold rows r - 2 .. r + 2.
    for (int r : {2, 1, 0, 1}) {
        lines.mirrorCopy(0, row(r), width);
        lines.nextLine(1);
    }
    const int span = lines.paddedWidth();
    uint32_t *v = sums.fullLine(0);
    for (int r = 0; r < height; ++r) {
        if (r + 2 < height) {
            lines.mirrorCopy(0, row(r + 2), width);
        } else {
            // Mirrored rows below the plane (r + 2 reflected to 2 x height - r - 4) were source
            // rows r and r - 2, which the output has overwritten already: they come from the
            // ring, pads and all.
            const int back = 2 * (r + 2) + 2 - 2 * height;
            std::memcpy(lines.fullLine(0), lines.fullLine(-back), std::size_t(span) * sizeof(uint16_t));
        }
        lines.nextLine(1);
        const uint16_t *l[5] = {lines.fullLine(-5), lines.fullLine(-4), lines.fullLine(-3), lines.fullLine(-2),
                                lines.fullLine(-1)};
        int i = 0;
        if constexpr (Vectors) {
            const __m128i zero = _mm_setzero_si128();
            for (; i + 8 <= span; i += 8) {
                __m128i w[5];
                for (int k = 0; k < 5; ++k)
                    w[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(l[k] + i));
                auto half = [&](auto unpack) {
                    const __m128i outer = _mm_add_epi32(unpack(w[0], zero), unpack(w[4], zero));
                    const __m128i inner = _mm_add_epi32(unpack(w[1], zero), unpack(w[3], zero));
                    return _mm_add_epi32(_mm_add_epi32(outer, _mm_slli_epi32(inner, 1)),
                                         _mm_slli_epi32(unpack(w[2], zero), 2));
                };
                _mm_store_si128(reinterpret_cast<__m128i *>(v + i),
                                half([](__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }));
                _mm_store_si128(reinterpret_cast<__m128i *>(v + i + 4),
                                half([](__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }));
            }
        }
        for (; i < span; ++i)
            v[i] = uint32_t(l[0][i]) + l[4][i] + 2u * (uint32_t(l[1][i]) + l[3][i]) + 4u * l[2][i];

        uint16_t *out = row(r);
        int c = 0;
        for (; c + 8 <= width; c += 8) {
            if constexpr (Vectors) {
                groupSse2(v + c, out + c, p);
            } else {
                for (int j = c; j < c + 8; ++j) {
                    const uint32_t blur = v[j] + v[j + 4] + 2u * (v[j + 1] + v[j + 3]) + 4u * v[j + 2];
                    out[j] = groupSample(out[j], blur, p);
                }
            }
        }
        for (; c < width; ++c) {
            const uint32_t blur = v[c] + v[c + 4] + 2u * (v[c + 1] + v[c + 3]) + 4u * v[c + 2];
            out[c] = uint16_t(mimagekernels::unsharpSample(out[c], int32_t(blur / 100), p.integer));
        }
    }
}

} // namespace

void binomialUnsharpPlane(MImage &image, int plane, int mip, int amount, int threshold, int mode,
                          volatile bool &cancel, int pass)
{
    if (mode != 1 || !image.planer()) {
        image.newunsharpenPlane(plane, mip, amount, threshold, mode, cancel, pass);
        return;
    }
    if (cancel)
        return;
    if (image.isNull() || image.bytesPerChannel() != 2 || plane < 0 || plane >= image.numChannels()) {
        qDebug("binomialUnsharpPlane: only existing planes of 16-bit images are sharpened");
        return;
    }
    if (image.strips() > 1) {
        for (int i = 0; i < image.strips(); ++i)
            binomialUnsharpPlane(*image.subImages()[i], plane, mip, amount, threshold, mode, cancel, pass);
        return;
    }
    if (image.paddedWidth() < 3 || image.paddedHeight() < 3) {
        qDebug("binomialUnsharpPlane: a padded plane of %d x %d is too small to mirror", image.paddedWidth(),
               image.paddedHeight());
        return;
    }
    const BinomialParams p = binomialParams(amount, threshold, mip);
    if (MImage::m_snSIMDVersion >= 2 && mimagekernels::vectorKernelsEnabled())
        binomialStrip<true>(image, plane, p);
    else
        binomialStrip<false>(image, plane, p);
}
