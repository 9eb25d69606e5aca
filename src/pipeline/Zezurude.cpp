#include "Zezurude.h"

#include "MAssert.h"
#include "MImage.h"
#include "SIMDUtils.h"
#include "Spline.h"
#include "CGammaLut.h"

#include <QDebug>

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include <emmintrin.h>

namespace {

std::atomic<int> s_nSimdVersion{CSIMDUtils::getSIMDVersion()};

std::mutex s_sRgbLutLock;
CGammaLut *s_sRgbLut = nullptr; // made on first use, kept until the program ends
std::atomic<int> s_sRgbLutBuilds{0};

bool aligned16(const void *p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

// One sample of the float-to-16-bit conversion, with the SSE instructions' semantics: the lower
// limit first (maxps keeps 0 for a value that is not a number), then the upper one, then the
// current rounding mode (ties to even unless someone changed it), as cvtps2dq rounds.
inline unsigned short floatSampleTo16(float v)
{
    v = v > 0.0f ? v : 0.0f;
    v = v < 65535.0f ? v : 65535.0f;
    return static_cast<unsigned short>(std::lrintf(v));
}

// Calls block(at) for every whole block of 8 samples, two a round while they last (a one-block loop
// runs at half the speed on some cores); the samples done.
template<class Block>
unsigned long forEachBlockOf8(unsigned long count, Block block)
{
    unsigned long at = 0;
    for (; at + 16 <= count; at += 16) {
        block(at);
        block(at + 8);
    }
    if (at + 8 <= count) {
        block(at);
        at += 8;
    }
    return at;
}

void checkPlanar16(const MImage *image)
{
    M_ASSERT(image->planer() && image->bytesPerChannel() == 2 && image->strips() == 1,
             "The image must be planar with 16-bit samples in one strip");
}

} // namespace

// --- the conversions ------------------------------------------------------------------------

void ZezurudePrivate::convert_16UToF_Scalar(float *destination, const unsigned short *source, float scale,
                                            unsigned long count)
{
    const float inverse = 1.0f / scale;
    for (unsigned long i = 0; i < count; ++i)
        destination[i] = float(source[i]) * inverse;
}

void ZezurudePrivate::convert_FTo16U_Scalar(unsigned short *destination, const float *source, float scale,
                                            unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i)
        destination[i] = floatSampleTo16(source[i] * scale);
}

void ZezurudePrivate::convert_16UToF_SIMD(float *destination, const unsigned short *source, float scale,
                                          unsigned long count)
{
    M_ASSERT(aligned16(destination) && aligned16(source), "Buffers must be 16-byte alined");
    const float inverse = 1.0f / scale;
    const __m128 factor = _mm_set1_ps(inverse);
    const __m128i zero = _mm_setzero_si128();
    const auto block = [&](unsigned long at) {
        const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i *>(source + at));
        _mm_store_ps(destination + at, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)), factor));
        _mm_store_ps(destination + at + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(words, zero)), factor));
    };
    const unsigned long done = forEachBlockOf8(count, block);
    convert_16UToF_Scalar(destination + done, source + done, scale, count - done);
}

void ZezurudePrivate::convert_FTo16U_SIMD(unsigned short *destination, const float *source, float scale,
                                          unsigned long count)
{
    M_ASSERT(aligned16(destination) && aligned16(source), "Buffers must be 16-byte alined");
    const __m128 factor = _mm_set1_ps(scale);
    const __m128 lowest = _mm_setzero_ps();
    const __m128 highest = _mm_set1_ps(65535.0f);
    // cvtps2dq gives 0 .. 65535 as 32-bit integers; the signed pack would saturate the upper half,
    // so the low 16 bits are sign-extended first and packed back exactly.
    const auto toWords = [&](const float *p) {
        __m128 v = _mm_mul_ps(_mm_load_ps(p), factor);
        v = _mm_min_ps(_mm_max_ps(v, lowest), highest);
        const __m128i n = _mm_cvtps_epi32(v);
        return _mm_srai_epi32(_mm_slli_epi32(n, 16), 16);
    };
    const auto block = [&](unsigned long at) {
        _mm_store_si128(reinterpret_cast<__m128i *>(destination + at),
                        _mm_packs_epi32(toWords(source + at), toWords(source + at + 4)));
    };
    const unsigned long done = forEachBlockOf8(count, block);
    convert_FTo16U_Scalar(destination + done, source + done, scale, count - done);
}

void Zezurude::convert_16UToF(float *destination, const unsigned short *source, float scale, unsigned long count)
{
    if (s_nSimdVersion.load(std::memory_order_relaxed) >= 2 && aligned16(destination) && aligned16(source))
        ZezurudePrivate::convert_16UToF_SIMD(destination, source, scale, count);
    else
        ZezurudePrivate::convert_16UToF_Scalar(destination, source, scale, count);
}

