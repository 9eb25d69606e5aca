// Reading an image's metadata from TIFF structures parsed by the program's own directory reader,
// for raw files that libtiff does not read: directory 0, the EXIF and GPS directories, an IPTC
// block and the colour-filter patterns. Maker notes are the camera readers' own.
#include "ExifList.h"

#include "CurveArrays.h"
#include "ExifReading.h"

#include <QtEndian>

#include <cmath>
#include <memory>

using namespace exifreading;

namespace {

constexpr unsigned short kExifPointer = 34665;
constexpr unsigned short kGpsPointer = 34853;

// EXIF 2.3's lens specification: the lens's shortest and longest focal lengths, then its widest
// apertures at those; the lens database tells zooms apart by the range.
constexpr unsigned short kLensSpecification = 42034;
// EXIF 2.3's lens model: the name the camera gives the lens.
constexpr unsigned short kLensModel = 42036;

// The tags a main directory is parsed for: the 48 it stores and the EXIF pointer.
QSet<unsigned short> mainDirectoryTags()
{
    return {256,   257,   258,   259,   270,   271,   272,   274,   282,   283,   296,   305,
            306,   33432, 33434, 33437, 33723, 34850, 34853, 34855, 36867, 36868, 37377, 37378,
            37379, 37380, 37381, 37383, 37384, 37385, 37386, 37397, 37520, 37521, 37522, 41495,
            41729, 41730, 41986, 41987, 41989, 41990, 41992, 41993, 41994, 41996, kLensSpecification,
            kLensModel, kExifPointer};
}

// The tags of a GPS directory that the list stores, built once.
const QSet<unsigned short> s_gpsTags = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 29};

// The single inline value of an entry of count 1 and an integer type; 0 otherwise.
qint64 integerOf(const Tiffer::Ifd &directory, unsigned short tag)
{
    const Tiffer::TagData *data = directory.tagData().value(tag);
    if (!data || data->size() != 0)
        return 0;
    switch (data->type()) {
    case Tiffer::kUByte:
    case Tiffer::kUShort:
    case Tiffer::kUInt:
    case Tiffer::kSByte:
    case Tiffer::kSShort:
    case Tiffer::kSInt:
        return data->value().toLongLong();
    default:
        return 0;
    }
}

// The data as an EXIF text up to the first NUL: UTF-8, else Latin-1.
QString textOf(Tiffer::Ifd &directory, unsigned short tag)
{
    QByteArray data;
    directory.read(tag, data, false);
    return exifText(data.constData(), std::size_t(data.size()));
}

// One numerator and denominator pair.
struct Rational
{
    quint32 numerator = 0;
    quint32 denominator = 0;
    double value(bool isSigned) const
    {
        return isSigned ? double(qint32(numerator)) / double(qint32(denominator)) : double(numerator) / double(denominator);
    }
    QString text(bool isSigned) const
    {
        return isSigned ? ExifList::ratString(int(numerator), int(denominator)) : ExifList::ratString(numerator, denominator);
    }
};

// The first count rationals of an entry, in host order; empty when a denominator is 0 or the
// data holds fewer whole pairs than count (with exactCount: other than count).
std::vector<Rational> rationalsOf(Tiffer::Ifd &directory, unsigned short tag, std::size_t count, bool exactCount)
{
    QByteArray data;
    directory.read(tag, data, true);
    const std::size_t pairs = std::size_t(data.size()) / 8;
    if (pairs < count || (exactCount && pairs != count))
        return {};
    std::vector<Rational> rationals(count);
    for (std::size_t i = 0; i < count; ++i) {
        rationals[i].numerator = qFromUnaligned<quint32>(data.constData() + 8 * i);
        rationals[i].denominator = qFromUnaligned<quint32>(data.constData() + 8 * i + 4);
        if (rationals[i].denominator == 0)
            return {};
    }
    return rationals;
}

// Stores a rational's value and its text; answers the value, NaN when nothing was stored.
double storeRational(ExifList &list, Tiffer::Ifd &directory, unsigned short tag, const char *key, const char *ratKey,
                     bool isSigned)
{
    const std::vector<Rational> first = rationalsOf(directory, tag, 1, false);
    if (first.empty())
        return std::nan("");
    const double value = first[0].value(isSigned);
    list.setDouble(QLatin1String(key), 0, value);
    list.setString(QLatin1String(ratKey), 0, first[0].text(isSigned));
    return value;
}

