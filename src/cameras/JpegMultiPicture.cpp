#include "JpegMultiPicture.h"

#include "JpegMarkerWalk.h"

#include <QIODevice>

#include <cmath>
#include <optional>

namespace jpegmultipicture {

namespace {

constexpr quint16 kMpEntryTag = 0xB002;
constexpr quint16 kNumberOfImagesTag = 0xB001;
constexpr quint16 kOrientationTag = 274;
constexpr quint16 kTypeShort = 3;
constexpr quint16 kTypeLong = 4;
constexpr quint16 kTypeUndefined = 7;
constexpr qint64 kEntryBytes = 16;
constexpr qint64 kDirectoryEntryBytes = 12;
// An EXIF block fills one APP1 segment at most.
constexpr qint64 kLongestExifBlock = 65533;
constexpr double kAspectTolerance = 0.01;

// The TIFF-structured bytes of an MPF segment or an EXIF block, read in the byte order of their
// header. Every read says whether the bytes were there.
class TiffBytes
{
public:
    explicit TiffBytes(const QByteArray &bytes) : m_bytes(bytes)
    {
        if (m_bytes.size() < 8)
            return;
        const char *b = m_bytes.constData();
        if (b[0] == 'I' && b[1] == 'I' && quint8(b[2]) == 42 && b[3] == 0)
            m_littleEndian = true;
        else if (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && quint8(b[3]) == 42)
            m_littleEndian = false;
        else
            return;
        m_valid = true;
    }

    bool valid() const { return m_valid; }
    qint64 size() const { return m_bytes.size(); }

    std::optional<quint32> u32(qint64 at) const
    {
        if (at < 0 || at + 4 > size())
            return std::nullopt;
        const auto *b = reinterpret_cast<const quint8 *>(m_bytes.constData() + at);
        return m_littleEndian ? quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24
                              : quint32(b[3]) | quint32(b[2]) << 8 | quint32(b[1]) << 16 | quint32(b[0]) << 24;
    }
    std::optional<quint16> u16(qint64 at) const
    {
        if (at < 0 || at + 2 > size())
            return std::nullopt;
        const auto *b = reinterpret_cast<const quint8 *>(m_bytes.constData() + at);
        return m_littleEndian ? quint16(b[0] | b[1] << 8) : quint16(b[1] | b[0] << 8);
    }

