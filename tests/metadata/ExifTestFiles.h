#pragma once

// TIFF structures with EXIF, GPS and IPTC data for the tests of the metadata readers and writer,
// and the ways the readers are handed them.

#include "ExifFieldTable.h"
#include "ExifList.h"
#include "OptionTable.h"
#include "TiffOnBytes.h"
#include "TiffTestFiles.h"

#include <QBuffer>

#include <tiffio.h>

#include <map>
#include <memory>

namespace lumoratest {

// A libtiff handle on the bytes; "rh" opens header-only, as a JPEG's EXIF block is opened. Null
// when libtiff refuses the bytes.
inline TIFF *openTiffBytes(const QByteArray &bytes, const char *mode = "rh")
{
    return openTiffOnBytes(bytes, "test", mode);
}

// An IPTC record holding the title "Tree" and the keywords x and y.
inline QByteArray iptcRecord()
{
    return QByteArray("\x1C\x02\x05\x00\x04Tree"
                      "\x1C\x02\x19\x00\x01x"
                      "\x1C\x02\x19\x00\x01y",
                      21);
}

// A camera file's structure: directory 0 (with or without an image), the EXIF directory, the
// GPS directory and a second directory with a thumbnail's position. Every value differs
// between the byte orders' readings.
inline QByteArray cameraStructure(const TiffBytes &b, bool withImage)
{
    std::vector<TestEntry> first = {asciiEntry(271, "Camera Maker"),
                                    asciiEntry(272, "Model 7"),
                                    asciiEntry(306, "2021:03:04 05:06:07"),
                                    asciiEntry(305, "Firmware 1.2"),
                                    asciiEntry(270, "A description"),
                                    asciiEntry(33432, "Copyright holder"),
                                    shortEntry(b, 274, {6}),
                                    rationalEntry(b, 282, {{300, 1}}),
                                    rationalEntry(b, 283, {{3000000000u, 10000000}}),
                                    shortEntry(b, 296, {2}),
                                    // IPTC as LONG words, padded to a whole word.
                                    TestEntry{33723, 4, iptcRecord() + QByteArray(3, '\0')},
                                    pointerEntry(34665, 1),
                                    pointerEntry(34853, 2)};
    if (withImage)
        for (const TestEntry &e : imageEntries(b))
            first.push_back(e);
    TestIfd ifd0{first};
    ifd0.next = 3;
    TestIfd exif{{rationalEntry(b, 33434, {{1, 250}}),
                  rationalEntry(b, 33437, {{28, 10}}),
                  shortEntry(b, 34850, {3}),
                  shortEntry(b, 34855, {400}),
                  asciiEntry(36867, "2021:03:04 05:06:08"),
                  asciiEntry(36868, "2021:03:04 05:06:09"),
                  rationalEntry(b, 37377, {{7965784, 1000000}}, true),
                  rationalEntry(b, 37378, {{297, 100}}),
                  rationalEntry(b, 37379, {{-250, 100}}, true),
                  rationalEntry(b, 37380, {{-2, 3}}, true),
                  rationalEntry(b, 37381, {{3, 1}}),
                  shortEntry(b, 37383, {5}),
                  shortEntry(b, 37384, {4}),
                  shortEntry(b, 37385, {16}),
                  rationalEntry(b, 37386, {{500, 10}}),
                  asciiEntry(37520, "12"),
                  asciiEntry(37521, "34"),
                  asciiEntry(37522, "56"),
                  shortEntry(b, 41495, {2}),
                  TestEntry{41729, 7, QByteArray("\x01", 1)},
                  // 2 x 2 cells 0 1 1 2, the counts in the file's byte order.
                  TestEntry{41730, 7, b.u16({2, 2}) + QByteArray("\x00\x01\x01\x02", 4)},
                  shortEntry(b, 41986, {1}),
                  shortEntry(b, 41987, {1}),
                  shortEntry(b, 41989, {75}),
                  shortEntry(b, 41990, {2}),
                  shortEntry(b, 41992, {1}),
                  shortEntry(b, 41993, {2}),
                  shortEntry(b, 41994, {1}),
                  shortEntry(b, 41996, {3})}};
    TestIfd gps{{TestEntry{0, 1, QByteArray("\x02\x03\x00\x00", 4)},
                 asciiEntry(1, "N"),
                 rationalEntry(b, 2, {{47, 1}, {30, 1}, {1234, 100}}),
                 asciiEntry(3, "W"),
                 rationalEntry(b, 4, {{122, 1}, {15, 1}, {3000, 1000}}),
                 TestEntry{5, 1, QByteArray("\x01", 1)},
                 rationalEntry(b, 6, {{12345, 10}}),
                 rationalEntry(b, 7, {{12, 1}, {30, 1}, {4550, 100}}),
                 asciiEntry(8, "05"),
                 asciiEntry(9, "A"),
                 asciiEntry(10, "3"),
                 asciiEntry(18, "WGS-84"),
                 asciiEntry(29, "2021:03:04")}};
    TestIfd second{{shortEntry(b, 259, {6}), longEntry(b, 513, {4000}), longEntry(b, 514, {1234})}};
    return buildTiff(b, {ifd0, exif, gps, second});
}

// A field's value by key, and whether the list holds it.
inline QString text(const ExifList &list, const char *key)
{
    return list.getString(QLatin1String(key)).qstring();
}
inline double number(const ExifList &list, const char *key)
{
    return list.getDouble(QLatin1String(key));
}
inline bool holds(const ExifList &list, const char *key)
{
    return list.contains(QLatin1String(key), 0);
}

// Every field a list holds, by key, its value as a text whatever its type.
inline std::map<QString, QString> heldFields(const ExifList &list)
{
    std::map<QString, QString> fields;
    for (const exiffields::Row &row : exiffields::rows()) {
        const QString key = QString::fromLatin1(row.key);
        bool found = false;
        QString text;
        switch (row.type) {
        case OptionTable::eInt: text = QString::number(list.getInt(key, 0, found)); break;
        case OptionTable::eDouble: text = QString::number(list.getDouble(key, 0, found), 'g', 17); break;
        case OptionTable::eString: text = list.getString(key, 0, found).qstring(); break;
        default: text = BaseOptionList::myVarToString(list.getVariant(key, 0, found)); break;
        }
        if (found)
            fields[key] = text;
    }
    return fields;
}

} // namespace lumoratest