void storeInteger(ExifList &list, const Tiffer::Ifd &directory, unsigned short tag, const char *key)
{
    list.setInt(QLatin1String(key), 0, int(integerOf(directory, tag)));
}

void storeText(ExifList &list, Tiffer::Ifd &directory, unsigned short tag, const char *key)
{
    list.setString(QLatin1String(key), 0, textOf(directory, tag));
}

} // namespace

void ExifList::loadExif(Tiffer &structure)
{
    Tiffer::Ifd *first = structure.ifd(0);
    if (!first)
        return;
    loadExif(*first);
    if (!first->contains(kExifPointer))
        return;
    const quint32 offset = quint32(integerOf(*first, kExifPointer));
    // An EXIF pointer of 0 would make the file's header a directory.
    if (offset == 0)
        return;
    Tiffer::Ifd exif(*structure.device(), offset, structure.baseOffset(), structure.littleEndian(), 0);
    loadExif(exif);
}

void ExifList::loadExif(Tiffer::Ifd &directory)
{
    directory.parse(mainDirectoryTags(), false);
    // The parse leaves the map in ascending tag order; a later tag replaces what an earlier one
    // stored in the same field.
    const QList<unsigned short> tags = directory.tagData().keys();
    for (unsigned short tag : tags) {
        switch (tag) {
        case 256: storeInteger(*this, directory, tag, "TIFFTAG_IMAGEWIDTH"); break;
        case 257: storeInteger(*this, directory, tag, "TIFFTAG_IMAGELENGTH"); break;
        case 258: storeInteger(*this, directory, tag, "TIFFTAG_BITSPERSAMPLE"); break;
        case 259: storeInteger(*this, directory, tag, "TIFFTAG_COMPRESSION"); break;
        case 270: storeText(*this, directory, tag, "TIFFTAG_IMAGEDESCRIPTION"); break;
        case 271: storeText(*this, directory, tag, "TIFFTAG_MAKE"); break;
        case 272: storeText(*this, directory, tag, "TIFFTAG_MODEL"); break;
        case 274: storeInteger(*this, directory, tag, "TIFFTAG_ORIENTATION"); break;
        case 282: storeRational(*this, directory, tag, "TIFFTAG_XRESOLUTION", "TIFFTAG_XRESOLUTIONRAT", false); break;
        case 283: storeRational(*this, directory, tag, "TIFFTAG_YRESOLUTION", "TIFFTAG_YRESOLUTIONRAT", false); break;
        case 296: storeInteger(*this, directory, tag, "TIFFTAG_RESOLUTIONUNIT"); break;
        case 305: storeText(*this, directory, tag, "TIFFTAG_SOFTWARE"); break;
        case 306: {
            const QString text = textOf(directory, tag);
            setString(QStringLiteral("TIFFTAG_DATETIME"), 0, text);
            setString(QStringLiteral("TIFFTAG_ORIGINALDATETIME"), 0, text);
            setString(QStringLiteral("TIFFTAG_DIGITZEDDATETIME"), 0, text);
            break;
        }
        case 33432: storeText(*this, directory, tag, "TIFFTAG_COPYRIGHT"); break;
        case 33434: {
            const double t = storeRational(*this, directory, tag, "TIFFTAG_EXPOSEURETIME", "TIFFTAG_EXPOSEURETIMERAT", false);
            if (t > 0)
                setDouble(QStringLiteral("TIFFTAG_SHUTTER"), 0, -std::log2(t));
            break;
        }
        case 33437: {
            const double n = storeRational(*this, directory, tag, "TIFFTAG_FNUMBER", "TIFFTAG_FNUMBERRAT", false);
            if (n > 0)
                setDouble(QStringLiteral("TIFFTAG_APERTURE"), 0, 2 * std::log2(n));
            break;
        }
        case 33723: {
            QByteArray iptc;
            directory.read(tag, iptc, false);
            if (!iptc.isEmpty())
                parseIPTC(iptc.constData(), int(iptc.size()));
            break;
        }
        case 34850: storeInteger(*this, directory, tag, "TIFFTAG_EXPOSUREPROGRAM"); break;
        case kGpsPointer: {
            const quint32 offset = quint32(integerOf(directory, tag));
            if (offset != 0) {
                Tiffer::Ifd gps(*directory.device(), offset, directory.baseOffset(), directory.littleEndian(), 0);
                loadExifGPS(gps);
            }
            break;
        }
        case 34855: storeInteger(*this, directory, tag, "TIFFTAG_ISO"); break;
        case 36867: storeText(*this, directory, tag, "TIFFTAG_ORIGINALDATETIME"); break;
        case 36868: storeText(*this, directory, tag, "TIFFTAG_DIGITZEDDATETIME"); break;
        case 37377: storeRational(*this, directory, tag, "TIFFTAG_SHUTTER", "TIFFTAG_SHUTTERRAT", true); break;
        case 37378: storeRational(*this, directory, tag, "TIFFTAG_APERTURE", "TIFFTAG_APERTURERAT", false); break;
        case 37379: storeRational(*this, directory, tag, "TIFFTAG_BRIGHTNESS", "TIFFTAG_BRIGHTNESSRAT", true); break;
        case 37380: storeRational(*this, directory, tag, "TIFFTAG_EXPOSUREBIAS", "TIFFTAG_EXPOSUREBIASRAT", true); break;
        case 37381: storeRational(*this, directory, tag, "TIFFTAG_MAXAPERTURE", "TIFFTAG_MAXAPERTURERAT", false); break;
        case 37383: storeInteger(*this, directory, tag, "TIFFTAG_METERINGMODE"); break;
        case 37384: storeInteger(*this, directory, tag, "TIFFTAG_LIGHT"); break;
        case 37385: storeInteger(*this, directory, tag, "TIFFTAG_FLASH"); break;
        case 37386: storeRational(*this, directory, tag, "TIFFTAG_FOCALLENGTH", "TIFFTAG_FOCALLENGTHRAT", false); break;
        case 37397: {
            // EXIF types the exposure index as a rational: it is truncated, as the libtiff
            // reader truncates its value; an integer entry is taken as it is.
            const std::vector<Rational> index = rationalsOf(directory, tag, 1, false);
            const int value = index.empty() ? int(integerOf(directory, tag)) : truncatedInt(index[0].value(false));
            setInt(QStringLiteral("TIFFTAG_EXPOSUREINDEX"), 0, int(qint16(value)));
            break;
        }
        case 37520: storeText(*this, directory, tag, "TIFFTAG_SUBSECTIME"); break;
        case 37521: storeText(*this, directory, tag, "TIFFTAG_SUBSECTIMEORIGINAL"); break;
        case 37522: storeText(*this, directory, tag, "TIFFTAG_SUBSECTIMEDIGITIZED"); break;
        case 41495: storeInteger(*this, directory, tag, "TIFFTAG_SENSEMETHOD"); break;
        case 41729: storeInteger(*this, directory, tag, "TIFFTAG_SCENETYPE"); break;
        case 41730: parseExifCfaPattern(directory); break;
        case 41986: storeInteger(*this, directory, tag, "TIFFTAG_EXPMODE"); break;
        case 41987: storeInteger(*this, directory, tag, "TIFFTAG_WBMODE"); break;
        case 41989: storeInteger(*this, directory, tag, "TIFFTAG_FL35"); break;
        case 41990: storeInteger(*this, directory, tag, "TIFFTAG_SCENECAPTURETYPE"); break;
        case 41992: storeInteger(*this, directory, tag, "TIFFTAG_CONT"); break;
        case 41993: storeInteger(*this, directory, tag, "TIFFTAG_SAT"); break;
        case 41994: storeInteger(*this, directory, tag, "TIFFTAG_SHARP"); break;
        case 41996: storeInteger(*this, directory, tag, "TIFFTAG_DIST"); break;
        case kLensSpecification: {
            // Unknown parts are 0 (or 0/0): only a whole range is kept.
            const std::vector<Rational> range = rationalsOf(directory, tag, 2, false);
            if (range.size() == 2 && range[0].value(false) > 0 && range[1].value(false) >= range[0].value(false)) {
                setDouble(QStringLiteral("TIFFTAG_FOCALMIN"), 0, range[0].value(false));
                setDouble(QStringLiteral("TIFFTAG_FOCALMAX"), 0, range[1].value(false));
            }
            break;
        }
        case kLensModel: {
            // A name that is blank is none.
            QByteArray data;
            directory.read(tag, data, false);
            const QString name = lensName(data.constData(), std::size_t(data.size()));
            if (!name.isEmpty())
                setString(QStringLiteral("TIFFTAG_LENS"), 0, name);
            break;
        }
        default: break; // the EXIF pointer, which loadExif(Tiffer &) follows
        }
    }

    // A maximum aperture of exactly 1 stands for none: the aperture takes its place.
    bool found = false;
    const double maxAperture = getDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, found);
    bool haveAperture = false;
    const double aperture = getDouble(QStringLiteral("TIFFTAG_APERTURE"), 0, haveAperture);
    if (found && float(maxAperture) == 1.0f && haveAperture)
        setDouble(QStringLiteral("TIFFTAG_MAXAPERTURE"), 0, double(float(aperture)));
}

