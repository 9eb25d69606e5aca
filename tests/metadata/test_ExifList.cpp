/*
 * Checks the registered metadata fields against a documented text table, and checks how lists
 * store values and show them. The text table is parsed into one record per field, and the tests
 * walk these records in order, so a record's position doubles as its index in the built option
 * table. Building an ExifTables object comes before making an ExifList, since a new list takes the
 * table that is current at that moment. The display tests also hold a ModulatorGlobals object, and
 * one of them installs a recording modulator there to see which value type reaches the formatter.
 */
#include "ExifFieldTable.h"
#include "ExifList.h"
#include "MarkingTranslator.h"
#include "MetadataTestSupport.h"

#include "CurveArrays.h"
#include "MModulator.h"
#include "OptionTable.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using lumoratest::ExifTables;
using lumoratest::MarkingTranslator;
using lumoratest::ModulatorGlobals;

namespace {

// The metadata fields as documented, one line per field in registration order: id | type | key |
// label | section | description | translated texts (L label, S section, D description) | default |
// source tag | flags. "-" stands for none.
const char *const kDocumentedFields = R"fields(
0 | string | TIFFTAG_MAKE | "Make" | "EXIF" | "tiff:Make" | L S | "" | - | 0
1 | string | TIFFTAG_MODEL | "Model" | "EXIF" | "tiff:Model" | L S | "" | - | 0
152 | string | EL_FILETYPE | "File Type" | "EXIF" | "" | L S | "" | - | 0
2 | int | TIFFTAG_IMAGEWIDTH | "Width" | "EXIF" | "tiff:ImageWidth" | L S | 0 | - | 0
3 | int | TIFFTAG_IMAGELENGTH | "Height" | "EXIF" | "tiff:ImageLength" | L S | 0 | - | 0
4 | string | TIFFTAG_DATETIME | "Date Time" | "EXIF" | "tiff:DateTime" | L S | "" | - | 0
5 | string | TIFFTAG_ORIGINALDATETIME | "Original Date Time" | "EXIF" | "exif:DateTimeOriginal" | L | "" | - | 0
6 | string | TIFFTAG_DIGITZEDDATETIME | "Digitized Date Time" | "EXIF" | "exif:DateTimeDigitized" | L S | "" | - | 0
7 | string | TIFFTAG_COPYRIGHT | "Copyright" | "EXIF" | "tiff:Copyright" | L S | "" | - | 0
8 | string | TIFFTAG_IMAGEDESCRIPTION | "Description" | "EXIF" | "dc:description" | L S | "" | - | 0
9 | string | TIFFTAG_SOFTWARE | "Software" | "EXIF" | "tiff:Software" | L S | "" | - | 0
10 | int | TIFFTAG_FLASH | "Flash" | "EXIF" | "exif:Flash" | L S | 0 | - | 0
11 | int | TIFFTAG_RESOLUTIONUNIT | "Resolution Unit" | "EXIF" | "tiff:ResolutionUnit" | L S | 2 | - | 0
12 | int | TIFFTAG_ORIENTATION | "Orientation" | "EXIF" | "tiff:Orientation" | L S | 0 | - | 0
13 | double | TIFFTAG_XRESOLUTION | "X-Resolution" | "EXIF" | "tiff:XResolution" | L S | 150 | - | 0
136 | string | TIFFTAG_XRESOLUTIONRAT | "X-Resolution" | "EXIF" | "tiff:XResolution" | L S | "150/1" | - | 0
14 | double | TIFFTAG_YRESOLUTION | "Y-Resolution" | "EXIF" | "tiff:YResolution" | L S | 150 | - | 0
137 | string | TIFFTAG_YRESOLUTIONRAT | "Y-Resolution" | "EXIF" | "tiff:YResolution" | L S | "150/1" | - | 0
15 | double | TIFFTAG_EXPOSEURETIME | "Shutter Speed" | "EXIF" | "exif:ExposureTime" | L S | 0 | - | 0
138 | string | TIFFTAG_EXPOSEURETIMERAT | "Shutter Speed" | "EXIF" | "exif:ExposureTime" | L S | "" | - | 0
16 | double | TIFFTAG_SHUTTER | "Shutter Speed Value" | "EXIF" | "exif:ShutterSpeedValue" | L S | 0 | - | 0
139 | string | TIFFTAG_SHUTTERRAT | "Shutter Speed Value" | "EXIF" | "exif:ShutterSpeedValue" | L S | "" | - | 0
17 | double | TIFFTAG_FNUMBER | "Aperture" | "EXIF" | "tiff:FNumber" | L S | 0 | - | 0
140 | string | TIFFTAG_FNUMBERRAT | "Aperture" | "EXIF" | "tiff:FNumber" | L S | "" | - | 0
18 | double | TIFFTAG_APERTURE | "Aperture Value" | "EXIF" | "exif:ApertureValue" | L S | 0 | - | 0
141 | string | TIFFTAG_APERTURERAT | "Aperture Value" | "EXIF" | "exif:ApertureValue" | L S | "" | - | 0
19 | double | TIFFTAG_MAXAPERTURE | "Max Aperture" | "EXIF" | "exif:MaxApertureValue" | L S | 0 | - | 0
142 | string | TIFFTAG_MAXAPERTURERAT | "Max Aperture Value" | "EXIF" | "exif:MaxApertureValue" | L S | "" | - | 0
20 | double | TIFFTAG_EXPOSUREBIAS | "Exposure Bias" | "EXIF" | "exif:ExposureBiasValue" | L S | 0 | - | 0
143 | string | TIFFTAG_EXPOSUREBIASRAT | "Exposure Bias" | "EXIF" | "exif:ExposureBiasValue" | L S | "" | - | 0
21 | double | TIFFTAG_FOCALLENGTH | "Focal Length" | "EXIF" | "exif:FocalLength" | L S | 0 | - | 0
144 | string | TIFFTAG_FOCALLENGTHRAT | "Focal Length" | "EXIF" | "exif:FocalLength" | L S | "" | - | 0
22 | int | TIFFTAG_EXPOSUREINDEX | "Exposure Index" | "EXIF" | "exif:ExposureIndex" | L S | 0 | - | 0
23 | int | TIFFTAG_LIGHT | "Light Source" | "EXIF" | "exif:LightSource" | L S | 0 | - | 0
24 | double | TIFFTAG_BRIGHTNESS | "Brightness Value" | "EXIF" | "exif:BrightnessValue" | L S | 0 | - | 0
145 | string | TIFFTAG_BRIGHTNESSRAT | "Brightness Value" | "EXIF" | "exif:BrightnessValue" | L S | "" | - | 0
25 | int | TIFFTAG_SENSEMETHOD | "Sense Method" | "EXIF" | "exif:SensingMethod" | L S | 0 | - | 0
26 | int | TIFFTAG_SCENETYPE | "Scene Type" | "EXIF" | "exif:SceneType" | L S | 0 | - | 0
157 | int | TIFFTAG_SCENECAPTURETYPE | "Scene Capture Type" | "EXIF" | "exif:SceneCaptureType" | L S | 0 | - | 0
27 | int | TIFFTAG_EXPMODE | "Exposure Mode" | "EXIF" | "exif:ExposureMode" | L S | 0 | - | 0
28 | int | TIFFTAG_WBMODE | "White Balance" | "EXIF" | "exif:WhiteBalance" | L S | 0 | - | 0
29 | int | TIFFTAG_FL35 | "35 mm Focal Length" | "EXIF" | "exif:FocalLengthIn35mmFilm" | L S | 0 | - | 0
30 | int | TIFFTAG_CAPT | "Scene Type" | "EXIF" | "exif:SceneCaptureType" | L S | 0 | - | 0
31 | int | TIFFTAG_CONT | "Contrast" | "EXIF" | "exif:Contrast" | L S | 0 | - | 0
32 | int | TIFFTAG_SAT | "Saturation" | "EXIF" | "exif:Saturation" | L S | 0 | - | 0
33 | int | TIFFTAG_DIST | "Subject Distance" | "EXIF" | "exif:SubjectDistanceRange" | L S | 0 | - | 0
34 | string | TIFFTAG_AFMODE | "TIFFTAG_AFMODE" | "" | "AF Mode" | D | "" | - | 0
35 | int | TIFFTAG_EXPOSUREPROGRAM | "Exposure Mode" | "EXIF" | "exif:ExposureProgram" | L S | 0 | 34850 | 0
36 | string | TIFFTAG_FLASHMODE | "TIFFTAG_FLASHMODE" | "" | "Flash Mode" | D | "" | 8 | 0
37 | string | TIFFTAG_MACRO | "TIFFTAG_MACRO" | "" | "Macro" | D | "" | 4106 | 0
38 | int | TIFFTAG_METERINGMODE | "Metering Mode" | "EXIF" | "exif:MeteringMode" | L S | 0 | 37383 | 0
39 | string | TIFFTAG_NSHARP | "TIFFTAG_NSHARP" | "" | "Sharpening" | D | "" | 6 | 0
40 | string | TIFFTAG_OCONTRAST | "TIFFTAG_OCONTRAST" | "" | "Contrast" | D | "" | 4137 | 0
41 | string | TIFFTAG_SATURATION | "TIFFTAG_SATURATION" | "" | "Saturation" | D | "" | 768 | 0
43 | string | TIFFTAG_COLORMODE | "TIFFTAG_COLORMODE" | "" | "Color Mode" | D | "" | 141 | 0
45 | string | TIFFTAG_FLASHTYPE | "TIFFTAG_FLASHTYPE" | "" | "Flash Type" | D | "" | 9 | 0
46 | double | TIFFTAG_FOCALMAX | "TIFFTAG_FOCALMAX" | "" | "Max Focal Length" | D | 0 | 46 | 0
47 | double | TIFFTAG_FOCALMIN | "TIFFTAG_FOCALMIN" | "" | "Min Focal Length" | D | 0 | 47 | 0
48 | int | TIFFTAG_ISO | "ISO Rating" | "EXIF" | "exif:ISOSpeedRating" | L S | 0 | 34855 | 0
49 | string | TIFFTAG_LENS | "TIFFTAG_LENS" | "" | "Lens" | D | "" | 132 | 0
154 | string | EL_TIFFTAG_LENSID | "EL_TIFFTAG_LENSID" | "" | "Lens ID" | D | "" | 154 | 0
50 | string | TIFFTAG_NWBMODE | "TIFFTAG_NWBMODE" | "" | "White Balance Mode" | D | "" | 5 | 0
51 | string | TIFFTAG_TONE | "TIFFTAG_TONE" | "" | "Tone" | D | "" | 129 | 0
52 | int | TIFFTAG_SHARP | "Sharpening" | "EXIF" | "exif:Sharpness" | L S | 0 | 41994 | 0
93 | int | TIFFTAG_FOCALUNIT | "Focal Length Unit" | "EXIF" | "exif:FocalPlaneResolutionUnit" | L S | 0 | 41488 | 0
94 | double | TIFFTAG_FOCALX | "Focal X Res" | "EXIF" | "exif:FocalPlaneXResolution" | L S | 0 | 41486 | 0
146 | string | TIFFTAG_FOCALXRAT | "Focal X Res Rational" | "EXIF" | "exif:FocalPlaneXResolution" | L S | "" | - | 0
95 | double | TIFFTAG_FOCALY | "Focal Y Res" | "EXIF" | "exif:FocalPlaneYResolution" | L S | 0 | 41487 | 0
147 | string | TIFFTAG_FOCALYRAT | "Focal Y Res Rational" | "EXIF" | "exif:FocalPlaneYResolution" | L S | "" | - | 0
96 | int | TIFFTAG_JPEGIFOFFSET | "TIFFTAG_JPEGIFOFFSET" | "" | "Jpeg Offset" | D | 0 | 513 | 0
97 | int | TIFFTAG_JPEGIFBYTECOUNT | "TIFFTAG_JPEGIFBYTECOUNT" | "" | "Jpeg Length" | D | 0 | 514 | 0
134 | int | TIFFTAG_BITSPERSAMPLE | "Bit Depth" | "EXIF" | "exif:BitSPerSample" | L S | 0 | - | 0
135 | int | TIFFTAG_COMPRESSION | "Compression" | "EXIF" | "exif:Compression" | L S | 0 | - | 0
53 | string | Date | "Date Created" | "IPTC" | "photoshop:DateCreated" | - | "" | 55 | 0x2804
54 | string | Time | "Time Created" | "IPTC" | "photoshop:TimeCreated" | - | "" | 60 | 0x2804
155 | string | DigitizedDate | "Digitized Date" | "IPTC" | "Date Digitized" | - | "" | 62 | 0x2804
156 | string | DigitizedTime | "Digitized Time" | "IPTC" | "Time Digitized" | - | "" | 63 | 0x2804
55 | string | title | "Title" | "IPTC" | "dc:title" | - | "" | 5 | 0x2804
56 | int | Priority | "Priority" | "IPTC" | "photoshop:Urgency" | - | 1 | 10 | 0x2804
57 | string | Category | "Category" | "IPTC" | "photoshop:Category" | - | "" | 15 | 0x2804
58 | string | SupplementalCategory | "Supplemental Category" | "IPTC" | "photoshop:SupplementalCategory" | - | "" | 20 | 0x2804
59 | string | creator | "Creator" | "IPTC" | "dc:creator" | - | "" | 80 | 0x2804
60 | string | AuthorsPosition | "Authors Position" | "IPTC" | "photoshop:AuthorsPosition" | - | "" | 85 | 0x2804
61 | string | rights | "Rights" | "IPTC" | "dc:rights" | - | "" | 116 | 0x2804
62 | string | Credit | "Credit" | "IPTC" | "photoshop:Credit" | - | "" | 110 | 0x2804
63 | string | description | "Description" | "IPTC" | "dc:description" | - | "" | 120 | 0x2804
64 | string | CaptionWriter | "Caption Writer" | "IPTC" | "photoshop:CaptionWriter" | - | "" | 122 | 0x2804
65 | string | City | "City" | "IPTC" | "photoshop:City" | - | "" | 90 | 0x2804
66 | string | State | "State" | "IPTC" | "photoshop:State" | - | "" | 95 | 0x2804
67 | string | Country | "Country" | "IPTC" | "photoshop:Country" | - | "" | 101 | 0x2804
68 | string | CountryCode | "Country Code" | "IPTC" | "Iptc4xmpCore:CountryCode" | - | "" | 100 | 0x2804
69 | string | Headline | "Headline" | "IPTC" | "photoshop:Headline" | - | "" | 105 | 0x2804
70 | string | Instructions | "Instructions" | "IPTC" | "photoshop:Instructions" | - | "" | 40 | 0x2804
71 | string | TransmissionReference | "Transmission Reference" | "IPTC" | "photoshop:TransmissionReference" | - | "" | 103 | 0x2804
72 | string | Source | "Source" | "IPTC" | "photoshop:Source" | - | "" | 115 | 0x2804
73 | string | subject | "Subject" | "IPTC" | "dc:subject" | - | "" | 25 | 0x2804
76 | string | CiAdrCity | "Photographer's Address: City" | "IPTC" | "Iptc4xmpCore:CiAdrCity" | - | "" | - | 0x2804
77 | string | CiAdrCtry | "Photographer's Address: Country" | "IPTC" | "Iptc4xmpCore:CiAdrCtry" | - | "" | - | 0x2804
78 | string | CiAdrExtadr | "Photographer's Address: Address 2" | "IPTC" | "Iptc4xmpCore:CiAdrExtadr" | - | "" | - | 0x2804
79 | string | CiAdrPcode | "Photographer's Address: Address" | "IPTC" | "Iptc4xmpCore:CiAdrPcode" | - | "" | - | 0x2804
80 | string | CiAdrRegion | "Photographer's Address: Region" | "IPTC" | "Iptc4xmpCore:CiAdrRegion" | - | "" | - | 0x2804
81 | string | CiEmailWork | "Photographer's Contact: Email" | "IPTC" | "Iptc4xmpCore:CiEmailWork" | - | "" | - | 0x2804
82 | string | CiTelWork | "Photographer's Contact: Phone" | "IPTC" | "Iptc4xmpCore:CiTelWork" | - | "" | - | 0x2804
83 | string | CiUrlWork | "Photographer's Contact: Website" | "IPTC" | "Iptc4xmpCore:CiUrlWork" | - | "" | - | 0x2804
84 | string | UsageTerms | "Usage Terms" | "IPTC" | "xmpRights:UsageTerms" | - | "" | - | 0x2804
85 | string | Location | "Location" | "IPTC" | "Iptc4xmpCore:Location" | - | "" | 92 | 0x2804
86 | string | SubjectCode | "Subject Code" | "IPTC" | "Iptc4xmpCore:SubjectCode" | - | "" | - | 0x2804
87 | string | Scene | "Scene" | "IPTC" | "Iptc4xmpCore:Scene" | - | "" | - | 0x2804
75 | string | IntellectualGenre | "Intellectual Genre" | "IPTC" | "Iptc4xmpCore:IntellectualGenre" | - | "" | 4 | 0x2804
88 | int | CFAPatternColumns | "CFAPatternColumns" | "" | "CFA Pattern Columns Dimension" | D | 0 | 33421 | 0
89 | int | CFAPatternRows | "CFAPatternRows" | "" | "CFA Pattern Ros Dimension" | D | 0 | 33421 | 0
90 | string | CFAPatternValues | "CFAPatternValues" | "" | "CFA Pattern Values (tiff/ep)" | D | "" | 33422 | 0
91 | string | CFAPattern | "CFAPattern" | "" | "CFA Pattern (exif)" | D | "" | 41730 | 0
98 | string | TIFFTAG_SUBSECTIME | "Sub Second Time" | "EXIF" | "exif:SubSecTime" | L | "000" | - | 0
99 | string | TIFFTAG_SUBSECTIMEORIGINAL | "Sub Second Time Original" | "EXIF" | "exif:SubSecTimeOriginal" | L | "000" | - | 0
131 | string | TIFFTAG_SUBSECTIMEDIGITIZED | "Sub Second Time Digitized" | "EXIF" | "exif:SubSecTimeDigitized" | L | "000" | - | 0
132 | int | TIFFTAG_EWIDTH | "TIFFTAG_EWIDTH" | "" | "EXIF Width" | D | 0 | - | 0
133 | int | TIFFTAG_EHEIGHT | "TIFFTAG_EHEIGHT" | "" | "EXIF Height" | D | 0 | - | 0
100 | variant | GPSVersionID | "GPS Version" | "GPS" | "exif:GPSVersionID" | L | int2Array 4x1: 0,0,0,2 | - | 0
101 | string | GPSLatitudeRef | "GPS Latitude Ref" | "GPS" | "exif:GPSLatitudeRef" | L | " " | - | 0
102 | variant | GPSLatitude | "GPS Latitude" | "GPS" | "exif:GPSLatitude" | L | float2Array 3x1: 0,0,0 | - | 0
148 | string | GPSLatitudeRAT | "GPS Latitude" | "GPS" | "exif:GPSLatitude" | L | "" | - | 0
103 | string | GPSLongitudeRef | "GPS Longitude Ref" | "GPS" | "exif:GPSLongitudeRef" | L | " " | - | 0
104 | variant | GPSLongitude | "GPS Longitude" | "GPS" | "exif:GPSLongitude" | L | float2Array 3x1: 0,0,0 | - | 0
149 | string | GPSLongitudeRAT | "GPS Longitude" | "GPS" | "exif:GPSLongitude" | L | "" | - | 0
105 | int | GPSAltitudeRef | "GPS Altitude Ref" | "GPS" | "exif:GPSAltitudeRef" | L | 0 | - | 0
106 | variant | GPSAltitude | "GPS Altitude" | "GPS" | "exif:GPSAltitude" | L | float2Array 3x1: 0,0,0 | - | 0
150 | string | GPSAltitudeRAT | "GPS Altitude" | "GPS" | "exif:GPSAltitude" | L | "" | - | 0
107 | string | GPSTimeStamp | "GPS Time" | "GPS" | "GPS Timestamp from EXIF" | L D | "" | - | 0
108 | string | GPSSatellites | "GPS Satellites" | "GPS" | "exif:GPSSatellites" | L | "" | - | 0
109 | string | GPSStatus | "GPS Status" | "GPS" | "exif:GPSStatus" | L | " " | - | 0
110 | variant | GPSMeasureMode | "GPS Measure Mode" | "GPS" | "exif:GPSMeasureMode" | L | int2Array 1x1: 0 | - | 0
129 | string | GPSDateStamp | "GPS Date" | "GPS" | "GPS Date" | L D | "" | - | 0
118 | string | GPSMapDatum | "GPS Geodetic Survey Data" | "GPS" | "exif:GPSMapDatum" | L | "" | - | 0
128 | string | GPSAreaInformation | "Name of the GPS Area" | "GPS" | "exif:GPSAreaInformation" | L | "" | - | 0
127 | string | GPSProcessingMethod | "Name of the method used for detecting location" | "GPS" | "exif:GPSProcessingMethod" | L | "" | - | 0
)fields";

