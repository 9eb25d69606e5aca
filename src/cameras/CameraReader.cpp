// The reader base: construction, the camera table and the level maps, the set-up from the
// metadata, names, the noise profile and the default answers of the virtual operations.
#include "CameraReader.h"

#include "ExifList.h"
#include "ExifReading.h"
#include "Globals.h"
#include "MError.h"
#include "NoiseProfileContainer.h"
#include "SIMDUtils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <lcms2.h>

#include <algorithm>
#include <memory>
#include <vector>

// Both values are determined once, during static initialisation, and shared by the readers.
int CameraReader::m_snSIMDVersion = CSIMDUtils::getSIMDVersion();
bool CameraReader::m_sbHasSIMD = CSIMDUtils::checkSIMD();

namespace {

// Trims the text and reduces inner runs of white space to one blank, so "  ABC  12 " and "abc 12"
// compare equal.
QString simplifiedLower(const QString &text)
{
    return text.simplified().toLower();
}

} // namespace

// Colour temperatures in kelvin; a mode without a case of its own gets 5500.
int CameraReader::presetTemperature(eWbMode mode)
{
    switch (mode) {
    case eWbTungsten:
        return 3000;
    case eWbFluorescent:
        return 4200;
    case eWbDaylight:
        return 5200;
    case eWbCloudy:
        return 6000;
    case eWbShade:
        return 7000;
    case eWbFlash:
        return 5400;
    default:
        return 5500;
    }
}

CameraReader::CameraReader(const MString &fileName) : m_fileName(fileName) {}

CameraReader::~CameraReader() = default;

// Without a table parseMaker returns -1 and leaves the levels and the colour-filter phase as they
// are.
const CameraTableRow *CameraReader::cameras() const
{
    return nullptr;
}

// An empty name leaves the default profile name empty, and getPresetNoiseProfile then finds
// nothing.
MString CameraReader::quietrixName() const
{
    return MString();
}

// The base extracts and decompresses nothing: these operations answer false until a derived reader
// overrides them.
bool CameraReader::extractRawData(char **, int *)
{
    return false;
}

bool CameraReader::extractRawData(TBufferedPointer<unsigned char> &)
{
    return false;
}

MString CameraReader::getCameraProfile()
{
    return MString();
}

MString CameraReader::getCameraProfileNew(int)
{
    return MString();
}

// Neutral multipliers, which leave the channels unchanged.
void CameraReader::getOWB(float &red, float &green, float &blue)
{
    red = green = blue = 1.0f;
}

void CameraReader::getWB(float &red, float &green, float &blue, int)
{
    red = green = blue = 1.0f;
}

bool CameraReader::decompressRawData(char **, int *, int *, char *, int, bool)
{
    return false;
}

bool CameraReader::decompressRawData(TBufferedPointer<unsigned short> &, TBufferedPointer<unsigned char> &, int *,
                                     TmTask *)
{
    return false;
}

bool CameraReader::decodesFromItsFile() const
{
    return false;
}

bool CameraReader::decompressFromFile(TBufferedPointer<unsigned short> &, int *, TmTask *)
{
    return false;
}

ExifList *CameraReader::readExif()
{
    return nullptr;
}

// With this answer setupFromExif fills no DNG record and attaches no camera matrix.
bool CameraReader::isRAW() const
{
    return false;
}

bool CameraReader::hasBufferedPointer() const
{
    return true;
}

int CameraReader::toneCurve() const
{
    return 10;
}

double CameraReader::exposureBias() const
{
    return -0.3;
}

// The default is 0 here, while getOWB and getWB default to the neutral 1.
void CameraReader::getAsShotWBGains(float &red, float &blue)
{
    red = blue = 0.0f;
}

MString CameraReader::profileName() const
{
    return m_profileName;
}

QByteArray CameraReader::profileData() const
{
    return m_profileData;
}

MString CameraReader::defaultProfile() const
{
    return MString("srgb.icm");
}

bool CameraReader::hasTone() const
{
    return false;
}

MString CameraReader::gettoneProfile(int) const
{
    return MString();
}

int CameraReader::bitDepth() const
{
    return m_bitDepth;
}

MString CameraReader::fileType() const
{
    // Takes what follows the last dot: "a.001.dng" gives "DNG".
    return MString(QFileInfo(m_fileName.qstring()).suffix().toUpper());
}

QString CameraReader::refusal() const
{
    return {};
}

