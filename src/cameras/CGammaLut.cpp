#include "CGammaLut.h"

#include <lcms2.h>

#include <cmath>
#include <cstring>

namespace {

constexpr size_t kEntries = 65536;

// The curve at every 16-bit input, each value rounded to the nearest 16-bit code.
std::unique_ptr<uint16_t[]> tabulate(const cmsToneCurve *curve)
{
    std::unique_ptr<uint16_t[]> table(new uint16_t[kEntries]);
    for (size_t i = 0; i < kEntries; ++i) {
        const double v = double(cmsEvalToneCurveFloat(curve, float(double(i) / 65535.0))) * 65535.0;
        table[i] = v > 0.0 ? (v < 65535.0 ? uint16_t(std::lround(v)) : uint16_t(65535)) : uint16_t(0);
    }
    return table;
}

struct CurveCloser {
    void operator()(cmsToneCurve *curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveCloser>;

// IEC 61966-2-1: Y = ((X + 0.055) / 1.055)^2.4 above 0.04045, X / 12.92 below.
Curve builtInSrgb()
{
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

} // namespace

CGammaLut::CGammaLut() = default;
CGammaLut::~CGammaLut() = default;

bool CGammaLut::init(void *profile)
{
    m_gamma.reset();
    m_deGamma.reset();
    if (!profile)
        return false;
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    const cmsToneCurve *curves[3] = {};
    for (int c = 0; c < 3; ++c)
        curves[c] = static_cast<const cmsToneCurve *>(cmsReadTag(static_cast<cmsHPROFILE>(profile), tags[c]));

    Curve own;
    const cmsToneCurve *decode = curves[0];
    if (!curves[0] && !curves[1] && !curves[2]) {
        own = builtInSrgb();
        decode = own.get();
    } else if (!curves[0] || !curves[1] || !curves[2]) {
        return false;
    }
    if (!decode)
        return false;

    // The profile's curves go from encoded to linear values: the decoding table.
    std::unique_ptr<uint16_t[]> deGamma = tabulate(decode);
    for (int c = 1; c < 3 && curves[c]; ++c) {
        if (std::memcmp(tabulate(curves[c]).get(), deGamma.get(), kEntries * sizeof(uint16_t)) != 0)
            return false;
    }
    // Little CMS reverses the parametric curves analytically and others by sampling.
    const Curve reversed(cmsReverseToneCurve(decode));
    if (!reversed)
        return false;
    m_gamma = tabulate(reversed.get());
    m_deGamma = std::move(deGamma);
    return true;
}