// One parsed line of the documented table. Only id and key are unique: two fields are labelled
// "X-Resolution", for instance, and source tag 33421 belongs to both CFAPatternColumns and
// CFAPatternRows, so neither label nor tag can serve to find a field.
struct DocumentedField
{
    // The number the field is registered under, which differs from its position in the table. -1
    // is also what the lookups return for "no such field", so it can't collide with a real id; 0
    // could, as TIFFTAG_MAKE has id 0.
    int id = -1;
    QString type;
    QString key;
    QString label;
    QString section;
    QString description;
    // Letters naming the texts that go through translation, tested with contains(). "L S" means
    // label and section; a "-" holds none of the letters and so needs no special case.
    QString translated;
    QString defaultValue;
    // 0 when the documented cell is "-".
    int sourceTag = 0;
    unsigned int flags = 0;
};

// Strips one pair of enclosing quotes and leaves other text as it is. The size test keeps a cell
// made of a single quote character from counting as both the opening and the closing one. An empty
// pair of quotes gives an empty string.
QString unquoted(const QString &cell)
{
    return cell.size() >= 2 && cell.startsWith(u'"') && cell.endsWith(u'"') ? cell.mid(1, cell.size() - 2) : cell;
}

// Turns the raw text into records, keeping the line order. That order matters: the registration
// test uses the position in this list as the table index, so a line moved in the text fails there
// even when all its cells are right.
QList<DocumentedField> documentedFields()
{
    QList<DocumentedField> fields;
    // The raw string starts with a line break, which would give an empty first piece; skipping
    // empty parts drops it.
    const QStringList lines = QString::fromUtf8(kDocumentedFields).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // The split knows nothing of quotes, so no label, description or default may contain a
        // '|'.
        QStringList cells = line.split(u'|');
        for (QString &cell : cells)
            cell = cell.trimmed();
        // Reports the line as a failure and goes on with the others. Skipping it keeps the cell
        // accesses below within range, and the shortened list then also fails the count of 136.
        if (cells.size() != 10) {
            ADD_FAILURE() << "bad line " << line.toStdString();
            continue;
        }
        DocumentedField f;
        // Text that isn't a number becomes 0 here without a message. It would then share the id of
        // TIFFTAG_MAKE, which the check for 136 distinct ids reveals.
        f.id = cells[0].toInt();
        f.type = cells[1];
        f.key = cells[2];
        f.label = unquoted(cells[3]);
        f.section = unquoted(cells[4]);
        f.description = unquoted(cells[5]);
        f.translated = cells[6];
        // The default cell is quoted for texts; " " (one space) keeps its blank.
        f.defaultValue = line.split(u'|')[7].trimmed();
        // Other types have bare defaults such as 150 or "int2Array 1x1: 0", so only string cells
        // are unquoted. Trimming comes before unquoting; the other way round, the blank in the
        // GPSLatitudeRef default would be lost.
        if (f.type == QLatin1String("string"))
            f.defaultValue = unquoted(f.defaultValue);
        f.sourceTag = cells[8] == QLatin1String("-") ? 0 : cells[8].toInt();
        // Base 0 lets the prefix choose the number base, so "0x2804" is read as hexadecimal,
        // giving 10244, and a plain "0" stays 0. With the default base 10 the prefixed cells would
        // fail to parse and yield 0.
        f.flags = cells[9].toUInt(nullptr, 0);
        fields << f;
    }
    return fields;
}

