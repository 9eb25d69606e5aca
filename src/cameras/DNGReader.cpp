/*
 * Turns a DNG's directory structure into the state the rest of the reader works from: raster size,
 * crop, levels, colour-filter phase, gains, preview, camera record and colour profile. parseFile
 * does all of it once, and the getters that need the result call it first, so their order does not
 * matter. It depends on takeLevelsAndPhase and takeCameraRecord, which read m_structure and so run
 * only after it is set. The levels and gains left here feed the white-balance table that the
 * decode builds later.
 */
#include "DNGReader.h"

#include "CameraReaderFactory.h"
#include "DngMatrixProfile.h"
#include "DngStructure.h"
#include "ExifList.h"
#include "MError.h"
#include "Tiffer.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

class DngFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override { return new DNGReader(fileName); }
    MString extension() const override { return MString(".DNG"); }
    MString fileFilter() const override { return MString("DNG Files (*.dng *.DNG)"); }
    MString qualName() const override { return MString("DNGReader"); }
};

DngFactory s_dngFactory;

// The EXIF light-source code for D65, compared with the file's two calibration illuminants.
constexpr int kD65 = 21;

// The 2 x 2 cell of a pattern (row, column) that holds a colour; the pattern is a Bayer one.
void bayerCell(const std::vector<uint8_t> &pattern, uint8_t colour, int &row, int &column)
{
    // The pattern is stored row by row, so index / 2 is the row and index % 2 the column: in {1,
    // 0, 2, 1} colour 0 is at index 1, giving row 0, column 1.
    const auto at = std::find(pattern.begin(), pattern.end(), colour) - pattern.begin();
    row = int(at / 2);
    column = int(at % 2);
}

} // namespace

DNGReader::DNGReader(const MString &fileName) : CameraReader(fileName), m_decoder(this)
{
    m_qualName = MString("DNGReader");
}

// Defaulted here and not in the header, because the unique_ptr member needs the complete
// DngStructure to delete it and the header only declares that class.
DNGReader::~DNGReader() = default;

bool DNGReader::isRAW() const
{
    return true;
}

MString DNGReader::fileType() const
{
    return MString("DNG");
}

MString DNGReader::getCameraProfile()
{
    parseFile();
    return m_profileName;
}

MString DNGReader::getCameraProfileNew(int)
{
    return getCameraProfile();
}

void DNGReader::getWB(float &red, float &green, float &blue, int mode)
{
    // Only the as-shot mode depends on the parsed structure; other modes go to the base before any
    // parse here.
    if (mode != eWbAsShot) {
        CameraReader::getWB(red, green, blue, mode);
        return;
    }
    parseFile();
    red = m_oWbRed;
    green = m_oWbGreen;
    blue = m_oWbBlue;
}

QString DNGReader::unsupportedReason()
{
    parseFile();
    return m_structure ? m_structure->unsupported : QStringLiteral("the file cannot be opened");
}

// Being const, this cannot start the parse, so an empty answer can also mean that nothing was
// parsed yet or that the file did not open. unsupportedReason parses first and reports both cases.
QString DNGReader::refusal() const
{
    // Known once the file was parsed, which its metadata's reading does.
    if (!m_parsed || !m_structure || m_structure->unsupported.isEmpty())
        return {};
    return QStringLiteral("a DNG with %1, which is not developed").arg(m_structure->unsupported);
}

