#pragma once

#include "TonnixParam.h"

#include <cmath>
#include <cstdint>

// The per-pixel arithmetic of the 16-bit Lab-to-RGB conversion, shared by the scalar forms and
// the SSE forms (which finish a row's last pixels with it). Every step is one single-precision
// operation in a fixed order, and the clamps and the rounding behave as the SSE instructions do,
// so the two forms give the same bits (the tree builds with -ffp-contract=off).
namespace tonnixlab {

// The decimal CIE constants 0.008856 and 903.3 (not 216/24389 and 24389/27), each the float
// nearest its expression.
constexpr float kLScale = 0.0015318628f; // 100 / 65280
constexpr float kInv256 = 0.00390625f;
constexpr float kInv116 = 0.0086206896f;
constexpr float kEpsilon = 0.008856f;
constexpr float kKappa = 903.3f;
constexpr float kEpsilonKappa = kEpsilon * kKappa; // the float product, 7.9996252
constexpr float kInvKappa = 0.001107052f;

// What one conversion reads: the white, the XYZ-to-RGB matrix and the output table of each
// channel (the same table thrice when the colour space has one).
struct Setup
{
    float white[3];
    float m[3][3];
    const uint16_t *lut[3];
};

inline Setup setupFor(const STonnixParam &params, const uint16_t *outLut)
{
    Setup s{};
    for (int k = 0; k < 3; ++k) {
        s.white[k] = params.whiteXYZ[k];
        for (int c = 0; c < 3; ++c)
            s.m[k][c] = params.matXYZToRGB.m[k][c];
        s.lut[k] = outLut;
    }
    // A profile's own tables: one per channel when its curves differ.
    if (params.bProfileLut && outLut == params.pGammaLut && params.nGammaLuts == 3 && params.pGammaLutR) {
        s.lut[0] = params.pGammaLutR;
        s.lut[1] = params.pGammaLutG;
        s.lut[2] = params.pGammaLutB;
    }
    return s;
}

// maxps and minps: the second operand when the first is not larger (smaller), NaN included.
inline float maxLikeSse(float a, float b) { return a > b ? a : b; }
inline float minLikeSse(float a, float b) { return a < b ? a : b; }

// A linear value to its table index: limited to 0..1, times 65535, rounded to nearest with ties
// to even as cvtps2dq does in the default rounding mode.
inline int tableIndex(float v)
{
    return int(std::nearbyint(minLikeSse(maxLikeSse(v, 0.0f), 1.0f) * 65535.0f));
}

// The inverse of the CIE f for x and z: the cube, or the linear segment where the cube is below
// epsilon.
inline float inverseF(float f)
{
    const float cube = (f * f) * f;
    return cube < kEpsilon ? (f * 116.0f - 16.0f) * kInvKappa : cube;
}

// One pixel, in place: (L, a, b) codes in, (R, G, B) codes out.
inline void convertPixel(const Setup &s, uint16_t &c0, uint16_t &c1, uint16_t &c2)
{
    const float L = float(c0) * kLScale;
    const float a = float(c1) * kInv256 - 128.0f;
    const float b = float(c2) * kInv256 - 128.0f;
    const float f = (L + 16.0f) * kInv116;
    const float yr = kEpsilonKappa < L ? (f * f) * f : L * kInvKappa;
    const float fy = kEpsilon < yr ? f : (yr * kKappa + 16.0f) * kInv116;
    const float fx = a * 0.002f + fy;
    const float fz = fy - b * 0.005f;
    const float X = inverseF(fx) * s.white[0];
    const float Y = yr * s.white[1];
    const float Z = inverseF(fz) * s.white[2];
    uint16_t *out[3] = {&c0, &c1, &c2};
    for (int k = 0; k < 3; ++k)
        *out[k] = s.lut[k][tableIndex((X * s.m[k][0] + Y * s.m[k][1]) + Z * s.m[k][2])];
}

} // namespace tonnixlab