void ExifList::parseExifCfaPattern(Tiffer::Ifd &directory)
{
    QByteArray data;
    if (directory.read(41730, data, false) < 4 || data.size() < 4)
        return;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const bool little = directory.littleEndian();
    const int columns = little ? qFromLittleEndian<quint16>(bytes) : qFromBigEndian<quint16>(bytes);
    const int rows = little ? qFromLittleEndian<quint16>(bytes + 2) : qFromBigEndian<quint16>(bytes + 2);
    if (qint64(columns) * rows + 4 > data.size())
        return;
    storeCfaPattern(*this, columns, rows, bytes + 4);
}

void ExifList::parseTiffCfaPattern(Tiffer::Ifd &directory)
{
    if (!directory.contains(33421) || !directory.contains(33422))
        return;
    QByteArray dimensions;
    directory.read(33421, dimensions, true);
    if (dimensions.size() < 4)
        return;
    const int rows = qFromUnaligned<quint16>(dimensions.constData());
    const int columns = qFromUnaligned<quint16>(dimensions.constData() + 2);
    QByteArray cells;
    directory.read(33422, cells, false);
    if (qint64(rows) * columns > cells.size())
        return;
    storeCfaPattern(*this, columns, rows, reinterpret_cast<const unsigned char *>(cells.constData()));
}

