// Reading an image's metadata through libtiff: the first directory, the EXIF directory, the
// thumbnail position of the second directory, the GPS directory and the IPTC block.
//
// Every directory is read as a custom directory: libtiff refuses to read a directory without an
// image as an image directory, and neither an EXIF directory nor the first directory of a JPEG's
// EXIF block has one. The first, second and EXIF directories are read with libtiff's table of GPS
// fields and the GPS directory with its table of EXIF fields, so that every tag this reader takes
// is unknown to libtiff and handed out as an anonymous field, in the count-and-array form of the
// type the file gives it: libtiff drops a known tag whose type differs from the standard's, and
// cameras write such types (an SRATIONAL ApertureValue). The exact numerator and denominator of
// rationals, and the IPTC block byte for byte, come from the directory's entries as they stand in
// the file (TiffHandleDirectory).
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifReading.h"
#include "MString.h"
#include "OutsideFile.h"
#include "TiffHandleDirectory.h"
#include "tif_qt.h"

#include <QDebug>
#include <QFile>

#include <tiffio.h>

#include <cmath>
#include <cstring>

using namespace exifreading;

namespace {

// The values of one tag of a handle's current directory, as libtiff hands out a field: a count
// and an array whose element size and kind the field's set-get form tells.
class LibtiffTag
{
public:
    LibtiffTag(TIFF *tiff, uint32_t tag)
    {
        const TIFFField *field = TIFFFindField(tiff, tag, TIFF_ANY);
        if (!field)
            return;
        m_type = TIFFFieldDataType(field);
        m_size = TIFFFieldSetGetSize(field);
        const void *data = nullptr;
        if (TIFFFieldPassCount(field)) {
            if (TIFFFieldSetGetCountSize(field) == 2) {
                uint16_t count = 0;
                if (!TIFFGetField(tiff, tag, &count, &data))
                    return;
                m_count = count;
            } else {
                uint32_t count = 0;
                if (!TIFFGetField(tiff, tag, &count, &data))
                    return;
                m_count = count;
            }
        } else if (m_type == TIFF_ASCII) {
            const char *text = nullptr;
            if (!TIFFGetField(tiff, tag, &text) || !text)
                return;
            data = text;
            m_count = uint32_t(std::strlen(text) + 1);
            m_size = 1;
        } else if (TIFFFieldReadCount(field) == 1) {
            if (!TIFFGetField(tiff, tag, &m_single))
                return;
            data = &m_single;
            m_count = 1;
        } else if (TIFFFieldReadCount(field) > 1) {
            if (!TIFFGetField(tiff, tag, &data))
                return;
            m_count = uint32_t(TIFFFieldReadCount(field));
        } else {
            return;
        }
        m_data = static_cast<const char *>(data);
        m_present = (m_data || m_count == 0) && (m_size == 1 || m_size == 2 || m_size == 4 || m_size == 8);
    }

    bool present() const { return m_present; }
    // The number of values; 0 for a tag without any.
    uint32_t count() const { return m_present ? m_count : 0; }

    double number(uint32_t i) const
    {
        if (i >= count())
            return 0;
        const char *p = m_data + std::size_t(i) * std::size_t(m_size);
        switch (m_type) {
        case TIFF_FLOAT:
        case TIFF_DOUBLE:
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
            return m_size == 4 ? double(load<float>(p)) : m_size == 8 ? load<double>(p) : 0;
        case TIFF_SBYTE:
        case TIFF_SSHORT:
        case TIFF_SLONG:
        case TIFF_SLONG8:
            return m_size == 1 ? load<int8_t>(p) : m_size == 2 ? load<int16_t>(p) : m_size == 4 ? load<int32_t>(p) : double(load<int64_t>(p));
        default:
            return m_size == 1 ? load<uint8_t>(p) : m_size == 2 ? load<uint16_t>(p) : m_size == 4 ? load<uint32_t>(p) : double(load<uint64_t>(p));
        }
    }
    // Byte values as an EXIF text (UTF-8, else Latin-1) up to the first NUL; empty for wider values.
    QString text() const { return m_size == 1 && m_count ? exifText(m_data, m_count) : QString(); }
    const unsigned char *bytes() const { return m_size == 1 ? reinterpret_cast<const unsigned char *>(m_data) : nullptr; }

private:
    template <typename T>
    static T load(const char *p)
    {
        T value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }

