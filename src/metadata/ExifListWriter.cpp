// Writing a list as the EXIF and GPS directories of an output TIFF (a TIFF file, or the TIFF
// block of a JPEG's EXIF marker). Each directory is built byte by byte (TiffBlockWriter) with
// exactly the entries set, its rationals as the exact pairs of their texts, and appended to the
// output through the output handle's own procedures.
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifReading.h"
#include "MString.h"
#include "TiffBlock.h"

#include <QDateTime>
#include <QDebug>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace exifreading;

namespace {

constexpr uint16_t kExifVersionTag = 36864;
constexpr uint16_t kComponentsConfigurationTag = 37121;
constexpr uint16_t kFlashpixVersionTag = 40960;
constexpr uint16_t kColorSpaceTag = 40961;
constexpr uint16_t kPixelXDimensionTag = 40962;
constexpr uint16_t kPixelYDimensionTag = 40963;
constexpr uint16_t kSrgb = 1;
constexpr uint16_t kUncalibrated = 65535;

using Pair = std::pair<int64_t, int64_t>;

// The simplest fraction within single precision of the value (the precision a rational field
// without its text was read with), its terms within 32 bits of the sign asked for; none for a
// value that such a fraction cannot hold (NaN, a negative unsigned value, out of range).
std::optional<Pair> simplestFraction(double value, bool isSigned)
{
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    if (!std::isfinite(value) || (!isSigned && value < 0) || std::fabs(value) > limit)
        return std::nullopt;
    const double x = std::fabs(value);
    const double tolerance = x * 0x1p-24;
    int64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1;
    double y = x;
    Pair best{int64_t(std::llround(x)), 1};
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(y);
        const double h = a * double(h1) + double(h2);
        const double k = a * double(k1) + double(k2);
        if (h > limit || k > limit)
            break;
        h2 = h1;
        k2 = k1;
        h1 = int64_t(h);
        k1 = int64_t(k);
        best = {h1, k1};
        if (std::fabs(double(h1) / double(k1) - x) <= tolerance || y - a < 1e-12)
            break;
        y = 1 / (y - a);
    }
    if (value < 0)
        best.first = -best.first;
    return best;
}

// One part of a rational text as a 32-bit integer of the sign asked for, else read as a number
// and truncated toward zero, else none.
std::optional<int64_t> rationalTerm(const QString &text, bool isSigned)
{
    bool ok = false;
    const int64_t whole = isSigned ? int64_t(text.toInt(&ok)) : int64_t(text.toUInt(&ok));
    if (ok)
        return whole;
    const double number = text.toDouble(&ok);
    const double low = isSigned ? -2147483648.0 : 0.0;
    const double high = isSigned ? 2147483647.0 : 4294967295.0;
    if (!ok || !(number >= low && number <= high))
        return std::nullopt;
    return int64_t(number);
}

void setRationalPairs(TiffBlockWriter &block, uint16_t tag, const std::vector<Pair> &pairs, bool isSigned)
{
    if (isSigned) {
        std::vector<std::pair<int32_t, int32_t>> words;
        for (const Pair &pair : pairs)
            words.emplace_back(int32_t(pair.first), int32_t(pair.second));
        block.setSignedRationals(tag, words);
    } else {
        std::vector<std::pair<uint32_t, uint32_t>> words;
        for (const Pair &pair : pairs)
            words.emplace_back(uint32_t(pair.first), uint32_t(pair.second));
        block.setRationals(tag, words);
    }
}

// An EXIF text of ASCII type as UTF-8, the form exiftool and the other readers of such texts
// take, and the one this program's EXIF readers read first: Latin-1 would write a Greek or CJK
// caption as "?" and an accented one as bytes that are not UTF-8, unlike the file's XMP and IPTC.
QByteArray exifTextBytes(const QString &text)
{
    return text.toUtf8();
}

// An EXIF text field of UNDEFINED type: the 8-byte character code, then the text. "ASCII" for a
// text that is, else "UNICODE" with UTF-16 in the byte order of the file, as exiftool reads it.
QByteArray codedText(const QString &text, bool bigEndian)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return QByteArray("ASCII\0\0\0", 8) + text.toLatin1();
    QByteArray bytes("UNICODE\0", 8);
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

} // namespace

bool ExifList::writeTiffUShortTag(TiffBlockWriter &block, unsigned short tag, const char *key) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    block.setShort(tag, uint16_t(getInt(QLatin1String(key))));
    return true;
}

