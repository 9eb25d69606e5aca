/*
 * Does the per-pixel arithmetic of the colour balance, plus a separate inversion of sample areas.
 * The constructor turns percentages into factors, pixel() uses them on one pixel, and apply() runs
 * pixel() over the image and mixes by mask weight.
 */
#include "ColourKernels.h"

#include "MImage.h"
#include "utils.h"

#include <algorithm>
#include <cmath>

// Red 20 gives a gain of 1.2, sat -100 a factor of 0, and vibe 50 a scale of 0.4.
ColourKernel::ColourKernel(const ColourAdjustment &a)
    : m_hsl(a.useHSL),
      m_gain{1.0f + float(a.red) / 100.0f, 1.0f + float(a.green) / 100.0f, 1.0f + float(a.blue) / 100.0f},
      m_hueShift(float(a.hue)),
      m_satScale(float(100 + a.sat) / 100.0f),
      m_vibeScale(float(a.vibe) * 0.8f / 100.0f),
      m_vibe(a.vibe != 0)
{
}

void ColourKernel::pixel(const quint16 in[3], quint16 out[3]) const
{
    constexpr float kUnit = 1.0f / 65535.0f;
    double r = double(float(in[0]) * m_gain[0] * kUnit);
    double g = double(float(in[1]) * m_gain[1] * kUnit);
    double b = double(float(in[2]) * m_gain[2] * kUnit);
    double h = 0, s = 0, v = 0;
    if (m_hsl)
        RGBtoHSL(r, g, b, &h, &s, &v);
    else
        RGBtoHSV(r, g, b, &h, &s, &v);
    // Weak colours gain relatively more: at scale 0.4, s = 0.5 becomes 0.6, while 0 and 1 stay
    // put.
    if (m_vibe)
        s = s + s * double(float(1.0 - s)) * m_vibeScale;
    s *= m_satScale;
    h += m_hueShift;
    // One correction is enough for shifts within a full turn: 350 + 30 = 380 becomes 20.
    if (h >= 360.0)
        h -= 360.0;
    if (h < 0.0)
        h += 360.0;
    // A channel raised above full scale can make the HSL saturation infinite (lightness 1, where
    // every saturation gives white) or not a number after a factor of 0: it counts as full.
    s = std::isfinite(s) ? std::min(s, 1.0) : 1.0;
    v = std::min(v, 1.0);
    if (m_hsl)
        HSLtoRGB(&r, &g, &b, h, s, v);
    else
        HSVtoRGB(&r, &g, &b, h, s, v);
    // Clamped first, as converting an out-of-range value to quint16 is undefined; fractions are
    // cut off, so 0.5 gives 32767.
    out[0] = quint16(std::clamp(r, 0.0, 1.0) * 65535.0);
    out[1] = quint16(std::clamp(g, 0.0, 1.0) * 65535.0);
    out[2] = quint16(std::clamp(b, 0.0, 1.0) * 65535.0);
}

void ColourKernel::apply(MImage &image, const MImage *mask) const
{
    quint16 *data = image.data16();
    const std::ptrdiff_t plane = image.planeWords();
    const int step = image.nextPixel16();
    for (int y = 0; y < image.paddedHeight(); ++y) {
        quint16 *row = data + std::ptrdiff_t(y) * image.rowWords();
        const quint16 *weights = mask ? mask->data16() + std::ptrdiff_t(y) * mask->rowWords() : nullptr;
        for (int x = 0; x < image.paddedWidth(); ++x) {
            quint16 *p = row + std::ptrdiff_t(x) * step;
            const quint32 a = weights ? weights[std::ptrdiff_t(x) * mask->nextPixel16()] : 65535u;
            if (a == 0)
                continue;
            // Copied before writing, because the mix below still needs the old samples.
            const quint16 in[3] = {p[0], p[plane], p[2 * plane]};
            quint16 out[3];
            pixel(in, out);
            for (int c = 0; c < 3; ++c)
                p[c * plane] = a == 65535u ? out[c] : mixSample(in[c], out[c], a);
        }
    }
}

// Both images must hold the given area; a sample of 1000 becomes 64535.
void invertArea(const MImage &source, MImage &destination, int width, int height)
{
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y) {
            const quint16 *s = source.data16() + c * source.planeWords() + std::ptrdiff_t(y) * source.rowWords();
            quint16 *d = destination.data16() + c * destination.planeWords() + std::ptrdiff_t(y) * destination.rowWords();
            for (int x = 0; x < width; ++x)
                d[x] = quint16(65535u - s[x]);
        }
}