    bool m_present = false;
    int m_type = 0;
    int m_size = 0;
    uint32_t m_count = 0;
    const char *m_data = nullptr;
    // Storage of a single value, which libtiff writes in its own width.
    alignas(8) unsigned char m_single[8] = {};
};

enum class Skip { None, Zero, ZeroOrOne };

// The exact pairs of a tag of a directory as rational texts joined by ",".
QString pairsText(const TiffHandleDirectory &entries, unsigned int tag, int count, bool isSigned)
{
    if (tag > 65535 || count < 1)
        return {};
    QStringList parts;
    for (const auto &[numerator, denominator] : entries.rationalPairs(uint16_t(tag), uint64_t(count)))
        parts << (isSigned ? ExifList::ratString(int(numerator), int(denominator))
                           : ExifList::ratString(numerator, denominator));
    return parts.join(u',');
}

// A number from a file as an unsigned 32-bit value, held to that range.
uint32_t truncatedUnsigned(double value)
{
    if (!(value > 0))
        return 0;
    return value >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(value);
}

// The list, the handle and the entries of its current directory while one directory is read.
class LibtiffReader
{
public:
    LibtiffReader(ExifList &list, TIFF *tiff) : m_list(list), m_tiff(tiff) {}

    // Makes the directory at the offset the current one, as a custom directory of the table that
    // does not know its tags; false when libtiff cannot read it.
    bool enter(uint64_t offset, bool gps)
    {
        if (!(gps ? TIFFReadEXIFDirectory(m_tiff, offset) : TIFFReadGPSDirectory(m_tiff, offset)))
            return false;
        m_entries.read(m_tiff, offset);
        return true;
    }
    const TiffHandleDirectory &entries() const { return m_entries; }
    TIFF *tiff() const { return m_tiff; }