bool ExifList::writeTiffUCharTag(TiffBlockWriter &block, unsigned short tag, const char *key, int type) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    block.setBytes(tag, type, QByteArray(1, char(uint8_t(getInt(QLatin1String(key))))));
    return true;
}

bool ExifList::writeTiffStringTag(TiffBlockWriter &block, unsigned short tag, const char *key) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    const QString text = getString(QLatin1String(key)).qstring();
    if (!text.isEmpty())
        block.setAscii(tag, exifTextBytes(text));
    return true;
}

bool ExifList::writeTiffRationalTag(TiffBlockWriter &block, unsigned short tag, const char *key, const char *ratKey,
                                    bool isSigned) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    std::optional<Pair> pair;
    if (ratKey) {
        // The list's text, or the field's default when the list does not hold it.
        const QStringList parts = getString(QLatin1String(ratKey)).qstring().split(u'/', Qt::KeepEmptyParts);
        if (parts.size() == 2) {
            const auto numerator = rationalTerm(parts[0], isSigned);
            const auto denominator = rationalTerm(parts[1], isSigned);
            if (numerator && denominator)
                pair = Pair{*numerator, *denominator};
        }
    }
    if (!pair)
        pair = simplestFraction(getDouble(QLatin1String(key)), isSigned);
    if (!pair)
        return false;
    setRationalPairs(block, tag, {*pair}, isSigned);
    return true;
}

bool ExifList::writeTiffUCharArrayTag(TiffBlockWriter &block, unsigned short tag, const char *key) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    const QVariant value = getVariant(QLatin1String(key));
    if (!value.isValid() || !value.canConvert<int2Array>())
        return false;
    const int2Array array = value.value<int2Array>();
    QByteArray bytes;
    for (int column = 0; column < array.cols(); ++column)
        for (int row = 0; row < array.rows(); ++row)
            bytes.append(char(uint8_t(array.get(column, row))));
    if (bytes.isEmpty())
        return false;
    block.setBytes(tag, TIFF_BYTE, bytes);
    return true;
}

bool ExifList::writeTiffRationalArrayTag(TiffBlockWriter &block, unsigned short tag, const char *key) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    const QString text = getString(QLatin1String(key)).qstring();
    if (text.simplified().isEmpty())
        return false;
    std::vector<Pair> pairs;
    for (const QString &part : text.split(u',', Qt::KeepEmptyParts)) {
        const QStringList pieces = part.split(u'/', Qt::KeepEmptyParts);
        const auto numerator = rationalTerm(pieces[0].trimmed(), false);
        const auto denominator = pieces.size() == 2 ? rationalTerm(pieces[1].trimmed(), false) : std::optional<int64_t>(1);
        if (numerator && denominator && *denominator != 0)
            pairs.emplace_back(*numerator, *denominator);
        else
            pairs.emplace_back(0, 1);
    }
    setRationalPairs(block, tag, pairs, false);
    return true;
}

bool ExifList::writeExifGPSTimeStamp(TiffBlockWriter &block, unsigned short tag, const char *key) const
{
    if (!key || !contains(QLatin1String(key), 0))
        return false;
    const QString text = getString(QLatin1String(key)).qstring();
    if (text.simplified().isEmpty())
        return false;
    const QStringList parts = text.split(u':', Qt::SkipEmptyParts);
    if (parts.size() < 3)
        return false;
    const int64_t hours = parts[0].trimmed().toUInt();
    const int64_t minutes = parts[1].trimmed().toUInt();
    Pair seconds{parts[2].trimmed().toUInt(), 1};
    const QStringList secondParts = parts[2].trimmed().split(u'.');
    if (secondParts.size() > 1) {
        // The digits after the point are a decimal fraction, kept to thousandths: 56.5 is
        // 56500/1000.
        const int64_t whole = std::min<int64_t>(secondParts[0].toUInt(), 4294966);
        const int64_t thousandths = secondParts[1].left(3).leftJustified(3, u'0').toUInt();
        seconds = {whole * 1000 + thousandths, 1000};
    }
    setRationalPairs(block, tag, {{hours, 1}, {minutes, 1}, seconds}, false);
    return true;
}

