// White balance of the reader base: multipliers of a white point, the white point of
// multipliers, and the presets, all through the camera's colour matrices (CameraWhiteModel), so
// that a reader's presets, its as-shot temperature and a temperature the user sets share one
// scale and a step of the temperature is the step a black body's light takes.
#include "CameraReader.h"

#include "CameraWhiteModel.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

bool positiveMultiplier(double value)
{
    return value > 0.0 && std::isfinite(value);
}

// A record's matrix as the model's, when it is a whole 3 x 3 one of finite numbers.
std::optional<CameraWhiteModel::Matrix> squareMatrix(const std::vector<float> &values)
{
    if (values.size() != 9)
        return std::nullopt;
    CameraWhiteModel::Matrix matrix;
    for (std::size_t i = 0; i < 9; ++i) {
        if (!std::isfinite(values[i]))
            return std::nullopt;
        matrix[i] = double(values[i]);
    }
    return matrix;
}

// A record's calibration: the identity when it has none (or none the reader took).
CameraWhiteModel::Matrix calibrationOf(const std::vector<float> &values)
{
    return squareMatrix(values).value_or(CameraWhiteModel::kIdentity);
}

} // namespace

CameraWhiteModel CameraReader::whiteModel()
{
    const std::optional<CameraWhiteModel::Matrix> first = squareMatrix(m_dngInfo.colorMatrix1);
    const std::optional<CameraWhiteModel::Matrix> second = squareMatrix(m_dngInfo.colorMatrix2);
    const CameraWhiteModel::Matrix firstCalibration = calibrationOf(m_dngInfo.cameraCalibration1);
    const CameraWhiteModel::Matrix secondCalibration = calibrationOf(m_dngInfo.cameraCalibration2);
    CameraWhiteModel::Triple balance;
    for (std::size_t c = 0; c < 3; ++c) {
        const double gain = double(m_dngInfo.analogBalance[c]);
        balance[c] = positiveMultiplier(gain) ? gain : 1.0;
    }
    if (first && second)
        return CameraWhiteModel(*first, CameraWhiteModel::illuminantTemperature(int(m_dngInfo.calibrationIlluminant1)),
                                *second, CameraWhiteModel::illuminantTemperature(int(m_dngInfo.calibrationIlluminant2)))
            .calibrated(firstCalibration, secondCalibration, balance);
    // One matrix takes the calibration made for its own light.
    if (first)
        return CameraWhiteModel(*first).calibrated(firstCalibration, firstCalibration, balance);
    if (second)
        return CameraWhiteModel(*second).calibrated(secondCalibration, secondCalibration, balance);
    // No matrix: the camera's reference balance is daylight's, and other lights move it as they
    // move linear sRGB.
    float reference[3];
    getOWB(reference[0], reference[1], reference[2]);
    return CameraWhiteModel::srgbScaledTo({double(reference[0]), double(reference[1]), double(reference[2])});
}

bool CameraReader::multipliersFor(double temperature, double tint, float &red, float &green, float &blue)
{
    CameraWhiteModel::Triple multipliers;
    if (!whiteModel().multipliersOf(temperature, tint, multipliers))
        return false;
    red = float(multipliers[0]);
    green = 1.0f;
    blue = float(multipliers[2]);
    return std::isfinite(red) && std::isfinite(blue) && red > 0.0f && blue > 0.0f;
}

bool CameraReader::calcTemp(float red, float green, float blue, int *temperature, int *tint)
{
    const CameraWhiteModel::Triple multipliers = {red, green, blue};
    for (double m : multipliers)
        if (!positiveMultiplier(m))
            return false;
    double kelvin = 0.0, shift = 0.0;
    if (!whiteModel().whitePointOf(multipliers, kelvin, shift))
        return false;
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
