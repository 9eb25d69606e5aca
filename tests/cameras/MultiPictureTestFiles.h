#pragma once

// Camera JPEGs made here with a Multi-Picture index naming a large thumbnail stored after the
// main picture, as the cameras write them, for the tests of the index, the preview and the view.

#include "JpegMultiPicture.h"
#include "JpegTestFiles.h"

#include <QByteArray>
#include <QSize>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace lumoratest {

// A baseline colour JPEG of the size (a ramp) from libjpeg, with the segments markers() writes
// before the first scan line.
inline QByteArray encodedJpeg(QSize size, const std::function<void(j_compress_ptr)> &markers = {})
{
    return encodeJpeg(size, 3, [width = size.width()](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE(x);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(y);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(x + y);
        }
    }, markers);
}

inline void put16(QByteArray &bytes, qsizetype at, quint32 value, bool bigEndian)
{
    bytes[at + (bigEndian ? 0 : 1)] = char((value >> 8) & 0xFF);
    bytes[at + (bigEndian ? 1 : 0)] = char(value & 0xFF);
}

inline void put32(QByteArray &bytes, qsizetype at, quint32 value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (bigEndian ? 3 - i : i)] = char((value >> (8 * i)) & 0xFF);
}

// An EXIF block (after "Exif" and two NULs) whose first directory holds only the orientation.
inline QByteArray exifWithOrientation(int orientation)
{
    QByteArray tiff(8 + 2 + 12 + 4, '\0');
    tiff.replace(0, 4, QByteArray("II*\0", 4));
    put32(tiff, 4, 8, false);
    put16(tiff, 8, 1, false);
    put16(tiff, 10, 274, false);
    put16(tiff, 12, 3, false);
    put32(tiff, 14, 1, false);
    put16(tiff, 18, quint32(orientation), false);
    return QByteArray("Exif\0\0", 6) + tiff;
}

// A file as a camera writes it: the main picture with an MPF segment naming itself and a
// thumbnail, then (after a few bytes of padding) the thumbnail. The positions of the segment's
// parts are kept so that a case can damage them.
struct MultiPictureFile
{
    QSize mainSize{600, 400};
    QSize thumbSize{150, 100};
    int mainOrientation = 0;  // 0: no EXIF block
    int thumbOrientation = 0; // 0: no EXIF block
    quint32 thumbType = jpegmultipicture::kLargeThumbnailFullHd;
    bool bigEndian = false;

    QByteArray bytes;
    qsizetype origin = 0;      // the segment's byte order mark
    qsizetype entries = 0;     // the first picture entry
    qsizetype thumbnail = 0;   // the thumbnail's first byte
    qsizetype thumbLength = 0;

    // The offsets of the segment's payload from its byte order mark.
    static constexpr int kDirectoryCount = 8;
    static constexpr int kEntryTableOffset = 50;

    QByteArray make()
    {
        const QByteArray thumb = encodedJpeg(thumbSize, [&](j_compress_ptr cinfo) {
            if (thumbOrientation != 0) {
                const QByteArray exif = exifWithOrientation(thumbOrientation);
                jpeg_write_marker(cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()), unsigned(exif.size()));
            }
        });
        QByteArray index = mpfPayload(0, 0, 0);
        const QByteArray main = encodedJpeg(mainSize, [&](j_compress_ptr cinfo) {
            if (mainOrientation != 0) {
                const QByteArray exif = exifWithOrientation(mainOrientation);
                jpeg_write_marker(cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()), unsigned(exif.size()));
            }
            jpeg_write_marker(cinfo, JPEG_APP0 + 2, reinterpret_cast<const JOCTET *>(index.constData()), unsigned(index.size()));
        });
        origin = main.indexOf(QByteArray("MPF\0", 4)) + 4;
        const QByteArray padding(7, '\0');
        thumbnail = main.size() + padding.size();
        thumbLength = thumb.size();
        index = mpfPayload(quint32(main.size()), quint32(thumbnail - origin), quint32(thumb.size()));
        bytes = main + padding + thumb;
        bytes.replace(origin - 4, index.size(), index);
        entries = origin + kEntryTableOffset;
        return bytes;
    }

private:
    QByteArray mpfPayload(quint32 mainLength, quint32 thumbOffset, quint32 thumbLength) const
    {
        const bool be = bigEndian;
        QByteArray payload(4 + kEntryTableOffset + 32, '\0');
        payload.replace(0, 4, QByteArray("MPF\0", 4));
        QByteArray tiff(kEntryTableOffset + 32, '\0');
        tiff.replace(0, 4, be ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4));
        put32(tiff, 4, kDirectoryCount, be);
        put16(tiff, 8, 3, be);
        const struct
        {
            quint16 tag, type;
            quint32 count, value;
        } directory[] = {{0xB000, 7, 4, 0}, {0xB001, 4, 1, 2}, {0xB002, 7, 32, kEntryTableOffset}};
        for (int i = 0; i < 3; ++i) {
            const qsizetype at = 10 + i * 12;
            put16(tiff, at, directory[i].tag, be);
            put16(tiff, at + 2, directory[i].type, be);
            put32(tiff, at + 4, directory[i].count, be);
            if (i == 0)
                tiff.replace(at + 8, 4, QByteArray("0100"));
            else
                put32(tiff, at + 8, directory[i].value, be);
        }
        // The next directory's offset stays 0; then the two entries.
        put32(tiff, kEntryTableOffset, 0x20030000, be);
        put32(tiff, kEntryTableOffset + 4, mainLength, be);
        put32(tiff, kEntryTableOffset + 16, thumbType, be);
        put32(tiff, kEntryTableOffset + 20, thumbLength, be);
        put32(tiff, kEntryTableOffset + 24, thumbOffset, be);
        payload.replace(4, tiff.size(), tiff);
        return payload;
    }
};

} // namespace lumoratest
