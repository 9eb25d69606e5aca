/*
 * Converts a temperature and tint to channel multipliers and back through one XYZ to camera
 * matrix. Both directions get that matrix from xyzToCameraAt, which mixes the two lights' matrices
 * and applies the unit's corrections, so they agree with each other. The forward path goes through
 * neutralOf; the way back has to iterate, since the matrix depends on the temperature being
 * sought. Equal mireds mark a model of one matrix throughout.
 */
#include "CameraWhiteModel.h"

#include "DngMatrixProfile.h"
#include "DngWhitePoint.h"
#include "RgbToXyzMatrix.h"

#include <algorithm>
#include <cmath>

namespace {

// XYZ to linear sRGB, IEC 61966-2-1 (the standard's four-digit matrix).
constexpr CameraWhiteModel::Matrix kXyzToSrgb = {3.2406, -1.5372, -0.4986, -0.9689, 1.8758,
                                                 0.0415, 0.0557,  -0.2040, 1.0570};

constexpr double kD50x = 0.34567, kD50y = 0.35850;

// Refining the white point stops once a pass moves it by less than this in x and y together.
constexpr double kConvergence = 1e-7;
constexpr int kPasses = 30;

bool positiveNumber(double value)
{
    return value > 0.0 && std::isfinite(value);
}

// 5000 K is 200 mired. 0 stands for an unusable temperature, which the constructor tests for.
double miredOf(double temperature)
{
    return positiveNumber(temperature) ? 1.0e6 / temperature : 0.0;
}

Matrix3 square(const CameraWhiteModel::Matrix &m)
{
    return {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}};
}

// XYZ of a chromaticity at Y = 1; D50 gives about 0.964, 1, 0.825. The caller must make sure that
// y is not 0.
Vector3 whiteXyz(double x, double y)
{
    return {x / y, 1.0, (1.0 - x - y) / y};
}

} // namespace

CameraWhiteModel::CameraWhiteModel(const Matrix &xyzToCamera) : m_first(xyzToCamera), m_second(xyzToCamera) {}

CameraWhiteModel::CameraWhiteModel(const Matrix &first, double firstTemperature, const Matrix &second,
                                   double secondTemperature)
    : m_first(first), m_second(second), m_firstMired(miredOf(firstTemperature)), m_secondMired(miredOf(secondTemperature))
{
    // Falling back to equal mireds also keeps xyzToCameraAt from dividing by a zero difference.
    if (m_firstMired <= 0.0 || m_secondMired <= 0.0 || m_firstMired == m_secondMired) {
        m_second = m_first;
        m_firstMired = m_secondMired = 0.0;
    }
}

CameraWhiteModel CameraWhiteModel::srgbScaledTo(const Triple &daylightMultipliers)
{
    double x = 0.0, y = 0.0;
    DngWhitePoint::get_xy_coord(5500.0, 0.0, x, y);
    const Vector3 response = applyMatrix3(square(kXyzToSrgb), whiteXyz(x, y));
    Matrix scaled = kXyzToSrgb;
    for (int r = 0; r < 3; ++r) {
        // The neutral of daylight becomes the inverse of its multipliers; a channel without a
        // usable multiplier sees nothing, so no light has multipliers or comes from them.
        const double m = daylightMultipliers[std::size_t(r)];
        // Scaling row r this way makes its daylight response exactly 1 / m. Multipliers 2, 1, 1.5
        // give the neutral 0.5, 1, 0.667, from which multipliersOf returns 2, 1, 1.5 again.
        const double scale = positiveNumber(m) && positiveNumber(response[std::size_t(r)]) ? 1.0 / (m * response[std::size_t(r)]) : 0.0;
        for (int c = 0; c < 3; ++c)
            scaled[std::size_t(3 * r + c)] *= scale;
    }
    return CameraWhiteModel(scaled);
}

double CameraWhiteModel::illuminantTemperature(int lightSource)
{
    double x = 0.0, y = 0.0, temperature = 0.0, tint = 0.0;
    dngIlluminantWhite(lightSource, x, y);
    // The tint is dropped, because only the temperature weighs the matrices.
    DngWhitePoint::getTemp(x, y, temperature, tint);
    return temperature;
}

CameraWhiteModel CameraWhiteModel::calibrated(const Matrix &firstCalibration, const Matrix &secondCalibration,
                                              const Triple &analogBalance) const
{
    // Works on a copy and replaces the corrections instead of multiplying them in, so a second
    // call does not build on the first.
    CameraWhiteModel model = *this;
    model.m_firstCalibration = firstCalibration;
    model.m_secondCalibration = secondCalibration;
    model.m_analogBalance = analogBalance;
    return model;
}