// --- Camera table and levels

QMap<int, int> CameraReader::parseLevelPairs(const char *text)
{
    // The text holds ISO and level pairs separated by blanks: "100,128 400,256" maps 100 to 128
    // and 400 to 256.
    QMap<int, int> map;
    if (!text)
        return map;
    const QStringList pairs = QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        // A part that is not exactly two integers is skipped without an error, and a repeated ISO
        // keeps its last level.
        const QStringList parts = pair.split(QLatin1Char(','));
        bool isoOk = false, levelOk = false;
        const int iso = parts.size() == 2 ? parts[0].toInt(&isoOk) : 0;
        const int level = parts.size() == 2 ? parts[1].toInt(&levelOk) : 0;
        if (isoOk && levelOk)
            map.insert(iso, level);
    }
    return map;
}

// Takes the level of the first listed ISO that is not below the given one, without interpolation.
// With 100 mapped to 128 and 400 to 256, ISO 100 gives 128, ISO 200 gives 256, and ISO 800, past
// the end, takes the last level, 256.
int CameraReader::levelAt(const QMap<int, int> &map, int iso, int fallback)
{
    if (map.isEmpty())
        return fallback;
    const auto it = map.lowerBound(iso);
    return it != map.cend() ? it.value() : map.last();
}

// Looks for the row whose model equals the metadata's after both are simplified, and copies its
// values into the reader. The table must end with a row of type -1, which stops the walk; a row
// without a model is passed over.
int CameraReader::parseMaker(ExifList *exif)
{
    const CameraTableRow *row = cameras();
    if (!exif || !row)
        return -1;
    const QString model = simplifiedLower(exif->getString(QStringLiteral("TIFFTAG_MODEL")));
    for (; row->type != -1; ++row) {
        if (!row->model || simplifiedLower(QString::fromLatin1(row->model)) != model)
            continue;
        m_cameraType = row->type;
        // Phase, base ISO and maximum are filled in only while unset, so values that a derived
        // reader has already set win over the table.
        if (m_grx < 0)
            m_grx = row->grx;
        if (m_gry < 0)
            m_gry = row->gry;
        if (m_baseIso <= 0)
            m_baseIso = row->baseIso;
        if (m_rawMax <= 0)
            m_rawMax = row->rawMax;
        bool found = false;
        const int iso = exif->getInt(QStringLiteral("TIFFTAG_ISO"), 0, found);
        if (found && iso > 0)
            m_iso = iso;
        // The maps are replaced even when the row has no text for them; an empty map makes levelAt
        // keep the present level.
        m_blackMap = parseLevelPairs(row->blackLevels);
        m_whiteMap = parseLevelPairs(row->whiteLevels);
        m_thresholdMap = parseLevelPairs(row->thresholds);
        return m_cameraType;
    }
    return -1;
}