    void text(uint32_t tag, const char *key)
    {
        const LibtiffTag value(m_tiff, tag);
        if (value.present())
            m_list.setString(QLatin1String(key), 0, value.text());
    }
    // The first value as an int after cutting it to 16 bits, signed or not; skipped without one.
    void short16(uint32_t tag, const char *key, bool isSigned)
    {
        const LibtiffTag value(m_tiff, tag);
        if (value.count() == 0)
            return;
        const int whole = truncatedInt(value.number(0));
        m_list.setInt(QLatin1String(key), 0, isSigned ? int(int16_t(whole)) : int(uint16_t(whole)));
    }
    void integer(uint32_t tag, const char *key, int bits)
    {
        const LibtiffTag value(m_tiff, tag);
        if (value.count() == 0)
            return;
        const double number = value.number(0);
        m_list.setInt(QLatin1String(key), 0, bits == 8 ? int(uint8_t(truncatedInt(number))) : int(truncatedUnsigned(number)));
    }
    // A rational's first value, through single precision, and its exact pair; answers the value
    // when it was stored, 0 otherwise.
    double rational(uint32_t tag, const char *key, const char *ratKey, bool isSigned, Skip skip)
    {
        const LibtiffTag value(m_tiff, tag);
        if (value.count() == 0)
            return 0;
        const double number = value.number(0);
        if ((skip == Skip::Zero && number == 0) || (skip == Skip::ZeroOrOne && (number == 0 || number == 1)))
            return 0;
        m_list.setDouble(QLatin1String(key), 0, double(float(number)));
        m_list.setString(QLatin1String(ratKey), 0, pairText(tag, 1, isSigned));
        return number;
    }
    // EXIF 2.3's lens specification: the shortest and longest focal lengths of the lens, by which
    // the lens database tells zooms apart. Unknown parts are 0: only a whole range is kept.
    void lensRange()
    {
        const LibtiffTag value(m_tiff, 42034);
        if (value.count() < 2)
            return;
        const double shortest = value.number(0);
        const double longest = value.number(1);
        if (!(shortest > 0) || !(longest >= shortest))
            return;
        m_list.setDouble(QStringLiteral("TIFFTAG_FOCALMIN"), 0, double(float(shortest)));
        m_list.setDouble(QStringLiteral("TIFFTAG_FOCALMAX"), 0, double(float(longest)));
    }
    // EXIF 2.3's lens model, the name the camera gives the lens; a name that is blank is none.
    void lensModel()
    {
        const LibtiffTag value(m_tiff, 42036);
        if (!value.bytes())
            return;
        const QString name = lensName(reinterpret_cast<const char *>(value.bytes()), value.count());
        if (!name.isEmpty())
            m_list.setString(QStringLiteral("TIFFTAG_LENS"), 0, name);
    }
    // ExposureTime and FNumber with the APEX values derived from them.
    void exposureTime()
    {
        const double t = rational(33434, "TIFFTAG_EXPOSEURETIME", "TIFFTAG_EXPOSEURETIMERAT", false, Skip::Zero);
        if (t > 0)
            m_list.setDouble(QStringLiteral("TIFFTAG_SHUTTER"), 0, double(float(-std::log2(t))));
    }
    void fNumber()
    {
        const double n = rational(33437, "TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT", false, Skip::Zero);
        if (n > 0)
            m_list.setDouble(QStringLiteral("TIFFTAG_APERTURE"), 0, double(float(2 * std::log2(n))));
    }
    QString pairText(uint32_t tag, int count, bool isSigned) const
    {
        return pairsText(m_entries, tag, count, isSigned);
    }

private:
    ExifList &m_list;
    TIFF *m_tiff;
    TiffHandleDirectory m_entries;
};

void readFirstDirectory(ExifList &list, LibtiffReader &reader)
{
    reader.integer(256, "TIFFTAG_IMAGEWIDTH", 32);
    reader.short16(258, "TIFFTAG_BITSPERSAMPLE", false);
    reader.short16(259, "TIFFTAG_COMPRESSION", false);
    reader.integer(257, "TIFFTAG_IMAGELENGTH", 32);
    reader.text(271, "TIFFTAG_MAKE");
    reader.text(272, "TIFFTAG_MODEL");
    const LibtiffTag dateTime(reader.tiff(), 306);
    if (dateTime.present()) {
        const QString text = dateTime.text();
        list.setString(QStringLiteral("TIFFTAG_DATETIME"), 0, text);
        list.setString(QStringLiteral("TIFFTAG_ORIGINALDATETIME"), 0, text);
        list.setString(QStringLiteral("TIFFTAG_DIGITZEDDATETIME"), 0, text);
    }
    reader.text(36867, "TIFFTAG_ORIGINALDATETIME");
    reader.text(36868, "TIFFTAG_DIGITZEDDATETIME");
    reader.text(37520, "TIFFTAG_SUBSECTIME");
    reader.text(37521, "TIFFTAG_SUBSECTIMEORIGINAL");
    reader.text(37522, "TIFFTAG_SUBSECTIMEDIGITIZED");
    reader.text(305, "TIFFTAG_SOFTWARE");
    reader.text(270, "TIFFTAG_IMAGEDESCRIPTION");
    reader.text(33432, "TIFFTAG_COPYRIGHT");
    // The IPTC block as stored, whatever type its entry declares.
    const QByteArray iptc = reader.entries().bytes(33723);
    if (!iptc.isEmpty())
        list.parseIPTC(iptc.constData(), int(iptc.size()));
    reader.short16(274, "TIFFTAG_ORIENTATION", false);
    reader.rational(282, "TIFFTAG_XRESOLUTION", "TIFFTAG_XRESOLUTIONRAT", false, Skip::None);
    reader.rational(283, "TIFFTAG_YRESOLUTION", "TIFFTAG_YRESOLUTIONRAT", false, Skip::None);
    reader.short16(296, "TIFFTAG_RESOLUTIONUNIT", false);
    reader.exposureTime();
    reader.fNumber();
    reader.short16(34850, "TIFFTAG_EXPOSUREPROGRAM", true);
    reader.rational(37381, "TIFFTAG_MAXAPERTURE", "TIFFTAG_MAXAPERTURERAT", false, Skip::ZeroOrOne);
    reader.rational(37378, "TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT", false, Skip::ZeroOrOne);
    reader.rational(37380, "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", true, Skip::Zero);
    reader.short16(37383, "TIFFTAG_METERINGMODE", true);
    reader.short16(37385, "TIFFTAG_FLASH", true);
    reader.rational(37386, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT", false, Skip::ZeroOrOne);
    reader.short16(34855, "TIFFTAG_ISO", false);
    reader.short16(37397, "TIFFTAG_EXPOSUREINDEX", true);
}

void readExifDirectory(ExifList &list, LibtiffReader &reader)
{
    reader.text(271, "TIFFTAG_MAKE");
    reader.text(272, "TIFFTAG_MODEL");
    reader.exposureTime();
    reader.fNumber();
    reader.short16(34850, "TIFFTAG_EXPOSUREPROGRAM", true);
    reader.short16(37384, "TIFFTAG_LIGHT", true);
    reader.rational(37381, "TIFFTAG_MAXAPERTURE", "TIFFTAG_MAXAPERTURERAT", false, Skip::ZeroOrOne);
    reader.rational(37378, "TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT", false, Skip::ZeroOrOne);
    reader.rational(37377, "TIFFTAG_SHUTTER", "TIFFTAG_SHUTTERRAT", true, Skip::Zero);
    reader.rational(37379, "TIFFTAG_BRIGHTNESS", "TIFFTAG_BRIGHTNESSRAT", true, Skip::None);
    reader.integer(41495, "TIFFTAG_SENSEMETHOD", 8);
    reader.integer(41729, "TIFFTAG_SCENETYPE", 8);
    reader.integer(41990, "TIFFTAG_SCENECAPTURETYPE", 8);
    reader.text(37520, "TIFFTAG_SUBSECTIME");
    reader.text(37521, "TIFFTAG_SUBSECTIMEORIGINAL");
    reader.text(37522, "TIFFTAG_SUBSECTIMEDIGITIZED");
    reader.short16(41986, "TIFFTAG_EXPMODE", true);
    reader.short16(41987, "TIFFTAG_WBMODE", true);
    reader.short16(41989, "TIFFTAG_FL35", true);
    reader.short16(41990, "TIFFTAG_CAPT", true);
    reader.short16(41992, "TIFFTAG_CONT", true);
    reader.short16(41993, "TIFFTAG_SAT", true);
    reader.short16(41994, "TIFFTAG_SHARP", true);
    reader.short16(41996, "TIFFTAG_DIST", true);
    reader.lensRange();
    reader.lensModel();
    reader.rational(37380, "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", true, Skip::None);
    reader.short16(37383, "TIFFTAG_METERINGMODE", true);
    reader.short16(37385, "TIFFTAG_FLASH", true);
    reader.rational(37386, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT", false, Skip::ZeroOrOne);
    reader.short16(34855, "TIFFTAG_ISO", false);
    reader.text(36867, "TIFFTAG_ORIGINALDATETIME");
    reader.text(36868, "TIFFTAG_DIGITZEDDATETIME");

    // A maximum aperture of exactly 1 stands for none: the aperture takes its place.
    bool found = false;
    const double maxAperture = list.getDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, found);
    bool haveAperture = false;
    const double aperture = list.getDouble(QStringLiteral("TIFFTAG_APERTURE"), 0, haveAperture);
    if (found && maxAperture == 1.0 && haveAperture)
        list.setDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, aperture);

    // The EXIF colour-filter pattern: two 16-bit repeat counts in the file's byte order, then
    // one byte per cell.
    const LibtiffTag cfa(reader.tiff(), 41730);
    const unsigned char *bytes = cfa.bytes();
    if (bytes && cfa.count() >= 4) {
        const bool bigEndian = TIFFIsBigEndian(reader.tiff());
        const int columns = bigEndian ? bytes[0] << 8 | bytes[1] : bytes[1] << 8 | bytes[0];
        const int rows = bigEndian ? bytes[2] << 8 | bytes[3] : bytes[3] << 8 | bytes[2];
        if (qint64(columns) * rows + 4 <= qint64(cfa.count()))
            storeCfaPattern(list, columns, rows, bytes + 4);
    }
}

void readGpsDirectory(ExifList &list, LibtiffReader &reader)
{
    TIFF *tiff = reader.tiff();
    auto intArray = [&](uint32_t tag, int id) {
        const LibtiffTag value(tiff, tag);
        if (value.count() != 4)
            return;
        int2Array array(4, 1, nullptr);
        for (int i = 0; i < 4; ++i)
            array.set(0, i, uint16_t(truncatedInt(value.number(uint32_t(i)))));
        list.setVariant(id, 0, QVariant::fromValue(array), false);
    };
    auto text = [&](uint32_t tag, int id) {
        const LibtiffTag value(tiff, tag);
        if (value.present())
            list.setString(id, 0, value.text(), false);
    };
    auto coordinate = [&](uint32_t tag, int id, int ratId, int count) {
        const LibtiffTag value(tiff, tag);
        if (value.count() != uint32_t(count))
            return;
        double numbers[3] = {};
        for (int i = 0; i < count; ++i)
            numbers[i] = value.number(uint32_t(i));
        list.setVariant(id, 0, QVariant::fromValue(float2Array(count, 1, numbers)), false);
        list.setString(ratId, 0, reader.pairText(tag, count, false), false);
    };

    intArray(0, kGpsVersionId);
    text(1, kGpsLatitudeRef);
    text(3, kGpsLongitudeRef);
    const LibtiffTag altitudeRef(tiff, 5);
    if (altitudeRef.count() == 1)
        list.setInt(kGpsAltitudeRef, 0, truncatedInt(altitudeRef.number(0)), false);
    const LibtiffTag time(tiff, 7);
    if (time.count() == 3)
        list.setString(kGpsTimeStamp, 0,
                       gpsTimeText(truncatedInt(time.number(0)), truncatedInt(time.number(1)), time.number(2)), false);
    text(8, kGpsSatellites);
    intArray(10, kGpsMeasureMode);
    text(9, kGpsStatus);
    text(29, kGpsDateStamp);
    text(18, kGpsMapDatum);
    coordinate(4, kGpsLongitude, kGpsLongitudeRational, 3);
    coordinate(2, kGpsLatitude, kGpsLatitudeRational, 3);
    coordinate(6, kGpsAltitude, kGpsAltitudeRational, 1);
}

// The first value of a pointer tag of the current directory; 0 without one.
uint64_t pointerValue(TIFF *tiff, uint32_t tag)
{
    const LibtiffTag value(tiff, tag);
    return value.count() ? truncatedUnsigned(value.number(0)) : 0;
}

} // namespace

