#pragma once

struct JPixel;

// The engine's colour arithmetic, all in single precision in the order written (powers in
// double, rounded to single). RGB is gamma-2.2 encoded with sRGB primaries; XYZ and L*a*b* are
// relative to D65 (Xn 0.950456, Yn 1, Zn 1.088754).
//
// The engine's YCrCb: Y = 0.2989 R + 0.5866 G + 0.1145 B, Cr and Cb centred on 0.5. The Cb row
// sums to 0.0001, so a neutral grey of level v has Cb = 0.5 + 0.0001 v.

void convertRGBToXYZ(float r, float g, float b, float &x, float &y, float &z);
// Clamps each channel to 0 .. 1 before the gamma, so negative XYZ gives 0, never NaN.
void convertXYZToRGB(float x, float y, float z, float &r, float &g, float &b);
void convertLabToXYZ(float l, float a, float b, float &x, float &y, float &z);
void convertXYZToLab(float x, float y, float z, float &l, float &a, float &b);
// R, G and B clamped to 0 .. 1 (NaN to 1).
void convertYCrCbToRGB(float y, float cr, float cb, float &r, float &g, float &b);
// The YCrCb of R, G and B in 0 .. 1.
inline float lumaOfRGB(float r, float g, float b)
{
    return 0.2989f * r + 0.5866f * g + 0.1145f * b;
}
inline float crOfRGB(float r, float g, float b)
{
    return 0.5f * r - 0.4183f * g - 0.0817f * b + 0.5f;
}
inline float cbOfRGB(float r, float g, float b)
{
    return -0.1687f * r - 0.3312f * g + 0.5f * b + 0.5f;
}
void convertRGBToYCrCb(float r, float g, float b, float &y, float &cr, float &cb);

// 1/65535 as a single: a 16-bit value times it gives exactly 1.0 for 65535.
constexpr float kInverse65535 = 1.0f / 65535.0f;

// A CIE L*a*b* colour relative to D65. The default constructor leaves it unset.
class JLabCoord
{
public:
    JLabCoord() = default;
    JLabCoord(float l, float a, float b) : L(l), a(a), b(b) {}

    // The squared CIE 1976 colour difference.
    float deltaESqr(const JLabCoord &other) const;
    void toRGB(float &r, float &g, float &b) const;
    void toYCrCb(float &y, float &cr, float &cb) const;
    void fromRGB(float r, float g, float b);
    void fromPixel(const JPixel &pixel);

    float L;
    float a;
    float b;
};