// The steps depend on each other: parseMaker supplies the level maps, the ISO must be known before
// they are searched, and the names, levels and phase must be final before fillDngCameraInfo copies
// them. The as-shot multipliers have to be set before the call.
void CameraReader::setupFromExif(ExifList *exif)
{
    if (!exif)
        return;
    parseMaker(exif);
    buildMakeAndModelString(exif);

    bool found = false;
    // Read again here because parseMaker takes the ISO only when a table row matches.
    const int iso = exif->getInt(QStringLiteral("TIFFTAG_ISO"), 0, found);
    if (found && iso > 0)
        m_iso = iso;
    const int orientation = exif->getInt(QStringLiteral("TIFFTAG_ORIENTATION"), 0, found);
    // Values outside 1 to 8 are no valid orientation and leave the present one in place.
    if (found && orientation >= 1 && orientation <= 8)
        m_orientation = orientation;

    // The colour-filter phase from the pattern's position of red (codes 0 red, 1 green, 2 blue).
    bool haveColumns = false, haveRows = false, haveValues = false;
    const int columns = exif->getInt(exifreading::kCfaPatternColumns, 0, haveColumns);
    const int rows = exif->getInt(exifreading::kCfaPatternRows, 0, haveRows);
    const QStringList cells = exif->getString(exifreading::kCfaPatternValues, 0, haveValues)
                                  .qstring()
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QLatin1String red("0");
    // A pattern without red in its first two rows (not a red-green-blue one) says nothing here.
    if (haveColumns && haveRows && haveValues && columns >= 2 && rows >= 2 && cells.size() >= 2 * columns &&
        cells.mid(0, 2 * columns).contains(red)) {
        // The file's pattern replaces a phase from the table. For "0 1 1 2" with two columns red
        // is in the first row, so m_gry is 0, and its first cell is red, so green is in the odd
        // column and m_grx is 1. For "2 1 1 0" red is in the second row, which starts with green:
        // m_gry is 1 and m_grx 0.
        const bool redInFirstRow = cells.mid(0, columns).contains(red);
        m_gry = redInFirstRow ? 0 : 1;
        m_grx = cells[redInFirstRow ? 0 : columns] == red ? 1 : 0;
    }

    // The present value is the fallback, so a level set earlier survives an empty map.
    m_blackLevel = levelAt(m_blackMap, m_iso, m_blackLevel);
    m_whiteLevel = levelAt(m_whiteMap, m_iso, m_whiteLevel);
    m_demosaicThreshold = levelAt(m_thresholdMap, m_iso, m_demosaicThreshold);

    buildDefaultQuietrixName();
    m_lensGuess = lensGuessFromExif(*exif);
    if (isRAW()) {
        fillDngCameraInfo();
        attachCameraMatrix();
    }
    // After the record has its colour matrices, through which the as-shot white point is found.
    int temperature = 0, tint = 0;
    // The results go through locals, so the reader keeps its temperature and tint when calcTemp
    // fails.
    if (calcTemp(m_oWbRed, m_oWbGreen, m_oWbBlue, &temperature, &tint)) {
        m_temp = temperature;
        m_tint = tint;
    }
}