void Zezurude::convert_FTo16U(unsigned short *destination, const float *source, float scale, unsigned long count)
{
    if (s_nSimdVersion.load(std::memory_order_relaxed) >= 2 && aligned16(destination) && aligned16(source))
        ZezurudePrivate::convert_FTo16U_SIMD(destination, source, scale, count);
    else
        ZezurudePrivate::convert_FTo16U_Scalar(destination, source, scale, count);
}

int Zezurude::simdVersion()
{
    return s_nSimdVersion.load(std::memory_order_relaxed);
}

void Zezurude::setSimdVersion(int level)
{
    s_nSimdVersion.store(level, std::memory_order_relaxed);
}

// --- image routines ---------------------------------------------------------------------------

void Zezurude::applyExposure(MImage *image, double ev)
{
    if (!image)
        return;
    checkPlanar16(image);
    const double factor = std::pow(2.0, ev);
    const std::ptrdiff_t words = image->planeWords();
    for (int c = 0; c < image->numChannels(); ++c) {
        uint16_t *plane = image->data16() + c * words;
        for (std::ptrdiff_t j = 0; j < words; ++j) {
            // Rounded half up; anything at or above full scale (an infinite factor, 0 x
            // infinity) is full scale.
            const double v = plane[j] * factor + 0.5;
            plane[j] = v < 65535.0 ? uint16_t(v) : uint16_t(65535);
        }
    }
}

void Zezurude::desaturateBlackLab16(MImage *image, double threshold, double width)
{
    if (!image || !(threshold > 0.0 && threshold < 50.0))
        return;
    checkPlanar16(image);
    M_ASSERT(image->numChannels() >= 3, "A Lab image has three planes");
    width = width > 0.0 ? std::min(width, 20.0) : 0.0; // a width that is not a number counts as 0
    // L 100 is coded as 65280.
    const int start = int(threshold * 652.8 + 0.5);
    const int end = int((threshold + width) * 652.8 + 0.5);
    // With no step between the two, pixels below the threshold lose their colour and no others.
    const float inverse = end > start ? 1.0f / float(end - start) : 0.0f;
    const std::ptrdiff_t words = image->planeWords();
    const uint16_t *L = image->data16();
    uint16_t *a = image->data16() + words;
    uint16_t *b = image->data16() + 2 * words;
    for (std::ptrdiff_t j = 0; j < words; ++j) {
        const int l = L[j];
        if (l >= end)
            continue;
        const float f = float(std::max(l - start, 0)) * inverse;
        a[j] = uint16_t(int(float(int(a[j]) - 32768) * f + 32768.0f));
        b[j] = uint16_t(int(float(int(b[j]) - 32768) * f + 32768.0f));
    }
}

void Zezurude::preApplySplineToCurve16(const Spline &spline, unsigned short *curve, int count)
{
    if (!curve || count < 2)
        return;
    // The old curve, resampled to every 16-bit input by linear interpolation.
    std::vector<uint16_t> table(65536);
    for (int k = 0; k < 65536; ++k) {
        const double t = double(count - 1) * k / 65535.0;
        const int i = int(t);
        const int j = std::min(i + 1, count - 1);
        table[size_t(k)] = uint16_t(int((int(curve[j]) - int(curve[i])) * (t - i) + curve[i] + 0.5));
    }
    for (int i = 0; i < count; ++i) {
        const double y = spline.apply(double(i) / double(count - 1));
        const double v = y * 65535.0 + 0.5;
        // Outside the curve's range the spline is held at its ends; not a number counts as 0.
        const int index = v >= 1.0 ? (v < 65535.0 ? int(v) : 65535) : 0;
        curve[i] = table[size_t(index)];
    }
}

// --- the sRGB tables --------------------------------------------------------------------------

const CGammaLut *Zezurude::sRgbLut()
{
    std::lock_guard<std::mutex> lock(s_sRgbLutLock);
    if (!s_sRgbLut)
        s_sRgbLut = new CGammaLut;
    if (!s_sRgbLut->isBuilt()) {
        if (cmsHPROFILE profile = cmsCreate_sRGBProfile()) {
            if (s_sRgbLut->init(profile))
                s_sRgbLutBuilds.fetch_add(1, std::memory_order_relaxed);
            else
                qDebug("Zezurude::sRgbLut: Error creating sRGB gamma LUTs.");
            cmsCloseProfile(profile);
        }
    }
    return s_sRgbLut;
}

int ZezurudePrivate::sRgbLutBuilds()
{
    return s_sRgbLutBuilds.load(std::memory_order_relaxed);
}