// Maps the type word of a documented line to the option type that the table reports and that the
// tests switch on.
int optionType(const QString &type)
{
    if (type == QLatin1String("string"))
        return OptionTable::eString;
    if (type == QLatin1String("int"))
        return OptionTable::eInt;
    if (type == QLatin1String("double"))
        return OptionTable::eDouble;
    // Any other word lands here, so a misspelt type is treated as a variant. The per-type totals
    // in CountsIdsKeysAndProperties catch that, because the misspelt word is counted under its own
    // name.
    return OptionTable::eVariant;
}

// Gives the text expected from a table built while the marking translator is installed: "Make"
// becomes "T:Make" when it is listed as translated and stays "Make" otherwise. A text that is
// translated without being documented so fails as well as the reverse.
QString marked(const QString &text, bool translated)
{
    return translated ? QStringLiteral("T:") + text : text;
}

// "int2Array 4x1: 0,0,0,2" as the value it stands for.
QVariant arrayValue(const QString &text)
{
    // Groups are the array kind, rows, columns and the comma-separated cells. The anchors make the
    // whole text match, so trailing or leading extras are rejected.
    static const QRegularExpression form(QStringLiteral("^(int2Array|float2Array) (\\d+)x(\\d+): (.*)$"));
    const QRegularExpressionMatch m = form.match(text);
    // The invalid variant is the signal for unreadable text; the caller asserts isValid() before
    // comparing, so a typing error in the table is told apart from a wrong default.
    if (!m.hasMatch())
        return QVariant();
    const int rows = m.captured(2).toInt();
    const int cols = m.captured(3).toInt();
    const QStringList cells = m.captured(4).split(u',');
    if (m.captured(1) == QLatin1String("int2Array")) {
        int2Array a;
        a.resize(rows, cols);
        // Cells are listed row by row, and set() takes the column before the row, the reverse of
        // resize(). For "4x1: 0,0,0,2" the last cell has i = 3, so it goes to column 3 % 1 = 0,
        // row 3 / 1 = 3. The column count is a divisor here and must be at least 1.
        for (int i = 0; i < cells.size(); ++i)
            a.set(i % cols, i / cols, cells[i].toUShort());
        return QVariant::fromValue(a);
    }
    float2Array a;
    a.resize(rows, cols);
    // Same layout as above: "3x1" puts its cells at column 0, rows 0 to 2.
    for (int i = 0; i < cells.size(); ++i)
        a.set(i % cols, i / cols, cells[i].toDouble());
    return QVariant::fromValue(a);
}

} // namespace

