#pragma once

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QIODevice;

// One strip or tile of a DNG's raw image: its bytes in the file and the raster area it covers
// (tiles keep their whole size; the raster clips them).
struct DngSegment
{
    quint32 offset = 0;
    quint32 length = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What a DNG file's directories say, read with the program's TIFF directory reader: the camera
// tags of IFD0, the raw image's directory (the first directory, of the chain or of any SubIFD,
// holding the full-resolution image: NewSubfileType 0) and the largest JPEG preview.
//
// The walk visits IFD0's chain and the SubIFDs below it (two levels), each directory once and at
// most kMaxDirectories of them. Outside data is checked before use: counts against the file,
// segments inside the file, sizes up to 65535 a side. A directory that cannot be read raises
// MError 1019, which ends the walk; what was read before stays.
//
// unsupported says, when not empty, why the raw data does not decode ("compression 34892 (lossy
// JPEG)", strips or tiles that leave part of the raster out or hold too few bytes for it);
// metadata and preview are read all the same.
class DngStructure
{
public:
    static constexpr int kMaxDirectories = 64;
    static constexpr int kMaxSide = 65535;

    explicit DngStructure(QIODevice &device);

    bool isDng() const { return version[0] != 0; }
    // A 2 x 2 pattern of one red, two greens on a diagonal and one blue, in a rectangular layout.
    bool isBayer() const;

    // --- IFD0
    std::array<uint8_t, 4> version{};
    QString uniqueCameraModel;
    int orientation = 1;
    std::vector<double> colorMatrix1;
    std::vector<double> colorMatrix2;
    int illuminant1 = 0;
    int illuminant2 = 0;
    // AsShotNeutral: the camera's response to the scene's white, green 1 as DNG writers store it.
    std::array<double, 3> asShotNeutral{0.0, 0.0, 0.0};
    // CameraCalibration1 and 2 (3 x 3, row after row) and AnalogBalance, which stand between the
    // colour matrices and the camera's samples. A calibration is empty (the identity) when it is
    // absent, not a whole invertible matrix of plausible size, or signed for another profile
    // than the file's (CameraCalibrationSignature against ProfileCalibrationSignature); a
    // balance is 1, 1, 1 unless it is three plausible gains.
    std::vector<double> cameraCalibration1;
    std::vector<double> cameraCalibration2;
    std::array<double, 3> analogBalance{1.0, 1.0, 1.0};

    // --- The raw image
    bool haveRaw = false;
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int compression = 0;
    int photometric = 0;
    int samplesPerPixel = 0;
    bool littleEndian = true;
    std::vector<DngSegment> segments;
    int cfaRows = 0;
    int cfaColumns = 0;
    // Colour of each cell, row after row (0 red, 1 green, 2 blue) after CFAPlaneColor.
    std::vector<uint8_t> cfaPattern;
    int cfaLayout = 1;
    // The area of valid samples in raster coordinates, and the default crop in raster
    // coordinates (inside the active area).
    QRect activeArea;
    QRect defaultCrop;
    // BlackLevel's pattern (rows x columns values from the active area's top left) and WhiteLevel.
    int blackRows = 1;
    int blackColumns = 1;
    std::vector<double> blackLevels;
    int whiteLevel = 0;
    // LinearizationTable: the value of each code (codes past its end take its last value). The
    // white level defaults to its last value.
    std::vector<uint16_t> linearization;

    // --- The largest JPEG preview
    quint32 previewOffset = 0;
    quint32 previewLength = 0;
    int previewWidth = 0;
    int previewHeight = 0;

    QString unsupported;

private:
    void readDirectory(QIODevice &device, unsigned int offset, bool fileLittleEndian, int depth, bool first,
                       std::vector<unsigned int> &visited);
    void judgeRaw();
    void judgeSegments();
};
