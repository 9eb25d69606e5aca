#include "JpegMarkerWalk.h"

#include <QIODevice>
#include <QMap>

namespace {

constexpr int kSOI = 0xD8;
constexpr int kEOI = 0xD9;
constexpr int kSOS = 0xDA;
constexpr int kAPP1 = 0xE1;
constexpr int kAPP2 = 0xE2;

// Markers that stand alone, without a length: TEM and the restart markers.
bool standsAlone(int marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The start-of-frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
bool isStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

const QByteArray kExifSignature("Exif\0\0", 6);
const QByteArray kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray kIccSignature("ICC_PROFILE\0", 12);
const QByteArray kMpfSignature("MPF\0", 4);

} // namespace

JpegMarkerWalk::JpegMarkerWalk(QIODevice &device) : m_device(device)
{
    m_size = m_device.size();
    walk();
}

void JpegMarkerWalk::walk()
{
    if (!m_device.seek(0)) {
        m_error = QStringLiteral("cannot seek to the start");
        return;
    }
    char c0 = 0, c1 = 0;
    if (!m_device.getChar(&c0) || !m_device.getChar(&c1) || quint8(c0) != 0xFF || quint8(c1) != kSOI) {
        m_error = QStringLiteral("no start-of-image marker");
        return;
    }
    m_isJpeg = true;

    char c = 0;
    // Bytes between segments that are no marker are passed over, but not without end: a file of
    // a JPEG's first two bytes and gigabytes of zeros is no picture to read byte by byte.
    constexpr qint64 kMostExtraneous = 1 << 20;
    qint64 extraneous = 0;
    while (m_device.getChar(&c)) {
        if (quint8(c) != 0xFF) {
            if (++extraneous > kMostExtraneous) {
                m_error = QStringLiteral("more than 1 MiB of bytes between segments");
                return;
            }
            continue;
        }
        // Fill bytes: any number of 0xFF before the marker.
        do {
            if (!m_device.getChar(&c)) {
                m_error = QStringLiteral("the stream ends inside a marker");
                return;
            }
        } while (quint8(c) == 0xFF);
        const int marker = quint8(c);
        if (marker == 0x00 || standsAlone(marker))
            continue;
        if (marker == kEOI) {
            m_complete = true;
            return;
        }
        char lengthBytes[2];
        if (m_device.read(lengthBytes, 2) != 2) {
            m_error = QStringLiteral("the stream ends inside a segment length");
            return;
        }
        const int length = quint8(lengthBytes[0]) << 8 | quint8(lengthBytes[1]);
        if (length < 2) {
            m_error = QStringLiteral("a segment length below 2");
            return;
        }
        Segment segment;
        segment.marker = marker;
        segment.payload = m_device.pos();
        segment.length = length - 2;
        if (segment.payload + segment.length > m_size) {
            m_error = QStringLiteral("the stream ends inside a segment");
            return;
        }
        m_segments.append(segment);
        if (isStartOfFrame(marker) && m_width == 0 && segment.length >= 6) {
            char frame[6];
            if (m_device.read(frame, 6) != 6) {
                m_error = QStringLiteral("the frame header cannot be read");
                return;
            }
            m_precision = quint8(frame[0]);
            m_height = quint8(frame[1]) << 8 | quint8(frame[2]);
            m_width = quint8(frame[3]) << 8 | quint8(frame[4]);
            m_components = quint8(frame[5]);
        }
        if (marker == kSOS) {
            m_complete = true;
            return;
        }
        if (!m_device.seek(segment.payload + segment.length)) {
            m_error = QStringLiteral("cannot seek past a segment");
            return;
        }
    }
    m_error = QStringLiteral("the stream ends before its first scan");
}

QByteArray JpegMarkerWalk::payload(const Segment &segment, qint64 from, qint64 count) const
{
    count = qMin(count, segment.length - from);
    if (from < 0 || count <= 0 || !m_device.seek(segment.payload + from))
        return {};
    QByteArray bytes = m_device.read(count);
    return bytes.size() == count ? bytes : QByteArray();
}

bool JpegMarkerWalk::startsWith(const Segment &segment, const QByteArray &signature) const
{
    return segment.length >= signature.size() && payload(segment, 0, signature.size()) == signature;
}

bool JpegMarkerWalk::exifBlock(qint64 &position, qint64 &length) const
{
    for (const Segment &segment : m_segments) {
        if (segment.marker == kAPP1 && startsWith(segment, kExifSignature)) {
            position = segment.payload + kExifSignature.size();
            length = segment.length - kExifSignature.size();
            return true;
        }
    }
    return false;
}

bool JpegMarkerWalk::mpfIndex(qint64 &position, qint64 &length) const
{
    for (const Segment &segment : m_segments) {
        if (segment.marker == kAPP2 && startsWith(segment, kMpfSignature)) {
            position = segment.payload + kMpfSignature.size();
            length = segment.length - kMpfSignature.size();
            return true;
        }
    }
    return false;
}

QByteArray JpegMarkerWalk::xmpPacket() const
{
    for (const Segment &segment : m_segments)
        if (segment.marker == kAPP1 && startsWith(segment, kXmpSignature))
            return payload(segment, kXmpSignature.size(), segment.length);
    return {};
}

QByteArray JpegMarkerWalk::iccProfile() const
{
    // Sequence number -> data; the header after the signature is the sequence number (from 1)
    // and the number of segments.
    QMap<int, QByteArray> parts;
    int count = 0;
    for (const Segment &segment : m_segments) {
        if (segment.marker != kAPP2 || segment.length < kIccSignature.size() + 2 || !startsWith(segment, kIccSignature))
            continue;
        const QByteArray header = payload(segment, kIccSignature.size(), 2);
        if (header.size() != 2)
            return {};
        const int sequence = quint8(header[0]);
        const int total = quint8(header[1]);
        if (sequence == 0 || total == 0 || sequence > total || (count && total != count) || parts.contains(sequence))
            return {};
        count = total;
        parts.insert(sequence, payload(segment, kIccSignature.size() + 2, segment.length));
    }
    if (count == 0 || parts.size() != count)
        return {};
    QByteArray profile;
    for (const QByteArray &part : std::as_const(parts))
        profile += part;
    return profile;
}
