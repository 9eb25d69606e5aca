#include "JpegStreamEnd.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr qint64 kStreamBlock = 64 * 1024;
constexpr int kStreamEndMarker = 0xD9;

bool carriesNoLength(int marker)
{
    // TEM, RST0..RST7, SOI, EOI carry no length.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// The device's bytes read a block at a time from a position, never past the limit.
class StreamBlockReader
{
public:
    StreamBlockReader(QIODevice &device, qint64 from, qint64 limit) : m_device(device), m_position(from), m_limit(limit) {}

    qint64 position() const { return m_position; }

    // The next byte, or -1 at the limit or a failed read.
    int next()
    {
        if (m_at == m_filled && !fill())
            return -1;
        ++m_position;
        return static_cast<unsigned char>(m_block[m_at++]);
    }

    // Passes over bytes up to the next 0xFF, which is then the next byte; false at the limit.
    bool skipToFF()
    {
        for (;;) {
            if (m_at == m_filled && !fill())
                return false;
            const void *found = std::memchr(m_block + m_at, 0xFF, size_t(m_filled - m_at));
            if (found) {
                const qint64 offset = static_cast<const char *>(found) - (m_block + m_at);
                m_at += offset;
                m_position += offset;
                return true;
            }
            m_position += m_filled - m_at;
            m_at = m_filled;
        }
    }

    // Passes over count bytes; false when they do not lie before the limit.
    bool skip(qint64 count)
    {
        const qint64 buffered = std::min<qint64>(count, m_filled - m_at);
        m_at += buffered;
        m_position += buffered;
        count -= buffered;
        if (count == 0)
            return true;
        if (m_position + count > m_limit)
            return false;
        m_position += count;
        m_at = m_filled = 0;
        return true;
    }

private:
    bool fill()
    {
        const qint64 wanted = std::min<qint64>(kStreamBlock, m_limit - m_position);
        if (wanted <= 0 || !m_device.seek(m_position))
            return false;
        const qint64 got = m_device.read(m_block, wanted);
        if (got <= 0)
            return false;
        m_at = 0;
        m_filled = got;
        return true;
    }

    QIODevice &m_device;
    qint64 m_position;
    qint64 m_limit;
    char m_block[kStreamBlock];
    qint64 m_at = 0;
    qint64 m_filled = 0;
};

} // namespace

qint64 jpegStreamEnd(QIODevice &device, qint64 from, qint64 limit)
{
    if (from < 0 || limit <= from)
        return -1;
    const auto reader = std::make_unique<StreamBlockReader>(device, from, limit);
    for (;;) {
        if (!reader->skipToFF())
            return -1;
        reader->next(); // the 0xFF
        int marker = reader->next();
        // Fill bytes: any number of 0xFF before a marker.
        while (marker == 0xFF)
            marker = reader->next();
        if (marker < 0)
            return -1;
        if (marker == kStreamEndMarker)
            return reader->position();
        // A stuffed zero or a restart marker inside entropy-coded data, or a lone marker.
        if (marker == 0x00 || carriesNoLength(marker))
            continue;
        const int high = reader->next();
        const int low = reader->next();
        if (high < 0 || low < 0)
            return -1;
        const int length = high << 8 | low;
        if (length < 2 || !reader->skip(length - 2))
            return -1;
    }
}

qint64 jpegStreamBound(int width, int height, int components)
{
    const qint64 rows = height > 0 ? height : 65535;
    return qint64(std::max(width, 1)) * rows * std::max(components, 1) * 16 + (qint64(1) << 20);
}