// Builds the table under a marking translator, then compares each registered field with its
// documented line, including the default that an empty list returns. Wrong cells are reported one
// by one through EXPECT, while the ASSERT checks end the test where going on would index out of
// range or compare unrelated types.
TEST(ExifFieldTable, EveryFieldIsRegisteredAsDocumented)
{
    // Declared before the tables and installed before they are built, so that the texts looked up
    // during the build carry the mark.
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    ExifTables tables;
    // Removed before anything is read, so a marked text found below was translated during the
    // build and stored, not translated when it was asked for.
    QCoreApplication::removeTranslator(&translator);

    const QList<DocumentedField> fields = documentedFields();
    // The counts are settled first because the loop uses one index for the documented lines, the
    // table and the rows; a list of different length would pair the wrong entries or run past the
    // end.
    ASSERT_EQ(fields.size(), 136);
    const OptionTable *table = tables.table();
    ASSERT_TRUE(table->isFinal());
    // nextID() counts entries rather than field ids: it is 136, although the highest field id is
    // 157.
    ASSERT_EQ(table->nextID(), 136);
    const auto rows = exiffields::rows();
    ASSERT_EQ(rows.size(), 136u);

    ExifList list;
    for (int index = 0; index < fields.size(); ++index) {
        const DocumentedField &f = fields[index];
        SCOPED_TRACE(f.key.toStdString());
        // Id and index are different numbers. EL_FILETYPE stands on the third line with id 152, so
        // lookUp(152, 0) must give 2, while exifIdFromName gives 152. The name, type, text and
        // flag queries below all take the index.
        EXPECT_EQ(table->lookUp(f.id, 0), index);
        EXPECT_EQ(ExifList::exifIdFromName(f.key), f.id);
        EXPECT_EQ(table->nameFromId(index), f.key);
        EXPECT_EQ(table->otype(index), optionType(f.type));
        EXPECT_EQ(table->displayNameFromId(index), marked(f.label, f.translated.contains(u'L')));
        // An empty section must stay empty, with no mark. "Original Date Time" is documented
        // without S, so its section is expected as plain "EXIF" where its neighbours have
        // "T:EXIF".
        EXPECT_EQ(table->group(index), f.section.isEmpty() ? f.section : marked(f.section, f.translated.contains(u'S')));
        EXPECT_EQ(table->description(index), marked(f.description, f.translated.contains(u'D')));
        EXPECT_EQ(table->stage(index), QString());
        EXPECT_EQ(table->flags(index), f.flags);
        // The source tag is compared in the row array, which has to follow the same registration
        // order as the table.
        EXPECT_EQ(rows[size_t(index)].sourceTag, f.sourceTag);

        // A new list holds nothing: every field reads its default, with found false.
        bool found = true;
        // Each type is read through its own getter. The flag starts out true, so the check after
        // the switch only passes if the getter really wrote false.
        switch (optionType(f.type)) {
        case OptionTable::eString:
            EXPECT_EQ(list.getString(f.key, 0, found).qstring(), f.defaultValue);
            break;
        case OptionTable::eInt:
            EXPECT_EQ(list.getInt(f.key, 0, found), f.defaultValue.toInt());
            break;
        case OptionTable::eDouble:
            EXPECT_EQ(list.getDouble(f.key, 0, found), f.defaultValue.toDouble());
            break;
        default: {
            const QVariant value = list.getVariant(f.key, 0, found);
            const QVariant expected = arrayValue(f.defaultValue);
            ASSERT_TRUE(expected.isValid()) << f.defaultValue.toStdString();
            // The types must agree before value<>() is used, since asking a variant for a type it
            // can't convert to yields a default-constructed object, and the comparison would then
            // say nothing about the real content.
            ASSERT_EQ(value.metaType(), expected.metaType());
            // The registered type id of int2Array tells which of the two array classes to unpack;
            // arrayValue makes no third kind.
            if (expected.metaType().id() == int2Array::s_vtype) {
                EXPECT_EQ(value.value<int2Array>(), expected.value<int2Array>());
            } else {
                EXPECT_EQ(value.value<float2Array>(), expected.value<float2Array>());
            }
            break;
        }
        }
        EXPECT_FALSE(found);
        // Checked after the read, so it also shows that fetching a default doesn't add the field
        // to the list.
        EXPECT_FALSE(list.contains(f.key, 0));
    }
}

