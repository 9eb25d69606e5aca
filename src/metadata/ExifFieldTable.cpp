/*
 * Supplies the constant table from which ExifList's shared option table is built. Each row pairs a
 * type with a default made by one of three small helpers, and ExifList::buildFactoryDefaults walks
 * the rows through rows() and registers them one by one with addField. The type decides which
 * member of the default addField reads, and the compiler does not check that the two agree, so a
 * row's type and helper must be changed together. Several quantities appear twice, as a number and
 * as a rational string, under the same XMP property; only id and key tell such rows apart.
 */
#include "ExifFieldTable.h"

#include "OptionTable.h"

#include <iterator>

namespace exiffields {

namespace {

// Row::type is a plain int, which lets ExifFieldTable.h do without OptionTable.h. addField
// compares it with OptionTable's own enumerators, so these constants are taken from there rather
// than written as numbers. A kInt row needs num(): TIFFTAG_RESOLUTIONUNIT with num(2) is
// registered through addInt with the int 2. With str() the row would still compile, but its
// default would silently become 0, because str() leaves the number at 0.
constexpr int kInt = OptionTable::eInt;
// A kDouble row also takes num(), and addField passes the number on without a conversion. Several
// of these rows have a kString partner whose key ends in RAT and which holds the same quantity as
// a fraction: id 13 defaults to 150 and id 136 to "150/1", both described as "tiff:XResolution".
// When the default of one is changed, the other has to follow or the two disagree. A search by
// description can therefore match two rows.
constexpr int kDouble = OptionTable::eDouble;
// A kString row needs str(), since addField reads only the text of its default. The type also
// settles how the value is read later: ExifList::getDisplayValue picks the getter by the field's
// type, so turning a kInt row into a kString row changes both how it is registered and how it is
// read. Dates, times and the rational partners are strings here, and so are all IPTC rows but
// Priority, which is a kInt with default 1.
constexpr int kString = OptionTable::eString;
// Only GPS rows use this type, and they must take their default from array(). addField has no case
// of its own for it: the default branch of its switch uses the row's array number as an index into
// ArrayDefaults::values. num() and str() leave that number at kNoArray, which is -1 and lies
// outside the array. A row of any further type, such as OptionTable::eBool, would land in the same
// branch, so it needs a case in addField first. ExifList::getDisplayValue gives an empty string
// for these fields.
constexpr int kVariant = OptionTable::eVariant;

// Serves int and double rows alike, as Default has a single numeric member. For a kInt row
// addField applies int(), which drops a fraction toward zero, so num(2.7) would be registered as
// 2; for a kDouble row 2.7 would stay 2.7. A double holds each 32-bit int exactly, so whole
// defaults such as 150 lose nothing on the way. The helpers are constexpr because kRows is, and
// its initialisers must be constant expressions.
constexpr Default num(double v) { return {v, nullptr, kNoArray}; }
// Keeps the pointer, not a copy, so the text must live as long as the table; the string literals
// used in the rows do. addField decodes it as Latin-1, while untranslated labels go through
// fromUtf8, so a default outside ASCII would come out as one character per byte. A blank is a real
// default: str(" ") for GPSLatitudeRef is a string of length 1, and an isEmpty() test on it gives
// false. Likewise str("000") keeps its three digits because it is text.
constexpr Default str(const char *t) { return {0, t, kNoArray}; }
// Stores which array to use, not the array, because the QVariant values are made at run time by
// ArrayDefaults in ExifList.cpp. The enumerators count on from kNoArray = -1, so
// kGpsVersionDefault is 0, kCoordinateDefault 1 and kMeasureModeDefault 2, and these are the
// positions in ArrayDefaults::values. GPSLatitude, GPSLongitude and GPSAltitude all name position
// 1 and so share one default of three zeros. A new kind needs an enumerator, a larger values array
// and an assignment in the ArrayDefaults constructor.
constexpr Default array(ArrayDefault a) { return {0, nullptr, a}; }

// Columns: id, type, key, label, section, description, translated texts, default, source tag,
// flags.
constexpr Row kRows[] = {
    {0, kString, "TIFFTAG_MAKE", "Make", "EXIF", "tiff:Make", kLabel | kSection, str(""), 0, 0},
    {1, kString, "TIFFTAG_MODEL", "Model", "EXIF", "tiff:Model", kLabel | kSection, str(""), 0, 0},
    {152, kString, "EL_FILETYPE", "File Type", "EXIF", "", kLabel | kSection, str(""), 0, 0},
    {2, kInt, "TIFFTAG_IMAGEWIDTH", "Width", "EXIF", "tiff:ImageWidth", kLabel | kSection, num(0), 0, 0},
    {3, kInt, "TIFFTAG_IMAGELENGTH", "Height", "EXIF", "tiff:ImageLength", kLabel | kSection, num(0), 0, 0},
    {4, kString, "TIFFTAG_DATETIME", "Date Time", "EXIF", "tiff:DateTime", kLabel | kSection, str(""), 0, 0},
    {5, kString, "TIFFTAG_ORIGINALDATETIME", "Original Date Time", "EXIF", "exif:DateTimeOriginal", kLabel, str(""), 0, 0},
    {6, kString, "TIFFTAG_DIGITZEDDATETIME", "Digitized Date Time", "EXIF", "exif:DateTimeDigitized", kLabel | kSection, str(""), 0, 0},
    {7, kString, "TIFFTAG_COPYRIGHT", "Copyright", "EXIF", "tiff:Copyright", kLabel | kSection, str(""), 0, 0},
    {8, kString, "TIFFTAG_IMAGEDESCRIPTION", "Description", "EXIF", "dc:description", kLabel | kSection, str(""), 0, 0},
    {9, kString, "TIFFTAG_SOFTWARE", "Software", "EXIF", "tiff:Software", kLabel | kSection, str(""), 0, 0},
    {10, kInt, "TIFFTAG_FLASH", "Flash", "EXIF", "exif:Flash", kLabel | kSection, num(0), 0, 0},
    {11, kInt, "TIFFTAG_RESOLUTIONUNIT", "Resolution Unit", "EXIF", "tiff:ResolutionUnit", kLabel | kSection, num(2), 0, 0},
    {12, kInt, "TIFFTAG_ORIENTATION", "Orientation", "EXIF", "tiff:Orientation", kLabel | kSection, num(0), 0, 0},
    {13, kDouble, "TIFFTAG_XRESOLUTION", "X-Resolution", "EXIF", "tiff:XResolution", kLabel | kSection, num(150), 0, 0},
    {136, kString, "TIFFTAG_XRESOLUTIONRAT", "X-Resolution", "EXIF", "tiff:XResolution", kLabel | kSection, str("150/1"), 0, 0},
    {14, kDouble, "TIFFTAG_YRESOLUTION", "Y-Resolution", "EXIF", "tiff:YResolution", kLabel | kSection, num(150), 0, 0},
    {137, kString, "TIFFTAG_YRESOLUTIONRAT", "Y-Resolution", "EXIF", "tiff:YResolution", kLabel | kSection, str("150/1"), 0, 0},
    {15, kDouble, "TIFFTAG_EXPOSEURETIME", "Shutter Speed", "EXIF", "exif:ExposureTime", kLabel | kSection, num(0), 0, 0},
    {138, kString, "TIFFTAG_EXPOSEURETIMERAT", "Shutter Speed", "EXIF", "exif:ExposureTime", kLabel | kSection, str(""), 0, 0},
    {16, kDouble, "TIFFTAG_SHUTTER", "Shutter Speed Value", "EXIF", "exif:ShutterSpeedValue", kLabel | kSection, num(0), 0, 0},
    {139, kString, "TIFFTAG_SHUTTERRAT", "Shutter Speed Value", "EXIF", "exif:ShutterSpeedValue", kLabel | kSection, str(""), 0, 0},
    {17, kDouble, "TIFFTAG_FNUMBER", "Aperture", "EXIF", "tiff:FNumber", kLabel | kSection, num(0), 0, 0},
    {140, kString, "TIFFTAG_FNUMBERRAT", "Aperture", "EXIF", "tiff:FNumber", kLabel | kSection, str(""), 0, 0},
    {18, kDouble, "TIFFTAG_APERTURE", "Aperture Value", "EXIF", "exif:ApertureValue", kLabel | kSection, num(0), 0, 0},
    {141, kString, "TIFFTAG_APERTURERAT", "Aperture Value", "EXIF", "exif:ApertureValue", kLabel | kSection, str(""), 0, 0},
    {19, kDouble, "TIFFTAG_MAXAPERTURE", "Max Aperture", "EXIF", "exif:MaxApertureValue", kLabel | kSection, num(0), 0, 0},
    {142, kString, "TIFFTAG_MAXAPERTURERAT", "Max Aperture Value", "EXIF", "exif:MaxApertureValue", kLabel | kSection, str(""), 0, 0},
    {20, kDouble, "TIFFTAG_EXPOSUREBIAS", "Exposure Bias", "EXIF", "exif:ExposureBiasValue", kLabel | kSection, num(0), 0, 0},
    {143, kString, "TIFFTAG_EXPOSUREBIASRAT", "Exposure Bias", "EXIF", "exif:ExposureBiasValue", kLabel | kSection, str(""), 0, 0},
    {21, kDouble, "TIFFTAG_FOCALLENGTH", "Focal Length", "EXIF", "exif:FocalLength", kLabel | kSection, num(0), 0, 0},
    {144, kString, "TIFFTAG_FOCALLENGTHRAT", "Focal Length", "EXIF", "exif:FocalLength", kLabel | kSection, str(""), 0, 0},
    {22, kInt, "TIFFTAG_EXPOSUREINDEX", "Exposure Index", "EXIF", "exif:ExposureIndex", kLabel | kSection, num(0), 0, 0},
    {23, kInt, "TIFFTAG_LIGHT", "Light Source", "EXIF", "exif:LightSource", kLabel | kSection, num(0), 0, 0},
    {24, kDouble, "TIFFTAG_BRIGHTNESS", "Brightness Value", "EXIF", "exif:BrightnessValue", kLabel | kSection, num(0), 0, 0},
    {145, kString, "TIFFTAG_BRIGHTNESSRAT", "Brightness Value", "EXIF", "exif:BrightnessValue", kLabel | kSection, str(""), 0, 0},
    {25, kInt, "TIFFTAG_SENSEMETHOD", "Sense Method", "EXIF", "exif:SensingMethod", kLabel | kSection, num(0), 0, 0},
    {26, kInt, "TIFFTAG_SCENETYPE", "Scene Type", "EXIF", "exif:SceneType", kLabel | kSection, num(0), 0, 0},
    {157, kInt, "TIFFTAG_SCENECAPTURETYPE", "Scene Capture Type", "EXIF", "exif:SceneCaptureType", kLabel | kSection, num(0), 0, 0},
    {27, kInt, "TIFFTAG_EXPMODE", "Exposure Mode", "EXIF", "exif:ExposureMode", kLabel | kSection, num(0), 0, 0},
    {28, kInt, "TIFFTAG_WBMODE", "White Balance", "EXIF", "exif:WhiteBalance", kLabel | kSection, num(0), 0, 0},
    {29, kInt, "TIFFTAG_FL35", "35 mm Focal Length", "EXIF", "exif:FocalLengthIn35mmFilm", kLabel | kSection, num(0), 0, 0},
    {30, kInt, "TIFFTAG_CAPT", "Scene Type", "EXIF", "exif:SceneCaptureType", kLabel | kSection, num(0), 0, 0},
    {31, kInt, "TIFFTAG_CONT", "Contrast", "EXIF", "exif:Contrast", kLabel | kSection, num(0), 0, 0},
    {32, kInt, "TIFFTAG_SAT", "Saturation", "EXIF", "exif:Saturation", kLabel | kSection, num(0), 0, 0},
    {33, kInt, "TIFFTAG_DIST", "Subject Distance", "EXIF", "exif:SubjectDistanceRange", kLabel | kSection, num(0), 0, 0},
    // Camera makers' values, and the exposure and metering fields among them.
    {34, kString, "TIFFTAG_AFMODE", "TIFFTAG_AFMODE", "", "AF Mode", kDescription, str(""), 0, 0},
    {35, kInt, "TIFFTAG_EXPOSUREPROGRAM", "Exposure Mode", "EXIF", "exif:ExposureProgram", kLabel | kSection, num(0), 34850, 0},
    {36, kString, "TIFFTAG_FLASHMODE", "TIFFTAG_FLASHMODE", "", "Flash Mode", kDescription, str(""), 8, 0},
    {37, kString, "TIFFTAG_MACRO", "TIFFTAG_MACRO", "", "Macro", kDescription, str(""), 4106, 0},
    {38, kInt, "TIFFTAG_METERINGMODE", "Metering Mode", "EXIF", "exif:MeteringMode", kLabel | kSection, num(0), 37383, 0},
    {39, kString, "TIFFTAG_NSHARP", "TIFFTAG_NSHARP", "", "Sharpening", kDescription, str(""), 6, 0},
    {40, kString, "TIFFTAG_OCONTRAST", "TIFFTAG_OCONTRAST", "", "Contrast", kDescription, str(""), 4137, 0},
    {41, kString, "TIFFTAG_SATURATION", "TIFFTAG_SATURATION", "", "Saturation", kDescription, str(""), 768, 0},
    {43, kString, "TIFFTAG_COLORMODE", "TIFFTAG_COLORMODE", "", "Color Mode", kDescription, str(""), 141, 0},
    {45, kString, "TIFFTAG_FLASHTYPE", "TIFFTAG_FLASHTYPE", "", "Flash Type", kDescription, str(""), 9, 0},
    {46, kDouble, "TIFFTAG_FOCALMAX", "TIFFTAG_FOCALMAX", "", "Max Focal Length", kDescription, num(0), 46, 0},
    {47, kDouble, "TIFFTAG_FOCALMIN", "TIFFTAG_FOCALMIN", "", "Min Focal Length", kDescription, num(0), 47, 0},
    {48, kInt, "TIFFTAG_ISO", "ISO Rating", "EXIF", "exif:ISOSpeedRating", kLabel | kSection, num(0), 34855, 0},
    {49, kString, "TIFFTAG_LENS", "TIFFTAG_LENS", "", "Lens", kDescription, str(""), 132, 0},
    {154, kString, "EL_TIFFTAG_LENSID", "EL_TIFFTAG_LENSID", "", "Lens ID", kDescription, str(""), 154, 0},
    {50, kString, "TIFFTAG_NWBMODE", "TIFFTAG_NWBMODE", "", "White Balance Mode", kDescription, str(""), 5, 0},
    {51, kString, "TIFFTAG_TONE", "TIFFTAG_TONE", "", "Tone", kDescription, str(""), 129, 0},
    {52, kInt, "TIFFTAG_SHARP", "Sharpening", "EXIF", "exif:Sharpness", kLabel | kSection, num(0), 41994, 0},
    {93, kInt, "TIFFTAG_FOCALUNIT", "Focal Length Unit", "EXIF", "exif:FocalPlaneResolutionUnit", kLabel | kSection, num(0), 41488, 0},
    {94, kDouble, "TIFFTAG_FOCALX", "Focal X Res", "EXIF", "exif:FocalPlaneXResolution", kLabel | kSection, num(0), 41486, 0},
    {146, kString, "TIFFTAG_FOCALXRAT", "Focal X Res Rational", "EXIF", "exif:FocalPlaneXResolution", kLabel | kSection, str(""), 0, 0},
    {95, kDouble, "TIFFTAG_FOCALY", "Focal Y Res", "EXIF", "exif:FocalPlaneYResolution", kLabel | kSection, num(0), 41487, 0},
    {147, kString, "TIFFTAG_FOCALYRAT", "Focal Y Res Rational", "EXIF", "exif:FocalPlaneYResolution", kLabel | kSection, str(""), 0, 0},
    {96, kInt, "TIFFTAG_JPEGIFOFFSET", "TIFFTAG_JPEGIFOFFSET", "", "Jpeg Offset", kDescription, num(0), 513, 0},
    {97, kInt, "TIFFTAG_JPEGIFBYTECOUNT", "TIFFTAG_JPEGIFBYTECOUNT", "", "Jpeg Length", kDescription, num(0), 514, 0},
    {134, kInt, "TIFFTAG_BITSPERSAMPLE", "Bit Depth", "EXIF", "exif:BitSPerSample", kLabel | kSection, num(0), 0, 0},
    {135, kInt, "TIFFTAG_COMPRESSION", "Compression", "EXIF", "exif:Compression", kLabel | kSection, num(0), 0, 0},
    // IPTC: global options, kept in the main layer only (0x2000 | 0x800), with the bookkeeping
    // bit 0x4.
    {53, kString, "Date", "Date Created", "IPTC", "photoshop:DateCreated", kNone, str(""), 55, 0x2804},
    {54, kString, "Time", "Time Created", "IPTC", "photoshop:TimeCreated", kNone, str(""), 60, 0x2804},
    {155, kString, "DigitizedDate", "Digitized Date", "IPTC", "Date Digitized", kNone, str(""), 62, 0x2804},
    {156, kString, "DigitizedTime", "Digitized Time", "IPTC", "Time Digitized", kNone, str(""), 63, 0x2804},
    {55, kString, "title", "Title", "IPTC", "dc:title", kNone, str(""), 5, 0x2804},
    {56, kInt, "Priority", "Priority", "IPTC", "photoshop:Urgency", kNone, num(1), 10, 0x2804},
    {57, kString, "Category", "Category", "IPTC", "photoshop:Category", kNone, str(""), 15, 0x2804},
    {58, kString, "SupplementalCategory", "Supplemental Category", "IPTC", "photoshop:SupplementalCategory", kNone, str(""), 20, 0x2804},
    {59, kString, "creator", "Creator", "IPTC", "dc:creator", kNone, str(""), 80, 0x2804},
    {60, kString, "AuthorsPosition", "Authors Position", "IPTC", "photoshop:AuthorsPosition", kNone, str(""), 85, 0x2804},
    {61, kString, "rights", "Rights", "IPTC", "dc:rights", kNone, str(""), 116, 0x2804},
    {62, kString, "Credit", "Credit", "IPTC", "photoshop:Credit", kNone, str(""), 110, 0x2804},
    {63, kString, "description", "Description", "IPTC", "dc:description", kNone, str(""), 120, 0x2804},
    {64, kString, "CaptionWriter", "Caption Writer", "IPTC", "photoshop:CaptionWriter", kNone, str(""), 122, 0x2804},
    {65, kString, "City", "City", "IPTC", "photoshop:City", kNone, str(""), 90, 0x2804},
    {66, kString, "State", "State", "IPTC", "photoshop:State", kNone, str(""), 95, 0x2804},
    {67, kString, "Country", "Country", "IPTC", "photoshop:Country", kNone, str(""), 101, 0x2804},
    {68, kString, "CountryCode", "Country Code", "IPTC", "Iptc4xmpCore:CountryCode", kNone, str(""), 100, 0x2804},
    {69, kString, "Headline", "Headline", "IPTC", "photoshop:Headline", kNone, str(""), 105, 0x2804},
    {70, kString, "Instructions", "Instructions", "IPTC", "photoshop:Instructions", kNone, str(""), 40, 0x2804},
    {71, kString, "TransmissionReference", "Transmission Reference", "IPTC", "photoshop:TransmissionReference", kNone, str(""), 103, 0x2804},
    {72, kString, "Source", "Source", "IPTC", "photoshop:Source", kNone, str(""), 115, 0x2804},
    {73, kString, "subject", "Subject", "IPTC", "dc:subject", kNone, str(""), 25, 0x2804},
    {76, kString, "CiAdrCity", "Photographer's Address: City", "IPTC", "Iptc4xmpCore:CiAdrCity", kNone, str(""), 0, 0x2804},
    {77, kString, "CiAdrCtry", "Photographer's Address: Country", "IPTC", "Iptc4xmpCore:CiAdrCtry", kNone, str(""), 0, 0x2804},
    {78, kString, "CiAdrExtadr", "Photographer's Address: Address 2", "IPTC", "Iptc4xmpCore:CiAdrExtadr", kNone, str(""), 0, 0x2804},
    {79, kString, "CiAdrPcode", "Photographer's Address: Address", "IPTC", "Iptc4xmpCore:CiAdrPcode", kNone, str(""), 0, 0x2804},
    {80, kString, "CiAdrRegion", "Photographer's Address: Region", "IPTC", "Iptc4xmpCore:CiAdrRegion", kNone, str(""), 0, 0x2804},
    {81, kString, "CiEmailWork", "Photographer's Contact: Email", "IPTC", "Iptc4xmpCore:CiEmailWork", kNone, str(""), 0, 0x2804},
    {82, kString, "CiTelWork", "Photographer's Contact: Phone", "IPTC", "Iptc4xmpCore:CiTelWork", kNone, str(""), 0, 0x2804},
    {83, kString, "CiUrlWork", "Photographer's Contact: Website", "IPTC", "Iptc4xmpCore:CiUrlWork", kNone, str(""), 0, 0x2804},
    {84, kString, "UsageTerms", "Usage Terms", "IPTC", "xmpRights:UsageTerms", kNone, str(""), 0, 0x2804},
    {85, kString, "Location", "Location", "IPTC", "Iptc4xmpCore:Location", kNone, str(""), 92, 0x2804},
    {86, kString, "SubjectCode", "Subject Code", "IPTC", "Iptc4xmpCore:SubjectCode", kNone, str(""), 0, 0x2804},
    {87, kString, "Scene", "Scene", "IPTC", "Iptc4xmpCore:Scene", kNone, str(""), 0, 0x2804},
    {75, kString, "IntellectualGenre", "Intellectual Genre", "IPTC", "Iptc4xmpCore:IntellectualGenre", kNone, str(""), 4, 0x2804},
    // The colour-filter pattern.
    {88, kInt, "CFAPatternColumns", "CFAPatternColumns", "", "CFA Pattern Columns Dimension", kDescription, num(0), 33421, 0},
    {89, kInt, "CFAPatternRows", "CFAPatternRows", "", "CFA Pattern Ros Dimension", kDescription, num(0), 33421, 0},
    {90, kString, "CFAPatternValues", "CFAPatternValues", "", "CFA Pattern Values (tiff/ep)", kDescription, str(""), 33422, 0},
    {91, kString, "CFAPattern", "CFAPattern", "", "CFA Pattern (exif)", kDescription, str(""), 41730, 0},
    // EXIF sub-seconds and image size.
    {98, kString, "TIFFTAG_SUBSECTIME", "Sub Second Time", "EXIF", "exif:SubSecTime", kLabel, str("000"), 0, 0},
    {99, kString, "TIFFTAG_SUBSECTIMEORIGINAL", "Sub Second Time Original", "EXIF", "exif:SubSecTimeOriginal", kLabel, str("000"), 0, 0},
    {131, kString, "TIFFTAG_SUBSECTIMEDIGITIZED", "Sub Second Time Digitized", "EXIF", "exif:SubSecTimeDigitized", kLabel, str("000"), 0, 0},
    {132, kInt, "TIFFTAG_EWIDTH", "TIFFTAG_EWIDTH", "", "EXIF Width", kDescription, num(0), 0, 0},
    {133, kInt, "TIFFTAG_EHEIGHT", "TIFFTAG_EHEIGHT", "", "EXIF Height", kDescription, num(0), 0, 0},
    // GPS.
    {100, kVariant, "GPSVersionID", "GPS Version", "GPS", "exif:GPSVersionID", kLabel, array(kGpsVersionDefault), 0, 0},
    {101, kString, "GPSLatitudeRef", "GPS Latitude Ref", "GPS", "exif:GPSLatitudeRef", kLabel, str(" "), 0, 0},
    {102, kVariant, "GPSLatitude", "GPS Latitude", "GPS", "exif:GPSLatitude", kLabel, array(kCoordinateDefault), 0, 0},
    {148, kString, "GPSLatitudeRAT", "GPS Latitude", "GPS", "exif:GPSLatitude", kLabel, str(""), 0, 0},
    {103, kString, "GPSLongitudeRef", "GPS Longitude Ref", "GPS", "exif:GPSLongitudeRef", kLabel, str(" "), 0, 0},
    {104, kVariant, "GPSLongitude", "GPS Longitude", "GPS", "exif:GPSLongitude", kLabel, array(kCoordinateDefault), 0, 0},
    {149, kString, "GPSLongitudeRAT", "GPS Longitude", "GPS", "exif:GPSLongitude", kLabel, str(""), 0, 0},
    {105, kInt, "GPSAltitudeRef", "GPS Altitude Ref", "GPS", "exif:GPSAltitudeRef", kLabel, num(0), 0, 0},
    {106, kVariant, "GPSAltitude", "GPS Altitude", "GPS", "exif:GPSAltitude", kLabel, array(kCoordinateDefault), 0, 0},
    {150, kString, "GPSAltitudeRAT", "GPS Altitude", "GPS", "exif:GPSAltitude", kLabel, str(""), 0, 0},
    {107, kString, "GPSTimeStamp", "GPS Time", "GPS", "GPS Timestamp from EXIF", kLabel | kDescription, str(""), 0, 0},
    {108, kString, "GPSSatellites", "GPS Satellites", "GPS", "exif:GPSSatellites", kLabel, str(""), 0, 0},
    {109, kString, "GPSStatus", "GPS Status", "GPS", "exif:GPSStatus", kLabel, str(" "), 0, 0},
    {110, kVariant, "GPSMeasureMode", "GPS Measure Mode", "GPS", "exif:GPSMeasureMode", kLabel, array(kMeasureModeDefault), 0, 0},
    {129, kString, "GPSDateStamp", "GPS Date", "GPS", "GPS Date", kLabel | kDescription, str(""), 0, 0},
    {118, kString, "GPSMapDatum", "GPS Geodetic Survey Data", "GPS", "exif:GPSMapDatum", kLabel, str(""), 0, 0},
    {128, kString, "GPSAreaInformation", "Name of the GPS Area", "GPS", "exif:GPSAreaInformation", kLabel, str(""), 0, 0},
    {127, kString, "GPSProcessingMethod", "Name of the method used for detecting location", "GPS", "exif:GPSProcessingMethod", kLabel, str(""), 0, 0},
};

// Stops the build when a row is lost or added without this number being changed too. It counts
// rows and says nothing about ids: they run from 0 to 157 with 22 numbers unused, which leaves
// 136, and they are not in order, as the third row has id 152. So the count cannot serve as the
// next free id, and an id cannot serve as a position in the table. A repeated id or key would pass
// this check, so compare a new row with the existing ones by hand.
static_assert(std::size(kRows) == 136);

} // namespace

// The only way to the rows from outside, since kRows sits in an unnamed namespace. The span is a
// view and copies nothing; the table has static storage, so the span and the text pointers in its
// rows stay valid for the whole run, and the const element type keeps callers from changing a row.
// The table is a compile-time constant, so calling this during static initialisation is fine as
// well. Callers get the rows in the order written above, which is the order of registration.
std::span<const Row> rows()
{
    // The array converts to the span implicitly and its length comes from the array type, so the
    // span has 136 elements without a count being passed, and it is never empty. A row added to
    // kRows reaches ExifList::buildFactoryDefaults with no change here.
    return kRows;
}

} // namespace exiffields