void DNGReader::parseFile()
{
    if (m_parsed)
        return;
    // Set before the file is opened, so a failed open is not tried again: m_structure then stays
    // null and the other members keep their defaults.
    m_parsed = true;
    const std::unique_ptr<QFile> file(openFile());
    if (!file)
        return;
    m_structure = std::make_unique<DngStructure>(*file);
    const DngStructure &dng = *m_structure;
    noteByteOrder(dng.littleEndian);
    // A raster over the side limit leaves the size, depth and crop untouched, while the metadata
    // below is still taken.
    if (dng.haveRaw && dng.width <= DngStructure::kMaxSide && dng.height <= DngStructure::kMaxSide) {
        m_rawWidth = dng.width;
        m_rawHeight = dng.height;
        m_bitDepth = dng.bitsPerSample;
        m_rawClipRect = dng.defaultCrop;
        m_cropRect = m_rawClipRect;
        m_width = m_rawClipRect.width();
        m_height = m_rawClipRect.height();
    }
    m_orientation = dng.orientation;
    takeLevelsAndPhase();

    // The as-shot neutral is the camera's response to white: its multipliers are its inverse,
    // relative to green.
    const std::array<double, 3> &neutral = dng.asShotNeutral;
    if (neutral[0] > 0 && neutral[1] > 0 && neutral[2] > 0) {
        // A neutral of 0.5, 1, 0.8 gives red 2 and blue 1.25; the as-shot multipliers, in quarter
        // scale, become 0.5, 0.25 and 0.3125.
        const float red = float(neutral[1] / neutral[0]), blue = float(neutral[1] / neutral[2]);
        m_channelGain[0] = red;
        m_channelGain[1] = m_channelGain[2] = 1.0f;
        m_channelGain[3] = blue;
        m_oWbRed = red / 4;
        m_oWbGreen = 0.25f;
        m_oWbBlue = blue / 4;
    }

    if (dng.previewLength > 0) {
        m_previewOffset = dng.previewOffset;
        m_previewLength = dng.previewLength;
    }
    takeCameraRecord();

    // The profile from the D65 matrix when there are two and only the second is D65's.
    const bool second = dng.colorMatrix2.size() == 9 && dng.illuminant2 == kD65 && dng.illuminant1 != kD65;
    const QString model = dng.uniqueCameraModel.isEmpty() ? QStringLiteral("DNG camera") : dng.uniqueCameraModel;
    const QString description = model + QStringLiteral(" (DNG colour matrix)");
    // Matrix, calibration and the illuminant passed below must come from the same set. If both
    // illuminants are D65, the first set is used.
    const std::vector<double> matrix =
        second ? dngCalibratedMatrix(dng.colorMatrix2, dng.cameraCalibration2, dng.analogBalance)
               : dngCalibratedMatrix(dng.colorMatrix1, dng.cameraCalibration1, dng.analogBalance);
    const QByteArray profile = dngMatrixProfile(matrix, second ? dng.illuminant2 : dng.illuminant1, description);
    if (!profile.isEmpty()) {
        m_profileData = profile;
        m_profileName = MString(description);
    }
}