// Checks the documented lines for totals and uniqueness, then confirms that the built table has no
// entry for the ids left out. The four type totals add up to the whole: 85 + 32 + 14 + 5 = 136.
TEST(ExifFieldTable, CountsIdsKeysAndProperties)
{
    const QList<DocumentedField> fields = documentedFields();
    QMap<QString, int> byType;
    QSet<int> ids;
    QSet<QString> keys;
    int properties = 0;
    // Matches descriptions that are a property name with a known prefix, such as "tiff:Make".
    // Plain wording like "AF Mode" or "CFA Pattern (exif)" and the empty description of
    // EL_FILETYPE don't match, which leaves 136 - 109 = 27 others.
    static const QRegularExpression property(
        QStringLiteral("^(tiff|exif|dc|photoshop|Iptc4xmpCore|xmpRights):[A-Za-z0-9]+$"));
    for (const DocumentedField &f : fields) {
        ++byType[f.type];
        ids.insert(f.id);
        keys.insert(f.key);
        properties += property.match(f.description).hasMatch() ? 1 : 0;
    }
    EXPECT_EQ(byType.value(QStringLiteral("string")), 85);
    EXPECT_EQ(byType.value(QStringLiteral("int")), 32);
    EXPECT_EQ(byType.value(QStringLiteral("double")), 14);
    EXPECT_EQ(byType.value(QStringLiteral("variant")), 5);
    EXPECT_EQ(properties, 109);
    // Sets drop duplicates, so a size equal to the number of lines means that no id, and below no
    // key, occurs twice.
    EXPECT_EQ(ids.size(), 136);
    EXPECT_EQ(keys.size(), 136);

    // Ids run from 0 to 157; the gaps are exactly these.
    QList<int> gaps;
    // Collected in ascending order, as the comparison is between ordered lists. The range has 158
    // ids, and 158 - 22 gaps = 136 fields. A new field that takes one of the gaps or goes beyond
    // 157 needs the numbers here changed too.
    for (int id = 0; id <= 157; ++id)
        if (!ids.contains(id))
            gaps << id;
    const QList<int> documentedGaps = {42, 44, 74, 92, 111, 112, 113, 114, 115, 116, 117, 119, 120, 121,
                                       122, 123, 124, 125, 126, 130, 151, 153};
    EXPECT_EQ(gaps, documentedGaps);

    ExifTables tables;
    for (int id : documentedGaps) {
        SCOPED_TRACE(id);
        EXPECT_EQ(tables.table()->lookUp(id, 0), -1);
    }
}