void CameraReader::fillDngCameraInfo()
{
    tag_dngcamerainfo &info = m_dngInfo;
    info.uniqueCameraModel = MString((m_make.qstring() + QLatin1Char(' ') + m_model.qstring()).trimmed());
    // The field is a signed 16-bit one that carries an unsigned bit pattern: 65535 is stored as
    // -1, so users must convert it back to uint16_t.
    info.whiteLevel = int16_t(uint16_t(std::clamp(m_whiteLevel, 0, 65535)));
    // The neutral is the inverse of the multipliers relative to green: red 2 with green 1 gives
    // 0.5. A multiplier that is not positive gives 1 and avoids the division.
    info.asShotNeutral = {m_oWbRed > 0 ? m_oWbGreen / m_oWbRed : 1.0f, 1.0f,
                          m_oWbBlue > 0 ? m_oWbGreen / m_oWbBlue : 1.0f};
    info.orientation = uint8_t(m_orientation);
    info.cfaPatternRows = info.cfaPatternColumns = 2;
    // Sized before the loop, which writes by index, row by row: position (1, 0) is entry 1 and (0,
    // 1) is entry 2.
    info.cfaPattern.assign(4, 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            info.cfaPattern[std::size_t(2 * y + x)] = cfaColourCode(cfaChannel(x, y, m_grx, m_gry));
}

// A missing list or a missing make or model empties the camera name, so no half-built name remains
// from an earlier call.
void CameraReader::buildMakeAndModelString(ExifList *exif)
{
    m_make = exif ? exif->getString(QStringLiteral("TIFFTAG_MAKE")).qstring().simplified() : QString();
    m_model = exif ? exif->getString(QStringLiteral("TIFFTAG_MODEL")).qstring().simplified() : QString();
    if (m_make.qstring().isEmpty() || m_model.qstring().isEmpty()) {
        m_cameraName = MString();
        qDebug().noquote() << QStringLiteral(
            "Exif list doesn't have the information we need to create the make and model");
        return;
    }
    // Each run of characters other than ASCII letters, digits and underscores becomes one
    // underscore: "ABC Corp." and "X-100" join to "ABC_Corp__X_100". The replacements work on
    // copies, so m_make and m_model keep their text.
    static const QRegularExpression nonWord(QStringLiteral("\\W+"));
    m_cameraName = MString(QString(m_make.qstring()).replace(nonWord, QStringLiteral("_")) + QLatin1Char('_') +
                           QString(m_model.qstring()).replace(nonWord, QStringLiteral("_")));
}

// --- Noise profiles

void CameraReader::buildDefaultQuietrixName()
{
    // The name contains the ISO and temperature of this moment; it does not follow later changes
    // to them.
    const QString name = quietrixName().qstring().toLower();
    m_defaultQuietrixName = name.isEmpty() ? MString() : MString(noiseProfileContainerName(name, m_iso, m_temp));
}

// The folders are searched once per reader, under the lock, and a failed search is remembered too.
// The default name must therefore be built before the first call. path is left untouched when
// there is no profile.
bool CameraReader::getPresetNoiseProfile(QString &path)
{
    QMutexLocker lock(&m_mutex);
    if (!m_presetNoiseSearched) {
        m_presetNoiseSearched = true;
        const QString name = m_defaultQuietrixName.qstring();
        QStringList folders;
        // The user's folder comes first, so a profile there wins over one of the same name in the
        // second folder.
        if (globals)
            folders << globals->getUserHome().qstring() + QStringLiteral("/Quietrix/")
                    << globals->getQuietrixHome().qstring();
        for (const QString &folder : std::as_const(folders)) {
            const QFileInfo file(folder + name);
            if (!name.isEmpty() && file.isFile()) {
                m_presetNoiseProfile = file.absoluteFilePath();
                break;
            }
        }
    }
    if (m_presetNoiseProfile.isEmpty())
        return false;
    path = m_presetNoiseProfile;
    return true;
}

// --- Rendered files

void CameraReader::setRenderedImageSize(int width, int height)
{
    // A rendered image has no masked border: raw size, clip rectangle and crop all cover the whole
    // picture.
    m_width = m_rawWidth = width;
    m_height = m_rawHeight = height;
    m_rawClipRect = QRect(0, 0, width, height);
    m_cropRect = m_rawClipRect;
}

void CameraReader::setEmbeddedProfile(const QByteArray &profile)
{
    // Data and name change together, and an empty array clears both.
    m_profileData = profile;
    m_profileName = profile.isEmpty() ? MString() : iccProfileDescription(profile);
}

MString CameraReader::iccProfileDescription(const QByteArray &profile)
{
    cmsHPROFILE handle = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    if (!handle)
        return MString();
    QString description;
    // The first call has no buffer and returns the needed size in bytes, terminator included. A
    // size of one character or less therefore means there is no text.
    const cmsUInt32Number length = cmsGetProfileInfo(handle, cmsInfoDescription, "en", "US", nullptr, 0);
    if (length > sizeof(wchar_t)) {
        // One element more than needed, filled with zero, keeps the text terminated. With 4-byte
        // characters "sRGB" takes 20 bytes and gets 6 elements.
        std::vector<wchar_t> text(length / sizeof(wchar_t) + 1, 0);
        cmsGetProfileInfo(handle, cmsInfoDescription, "en", "US", text.data(), length);
        description = QString::fromWCharArray(text.data());
    }
    cmsCloseProfile(handle);
    return MString(description);
}

void CameraReader::takeExifThumbnail(ExifList &exif, qint64 exifBase)
{
    bool haveOffset = false, haveLength = false;
    // The conversion through unsigned keeps offsets from 2^31 on positive: an int of -2147483648
    // becomes 2147483648. The sums below are then made in 64 bits.
    const qint64 offset = qint64(unsigned(exif.getInt(QStringLiteral("TIFFTAG_JPEGIFOFFSET"), 0, haveOffset)));
    const qint64 length = qint64(unsigned(exif.getInt(QStringLiteral("TIFFTAG_JPEGIFBYTECOUNT"), 0, haveLength)));
    if (!haveOffset || !haveLength || length == 0)
        return;
    // Some cameras let the thumbnail run past the end of the EXIF block (Canon's EOS 350D by a
    // few bytes), so the file bounds it; a thumbnail that is no JPEG stream is none.
    const std::unique_ptr<QFile> file(openFile());
    char start[2] = {0, 0};
    // The null check has to come first, and the range is checked before the seek. The two bytes
    // read must be FF D8, the start of a JPEG stream.
    if (!file || exifBase + offset + length > file->size() || !file->seek(exifBase + offset) ||
        file->read(start, 2) != 2 || quint8(start[0]) != 0xFF || quint8(start[1]) != 0xD8) {
        qDebug().noquote() << QStringLiteral("CameraReader: no usable EXIF thumbnail in ") + m_fileName.qstring();
        return;
    }
    // Stored as a position in the whole file, while the tag counts from the EXIF base. Both
    // members are set only after the checks, so a rejected thumbnail leaves them as they were.
    m_thumbOffset = exifBase + offset;
    m_thumbLength = length;
}
