#include "JColorRasters.h"

#include "JCPUInfo.h"
#include "JColor.h"
#include "JEx.h"
#include "JImageAdapter.h"

#include <emmintrin.h>

JIncrRaster_AdapterToRGBX::JIncrRaster_AdapterToRGBX(JImageAdapter *adapter, int left, int right, JMutex *sharedLock)
    : JIncrRaster(right - left + 1, adapter->height()), m_adapter(adapter), m_left(left), m_right(right),
      m_pixels(right - left + 9), m_pixelsLock(sharedLock ? sharedLock : &m_ownLock)
{
    setDataType(RGBXData);
}

void JIncrRaster_AdapterToRGBX::computeScanline(int row, float *out)
{
    JMutexLocker locker(m_pixelsLock);
    m_adapter->getRow(row, m_left, m_right, m_pixels.data());
    const std::uint16_t *values = &m_pixels[0].r;
    for (int i = 0; i < width() * 4; ++i)
        out[i] = values[i] * kInverse65535;
}

void JIncrRaster_AdapterToRGBX::refDependencies(int) {}

JIncrRaster_RGBXToYCrCb::JIncrRaster_RGBXToYCrCb(JIncrRaster *source, JImageLib::YCrCbIndex channel)
    : JIncrRaster(source->width(), source->height()), m_source(source), m_channel(channel)
{
    requireDataType(RGBXData, *source);
}

void JIncrRaster_RGBXToYCrCb::computeScanline(int row, float *out)
{
    const float *p = m_source->getScanline(row);
    const int n = width();
    switch (m_channel) {
    case JImageLib::Y:
        for (int x = 0; x < n; ++x, p += 4)
            out[x] = lumaOfRGB(p[0], p[1], p[2]);
        break;
    case JImageLib::Cr:
        for (int x = 0; x < n; ++x, p += 4)
            out[x] = crOfRGB(p[0], p[1], p[2]);
        break;
    case JImageLib::Cb:
        for (int x = 0; x < n; ++x, p += 4)
            out[x] = cbOfRGB(p[0], p[1], p[2]);
        break;
    }
    m_source->unrefScanline(row);
}

void JIncrRaster_RGBXToYCrCb::refDependencies(int row)
{
    m_source->refScanline(row);
}

JIncrRaster_ToRGB::JIncrRaster_ToRGB(JIncrRaster &y, JIncrRaster &cr, JIncrRaster &cb, JImageAdapter *output,
                                     int left, int right, int offset, JMutex *sharedLock)
    : JIncrRaster(y.width(), y.height()), m_output(output), m_left(left), m_right(right), m_offset(offset),
      m_pixels(offset + y.width() + 4), m_pixelsLock(sharedLock ? sharedLock : &m_ownLock), m_y(y), m_cr(cr), m_cb(cb)
{
    // Every pixel handed to putRow must have been filled from the channels.
    if (offset < 0 || right < left || offset + right - left >= y.width())
        throw JEx("Invalid output columns");
}

void JIncrRaster_ToRGB::refDependencies(int row)
{
    m_y.refScanline(row);
    m_cr.refScanline(row);
    m_cb.refScanline(row);
}

template <typename Fill>
void JIncrRaster_ToRGB::writeRow(int row, Fill fill)
{
    // Fetched before the lock, so the graph above computes in parallel.
    const float *y = m_y.getScanline(row);
    const float *cr = m_cr.getScanline(row);
    const float *cb = m_cb.getScanline(row);
    JMutexLocker locker(m_pixelsLock);
    fill(y, cr, cb);
    m_output->putRow(row, m_left, m_right, m_pixels.data() + m_offset);
    m_y.unrefScanline(row);
    m_cr.unrefScanline(row);
    m_cb.unrefScanline(row);
}

void JIncrRaster_ToRGB::computeScanline(int row, float *out)
{
    if (JCPUInfo::SSE2Supported) {
        computeScanline_SIMD(row, out);
        return;
    }
    writeRow(row, [this](const float *y, const float *cr, const float *cb) {
        for (int x = 0; x < width(); ++x)
            m_pixels[x].fromYCrCb(y[x], cr[x], cb[x]);
    });
}

void JIncrRaster_ToRGB::computeScanline_SIMD(int row, float *)
{
    writeRow(row, [this](const float *y, const float *cr, const float *cb) {
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 full = _mm_set1_ps(65535.0f);
        const __m128 zero = _mm_setzero_ps();
        const __m128i opaque = _mm_set1_epi32(int(0xFFFF0000u));
        // Whole groups of four: up to three pixels past the width come from the channels'
        // borders into the buffer's spare entries.
        for (int x = 0; x < width(); x += 4) {
            const __m128 luma = _mm_load_ps(y + x);
            const __m128 crc = _mm_sub_ps(_mm_load_ps(cr + x), half);
            const __m128 cbc = _mm_sub_ps(_mm_load_ps(cb + x), half);
            __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.4022f), crc), luma);
            __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.3456f), cbc), luma),
                                  _mm_mul_ps(_mm_set1_ps(-0.7145f), crc));
            __m128 b = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.771f), cbc), luma);
            r = _mm_max_ps(_mm_min_ps(_mm_mul_ps(r, full), full), zero);
            g = _mm_max_ps(_mm_min_ps(_mm_mul_ps(g, full), full), zero);
            b = _mm_max_ps(_mm_min_ps(_mm_mul_ps(b, full), full), zero);
            // Rounded to nearest, ties to even; each value then fits 16 bits.
            const __m128i rg = _mm_or_si128(_mm_cvtps_epi32(r), _mm_slli_epi32(_mm_cvtps_epi32(g), 16));
            const __m128i bx = _mm_or_si128(_mm_cvtps_epi32(b), opaque);
            auto *pixels = reinterpret_cast<__m128i *>(m_pixels.data() + x);
            _mm_store_si128(pixels, _mm_unpacklo_epi32(rg, bx));
            _mm_store_si128(pixels + 1, _mm_unpackhi_epi32(rg, bx));
        }
    });
}
