#include "JByteStream.h"

#include "JEx.h"
#include "JStreamDevice.h"
#include "QtlessString.h"

#include <algorithm>
#include <bit>
#include <cstring>

std::uint32_t swap32(std::uint32_t value)
{
    return __builtin_bswap32(value);
}

float swapf32(float value)
{
    return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
}

namespace {

[[noreturn]] void throwEndOfFile()
{
    throw JEx(qtless::QObject::tr("Unexpected end of file"));
}

} // namespace

JByteStream::JByteStream() : m_buffer(std::make_unique_for_overwrite<unsigned char[]>(BufferSize))
{
    resetPointers();
}

JByteStream::JByteStream(JStreamDevice *device) : JByteStream()
{
    m_device = device;
}

JByteStream::~JByteStream()
{
    try {
        close();
    } catch (...) {
        // The owner abandoned the stream after an error, or has no way left to hear of one.
    }
}

void JByteStream::resetPointers()
{
    m_writeLimit = m_buffer.get() + BufferSize - 8;
    m_readEnd = m_readPos = m_writePos = m_buffer.get();
}

void JByteStream::attach(JStreamDevice *device)
{
    close();
    m_device = device;
}

void JByteStream::close()
{
    if (!m_device)
        return;
    flushbuf();
    m_device->close();
    m_device = nullptr;
    resetPointers();
}

void JByteStream::flush()
{
    if (m_writePos != m_buffer.get())
        flushbuf();
    else
        resetPointers();
}

void JByteStream::flushbuf()
{
    const unsigned pending = unsigned(m_writePos - m_buffer.get());
    if (pending > 0) {
        if (!m_device)
            throw JEx(qtless::QObject::tr("Unexpected end of output"));
        m_device->writeExactly(m_buffer.get(), pending);
    }
    resetPointers();
}

void JByteStream::fillbuf(bool mustFill)
{
    if (m_writePos != m_buffer.get())
        flushbuf();
    const unsigned unread = unsigned(m_readEnd - m_readPos);
    std::memmove(m_buffer.get(), m_readPos, unread);
    const unsigned delivered =
        m_device ? m_device->readAtMost(m_buffer.get() + unread, BufferSize - unread) : 0;
    m_readPos = m_buffer.get();
    m_readEnd = m_buffer.get() + unread + delivered;
    if (delivered == 0 && mustFill)
        throwEndOfFile();
}

std::uint32_t JByteStream::getu32()
{
    while (m_readEnd - m_readPos < 4)
        fillbuf(true);
    std::uint32_t value;
    std::memcpy(&value, m_readPos, 4);
    m_readPos += 4;
    return m_swapBytes ? swap32(value) : value;
}

float JByteStream::getf32()
{
    return std::bit_cast<float>(getu32());
}

void JByteStream::putu32(std::uint32_t value)
{
    if (m_writePos > m_writeLimit)
        flushbuf();
    if (m_swapBytes)
        value = swap32(value);
    std::memcpy(m_writePos, &value, 4);
    m_writePos += 4;
}

void JByteStream::putf32(float value)
{
    putu32(std::bit_cast<std::uint32_t>(value));
}

bool JByteStream::writeBlockOpt(const void *bytes, unsigned n)
{
    if (m_swapBytes || n <= BufferSize)
        return false;
    if (m_writePos != m_buffer.get())
        flushbuf();
    m_device->writeExactly(bytes, n);
    return true;
}

bool JByteStream::readBlockOpt(void *bytes, unsigned n)
{
    if (n <= BufferSize)
        return false;
    if (m_writePos != m_buffer.get())
        flushbuf();
    const unsigned buffered = unsigned(m_readEnd - m_readPos);
    std::memcpy(bytes, m_readPos, buffered);
    resetPointers();
    if (!m_device)
        throwEndOfFile();
    m_device->readExactly(static_cast<unsigned char *>(bytes) + buffered, n - buffered);
    return true;
}

void JByteStream::write8(const void *bytes, unsigned n)
{
    if (writeBlockOpt(bytes, n))
        return;
    const auto *from = static_cast<const unsigned char *>(bytes);
    // Byte by byte into the buffer, written out whenever it is past its limit: copied here in
    // the longest runs that keep the same points of writing out.
    while (n > 0) {
        if (m_writePos > m_writeLimit)
            flushbuf();
        const unsigned run = std::min(n, unsigned(m_writeLimit - m_writePos) + 1);
        std::memcpy(m_writePos, from, run);
        m_writePos += run;
        from += run;
        n -= run;
    }
}

void JByteStream::read8(void *bytes, unsigned n)
{
    if (readBlockOpt(bytes, n))
        return;
    auto *to = static_cast<unsigned char *>(bytes);
    while (n > 0) {
        if (m_readPos == m_readEnd)
            fillbuf(true);
        const unsigned run = std::min(n, unsigned(m_readEnd - m_readPos));
        std::memcpy(to, m_readPos, run);
        m_readPos += run;
        to += run;
        n -= run;
    }
}

std::uint64_t JByteStream::bytesLeft()
{
    if (m_writePos != m_buffer.get())
        flushbuf();
    return std::uint64_t(m_readEnd - m_readPos) + (m_device ? m_device->bytesLeft() : 0);
}

JFileStream::JFileStream() = default;

JFileStream::~JFileStream()
{
    try {
        close();
    } catch (...) {
        // As for any stream: an error here has nobody left to hear it.
    }
}

void JFileStream::open(const qtless::QString &path, int flags)
{
    m_file.open(path, flags);
    attach(&m_file);
}

void JFileStream::openForSave(const qtless::QString &target)
{
    m_file.openForSave(target);
    attach(&m_file);
}

void JFileStream::commit()
{
    flush();
    m_file.commit();
}