void DNGReader::takeLevelsAndPhase()
{
    const DngStructure &dng = *m_structure;
    m_whiteLevel = dng.whiteLevel;
    m_bayer = dng.isBayer();
    // Channel positions in the pattern, which counts from the active area's top left, as
    // BlackLevel's repeat pattern does.
    int cells[4][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    if (m_bayer) {
        int redRow = 0, redColumn = 0;
        bayerCell(dng.cfaPattern, 0, redRow, redColumn);
        // Channel order is red, green on the red row, green on the blue row, blue; ^ 1 steps to
        // the other row or column of the cell. Red at (0, 1) gives (0, 1), (0, 0), (1, 1), (1, 0).
        const int place[4][2] = {{redRow, redColumn}, {redRow, redColumn ^ 1}, {redRow ^ 1, redColumn}, {redRow ^ 1, redColumn ^ 1}};
        std::copy(&place[0][0], &place[0][0] + 8, &cells[0][0]);
        // The phase is the parity of the red row's green in whole-raster coordinates, hence the
        // active area's offset. With left 5 and red in column 0, green is at 5 + 1 = 6, so m_grx
        // is 0.
        m_gry = (dng.activeArea.top() + redRow) & 1;
        m_grx = (dng.activeArea.left() + (redColumn ^ 1)) & 1;
    }
    for (int c = 0; c < 4; ++c) {
        // The cell wraps into the black pattern's own repeat size: with 1 row and 2 columns, cell
        // (1, 1) reads index 0 * 2 + 1 = 1. Without a Bayer pattern all four channels read index
        // 0, and an index past the list gives level 0.
        const std::size_t at = std::size_t((cells[c][0] % dng.blackRows) * dng.blackColumns + cells[c][1] % dng.blackColumns);
        const double level = at < dng.blackLevels.size() ? dng.blackLevels[at] : 0.0;
        m_channelBlack[c] = unsigned(std::lround(std::clamp(level, 0.0, 65535.0)));
    }
    m_blackLevel = int(*std::min_element(std::begin(m_channelBlack), std::end(m_channelBlack)));
}

void DNGReader::takeCameraRecord()
{
    const DngStructure &dng = *m_structure;
    tag_dngcamerainfo &info = m_dngInfo;
    info.dngVersion = dng.version;
    info.uniqueCameraModel = MString(dng.uniqueCameraModel);
    const auto matrix = [](const std::vector<double> &values, uint8_t &rows, uint8_t &columns, std::vector<float> &out) {
        // Takes 3, 6, 9 or 12 values as rows of three; with another count the record's rows,
        // columns and values stay as they were.
        if (values.empty() || values.size() % 3 != 0 || values.size() > 12)
            return;
        rows = uint8_t(values.size() / 3);
        columns = 3;
        out.assign(values.begin(), values.end());
    };
    matrix(dng.colorMatrix1, info.colorMatrix1Rows, info.colorMatrix1Columns, info.colorMatrix1);
    matrix(dng.colorMatrix2, info.colorMatrix2Rows, info.colorMatrix2Columns, info.colorMatrix2);
    info.calibrationIlluminant1 = uint32_t(dng.illuminant1);
    info.calibrationIlluminant2 = uint32_t(dng.illuminant2);
    info.cameraCalibration1.assign(dng.cameraCalibration1.begin(), dng.cameraCalibration1.end());
    info.cameraCalibration2.assign(dng.cameraCalibration2.begin(), dng.cameraCalibration2.end());
    for (std::size_t i = 0; i < 3; ++i)
        info.analogBalance[i] = float(dng.analogBalance[i]);
    // The record's white level is a SHORT of the file: its 16 bits are kept.
    info.whiteLevel = int16_t(uint16_t(dng.whiteLevel));
    // Entries that are not positive leave the record's existing value in place.
    for (int i = 0; i < 3; ++i)
        if (dng.asShotNeutral[std::size_t(i)] > 0)
            info.asShotNeutral[std::size_t(i)] = float(dng.asShotNeutral[std::size_t(i)]);
    info.orientation = uint8_t(dng.orientation);
    if (dng.cfaRows > 0 && dng.cfaColumns > 0 && dng.cfaRows <= 255 && dng.cfaColumns <= 255) {
        info.cfaPatternRows = int16_t(dng.cfaRows);
        info.cfaPatternColumns = int16_t(dng.cfaColumns);
        info.cfaPattern = dng.cfaPattern;
    }
}

void DNGReader::channelBlackLevels(unsigned int black[4]) const
{
    std::copy(std::begin(m_channelBlack), std::end(m_channelBlack), black);
}

// Does nothing, so the record that parseFile filled is not replaced.
void DNGReader::fillDngCameraInfo()
{
}

ExifList *DNGReader::readExif()
{
    parseFile();
    return readTiffStructureExif();
}

void DNGReader::setupFromExif(ExifList *exif)
{
    parseFile();
    // The phase is saved across the base's set-up, which may put its own there; without a Bayer
    // pattern the base's result stands.
    const int grx = m_grx, gry = m_gry;
    CameraReader::setupFromExif(exif);
    if (m_bayer) {
        m_grx = grx;
        m_gry = gry;
    }
}