CameraWhiteModel::Matrix CameraWhiteModel::xyzToCameraAt(double temperature) const
{
    // The weight of the first light's matrix and calibration.
    double weight = 1.0;
    // With lights of 2500 K (400 mired) and 5000 K (200 mired), 4000 K (250 mired) weighs the
    // first by 0.25, and 6000 K is clamped to 0, the second alone. The lights may come in either
    // order, as the signs cancel. An unusable temperature keeps weight 1, the first matrix.
    if (m_firstMired != m_secondMired && positiveNumber(temperature)) {
        const double mired = 1.0e6 / temperature;
        weight = std::clamp((mired - m_secondMired) / (m_firstMired - m_secondMired), 0.0, 1.0);
    }
    Matrix matrix, calibration;
    for (std::size_t i = 0; i < matrix.size(); ++i) {
        matrix[i] = weight * m_first[i] + (1.0 - weight) * m_second[i];
        calibration[i] = weight * m_firstCalibration[i] + (1.0 - weight) * m_secondCalibration[i];
    }
    Matrix product;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k)
                sum += calibration[3 * r + k] * matrix[3 * k + c];
            // The gain scales a whole row, one camera channel, after the calibration has mixed the
            // channels. The order matters, as these products do not commute.
            product[3 * r + c] = m_analogBalance[r] * sum;
        }
    return product;
}

bool CameraWhiteModel::neutralOf(double temperature, double tint, Triple &neutral) const
{
    if (!positiveNumber(temperature) || !std::isfinite(tint))
        return false;
    double x = 0.0, y = 0.0;
    DngWhitePoint::get_xy_coord(temperature, tint, x, y);
    // whiteXyz divides by y.
    if (!positiveNumber(y))
        return false;
    const Vector3 camera = applyMatrix3(square(xyzToCameraAt(temperature)), whiteXyz(x, y));
    for (double c : camera)
        if (!positiveNumber(c))
            return false;
    // Written only on success, so a failed call leaves the caller's neutral untouched.
    neutral = camera;
    return true;
}

bool CameraWhiteModel::multipliersOf(double temperature, double tint, Triple &multipliers) const
{
    Triple neutral;
    if (!neutralOf(temperature, tint, neutral))
        return false;
    // A neutral of 0.5, 1, 0.8 gives 2, 1, 1.25. neutralOf has already ruled out zero divisors.
    multipliers = {neutral[1] / neutral[0], 1.0, neutral[1] / neutral[2]};
    return true;
}

bool CameraWhiteModel::whitePointOf(const Triple &multipliers, double &temperature, double &tint) const
{
    for (double m : multipliers)
        if (!positiveNumber(m))
            return false;
    // Undoes multipliersOf. Dividing by green's multiplier cancels any common scale: 4, 2, 3 and
    // 2, 1, 1.5 give the same neutral.
    const Vector3 neutral = {multipliers[1] / multipliers[0], 1.0, multipliers[1] / multipliers[2]};
    // The white of a neutral under the matrix of a guessed white point's temperature.
    auto whiteUnder = [&](double guessX, double guessY, double &x, double &y) {
        double guessTemperature = 0.0, guessTint = 0.0;
        DngWhitePoint::getTemp(guessX, guessY, guessTemperature, guessTint);
        const std::optional<Matrix3> toXyz = invertMatrix3(square(xyzToCameraAt(guessTemperature)));
        if (!toXyz)
            return false;
        const Vector3 xyz = applyMatrix3(*toXyz, neutral);
        const double sum = xyz[0] + xyz[1] + xyz[2];
        // Without a positive sum and Y there is no usable chromaticity, and the divisions below
        // would be meaningless.
        if (!positiveNumber(sum) || !positiveNumber(xyz[1]))
            return false;
        x = xyz[0] / sum;
        y = xyz[1] / sum;
        return true;
    };
    double x = kD50x, y = kD50y;
    // Each pass takes the matrix for the current guess and reads a new white through it, until the
    // two agree or the passes run out.
    for (int pass = 0; pass < kPasses; ++pass) {
        double nextX = 0.0, nextY = 0.0;
        if (!whiteUnder(x, y, nextX, nextY))
            return false;
        // Judged before the averaging below, which moves the point again.
        const bool settled = std::fabs(nextX - x) + std::fabs(nextY - y) < kConvergence;
        // A guess that keeps swinging between two answers takes the middle one.
        if (pass == kPasses - 1 && !settled) {
            nextX = (x + nextX) / 2.0;
            nextY = (y + nextY) / 2.0;
        }
        x = nextX;
        y = nextY;
        // With one matrix the answer does not depend on the guess, so the first pass is already
        // final.
        if (settled || m_firstMired == m_secondMired)
            break;
    }
    double kelvin = 0.0, shift = 0.0;
    DngWhitePoint::getTemp(x, y, kelvin, shift);
    // The outputs are set only after this test, so they keep their old values on failure.
    if (!positiveNumber(kelvin) || !std::isfinite(shift))
        return false;
    temperature = kelvin;
    tint = shift;
    return true;
}
