#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

class JpegMarkerWalk;
class QIODevice;

// The Multi-Picture index that camera JPEGs carry in an APP2 segment ("MPF\0"): the pictures
// stored one after another in the file (the main one, a large thumbnail of it, the other views of
// a stereo pair or a panorama), and of those the large thumbnail that can stand in for the main
// picture while it decodes.
//
// Outside data: every count, offset and length is checked against the segment and the file
// before it is used, in 64-bit arithmetic (the index's 32-bit fields cannot overflow it). Only the
// index's own directory is read, never the directory it chains to, so no offset can lead round in
// a loop; a picture that lies over the main one (which the file itself would answer) is refused.
namespace jpegmultipicture {

// The picture types the index names in the low 24 bits of an entry's attribute.
constexpr quint32 kLargeThumbnailVga = 0x010001;
constexpr quint32 kLargeThumbnailFullHd = 0x010002;
constexpr quint32 kPrimaryImage = 0x030000;

struct Picture
{
    quint32 attribute = 0; // flags (bits 27-31), format (24-26, 0 for JPEG) and type (0-23)
    qint64 position = 0;   // in the file: 0 for the first picture, else the segment's origin plus the offset
    qint64 length = 0;

    quint32 type() const { return attribute & 0xFFFFFF; }
    quint32 format() const { return (attribute >> 24) & 0x7; }
};

struct Index
{
    QList<Picture> pictures; // in the index's order; empty when error says why
    QString error;
};

// The index of an MPF segment: origin is the file position of the payload's byte order mark (right
// after "MPF\0"), which the offsets count from, payload the segment's bytes from there on, fileSize
// the file's. A picture that does not lie wholly inside the file, or a second one at the first
// one's place, makes the whole index an error: such a file was cut or rewritten.
Index parseIndex(const QByteArray &payload, qint64 origin, qint64 fileSize);

// The orientation (TIFF tag 274) of a TIFF structure's first directory, as an EXIF block holds
// it; 0 when the block names none or cannot be read.
int exifOrientation(const QByteArray &tiff);

struct LargeThumbnail
{
    qint64 position = 0;
    qint64 length = 0;
    QSize size;     // its stored pixels
    QString reason; // why there is none, when length is 0

    bool found() const { return length > 0; }
};

// The large thumbnail of the JPEG on device (whose markers walk found, the device open for reading
// and left wherever the reads end) that stands in for its main picture: a baseline JPEG stream of 8
// bits, one or three components, that begins with its start-of-image marker, reaches its scan and
// ends with its end-of-image marker inside the file; its pixels of the main picture's shape within
// 1 % (it is shown turned as the main picture is, so it must be stored as that is); and, when it
// carries its own orientation, the main picture's. The full-HD one goes before the VGA one. Only
// the segment, the thumbnail's header and its last two bytes are read.
LargeThumbnail findLargeThumbnail(QIODevice &device, const JpegMarkerWalk &walk);

} // namespace jpegmultipicture
