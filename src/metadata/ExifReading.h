#pragma once

// What the two EXIF readers (through libtiff, and through the program's own TIFF directory
// reader) share: the field ids they store by id, the GPS time text, the colour-filter fields and
// the conversions of numbers from files.

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

class ExifList;

namespace exifreading {

// Fields stored by id.
inline constexpr int kCfaPatternColumns = 88;
inline constexpr int kCfaPatternRows = 89;
inline constexpr int kCfaPatternValues = 90;
inline constexpr int kCfaPattern = 91;
inline constexpr int kGpsVersionId = 100;
inline constexpr int kGpsLatitudeRef = 101;
inline constexpr int kGpsLatitude = 102;
inline constexpr int kGpsLongitudeRef = 103;
inline constexpr int kGpsLongitude = 104;
inline constexpr int kGpsAltitudeRef = 105;
inline constexpr int kGpsAltitude = 106;
inline constexpr int kGpsTimeStamp = 107;
inline constexpr int kGpsSatellites = 108;
inline constexpr int kGpsStatus = 109;
inline constexpr int kGpsMeasureMode = 110;
inline constexpr int kGpsMapDatum = 118;
inline constexpr int kGpsProcessingMethod = 127;
inline constexpr int kGpsAreaInformation = 128;
inline constexpr int kGpsDateStamp = 129;
inline constexpr int kGpsLatitudeRational = 148;
inline constexpr int kGpsLongitudeRational = 149;
inline constexpr int kGpsAltitudeRational = 150;

// A number from a file truncated toward zero, held to the int range (NaN gives 0), so that no
// value of a file makes the conversion undefined.
inline int truncatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

// Bytes of a file as a Latin-1 text up to the first NUL.
QString latin1Text(const char *bytes, std::size_t count);

// An EXIF text up to the first NUL: UTF-8 when its bytes are valid UTF-8 (as this program and
// most writers store it), else Latin-1 (older writers' 8-bit texts), so no byte is lost.
QString exifText(const char *bytes, std::size_t count);

// The longest lens name kept from a file: longer than any lens a camera names, and as long as
// LibRaw's own field for it.
inline constexpr qsizetype kLongestLensName = 127;

// A lens name from a file's bytes: an EXIF text (exifText) up to the first NUL, control characters read as
// blanks, blanks at the ends dropped and runs of them made one, cut to kLongestLensName
// characters; empty when nothing else is left.
QString lensName(const char *bytes, std::size_t count);

// The GPS time text "HH:MM:SS", each number at least two digits, followed by "." and three
// digits when the seconds have a fraction: the seconds are taken to hundredths (rounded to the
// nearest, a full second carried on), and the digits are thousandths, which the EXIF writer
// reads back as such (45.5 s gives "45.500").
QString gpsTimeText(qint64 hours, qint64 minutes, double seconds);

// Stores the four colour-filter fields of a pattern of columns x rows cell codes, row after row.
void storeCfaPattern(ExifList &list, int columns, int rows, const unsigned char *cells);

} // namespace exifreading
