#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// The marker segments of a JPEG stream's header, from the start-of-image marker to the first
// start-of-scan (or end-of-image) marker, read straight from a device without decoding anything:
// where each segment's payload lies, the frame's size from its start-of-frame segment, and the
// metadata the generic JPEG reader takes from the application segments (the EXIF block's place,
// the XMP packet, the ICC profile joined from its segments).
//
// Outside data: every length is checked against the device's size before the walk seeks past it
// or reads a payload, and only the payloads asked for are read. Bytes between segments that are
// no marker are passed over, as decoders do. A stream cut short keeps the segments that lie
// wholly inside it and says so.
class JpegMarkerWalk
{
public:
    struct Segment
    {
        int marker = 0;      // the marker's second byte (0xE1 for APP1)
        qint64 payload = 0;  // device position of the payload (after the two length bytes)
        qint64 length = 0;   // payload bytes
    };

    // Walks the device from its start. The device must be open for reading.
    explicit JpegMarkerWalk(QIODevice &device);

    // False when the stream does not start with the start-of-image marker.
    bool isJpeg() const { return m_isJpeg; }
    // True when the walk reached a start-of-scan or end-of-image marker.
    bool complete() const { return m_complete; }
    // Why the walk stopped early; empty when it is complete.
    const QString &error() const { return m_error; }
    const QList<Segment> &segments() const { return m_segments; }

    // From the first start-of-frame segment; 0 without one.
    int width() const { return m_width; }
    int height() const { return m_height; }
    int precision() const { return m_precision; }
    int components() const { return m_components; }

    // The TIFF structure of the first EXIF segment (after "Exif" and two NULs): its device
    // position and length; false without one.
    bool exifBlock(qint64 &position, qint64 &length) const;
    // The Multi-Picture index of the first MPF segment (after "MPF" and a NUL, from its byte order
    // mark, which its offsets count from): its device position and length; false without one.
    bool mpfIndex(qint64 &position, qint64 &length) const;
    // The packet of the first XMP segment; empty without one.
    QByteArray xmpPacket() const;
    // The ICC profile joined from its segments in sequence order; empty unless every segment of
    // one consistent sequence is there.
    QByteArray iccProfile() const;

private:
    void walk();
    QByteArray payload(const Segment &segment, qint64 from, qint64 count) const;
    bool startsWith(const Segment &segment, const QByteArray &signature) const;

    QIODevice &m_device;
    qint64 m_size = 0;
    bool m_isJpeg = false;
    bool m_complete = false;
    QString m_error;
    QList<Segment> m_segments;
    int m_width = 0;
    int m_height = 0;
    int m_precision = 0;
    int m_components = 0;
};
