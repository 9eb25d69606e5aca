/*
 * Keeps the share count and the bytes in one allocation, freed when the last array sharing it lets
 * go. An array over borrowed bytes has a null block and count, so copying it copies just the
 * pointer and release leaves the bytes alone.
 */
#include "QtlessByteArray.h"

#include <new>

namespace qtless {

QByteArray::QByteArray(int n)
{
    // A size of -3 gives an empty array that still owns a block, holding only the count.
    if (n < 0)
        n = 0;
    // The count first, then the bytes; operator new aligns the block for the int.
    m_block = static_cast<char *>(::operator new(sizeof(int) + unsigned(n)));
    m_shareCount = new (m_block) int(1);
    m_data = m_block + sizeof(int);
    m_size = n;
}

QByteArray::QByteArray(const QByteArray &other)
    : m_block(other.m_block), m_data(other.m_data), m_shareCount(other.m_shareCount), m_size(other.m_size)
{
    if (m_shareCount)
        ++*m_shareCount;
}

QByteArray &QByteArray::operator=(const QByteArray &other)
{
    // Without this test, self-assignment would release the share and then copy the cleared fields.
    if (this == &other)
        return *this;
    release();
    m_block = other.m_block;
    m_data = other.m_data;
    m_shareCount = other.m_shareCount;
    m_size = other.m_size;
    if (m_shareCount)
        ++*m_shareCount;
    return *this;
}

QByteArray::~QByteArray()
{
    release();
}

void QByteArray::release()
{
    if (m_block && --*m_shareCount == 0)
        ::operator delete(m_block);
    m_block = nullptr;
    m_data = nullptr;
    m_shareCount = nullptr;
    m_size = 0;
}

void QByteArray::setRawData(char *bytes, unsigned n)
{
    release();
    m_data = bytes;
    m_size = int(n);
}

void QByteArray::resetRawData(char *, unsigned)
{
    m_data = nullptr;
    m_size = 0;
}

} // namespace qtless
