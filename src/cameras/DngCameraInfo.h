#pragma once

#include "MString.h"

#include <array>
#include <cstdint>
#include <vector>

// The camera description that a camera reader holds for DNG output: what the DNG export writes
// as the camera's tags. Each reader fills its own from its file and camera table; the arrays are
// values, so a copy owns its own.
struct tag_dngcamerainfo
{
    std::array<uint8_t, 4> dngVersion{1, 1, 0, 0};
    MString uniqueCameraModel;

    uint8_t colorMatrix1Rows = 0;
    uint8_t colorMatrix1Columns = 0;
    std::vector<float> colorMatrix1; // rows x columns, row after row
    uint32_t calibrationIlluminant1 = 0;

    uint8_t colorMatrix2Rows = 0;
    uint8_t colorMatrix2Columns = 0;
    std::vector<float> colorMatrix2;
    uint32_t calibrationIlluminant2 = 0;

    // CameraCalibration1 and 2 (3 x 3, row after row; empty: the identity) and AnalogBalance:
    // the unit's own corrections, which the colour model puts between each colour matrix and the
    // camera's samples (XYZ to camera = AnalogBalance x CameraCalibration x ColorMatrix).
    std::vector<float> cameraCalibration1;
    std::vector<float> cameraCalibration2;
    std::array<float, 3> analogBalance{1.0f, 1.0f, 1.0f};

    int16_t whiteLevel = 0;
    // Copied along with the record and not written.
    int16_t reserved = 0;
    std::array<float, 3> asShotNeutral{1.0f, 1.0f, 1.0f};
    uint8_t orientation = 1;

    int16_t cfaPatternRows = 0;
    int16_t cfaPatternColumns = 0;
    std::vector<uint8_t> cfaPattern; // rows x columns colour codes
};