// Checks name lookup without a table and with one. The result for an unknown key has to be -1,
// because 0 is the valid id of TIFFTAG_MAKE.
TEST(ExifFieldTable, LooksUpKeysOnlyOnceTheTableIsBuilt)
{
    struct Case
    {
        const char *key;
        int id;
    };
    const Case cases[] = {
        {"TIFFTAG_MAKE", 0},
        {"EL_FILETYPE", 152},
        {"GPSProcessingMethod", 127},
        {"TIFFTAG_AFMODE", 34},
        {"TIFFTAG_FLASHMODE", 36},
        {"TIFFTAG_EXPOSEURETIME", 15},
        // Labels, XMP properties, other letter cases and corrected spellings are no keys.
        {"Make", -1},
        {"tiff:Make", -1},
        {"tifftag_make", -1},
        {"TIFFTAG_EXPOSURETIME", -1},
        {"", -1},
    };
    {
        // The current table pointer is shared static state, so it is put aside and restored for
        // whatever runs next. The check in between is an EXPECT on purpose: a failing ASSERT would
        // return from the test and leave the pointer null.
        OptionTable *built = ExifList::s_table;
        ExifList::s_table = nullptr;
        EXPECT_EQ(ExifList::exifIdFromName(QStringLiteral("TIFFTAG_MAKE")), -1);
        ExifList::s_table = built;
    }
    // Built only after the null case, so that the lookups below have a table to search.
    ExifTables tables;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ExifList::exifIdFromName(QString::fromLatin1(c.key)), c.id);
    }
}

