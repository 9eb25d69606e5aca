/*
 * Writes and reads values in big-endian order through a JByteStream, attached to a memory device
 * or opened on a file by name. Strings and byte blocks travel as a 32-bit length followed by that
 * many bytes. The destructor swallows whatever closing throws, so a writer who must learn of a
 * failure calls commit first.
 */
#include "QtlessDataStream.h"

#include "JEx.h"
#include "JMemDevice.h"

#include <cstring>
#include <memory>

#include <fcntl.h>

namespace qtless {

QString QFileInfo::baseName(bool)
{
    return QString(m_pathInfo.getTitle(m_path.utf8()));
}

QDataStream::QDataStream(const QByteArray &array, int)
    : m_memDevice(std::make_unique<JMemDevice>(array.data(), array.size()))
{
    m_stream.attach(m_memDevice.get());
    m_stream.setByteOrder(JByteStream::BigEndian);
}

QDataStream::QDataStream(const unsigned char *bytes, int n)
    : m_memDevice(std::make_unique<JMemDevice>(bytes, n, JMemDevice::Borrow))
{
    m_stream.attach(m_memDevice.get());
    m_stream.setByteOrder(JByteStream::BigEndian);
}

// Just the name is taken from file; the stream opens the path itself. m_memDevice stays null,
// which is how commit and device recognise a file stream.
QDataStream::QDataStream(QFile *file, int mode) : m_fileName(file->name())
{
    if (mode & IO_WriteOnly)
        m_stream.openForSave(m_fileName);
    else
        m_stream.open(m_fileName, O_RDONLY);
    m_stream.setByteOrder(JByteStream::BigEndian);
}

QDataStream::~QDataStream()
{
    // The stream goes before the memory device it may be attached to.
    try {
        m_stream.close();
    } catch (...) {
        // Pending output of an abandoned stream has nowhere to go.
    }
}

void QDataStream::commit()
{
    if (m_memDevice)
        m_stream.flush();
    else
        m_stream.commit();
}

// Returns a snapshot held in the stream: later writes do not show in it, and the next call
// replaces it. For a file stream it is empty.
QByteArray *QDataStream::device()
{
    // Flushed first so that the size and bytes read below include pending output.
    m_stream.flush();
    const unsigned size = m_memDevice ? m_memDevice->size() : 0;
    m_deviceContent = QByteArray(int(size));
    if (size > 0)
        std::memcpy(m_deviceContent.data(), m_memDevice->buf(), size);
    return &m_deviceContent;
}

QDataStream &QDataStream::operator<<(std::int32_t value)
{
    m_stream.put32(value);
    return *this;
}

QDataStream &QDataStream::operator<<(std::uint32_t value)
{
    m_stream.putu32(value);
    return *this;
}

QDataStream &QDataStream::operator<<(float value)
{
    m_stream.putf32(value);
    return *this;
}

// The length counts the closing zero: "ab" is written as 3 and then three bytes. A null pointer is
// written as length 0, but "" as length 1 and a zero byte, unlike an empty QString, which gives
// length 0.
QDataStream &QDataStream::operator<<(const char *text)
{
    if (!text)
        return *this << std::uint32_t(0);
    return writeBytes(text, unsigned(std::strlen(text)) + 1);
}

QDataStream &QDataStream::operator<<(const QString &text)
{
    if (text.isEmpty())
        return *this << std::uint32_t(0);
    return writeBytes(text.utf8(), unsigned(text.length()) + 1);
}

QDataStream &QDataStream::writeBytes(const char *bytes, unsigned n)
{
    m_stream.putu32(n);
    m_stream.write8(bytes, n);
    return *this;
}

QDataStream &QDataStream::operator>>(std::int32_t &value)
{
    value = m_stream.get32();
    return *this;
}

QDataStream &QDataStream::operator>>(std::uint32_t &value)
{
    value = m_stream.getu32();
    return *this;
}

QDataStream &QDataStream::operator>>(float &value)
{
    value = m_stream.getf32();
    return *this;
}

void QDataStream::requireBytes(std::uint64_t n)
{
    if (n > m_stream.bytesLeft())
        throw JEx(QObject::tr("Unexpected end of file"));
}

unsigned QDataStream::readLength()
{
    const std::uint32_t n = m_stream.getu32();
    // Checked before a caller allocates: a length of 4000000000 with 10 bytes left throws here.
    requireBytes(n);
    return n;
}

QDataStream &QDataStream::operator>>(QString &text)
{
    const unsigned n = readLength();
    if (n == 0) {
        text = QString();
        return *this;
    }
    const auto bytes = std::make_unique_for_overwrite<char[]>(n);
    m_stream.read8(bytes.get(), n);
    text = QString(bytes.get(), n);
    return *this;
}

// On success p is a new[] array that the caller must delete[], or null for length 0.
QDataStream &QDataStream::readBytes(char *&p, unsigned &n)
{
    // Nothing is handed out when the length is refused.
    p = nullptr;
    n = 0;
    n = readLength();
    if (n == 0)
        return *this;
    auto bytes = std::make_unique_for_overwrite<char[]>(n);
    m_stream.read8(bytes.get(), n);
    // Ownership passes on only after the read succeeds; if read8 throws, the block is freed and p
    // is still null.
    p = bytes.release();
    return *this;
}

} // namespace qtless