    struct Entry
    {
        quint16 type = 0;
        quint32 count = 0;
        qint64 at = 0; // where the entry's value or value offset lies
    };
    // The entry of the first directory with the tag; none when the directory or the entry is not
    // wholly there.
    std::optional<Entry> firstDirectoryEntry(quint16 tag) const
    {
        if (!m_valid)
            return std::nullopt;
        const std::optional<quint32> directory = u32(4);
        if (!directory)
            return std::nullopt;
        const std::optional<quint16> count = u16(qint64(*directory));
        if (!count)
            return std::nullopt;
        const qint64 first = qint64(*directory) + 2;
        if (first + qint64(*count) * kDirectoryEntryBytes > size())
            return std::nullopt;
        for (qint64 i = 0; i < *count; ++i) {
            const qint64 at = first + i * kDirectoryEntryBytes;
            if (*u16(at) != tag)
                continue;
            return Entry{*u16(at + 2), *u32(at + 4), at + 8};
        }
        return std::nullopt;
    }

private:
    const QByteArray &m_bytes;
    bool m_littleEndian = true;
    bool m_valid = false;
};

Index failed(const QString &why)
{
    Index index;
    index.error = why;
    return index;
}

// A read-only view of a range of another device, from its position 0; the walk over a picture
// stored inside a file reads the picture as if it were a file of its own.
class RangeDevice : public QIODevice
{
public:
    RangeDevice(QIODevice &device, qint64 start, qint64 length) : m_device(device), m_start(start), m_length(length)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 count = std::min(maxSize, m_length - at);
        if (count <= 0)
            return 0;
        if (!m_device.seek(m_start + at))
            return -1;
        return m_device.read(data, count);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_device;
    const qint64 m_start;
    const qint64 m_length;
};

QByteArray readAt(QIODevice &device, qint64 position, qint64 length)
{
    if (position < 0 || length <= 0 || position + length > device.size() || !device.seek(position))
        return {};
    QByteArray bytes = device.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// The orientation of the EXIF block the walk found on device; 0 without one.
int orientationOf(QIODevice &device, const JpegMarkerWalk &walk)
{
    qint64 position = 0, length = 0;
    if (!walk.exifBlock(position, length) || length > kLongestExifBlock)
        return 0;
    return exifOrientation(readAt(device, position, length));
}

// The first start-of-frame segment's marker; 0 without one.
int frameMarkerOf(const JpegMarkerWalk &walk)
{
    for (const JpegMarkerWalk::Segment &segment : walk.segments())
        if (segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 && segment.marker != 0xC8
            && segment.marker != 0xCC)
            return segment.marker;
    return 0;
}

// Why the picture at candidate cannot stand in for the main picture of the walk; empty when it can.
QString unsoundness(QIODevice &device, const JpegMarkerWalk &main, const Picture &candidate, QSize &size)
{
    RangeDevice range(device, candidate.position, candidate.length);
    const JpegMarkerWalk walk(range);
    if (!walk.isJpeg())
        return QStringLiteral("the thumbnail does not start with a start-of-image marker");
    if (!walk.complete())
        return QStringLiteral("the thumbnail's header: %1").arg(walk.error());
    if (frameMarkerOf(walk) != 0xC0 || walk.precision() != 8 || (walk.components() != 1 && walk.components() != 3))
        return QStringLiteral("the thumbnail is no baseline JPEG of 8 bits");
    if (walk.width() <= 0 || walk.height() <= 0)
        return QStringLiteral("the thumbnail has no size");
    // A thumbnail is smaller than its picture: a larger one would cost more to decode than the
    // picture it stands in for, and no camera writes one.
    if (walk.width() > main.width() || walk.height() > main.height())
        return QStringLiteral("the thumbnail (%1 x %2) is larger than the picture").arg(walk.width()).arg(walk.height());
    if (readAt(device, candidate.position + candidate.length - 2, 2) != QByteArray("\xFF\xD9", 2))
        return QStringLiteral("the thumbnail does not end with an end-of-image marker");
    const double mainAspect = double(main.width()) / double(main.height());
    const double aspect = double(walk.width()) / double(walk.height());
    if (!(std::abs(aspect - mainAspect) <= kAspectTolerance * mainAspect))
        return QStringLiteral("the thumbnail's shape (%1 x %2) is not the picture's").arg(walk.width()).arg(walk.height());
    const int own = orientationOf(range, walk);
    if (own != 0) {
        const int mainOrientation = orientationOf(device, main);
        if (own != (mainOrientation == 0 ? 1 : mainOrientation))
            return QStringLiteral("the thumbnail is turned otherwise than the picture");
    }
    size = QSize(walk.width(), walk.height());
    return {};
}

} // namespace

Index parseIndex(const QByteArray &payload, qint64 origin, qint64 fileSize)
{
    const TiffBytes tiff(payload);
    if (!tiff.valid())
        return failed(QStringLiteral("no byte order mark"));
    const std::optional<TiffBytes::Entry> entries = tiff.firstDirectoryEntry(kMpEntryTag);
    if (!entries)
        return failed(QStringLiteral("no picture entries"));
    if (entries->type != kTypeUndefined || entries->count == 0 || entries->count % kEntryBytes != 0)
        return failed(QStringLiteral("picture entries of a wrong type or length"));
    const qint64 count = qint64(entries->count) / kEntryBytes;
    if (const std::optional<TiffBytes::Entry> images = tiff.firstDirectoryEntry(kNumberOfImagesTag)) {
        const std::optional<quint32> stated = tiff.u32(images->at);
        if (images->type != kTypeLong || images->count != 1 || !stated || qint64(*stated) != count)
            return failed(QStringLiteral("the number of pictures is not that of the entries"));
    }
    // Sixteen bytes never fit in the entry itself: the value is an offset.
    const std::optional<quint32> table = tiff.u32(entries->at);
    if (!table || qint64(*table) + qint64(entries->count) > tiff.size())
        return failed(QStringLiteral("the picture entries lie outside the segment"));
    Index index;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = qint64(*table) + i * kEntryBytes;
        Picture picture;
        picture.attribute = *tiff.u32(at);
        picture.length = qint64(*tiff.u32(at + 4));
        const qint64 offset = qint64(*tiff.u32(at + 8));
        // The first picture is the file's own; its offset counts from the file's start.
        picture.position = i == 0 ? 0 : origin + offset;
        if (i > 0 && offset == 0)
            return failed(QStringLiteral("a second picture at the first one's place"));
        if (picture.length <= 0 || picture.position + picture.length > fileSize)
            return failed(QStringLiteral("picture %1 lies outside the file").arg(i + 1));
        index.pictures << picture;
    }
    return index;
}

int exifOrientation(const QByteArray &tiff)
{
    const TiffBytes bytes(tiff);
    const std::optional<TiffBytes::Entry> entry = bytes.firstDirectoryEntry(kOrientationTag);
    if (!entry || entry->type != kTypeShort || entry->count != 1)
        return 0;
    const std::optional<quint16> value = bytes.u16(entry->at);
    return value && *value >= 1 && *value <= 8 ? int(*value) : 0;
}

LargeThumbnail findLargeThumbnail(QIODevice &device, const JpegMarkerWalk &walk)
{
    LargeThumbnail none;
    qint64 position = 0, length = 0;
    if (!walk.mpfIndex(position, length)) {
        none.reason = QStringLiteral("no picture index");
        return none;
    }
    if (walk.width() <= 0 || walk.height() <= 0) {
        none.reason = QStringLiteral("the picture has no size");
        return none;
    }
    const Index index = parseIndex(readAt(device, position, length), position, device.size());
    if (!index.error.isEmpty()) {
        none.reason = QStringLiteral("the picture index: %1").arg(index.error);
        return none;
    }
    // The main picture's stream, at least up to the index: a thumbnail there would be the file
    // itself, or a part of it.
    const qint64 mainEnd = std::max(index.pictures.first().length, position + length);
    none.reason = QStringLiteral("no large thumbnail");
    for (const quint32 type : {kLargeThumbnailFullHd, kLargeThumbnailVga}) {
        for (qsizetype i = 1; i < index.pictures.size(); ++i) {
            const Picture &picture = index.pictures[i];
            if (picture.type() != type || picture.format() != 0)
                continue;
            if (picture.position < mainEnd) {
                none.reason = QStringLiteral("the large thumbnail lies over the picture");
                continue;
            }
            QSize size;
            const QString why = unsoundness(device, walk, picture, size);
            if (!why.isEmpty()) {
                none.reason = why;
                continue;
            }
            LargeThumbnail thumbnail;
            thumbnail.position = picture.position;
            thumbnail.length = picture.length;
            thumbnail.size = size;
            return thumbnail;
        }
    }
    return none;
}

} // namespace jpegmultipicture