// Covers two things: values set in a list can be read back with found set to true, and a list
// stays with the table it was made with, even when another one is built later.
TEST(ExifFieldTable, ListsHoldWhatIsSetAndKeepTheirTable)
{
    ExifTables tables;
    ExifList list;
    EXPECT_EQ(list.count(), 0);
    // The setters report success, and a refusal ends the test here instead of appearing later as a
    // wrong value. The numbers used, 300 and 29.5, are exact in binary, so they can be compared
    // with plain equality.
    ASSERT_TRUE(list.setDouble(QStringLiteral("TIFFTAG_XRESOLUTION"), 0, 300.0));
    ASSERT_TRUE(list.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral("48/1,51/1,2960/100")));
    const double latitude[3] = {48, 51, 29.5};
    ASSERT_TRUE(list.setVariant(QStringLiteral("GPSLatitude"), 0,
                                QVariant::fromValue(float2Array(3, 1, latitude))));
    bool found = false;
    EXPECT_EQ(list.getDouble(QStringLiteral("TIFFTAG_XRESOLUTION"), 0, found), 300.0);
    EXPECT_TRUE(found);
    // get() takes column then row, so (0, 2) is the third element of the 3x1 array, 29.5.
    EXPECT_EQ(list.getVariant(QStringLiteral("GPSLatitude"), 0, found).value<float2Array>().get(0, 2), 29.5);
    EXPECT_TRUE(found);
    // Reading by a name that is no key gives nothing.
    EXPECT_FALSE(list.getVariant(QStringLiteral("Latitude"), 0, found).isValid());
    EXPECT_FALSE(found);

    // A second build leaves lists made before on their own table.
    {
        // Both builds are alive at once within this block, so their tables can't share an address
        // and the pointer comparisons are meaningful. The older list must still point to the first
        // table, while a list made now picks up the second.
        ExifTables rebuilt;
        EXPECT_NE(rebuilt.table(), tables.table());
        EXPECT_EQ(list.constTable(), tables.table());
        ExifList newer;
        EXPECT_EQ(newer.constTable(), rebuilt.table());
    }
}

namespace {

// Records what ExifList::getDisplayValue hands to the modulator.
class RecordingModulator : public MModulator
{
public:
    QString displayString(const QVariant &value, const QString &name) const override
    {
        lastType = value.metaType().id();
        lastName = name;
        return MModulator::displayString(value, name);
    }
    // Mutable because displayString() is const. The unknown type stands for "not called", so a
    // test has to reset it before each read; otherwise the type from the previous field would
    // remain.
    mutable int lastType = QMetaType::UnknownType;
    mutable QString lastName;
};

// Handed over together with the recording modulator, which the test never deletes itself.
void deleteRecording(MModulator *modulator)
{
    delete modulator;
}

} // namespace