int ExifList::loadExif(const MString &path)
{
    auto *file = new QFile;
    QString reason;
    if (!outsidefile::open(path.qstring(), *file, reason)) {
        delete file;
        qDebug().noquote() << QStringLiteral("Failed to open file in loadexif: ") + reason;
        return 1;
    }
    // Header only: the directories are read by loadExifCommon, whatever image they describe.
    TIFF *tiff = TIFFQtOpen(file, path.local8Bit(), "rhm");
    if (!tiff) {
        delete file;
        qDebug().noquote() << QStringLiteral("Failed to open tiff in loadexif for ") + path.qstring();
        return 1;
    }
    return loadExifCommon(tiff);
}

int ExifList::loadExifCommon(tiff *handle)
{
    if (!handle) {
        qDebug().noquote() << QStringLiteral("ExifList::loadExifCommon() NULL TIFF pointer");
        return -1;
    }
    uint64_t first = TIFFCurrentDirOffset(handle);
    if (first == 0) {
        // A handle opened header-only has no directory yet; a custom directory needs libtiff's
        // default directory set up first.
        first = TiffHandleDirectory::firstDirectoryOffset(handle);
        TIFFCreateDirectory(handle);
    }
    LibtiffReader reader(*this, handle);
    if (first != 0 && reader.enter(first, false)) {
        readFirstDirectory(*this, reader);
        const uint64_t exif = pointerValue(handle, 34665);
        const uint64_t gps = pointerValue(handle, 34853);
        const uint64_t second = reader.entries().nextDirectoryOffset();
        if (exif != 0) {
            if (reader.enter(exif, false))
                readExifDirectory(*this, reader);
            else
                qDebug().noquote() << QStringLiteral("TIFFSetSubDirectory returned an error for offset ") +
                                          QString::number(exif);
        }
        // The position of an embedded JPEG thumbnail.
        if (second != 0 && second != first && reader.enter(second, false)) {
            const LibtiffTag offset(handle, 513);
            const LibtiffTag length(handle, 514);
            if (offset.count() && length.count()) {
                setInt(QStringLiteral("TIFFTAG_JPEGIFOFFSET"), 0, int(truncatedUnsigned(offset.number(0))));
                setInt(QStringLiteral("TIFFTAG_JPEGIFBYTECOUNT"), 0, int(truncatedUnsigned(length.number(0))));
            }
        }
        if (gps != 0 && reader.enter(gps, true))
            readGpsDirectory(*this, reader);
    }
    TIFFClose(handle);
    return 0;
}

