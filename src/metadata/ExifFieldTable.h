#pragma once

#include <span>

// The metadata field table as data: one row per field of an image's metadata list, in the order
// in which ExifList::buildFactoryDefaults registers them (which sets each field's index). Ids and
// keys are stored data that readers, writers, sidecars and plug-ins rely on; they keep their
// historical spellings ("TIFFTAG_EXPOSEURETIME", "exif:BitSPerSample").
namespace exiffields {

// Which texts of a row are translated when the table is built.
enum Translated : unsigned char {
    kNone = 0,
    kLabel = 1,
    kSection = 2,
    kDescription = 4,
};

// The array defaults of the GPS fields, built when the table is built.
enum ArrayDefault : int {
    kNoArray = -1,
    kGpsVersionDefault,  // int2Array 4 x 1: 0, 0, 0, 2
    kCoordinateDefault,  // float2Array 3 x 1: 0, 0, 0
    kMeasureModeDefault, // int2Array 1 x 1: 0
};

struct Default
{
    double number;     // int and double fields
    const char *text;  // string fields
    int array;         // variant fields: an ArrayDefault
};

struct Row
{
    int id;
    int type; // OptionTable::optionType
    const char *key;
    const char *label;
    const char *section;
    const char *description; // the field's XMP property "prefix:name", or a plain text
    unsigned char translated;
    Default defaultValue;
    // The field's number in its source (EXIF/TIFF tag, IPTC record-2 dataset, maker tag), 0 when
    // none. Kept with the row for reference; the option table does not hold it.
    int sourceTag;
    unsigned int flags;
};

std::span<const Row> rows();

} // namespace exiffields