// Asks for the display text of each documented field and checks, through the recorder, that the
// value arrived as a string, int or double to match the field's type. The list is empty, so these
// are the defaults.
TEST(ExifListDisplay, ReadsEveryFieldWithTheGetterOfItsType)
{
    // Declared first and therefore destroyed last, after the list and the tables. The raw
    // recording pointer is used up to the end of the test, so its owner has to live that long.
    ModulatorGlobals owner;
    auto *recording = new RecordingModulator;
    owner.globals()->setModulator(recording, &deleteRecording);
    ExifTables tables;
    ExifList list;

    for (const DocumentedField &f : documentedFields()) {
        SCOPED_TRACE(f.key.toStdString());
        // Clears the traces of the previous field; without this, a field that never reaches the
        // modulator could pass on its neighbour's type.
        recording->lastType = QMetaType::UnknownType;
        recording->lastName.clear();
        const QString text = list.getDisplayValue(f.key);
        switch (optionType(f.type)) {
        case OptionTable::eString:
            EXPECT_EQ(recording->lastType, QMetaType::QString);
            break;
        case OptionTable::eInt:
            EXPECT_EQ(recording->lastType, QMetaType::Int);
            break;
        case OptionTable::eDouble:
            EXPECT_EQ(recording->lastType, QMetaType::Double);
            break;
        // Array fields must leave the recorder untouched and give an empty text. The continue
        // belongs to the for loop and skips the name check below, as no name was recorded.
        default: // array fields are not shown
            EXPECT_EQ(recording->lastType, QMetaType::UnknownType);
            EXPECT_EQ(text, QString());
            continue;
        }
        EXPECT_EQ(recording->lastName, f.key);
    }
    // Keys are matched exactly: no field, no call, no text.
    for (const char *key : {"TIFFTAG_EXPOSURETIME", "tifftag_fnumber", "", "Shutter Speed"}) {
        SCOPED_TRACE(key);
        // A marker word is used rather than an empty string because one of the keys is itself
        // empty: a call with that name would leave lastName empty and go unnoticed.
        recording->lastName = QStringLiteral("none");
        EXPECT_EQ(list.getDisplayValue(QString::fromLatin1(key)), QString());
        EXPECT_EQ(recording->lastName, QStringLiteral("none"));
    }
}

// Checks the final texts with no recorder installed: first defaults of an empty list, then values
// that were set.
TEST(ExifListDisplay, ShowsHeldValuesAndDefaults)
{
    ModulatorGlobals owner;
    ExifTables tables;
    ExifList list;
    // Fields the list does not hold show their defaults.
    EXPECT_EQ(list.getDisplayValue(QStringLiteral("TIFFTAG_FLASH")), QStringLiteral("Flash did not fire"));
    EXPECT_EQ(list.getDisplayValue(QStringLiteral("TIFFTAG_MAKE")), QString());
    EXPECT_EQ(list.getDisplayValue(QStringLiteral("TIFFTAG_RESOLUTIONUNIT")), QStringLiteral("Inches"));

    // The values are chosen to exercise formatting. 0.004 is shown as its reciprocal, 1 / 0.004 =
    // 250; 5.66 is rounded to one decimal, 5.7; -4/3 becomes a mixed number, -1 1/3. The two texts
    // padded with blanks must come out trimmed.
    list.setDouble(QStringLiteral("TIFFTAG_EXPOSEURETIME"), 0, 0.004);
    list.setDouble(QStringLiteral("TIFFTAG_FNUMBER"), 0, 5.66);
    list.setInt(QStringLiteral("TIFFTAG_FL35"), 0, 50);
    list.setInt(QStringLiteral("TIFFTAG_ISO"), 0, 400);
    list.setString(QStringLiteral("TIFFTAG_MAKE"), 0, QStringLiteral("  Canon "));
    list.setString(QStringLiteral("GPSLatitudeRAT"), 0, QStringLiteral(" 48/1,51/1,30/1 "));
    list.setString(QStringLiteral("TIFFTAG_EXPOSUREBIASRAT"), 0, QStringLiteral("-4/3"));
    const double latitude[3] = {48, 51, 30};
    // Held this time, yet its expected text is still empty: array fields aren't displayed whether
    // or not the list has a value. The readable form of the position comes from GPSLatitudeRAT.
    list.setVariant(QStringLiteral("GPSLatitude"), 0, QVariant::fromValue(float2Array(3, 1, latitude)));

    struct Case
    {
        const char *key;
        const char *text;
    };
    // Texts are compared exactly, including blanks and units: the 35 mm focal length has a leading
    // blank, whereas the ISO value is a bare number.
    const Case cases[] = {
        {"TIFFTAG_EXPOSEURETIME", "1/250 sec"},
        {"TIFFTAG_FNUMBER", "f/5.7"},
        {"TIFFTAG_FL35", " 50 mm"},
        {"TIFFTAG_ISO", "400"},
        {"TIFFTAG_MAKE", "Canon"},
        {"GPSLatitudeRAT", "48/1,51/1,30/1"},
        {"TIFFTAG_EXPOSUREBIASRAT", "-1 1/3 EV"},
        {"GPSLatitude", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(list.getDisplayValue(QString::fromLatin1(c.key)), QString::fromUtf8(c.text));
    }
}