int ExifList::loadExifGPS(tiff *handle)
{
    const uint64_t current = handle ? TIFFCurrentDirOffset(handle) : 0;
    if (current == 0)
        return 0;
    const uint64_t gps = pointerValue(handle, 34853);
    LibtiffReader reader(*this, handle);
    if (gps == 0 || !reader.enter(gps, true))
        return 0;
    readGpsDirectory(*this, reader);
    // Back to the directory the handle was on: as an image directory, or else as a custom one.
    if (!TIFFSetSubDirectory(handle, current))
        TIFFReadGPSDirectory(handle, current);
    return 0;
}

QString ExifList::fromTifRat(tiff *handle, unsigned int tag)
{
    return fromTifRat(handle, tag, 1);
}

QString ExifList::fromTifRatS(tiff *handle, unsigned int tag)
{
    return fromTifRatS(handle, tag, 1);
}

namespace {

QString currentDirectoryPairs(TIFF *handle, unsigned int tag, int count, bool isSigned)
{
    TiffHandleDirectory entries;
    const uint64_t current = handle ? TIFFCurrentDirOffset(handle) : 0;
    if (current == 0 || !entries.read(handle, current))
        return {};
    return pairsText(entries, tag, count, isSigned);
}

} // namespace

QString ExifList::fromTifRat(tiff *handle, unsigned int tag, int count)
{
    return currentDirectoryPairs(handle, tag, count, false);
}

QString ExifList::fromTifRatS(tiff *handle, unsigned int tag, int count)
{
    return currentDirectoryPairs(handle, tag, count, true);
}

QString ExifList::ratString(unsigned int numerator, unsigned int denominator)
{
    return QString::number(numerator) + u'/' + QString::number(denominator);
}

QString ExifList::ratString(int numerator, int denominator)
{
    return QString::number(numerator) + u'/' + QString::number(denominator);
}

QString ExifList::ratString(const unsigned int *pairs, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << ratString(pairs[2 * i], pairs[2 * i + 1]);
    return parts.join(u',');
}

QString ExifList::ratString(const int *pairs, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << ratString(pairs[2 * i], pairs[2 * i + 1]);
    return parts.join(u',');
}

QVariant ExifList::makeIntArrayFromString(const QString &text, const char *separator)
{
    const QStringList parts = text.split(QString::fromLatin1(separator), Qt::KeepEmptyParts);
    if (parts.isEmpty())
        return {};
    int2Array array(int(parts.size()), 1, nullptr);
    for (int i = 0; i < parts.size(); ++i)
        array.set(0, i, uint16_t(parts[i].toInt()));
    return QVariant::fromValue(array);
}