void ExifList::loadExifGPS(Tiffer::Ifd &directory)
{
    directory.parse(s_gpsTags, false);
    const QList<unsigned short> tags = directory.tagData().keys();
    for (unsigned short tag : tags) {
        switch (tag) {
        case 0:
        case 10: {
            // The version's four bytes; the measure mode's two (a digit's code, then 0).
            QByteArray data;
            directory.read(tag, data, false);
            const int rows = tag == 0 ? 4 : 2;
            if (data.size() != rows)
                break;
            int2Array array(rows, 1, nullptr);
            for (int i = 0; i < rows; ++i)
                array.set(0, i, static_cast<unsigned char>(data[i]));
            setVariant(tag == 0 ? kGpsVersionId : kGpsMeasureMode, 0, QVariant::fromValue(array), false);
            break;
        }
        case 1: setString(kGpsLatitudeRef, 0, textOf(directory, tag), false); break;
        case 3: setString(kGpsLongitudeRef, 0, textOf(directory, tag), false); break;
        case 8: setString(kGpsSatellites, 0, textOf(directory, tag), false); break;
        case 9: setString(kGpsStatus, 0, textOf(directory, tag), false); break;
        case 18: setString(kGpsMapDatum, 0, textOf(directory, tag), false); break;
        case 29: setString(kGpsDateStamp, 0, textOf(directory, tag), false); break;
        case 5: setInt(kGpsAltitudeRef, 0, int(integerOf(directory, tag)), false); break;
        case 2:
        case 4:
        case 6: {
            const std::size_t count = tag == 6 ? 1 : 3;
            const std::vector<Rational> rationals = rationalsOf(directory, tag, count, true);
            if (rationals.empty())
                break;
            double values[3] = {};
            QStringList texts;
            for (std::size_t i = 0; i < count; ++i) {
                values[i] = rationals[i].value(false);
                texts << rationals[i].text(false);
            }
            const int id = tag == 2 ? kGpsLatitude : tag == 4 ? kGpsLongitude : kGpsAltitude;
            const int ratId = tag == 2 ? kGpsLatitudeRational : tag == 4 ? kGpsLongitudeRational : kGpsAltitudeRational;
            setVariant(id, 0, QVariant::fromValue(float2Array(int(count), 1, values)), false);
            setString(ratId, 0, texts.join(u','), false);
            break;
        }
        case 7: {
            const std::vector<Rational> time = rationalsOf(directory, tag, 3, true);
            if (!time.empty())
                setString(kGpsTimeStamp, 0,
                          gpsTimeText(time[0].numerator / time[0].denominator, time[1].numerator / time[1].denominator,
                                      time[2].value(false)),
                          false);
            break;
        }
        default:
            break;
        }
    }
}
