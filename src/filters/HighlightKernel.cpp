/*
 * Rebuilds over-white pixels by way of HSV: hue and saturation come from the clipped colour, the
 * value from the unclipped maximum. recoverHighlights scales samples so that white is 1.0,
 * converts there and back, and stores truncated 16-bit samples.
 */
#include "HighlightKernel.h"

#include "MImage.h"
#include "utils.h"

#include <algorithm>
#include <cmath>

namespace highlightkernel {

// Option 50 gives 0.6; 150 is clamped to 100 and gives 1.0.
double strengthFromRange(int range)
{
    return std::clamp(range, 0, 100) / 100.0 * 0.8 + 0.2;
}

// For (1.2, 0.9, 0.6) and range 0.5 the clipped colour is (1.0, 0.9, 0.6): v = 0.1 * 0.1 + 1 =
// 1.01, s = 0.4, and h = 6.75 * 60 = 405, wrapped to 45.
void RGBtoHSV_HR(double r, double g, double b, double range, double &h, double &s, double &v)
{
    constexpr double kClamp = 1.0;
    constexpr double kEps = 0.001;
    const double rc = std::min(r, kClamp);
    const double gc = std::min(g, kClamp);
    const double bc = std::min(b, kClamp);
    const double maxOrig = std::max({r, g, b});
    const double minClip = std::min({rc, gc, bc});
    const double maxClip = std::max({rc, gc, bc});
    // Squaring drops the sign, so the law suits only colours whose maximum is at least 1.0, as
    // recoverHighlights ensures.
    v = (maxOrig - 1.0) * range;
    v = v * v + 1.0;
    const double delta = maxClip - minClip;
    if (maxClip <= kEps) {
        h = 0.0;
        s = 0.0;
        return;
    }
    s = delta / maxClip;
    // A near-grey colour gets hue 0, which avoids dividing by a tiny delta.
    if (std::fabs(delta) <= kEps) {
        h = 0.0;
        s = 0.0;
    } else if (rc == maxClip) {
        h = (gc - bc) / delta + 6.0;
    } else if (gc == maxClip) {
        h = (bc - rc) / delta + 2.0;
    } else {
        h = (rc - gc) / delta + 4.0;
    }
    h *= 60.0;
    if (h < 0.0)
        h += 360.0;
    if (h >= 360.0)
        h -= 360.0;
}

namespace {

inline uint16_t highlightSample(double unit)
{
    // A sample of 65535 at strength 1.0 reaches a value of about 10, far beyond 16 bits, so the
    // clamp is needed before the cast.
    const double v = std::trunc(unit * kWhite);
    return uint16_t(std::clamp(v, 0.0, 65535.0));
}

} // namespace

void recoverHighlights(const MImage &source, MImage &destination, double strength)
{
    const std::ptrdiff_t plane = source.planeWords();
    const double scale = 1.0 / kWhite;
    for (int y = 0; y < source.paddedHeight(); ++y) {
        const uint16_t *in = source.data16() + std::ptrdiff_t(y) * source.rowWords();
        uint16_t *out = destination.data16() + std::ptrdiff_t(y) * destination.rowWords();
        for (int x = 0; x < source.paddedWidth(); ++x) {
            // All three channels are read before any is written, which lets source and destination
            // be the same image.
            const uint16_t r = in[x], g = in[x + plane], b = in[x + 2 * plane];
            if (r <= kWhite && g <= kWhite && b <= kWhite) {
                if (&source != &destination) {
                    out[x] = r;
                    out[x + plane] = g;
                    out[x + 2 * plane] = b;
                }
                continue;
            }
            double h, s, v;
            RGBtoHSV_HR(r * scale, g * scale, b * scale, strength, h, s, v);
            double ro, go, bo;
            HSVtoRGB(&ro, &go, &bo, h, s, v);
            out[x] = highlightSample(ro);
            out[x + plane] = highlightSample(go);
            out[x + 2 * plane] = highlightSample(bo);
        }
    }
}

} // namespace highlightkernel