bool ExifList::outputExifIFD(tiff *output, bool jpeg, bool srgbColours, const QDateTime &written) const
{
    if (!output) {
        qDebug().noquote() << QStringLiteral("ExifList::outputExifIFD() - NULL tiff pointer");
        return false;
    }
    // The blocks are classic TIFF directories.
    if (TIFFIsBigTIFF(output)) {
        qDebug().noquote() << QStringLiteral("ExifList::outputExifIFD() - BigTIFF output is not supported");
        return false;
    }
    const bool bigEndian = TIFFIsBigEndian(output);

    // The output's own directory: the texts that belong there, and the time of writing.
    const QDateTime now = written.isValid() ? written : QDateTime::currentDateTime();
    const struct
    {
        uint32_t tag;
        const char *key;
    } ownTexts[] = {{TIFFTAG_MAKE, "TIFFTAG_MAKE"},
                    {TIFFTAG_MODEL, "TIFFTAG_MODEL"},
                    {TIFFTAG_IMAGEDESCRIPTION, "TIFFTAG_IMAGEDESCRIPTION"},
                    {TIFFTAG_COPYRIGHT, "TIFFTAG_COPYRIGHT"}};
    for (const auto &row : ownTexts) {
        const QByteArray text =
            contains(QLatin1String(row.key), 0) ? exifTextBytes(getString(QLatin1String(row.key)).qstring()) : QByteArray();
        if (!text.isEmpty())
            TIFFSetField(output, row.tag, text.constData());
    }
    TIFFSetField(output, TIFFTAG_DATETIME, now.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1().constData());

    TiffBlockWriter exif(bigEndian);
    writeTiffUShortTag(exif, 34850, "TIFFTAG_EXPOSUREPROGRAM");
    writeTiffUShortTag(exif, 37383, "TIFFTAG_METERINGMODE");
    writeTiffUShortTag(exif, 37384, "TIFFTAG_LIGHT");
    writeTiffUShortTag(exif, 41488, "TIFFTAG_FOCALUNIT");
    writeTiffUShortTag(exif, 41986, "TIFFTAG_EXPMODE");
    writeTiffUShortTag(exif, 41987, "TIFFTAG_WBMODE");
    writeTiffUShortTag(exif, 41989, "TIFFTAG_FL35");
    writeTiffUShortTag(exif, 41990, "TIFFTAG_CAPT");
    writeTiffUShortTag(exif, 41992, "TIFFTAG_CONT");
    writeTiffUShortTag(exif, 41993, "TIFFTAG_SAT");
    writeTiffUShortTag(exif, 41994, "TIFFTAG_SHARP");
    writeTiffUShortTag(exif, 41996, "TIFFTAG_DIST");
    writeTiffUShortTag(exif, 37385, "TIFFTAG_FLASH");
    writeTiffUShortTag(exif, 34855, "TIFFTAG_ISO");
    exif.setAscii(37520, now.toString(QStringLiteral("zzz")).toLatin1());
    writeTiffStringTag(exif, 36867, "TIFFTAG_ORIGINALDATETIME");
    writeTiffStringTag(exif, 37521, "TIFFTAG_SUBSECTIMEORIGINAL");
    writeTiffStringTag(exif, 36868, "TIFFTAG_DIGITZEDDATETIME");
    writeTiffStringTag(exif, 37522, "TIFFTAG_SUBSECTIMEDIGITIZED");
    writeTiffUShortTag(exif, 41495, "TIFFTAG_SENSEMETHOD");
    writeTiffUCharTag(exif, 41729, "TIFFTAG_SCENETYPE", TIFF_UNDEFINED);
    writeTiffUShortTag(exif, 41990, "TIFFTAG_SCENECAPTURETYPE");
    writeTiffRationalTag(exif, 41486, "TIFFTAG_FOCALX", "TIFFTAG_FOCALXRAT", false);
    writeTiffRationalTag(exif, 41487, "TIFFTAG_FOCALY", "TIFFTAG_FOCALYRAT", false);
    writeTiffRationalTag(exif, 37381, "TIFFTAG_MAXAPERTURE", "TIFFTAG_MAXAPERTURERAT", false);
    writeTiffRationalTag(exif, 37378, "TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT", false);
    writeTiffRationalTag(exif, 37377, "TIFFTAG_SHUTTER", "TIFFTAG_SHUTTERRAT", true);
    writeTiffRationalTag(exif, 37379, "TIFFTAG_BRIGHTNESS", "TIFFTAG_BRIGHTNESSRAT", true);
    writeTiffRationalTag(exif, 33434, "TIFFTAG_EXPOSEURETIME", "TIFFTAG_EXPOSEURETIMERAT", false);
    writeTiffRationalTag(exif, 33437, "TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT", false);
    writeTiffRationalTag(exif, 37380, "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", true);
    writeTiffRationalTag(exif, 37386, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT", false);
    // What a reader of the EXIF standard requires of every EXIF directory. The colour space is
    // sRGB for sRGB colours, else "uncalibrated": the output's colours are those of its own
    // profile. Readers that trust the tag over the profile would take an sRGB file as unknown.
    exif.setBytes(kExifVersionTag, TIFF_UNDEFINED, QByteArray("0220", 4));
    exif.setBytes(kFlashpixVersionTag, TIFF_UNDEFINED, QByteArray("0100", 4));
    exif.setShort(kColorSpaceTag, srgbColours ? kSrgb : kUncalibrated);
    if (jpeg) {
        exif.setBytes(kComponentsConfigurationTag, TIFF_UNDEFINED, QByteArray("\x01\x02\x03\x00", 4));
        const struct
        {
            uint16_t tag;
            const char *key;
        } dimensions[] = {{kPixelXDimensionTag, "TIFFTAG_EWIDTH"}, {kPixelYDimensionTag, "TIFFTAG_EHEIGHT"}};
        for (const auto &row : dimensions) {
            if (!contains(QLatin1String(row.key), 0))
                continue;
            const uint32_t size = uint32_t(std::max(0, getInt(QLatin1String(row.key))));
            if (size > 0xFFFF)
                exif.setLong(row.tag, size);
            else
                exif.setShort(row.tag, uint16_t(size));
        }
    }
    const uint64_t exifOffset = appendTiffBlock(output, exif.block());
    if (exifOffset == 0) {
        qDebug().noquote() << QStringLiteral("ExifList::outputExifIFD() - the EXIF directory could not be written");
        return false;
    }
    TIFFSetField(output, TIFFTAG_EXIFIFD, exifOffset);

    if (!contains(kGpsLatitudeRational, 0) || !contains(kGpsLongitudeRational, 0))
        return true;
    TiffBlockWriter gps(bigEndian);
    if (!writeTiffUCharArrayTag(gps, 0, "GPSVersionID"))
        gps.setBytes(0, TIFF_BYTE, QByteArray("\x02\x02\x00\x00", 4));
    writeTiffStringTag(gps, 1, "GPSLatitudeRef");
    writeTiffRationalArrayTag(gps, 2, "GPSLatitudeRAT");
    writeTiffStringTag(gps, 3, "GPSLongitudeRef");
    writeTiffRationalArrayTag(gps, 4, "GPSLongitudeRAT");
    if (contains(kGpsAltitudeRef, 0)) {
        bool found = false;
        gps.setBytes(5, TIFF_BYTE, QByteArray(1, char(uint8_t(getInt(kGpsAltitudeRef, 0, found)))));
    }
    writeTiffRationalArrayTag(gps, 6, "GPSAltitudeRAT");
    writeExifGPSTimeStamp(gps, 7, "GPSTimeStamp");
    writeTiffStringTag(gps, 8, "GPSSatellites");
    writeTiffStringTag(gps, 9, "GPSStatus");
    // The measure mode is held as the codes of its characters ("2" is 50, 0).
    if (contains(kGpsMeasureMode, 0)) {
        bool found = false;
        const int2Array codes = getVariant(kGpsMeasureMode, 0, found).value<int2Array>();
        QByteArray text;
        for (int row = 0; row < codes.rows() && codes.get(0, row) > 32 && codes.get(0, row) < 127; ++row)
            text.append(char(codes.get(0, row)));
        if (!text.isEmpty())
            gps.setAscii(10, text);
    }
    writeTiffStringTag(gps, 29, "GPSDateStamp");
    writeTiffStringTag(gps, 18, "GPSMapDatum");
    for (const auto &[tag, id] : {std::pair<uint16_t, int>{28, kGpsAreaInformation}, {27, kGpsProcessingMethod}}) {
        bool found = false;
        const QString text = getString(id, 0, found).qstring();
        if (found && !text.isEmpty())
            gps.setBytes(tag, TIFF_UNDEFINED, codedText(text, bigEndian));
    }
    const uint64_t gpsOffset = appendTiffBlock(output, gps.block());
    if (gpsOffset == 0) {
        qDebug().noquote() << QStringLiteral("outputExifIFD - the GPS directory could not be written");
        return false;
    }
    TIFFSetField(output, TIFFTAG_GPSIFD, gpsOffset);
    return true;
}
