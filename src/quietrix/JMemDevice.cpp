/*
 * Keeps a byte stream in memory, with one position shared by reading and writing. Reads go through
 * m_bytes, which may point at borrowed memory, while writes go to m_data, so writeAtMost has
 * resize make an owned block before it stores anything in a borrowed device.
 */
#include "JMemDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

JMemDevice::JMemDevice(const void *bytes, int n, Ownership ownership)
{
    if (n <= 0)
        return;
    m_size = unsigned(n);
    if (ownership == Borrow) {
        m_bytes = static_cast<const unsigned char *>(bytes);
        return;
    }
    m_data = std::make_unique<unsigned char[]>(unsigned(n));
    std::memcpy(m_data.get(), bytes, std::size_t(n));
    m_bytes = m_data.get();
    m_capacity = unsigned(n);
}

JMemDevice::~JMemDevice() = default;

void JMemDevice::resize(std::uint64_t need)
{
    std::uint64_t capacity = 1024;
    // The capacity ends strictly above need: 1023 gives 1024, but 1024 gives 2048.
    while (capacity <= need)
        capacity *= 2;
    // Positions and sizes are 32-bit: content past 4 GiB cannot be addressed.
    if (capacity > 0xFFFFFFFFu)
        throw std::bad_alloc();
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    if (m_size > 0)
        std::memcpy(grown.get(), m_bytes, m_size);
    // The copy has to come first, as m_bytes may point into the old block that this assignment
    // frees.
    m_data = std::move(grown);
    m_bytes = m_data.get();
    m_capacity = unsigned(capacity);
}

void JMemDevice::close()
{
    m_data.reset();
    m_bytes = nullptr;
    m_size = m_capacity = m_pos = 0;
}

unsigned JMemDevice::writeAtMost(const void *data, unsigned n)
{
    const std::uint64_t end = std::uint64_t(m_pos) + n;
    if (end >= m_capacity)
        resize(end);
    // A write after a seek past the end leaves zeros, not old heap bytes, in the gap.
    if (m_pos > m_size)
        std::memset(m_data.get() + m_size, 0, m_pos - m_size);
    if (n > 0)
        std::memcpy(m_data.get() + m_pos, data, n);
    m_pos = unsigned(end);
    m_size = std::max(m_size, m_pos);
    return n;
}

unsigned JMemDevice::readAtMost(void *data, unsigned n)
{
    if (m_pos >= m_size)
        return 0;
    const unsigned count = std::min(n, m_size - m_pos);
    std::memcpy(data, m_bytes + m_pos, count);
    m_pos += count;
    return count;
}

void JMemDevice::seek(int position)
{
    // A negative position becomes 0. One past the end is kept: reads there return 0 bytes, and a
    // write fills the gap.
    m_pos = unsigned(std::max(position, 0));
}

int JMemDevice::tell()
{
    return int(m_pos);
}

void JMemDevice::flush() {}

std::uint64_t JMemDevice::bytesLeft()
{
    return m_pos < m_size ? m_size - m_pos : 0;
}
