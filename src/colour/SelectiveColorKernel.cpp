/*
 * Computes the selective-colour adjustment pixel by pixel. prepare turns the stored windows into a
 * Setup that keeps those with a shift, apply walks the planes and applyPixel does the work. The
 * weights of all windows come from the pixel's original hue, saturation and lightness, and the
 * summed shifts are applied once at the end. When a mask is shown, the adjustment is not written.
 * apply does not test the images itself; fits holds the conditions it relies on.
 */
#include "SelectiveColorKernel.h"

#include "MImage.h"
#include "utils.h"

#include <algorithm>
#include <cmath>

namespace SelectiveColor {

namespace {

constexpr double kSqrt2 = 1.41421356237;
constexpr double kHalfSqrt2 = 0.707106781187;

double smoothStep(double u)
{
    // With u = t * sqrt(2) this is 2t^2 and then 1 - 2(1 - t)^2; both branches give 0.5 where they
    // meet, at t = 1/2.
    return u < kHalfSqrt2 ? u * u : 1.0 - (u - kSqrt2) * (u - kSqrt2);
}

double wrapDegrees(double d)
{
    // One turn is corrected at most, so the input must lie within -360 ... 720. Exactly 360 stays
    // 360.
    if (d > 360.0)
        d -= 360.0;
    if (d < 0.0)
        d += 360.0;
    return d;
}

// Whole degrees from the hue to an edge, the short way round the circle.
double edgeDistance(double hue, double edge)
{
    // Hue 350.7 and edge 20 differ by 330 whole degrees, which is 30 the short way.
    const double d = std::fabs(std::trunc(hue - edge));
    return std::min(d, 360.0 - d);
}

quint16 toSample(double v)
{
    // Limited before the cast, since converting an out-of-range double to an integer is undefined.
    // The fraction is cut, not rounded: 0.5 gives 32767.
    return quint16(std::clamp(std::trunc(v * 65535.0), 0.0, 65535.0));
}

} // namespace

double sigmoidalStrength(double x, double falloff, double inverse)
{
    // The curve turns down again beyond its peak at x = falloff, so larger values have to be
    // caught here.
    if (x > falloff)
        return 1.0;
    return smoothStep(x * inverse * kSqrt2);
}

double strengthForHue(double hue, double centre, double halfWidth, double dist, double inverse)
{
    const double hi = wrapDegrees(centre + halfWidth);
    const double lo = wrapDegrees(centre - halfWidth);
    // A window across 0 has its lower edge above its upper one: centre 0 and half-width 20 give lo
    // = 340, hi = 20, and a hue need pass just one of the tests.
    const bool inside = lo > hi ? (hue < hi || hue > lo) : (hue < hi && hue > lo);
    if (inside)
        return 1.0;
    const double gap = std::min(edgeDistance(hue, lo), edgeDistance(hue, hi));
    // Without this cut the parabola would rise again: a gap of 45 with dist 30 would weigh 0.5
    // instead of 0.
    if (gap > dist)
        return 0.0;
    return std::max(1.0 - smoothStep(gap * inverse * kSqrt2), 0.0);
}

Setup prepare(const CSelectiveColorData &data, double lumScale, bool cubeLightness)
{
    Setup setup;
    setup.cubeLightness = cubeLightness;
    for (int i = 0; i < CSelectiveColorData::kWindows; ++i) {
        // A copy, so that scaling does not reach the caller's data and preparing twice gives the
        // same result.
        CColorParam p = *data.param(i);
        // Noted before the skip below, because a window without shifts can still have its mask
        // switched on.
        setup.maskShown = setup.maskShown || p.showMask;
        if (p.hue == 0.0 && p.sat == 0.0 && p.lum == 0.0)
            continue;
        p.sat *= 0.01;
        p.lum *= lumScale;
        p.invDist = 1.0 / p.dist;
        p.invSatFalloff = 1.0 / p.satFalloff;
        p.invValFalloff = 1.0 / p.valFalloff;
        setup.active.push_back(p);
        setup.activeIndex.push_back(i);
    }
    return setup;
}

void applyPixel(const Setup &setup, const quint16 in[3], quint16 out[3])
{
    constexpr double kUnit = 1.0 / 65535.0;
    double h = 0, s = 0, l = 0;
    RGBtoHSL(in[0] * kUnit, in[1] * kUnit, in[2] * kUnit, &h, &s, &l);
    // The input is the default result, so a pixel no window touches keeps its exact samples and is
    // spared the rounding of a trip through HSL.
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    double dh = 0, ds = 0, dl = 0;
    bool changed = false;
    for (size_t w = 0; w < setup.active.size(); ++w) {
        const CColorParam &p = setup.active[w];
        const double ws = sigmoidalStrength(s, p.satFalloff, p.invSatFalloff);
        const double wl = sigmoidalStrength(l, p.valFalloff, p.invValFalloff);
        const double wh = strengthForHue(h, p.deg, p.window, p.dist, p.invDist);
        const double weight = (ws * wl) * wh;
        if (weight > 0.0) {
            dh += p.hue * weight;
            ds += p.sat * weight;
            const double lum = p.lum * weight;
            // The cube keeps the sign and shrinks small shifts: 0.25 becomes 0.015625, -0.25
            // becomes -0.015625.
            dl += setup.cubeLightness ? lum * lum * lum : lum;
            changed = true;
        }
        if (p.showMask) {
            // The window's own colour: red, yellow, green, cyan, blue, magenta; grey for a user
            // window.
            static constexpr bool kMaskChannels[CSelectiveColorData::kWindows][3] = {
                {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1},
                {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
            // With several masks on, the last active window in order overwrites the earlier ones.
            const quint16 v = quint16(std::trunc(weight * 65535.0));
            for (int c = 0; c < 3; ++c)
                out[c] = kMaskChannels[setup.activeIndex[w]][c] ? v : 0;
        }
    }
    if (!changed || setup.maskShown)
        return;
    h = wrapDegrees(h + dh);
    s = std::clamp(s + ds, 0.0, 1.0);
    l = std::clamp(l + dl, 0.0, 1.0);
    double r = 0, g = 0, b = 0;
    HSLtoRGB(&r, &g, &b, h, s, l);
    out[0] = toSample(r);
    out[1] = toSample(g);
    out[2] = toSample(b);
}

namespace {
bool planarRgb16(const MImage &image)
{
    return !image.isNull() && image.numChannels() == 3 && image.bytesPerChannel() == 2 && image.planer()
        && image.nextPixel16() == 1;
}
} // namespace

bool fits(const MImage &source, const MImage &destination)
{
    return planarRgb16(source) && planarRgb16(destination) && destination.paddedWidth() >= source.paddedWidth()
        && destination.paddedHeight() >= source.paddedHeight();
}

void apply(const Setup &setup, const MImage &source, MImage &destination)
{
    // Nothing is written in this case; the destination keeps what it held.
    if (setup.active.empty())
        return;
    const quint16 *src = source.data16();
    quint16 *dst = destination.data16();
    const std::ptrdiff_t srcPlane = source.planeWords();
    const std::ptrdiff_t dstPlane = destination.planeWords();
    for (int y = 0; y < source.paddedHeight(); ++y) {
        const quint16 *s = src + std::ptrdiff_t(y) * source.rowWords();
        quint16 *d = dst + std::ptrdiff_t(y) * destination.rowWords();
        for (int x = 0; x < source.paddedWidth(); ++x) {
            // All three samples are read before any is written, which lets source and destination
            // be the same image.
            const quint16 in[3] = {s[x], s[x + srcPlane], s[x + 2 * srcPlane]};
            quint16 out[3];
            applyPixel(setup, in, out);
            d[x] = out[0];
            d[x + dstPlane] = out[1];
            d[x + 2 * dstPlane] = out[2];
        }
    }
}

} // namespace SelectiveColor
