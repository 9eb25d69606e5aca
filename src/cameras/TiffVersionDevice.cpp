/*
 * Passes reads through to the wrapped file at this device's own position, overwriting only the
 * header's version bytes in the returned buffer.
 */
#include "TiffVersionDevice.h"

#include <QFile>

TiffVersionDevice::TiffVersionDevice(std::unique_ptr<QFile> file, bool littleEndian) : m_file(std::move(file))
{
    m_version[0] = littleEndian ? 42 : 0;
    m_version[1] = littleEndian ? 0 : 42;
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TiffVersionDevice::~TiffVersionDevice() = default;

qint64 TiffVersionDevice::size() const
{
    return m_file->size();
}

qint64 TiffVersionDevice::readData(char *data, qint64 maxSize)
{
    const qint64 at = pos();
    if (!m_file->seek(at))
        return -1;
    // A 4-byte read at 0 patches data[2] and data[3]; one at 3 patches only data[0]. A result of
    // -1 patches nothing.
    const qint64 got = m_file->read(data, maxSize);
    // The version number lies at bytes 2 and 3.
    for (qint64 i = 2; i < 4; ++i)
        if (i >= at && i < at + got)
            data[i - at] = m_version[i - 2];
    return got;
}
