/*
 * Walks the directory chain of a TIFF-based raw file, with up to eight sub-directories of each, to
 * find where the farthest image block ends, the longest embedded JPEG and the picture size
 * recorded in EXIF. tiffRawExtent parses each directory for a fixed set of tags, and look folds it
 * into one shared result through values, which unpacks an entry into a list. Faults are caught at
 * the level where they arise, so a damaged file still yields what was read before.
 */
#include "TiffRawExtent.h"

#include "MError.h"
#include "Tiffer.h"

#include <QIODevice>
#include <QList>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {

enum : unsigned short {
    kCompression = 259,
    kStripOffsets = 273,
    kStripByteCounts = 279,
    kSubIfds = 330,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kJpegOffset = 513,
    kJpegLength = 514,
    kExifIfd = 34665,
    kPixelXDimension = 40962,
    kPixelYDimension = 40963,
};

// A damaged file may declare any count; no raw file read here has more strips or directories.
constexpr unsigned kMostValues = 65536;
constexpr int kMostSubIfds = 8;

// Gives an entry's values as 32-bit numbers whether stored as 16 or 32 bits: six bytes of 16-bit
// data give three values. A missing entry, another width or a failed read gives an empty list.
QList<quint32> values(const Tiffer::IfdBase &directory, unsigned short tag)
{
    QList<quint32> out;
    if (!directory.contains(tag))
        return out;
    const QVariant single = directory.value(tag);
    if (single.isValid()) {
        out.append(single.toUInt());
        return out;
    }
    const Tiffer::TagData *data = directory.tagData().value(tag);
    const int width = data ? Tiffer::typeWidth(data->type()) : 0;
    // The count is checked before the read, so a damaged entry cannot ask for a huge buffer.
    if ((width != 2 && width != 4) || data->size() > kMostValues)
        return out;
    QByteArray bytes;
    if (directory.read(tag, bytes, true) <= 0)
        return out;
    const qsizetype count = bytes.size() / width;
    for (qsizetype i = 0; i < count; ++i)
        out.append(width == 2 ? quint32(reinterpret_cast<const quint16 *>(bytes.constData())[i])
                              : reinterpret_cast<const quint32 *>(bytes.constData())[i]);
    return out;
}

bool startsAsJpeg(QIODevice &file, qint64 offset)
{
    char marker[2];
    // Moves the file position, so a caller has to seek before its next read.
    return file.seek(offset) && file.read(marker, 2) == 2 && quint8(marker[0]) == 0xFF && quint8(marker[1]) == 0xD8;
}

// A thumbnail of the directory chain (a CR2's second directory, 160 x 120) is no preview: the
// file's preview is a JPEG directory of its own or a sub-directory's JPEG.
void look(const Tiffer::IfdBase &directory, QIODevice &file, TiffRawExtent &extent, bool inChain)
{
    const qint64 size = file.size();
    const auto blocks = [&](unsigned short offsets, unsigned short lengths) {
        const QList<quint32> at = values(directory, offsets), length = values(directory, lengths);
        // Offsets without a matching length are ignored when the two lists differ in size.
        for (qsizetype i = 0; i < std::min(at.size(), length.size()); ++i) {
            const qint64 start = directory.dataOffset(at[i]);
            // Not limited to the file size: a block at 1000 of length 500 gives 1500 even in a
            // file of 1200 bytes, so the end can exceed the size.
            extent.dataEnd = std::max(extent.dataEnd, start + qint64(length[i]));
        }
        return std::make_pair(at, length);
    };
    const auto [strips, stripLengths] = blocks(kStripOffsets, kStripByteCounts);
    blocks(kTileOffsets, kTileByteCounts);
    const auto [jpeg, jpegLength] = blocks(kJpegOffset, kJpegLength);
    const auto offerPreview = [&](qint64 start, qint64 length) {
        // The longest JPEG wins, and the first found stays on a tie. The sum is 64-bit, so a large
        // offset plus length cannot wrap past the size test.
        if (length > extent.previewLength && start > 0 && start + length <= size && startsAsJpeg(file, start)) {
            extent.previewOffset = start;
            extent.previewLength = length;
        }
    };
    if (!inChain && !jpeg.isEmpty() && !jpegLength.isEmpty())
        offerPreview(directory.dataOffset(jpeg[0]), jpegLength[0]);
    // A JPEG-compressed directory of one strip holds a whole JPEG (a CR2's first directory).
    if (directory.value(kCompression).toUInt() == 6 && strips.size() == 1 && stripLengths.size() == 1)
        offerPreview(directory.dataOffset(strips[0]), stripLengths[0]);
}

} // namespace

TiffRawExtent tiffRawExtent(QIODevice &file)
{
    TiffRawExtent extent;
    const QSet<unsigned short> wanted{kCompression, kStripOffsets, kStripByteCounts, kSubIfds,   kTileOffsets,
                                      kTileByteCounts, kJpegOffset,  kJpegLength,      kExifIfd};
    try {
        Tiffer structure(file, 0);
        for (int n = 0; n < structure.numIfds(); ++n) {
            Tiffer::Ifd *directory = structure.ifd(n);
            directory->parse(wanted, false);
            // Set once one directory has parsed, and kept if a later one fails.
            extent.read = true;
            look(*directory, file, extent, true);
            if (n == 0 && directory->value(kExifIfd).isValid()) {
                // Caught here so that a broken EXIF directory does not end the walk over the
                // others.
                try {
                    Tiffer::Ifd exif(file, directory->value(kExifIfd).toUInt(), structure.baseOffset(),
                                     structure.littleEndian(), 0);
                    exif.parse({kPixelXDimension, kPixelYDimension}, false);
                    extent.pictureWidth = exif.value(kPixelXDimension).toInt();
                    extent.pictureHeight = exif.value(kPixelYDimension).toInt();
                } catch (const MError &) {
                    // No size recorded.
                }
            }
            const QList<quint32> children = values(*directory, kSubIfds);
            // Only one level is followed: sub-directories of a child are not visited.
            for (qsizetype i = 0; i < std::min<qsizetype>(children.size(), kMostSubIfds); ++i) {
                try {
                    Tiffer::Ifd child(file, children[i], structure.baseOffset(), structure.littleEndian(), 0);
                    child.parse(wanted, false);
                    look(child, file, extent, false);
                } catch (const MError &) {
                    // A sub-directory that lies past the end adds nothing.
                }
            }
        }
    } catch (const MError &) {
        // What the directories read before the fault said stays.
    }
    return extent;
}
