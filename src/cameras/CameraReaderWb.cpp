// White balance of the reader base: multipliers of a white point, the white point of
// multipliers, and the presets.
//
// A camera's reference multipliers (getOWB) are those of daylight at 5500 K, tint 0. A light of
// another white point changes the raw response to a grey surface as it changes the response of
// linear sRGB (IEC 61966-2-1) to that white point's colour: the multipliers of the white point
// are the reference multipliers times the ratio of the responses to the two whites, all relative
// to green. calcTemp inverts that exactly, so a reader's presets and its as-shot values share
// one scale.
#include "CameraReader.h"

#include "DngWhitePoint.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kReferenceTemperature = 5500.0;

// XYZ to linear sRGB, IEC 61966-2-1.
constexpr double kXyzToRgb[3][3] = {
    {3.2406, -1.5372, -0.4986},
    {-0.9689, 1.8758, 0.0415},
    {0.0557, -0.2040, 1.0570},
};

// The linear sRGB response to the white of unit luminance at the chromaticity of the white point.
void whiteResponse(double temperature, double tint, double rgb[3])
{
    double x = 0.0, y = 0.0;
    DngWhitePoint::get_xy_coord(temperature, tint, x, y);
    const double xyz[3] = {x / y, 1.0, (1.0 - x - y) / y};
    for (int c = 0; c < 3; ++c)
        rgb[c] = kXyzToRgb[c][0] * xyz[0] + kXyzToRgb[c][1] * xyz[1] + kXyzToRgb[c][2] * xyz[2];
}

// Linear sRGB to XYZ: the exact inverse of kXyzToRgb, so that the two directions agree.
void rgbToXyz(const double rgb[3], double xyz[3])
{
    const double(&m)[3][3] = kXyzToRgb;
    const double adjugate[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]},
        {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]},
        {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]},
    };
    const double determinant = m[0][0] * adjugate[0][0] + m[0][1] * adjugate[1][0] + m[0][2] * adjugate[2][0];
    for (int r = 0; r < 3; ++r)
        xyz[r] = (adjugate[r][0] * rgb[0] + adjugate[r][1] * rgb[1] + adjugate[r][2] * rgb[2]) / determinant;
}

bool positive(double value)
{
    return value > 0.0 && std::isfinite(value);
}

} // namespace

bool CameraReader::multipliersFor(double temperature, double tint, float &red, float &green, float &blue)
{
    float reference[3];
    getOWB(reference[0], reference[1], reference[2]);
    double daylight[3], light[3];
    whiteResponse(kReferenceTemperature, 0.0, daylight);
    whiteResponse(temperature, tint, light);
    for (int c = 0; c < 3; ++c)
        if (!positive(reference[c]) || !positive(daylight[c]) || !positive(light[c]))
            return false;
    double multiplier[3];
    for (int c = 0; c < 3; ++c)
        multiplier[c] = (double(reference[c]) / double(reference[1])) * (daylight[c] / daylight[1]) / (light[c] / light[1]);
    red = float(multiplier[0]);
    green = 1.0f;
    blue = float(multiplier[2]);
    return std::isfinite(red) && std::isfinite(blue);
}

bool CameraReader::calcTemp(float red, float green, float blue, int *temperature, int *tint)
{
    float reference[3];
    getOWB(reference[0], reference[1], reference[2]);
    const double multiplier[3] = {red, green, blue};
    double daylight[3];
    whiteResponse(kReferenceTemperature, 0.0, daylight);
    for (int c = 0; c < 3; ++c)
        if (!positive(multiplier[c]) || !positive(reference[c]))
            return false;

    // The response to the light, relative to green.
    double rgb[3];
    for (int c = 0; c < 3; ++c) {
        const double ratio = (multiplier[c] / multiplier[1]) / (double(reference[c]) / double(reference[1]));
        rgb[c] = (daylight[c] / daylight[1]) / ratio;
    }
    double xyz[3];
    rgbToXyz(rgb, xyz);
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!positive(sum) || !positive(xyz[1]))
        return false;
    double kelvin = 0.0, shift = 0.0;
    DngWhitePoint::getTemp(xyz[0] / sum, xyz[1] / sum, kelvin, shift);
    constexpr double limit = double(std::numeric_limits<int>::max());
    if (!std::isfinite(kelvin) || !std::isfinite(shift) || std::fabs(kelvin) >= limit || std::fabs(shift) >= limit)
        return false;
    if (temperature)
        *temperature = int(std::lround(kelvin));
    if (tint)
        *tint = int(std::lround(shift));
    return true;
}

QMap<CameraReader::eWbMode, CameraReader::WbValues> CameraReader::createWbMap()
{
    QMap<eWbMode, WbValues> presets;
    for (eWbMode mode : {eWbTungsten, eWbFluorescent, eWbDaylight, eWbCloudy, eWbShade, eWbFlash}) {
        WbValues values;
        values.temperature = presetTemperature(mode);
        values.tint = 0;
        if (multipliersFor(values.temperature, 0.0, values.red, values.green, values.blue))
            presets.insert(mode, values);
    }
    return presets;
}
