#include "JColor.h"

#include "JPixel.h"

#include <cmath>

namespace {

constexpr float kLabThreshold = 0.008856f;
constexpr float kOneThird = 1.0f / 3.0f;

float powerOf(float value, float exponent)
{
    return float(std::pow(double(value), double(exponent)));
}

// Not below 1 (NaN included) becomes 1, then below 0 becomes 0.
float clampUnit(float v)
{
    if (!(v < 1.0f))
        v = 1.0f;
    if (v < 0.0f)
        v = 0.0f;
    return v;
}

float labCurve(float t)
{
    return t > kLabThreshold ? powerOf(t, kOneThird) : 7.787f * t + 0.13793103f;
}

} // namespace

void convertRGBToXYZ(float r, float g, float b, float &x, float &y, float &z)
{
    const float rl = powerOf(r, 2.2f);
    const float gl = powerOf(g, 2.2f);
    const float bl = powerOf(b, 2.2f);
    x = 0.412453f * rl + 0.357580f * gl + 0.180423f * bl;
    y = 0.212671f * rl + 0.715160f * gl + 0.072169f * bl;
    z = 0.019334f * rl + 0.119193f * gl + 0.950227f * bl;
}

void convertXYZToRGB(float x, float y, float z, float &r, float &g, float &b)
{
    constexpr float gamma = 1.0f / 2.2f;
    r = powerOf(clampUnit(3.240479f * x + -1.537150f * y + -0.498535f * z), gamma);
    g = powerOf(clampUnit(-0.969256f * x + 1.875992f * y + 0.041556f * z), gamma);
    b = powerOf(clampUnit(0.055648f * x + -0.204043f * y + 1.057311f * z), gamma);
}

void convertXYZToLab(float x, float y, float z, float &l, float &a, float &b)
{
    const float xr = 1.0521265f * x;
    const float yr = y;
    const float zr = 0.9184811f * z;
    if (y > kLabThreshold)
        l = float(116.0 * double(powerOf(y, kOneThird)) - 16.0);
    else
        l = 903.3f * y;
    const float fx = labCurve(xr);
    const float fy = labCurve(yr);
    const float fz = labCurve(zr);
    a = 500.0f * (fx - fy);
    b = 200.0f * (fy - fz);
}

void convertLabToXYZ(float l, float a, float b, float &x, float &y, float &z)
{
    // The constants are those of the forward conversion: 16/116 and 1/7.787 as singles, and the
    // white point.
    constexpr double offset = 0.13793103396892548;
    constexpr double inverseSlope = 0.1284191608428955;
    y = l > 8.0f ? powerOf((l + 16.0f) * 0.00862069f, 3.0f) : l * 0.001107052f;
    const float fy = labCurve(y);

    const double fx = double(fy) + 0.002 * double(a);
    double linearX = (fx - offset) * 0.9504560232162476 * inverseSlope;
    if (linearX * double(1.0521265f) > double(kLabThreshold))
        linearX = fx * fx * fx * double(0.950456f);
    x = float(linearX);

    const double fz = double(fy) - 0.005 * double(b);
    double linearZ = (0.005 * double(b) + offset - double(fy)) * -1.0887540578842163 * inverseSlope;
    if (linearZ * double(0.9184811f) > double(kLabThreshold))
        linearZ = fz * fz * fz * double(1.088754f);
    z = float(linearZ);
}

void convertYCrCbToRGB(float y, float cr, float cb, float &r, float &g, float &b)
{
    cr -= 0.5f;
    cb -= 0.5f;
    r = clampUnit((1.4022f * cr + y) + 0.0f * cb);
    g = clampUnit((-0.7145f * cr + y) + -0.3456f * cb);
    b = clampUnit((0.0f * cr + y) + 1.771f * cb);
}

void convertRGBToYCrCb(float r, float g, float b, float &y, float &cr, float &cb)
{
    y = lumaOfRGB(r, g, b);
    cr = crOfRGB(r, g, b);
    cb = cbOfRGB(r, g, b);
}

void JPixel::fromYCrCb(float y, float cr, float cb)
{
    float red, green, blue;
    convertYCrCbToRGB(y, cr, cb, red, green, blue);
    r = std::uint16_t(red * 65535.0f);
    g = std::uint16_t(green * 65535.0f);
    b = std::uint16_t(blue * 65535.0f);
    x = 65535;
}

void JPixel::toYCrCb(float &y, float &cr, float &cb) const
{
    convertRGBToYCrCb(r / 65535.0f, g / 65535.0f, b / 65535.0f, y, cr, cb);
}

float JLabCoord::deltaESqr(const JLabCoord &other) const
{
    const float dl = other.L - L;
    const float da = other.a - a;
    const float db = other.b - b;
    return dl * dl + da * da + db * db;
}

void JLabCoord::toRGB(float &r, float &g, float &blue) const
{
    float x, y, z;
    convertLabToXYZ(L, a, b, x, y, z);
    convertXYZToRGB(x, y, z, r, g, blue);
}

void JLabCoord::toYCrCb(float &y, float &cr, float &cb) const
{
    float r, g, blue;
    toRGB(r, g, blue);
    convertRGBToYCrCb(r, g, blue, y, cr, cb);
}

void JLabCoord::fromRGB(float r, float g, float blue)
{
    float x, y, z;
    convertRGBToXYZ(r, g, blue, x, y, z);
    convertXYZToLab(x, y, z, L, a, b);
}

void JLabCoord::fromPixel(const JPixel &pixel)
{
    fromRGB(pixel.r * kInverse65535, pixel.g * kInverse65535, pixel.b * kInverse65535);
}
