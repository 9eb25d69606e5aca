#pragma once

#include <array>

// How a camera sees the light of a white point, from its colour matrices: the one model behind
// the readers' white balance, so that a temperature and tint, a preset and the as-shot
// multipliers all mean the same light.
//
// A colour matrix maps CIE XYZ to the camera's raw channels. The white of a white point (its
// chromaticity on the daylight and black-body locus of DngWhitePoint, the tint off it along the
// locus's normal, luminance 1) reaches the camera as the matrix times its XYZ: the camera's
// neutral, and the multipliers of that light are its inverse, relative to green. A camera with
// two matrices calibrated under two lights (a DNG's ColorMatrix1 and ColorMatrix2) uses at a
// temperature their mix weighted by reciprocal temperature (mired) between the two lights'
// temperatures, and the nearer one beyond them; one matrix serves every temperature as it is.
// A unit's own corrections sit between the matrix and its samples, as a DNG's colour model puts
// them: XYZ to camera is the analog balance (a gain per channel) times the calibration of the
// light (a DNG's CameraCalibration1 and 2, mixed with the same weights as the matrices) times the
// colour matrix, so that a neutral the camera recorded and the multipliers of a temperature mean
// the same light. From multipliers back to a white point, the matrix depends on the answer: the
// white point is found by refining a guess until it repeats (from D50, as the DNG reference
// does).
//
// A value type of no state beyond its matrices; every operation may run on any thread.
class CameraWhiteModel
{
public:
    using Matrix = std::array<double, 9>; // XYZ to camera, row after row
    using Triple = std::array<double, 3>;

    // One matrix, at every temperature.
    explicit CameraWhiteModel(const Matrix &xyzToCamera);
    // Two matrices calibrated under lights of these colour temperatures (kelvin). Equal or
    // unusable temperatures leave the first matrix alone.
    CameraWhiteModel(const Matrix &first, double firstTemperature, const Matrix &second, double secondTemperature);

    // A camera whose channels are taken for linear sRGB's (IEC 61966-2-1), scaled so that the
    // given multipliers are those of daylight at 5500 K: the model of a camera whose colour
    // matrix is unknown. Multipliers that are not all positive give a model of no answers.
    static CameraWhiteModel srgbScaledTo(const Triple &daylightMultipliers);

    static constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // This model with a unit's calibrations (of the first and the second matrix's lights; a
    // model of one matrix takes the first) and analog balance.
    CameraWhiteModel calibrated(const Matrix &firstCalibration, const Matrix &secondCalibration,
                                const Triple &analogBalance) const;

    // The correlated colour temperature of an EXIF LightSource code's white (the whites of
    // dngIlluminantWhite: unknown codes are D65).
    static double illuminantTemperature(int lightSource);

    // XYZ to camera at a temperature: the matrices, and the calibrations, mixed for it, with the
    // analog balance.
    Matrix xyzToCameraAt(double temperature) const;
    // The camera's samples of the white of (temperature, tint); false when a channel would not
    // be positive (a white the camera cannot see as a grey).
    bool neutralOf(double temperature, double tint, Triple &neutral) const;
    // The multipliers of (temperature, tint), green 1; false as neutralOf.
    bool multipliersOf(double temperature, double tint, Triple &multipliers) const;
    // The white point whose multipliers these are (any scale); false when one is not a positive
    // number, the matrix has no inverse or the light is no colour.
    bool whitePointOf(const Triple &multipliers, double &temperature, double &tint) const;

private:
    Matrix m_first;
    Matrix m_second;
    Matrix m_firstCalibration = kIdentity;
    Matrix m_secondCalibration = kIdentity;
    Triple m_analogBalance{1.0, 1.0, 1.0};
    // Reciprocal temperatures of the two lights; equal when there is one matrix.
    double m_firstMired = 0.0;
    double m_secondMired = 0.0;
};
