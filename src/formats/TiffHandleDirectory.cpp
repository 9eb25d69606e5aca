#include "TiffHandleDirectory.h"

#include "TiffHandleIO.h"
#include "Tiffer.h"

#include <QtEndian>

#include <algorithm>

namespace {

template <typename T>
T fromFile(const unsigned char *bytes, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<T>(bytes) : qFromLittleEndian<T>(bytes);
}

} // namespace

uint64_t TiffHandleDirectory::firstDirectoryOffset(tiff *handle)
{
    if (!handle)
        return 0;
    const TiffHandleIO io(handle);
    unsigned char header[16];
    if (!io.readAt(0, header, 8))
        return 0;
    const bool bigEndian = header[0] == 'M';
    if (fromFile<quint16>(header + 2, bigEndian) == 43)
        return io.read(header + 8, 8) ? fromFile<quint64>(header + 8, bigEndian) : 0;
    return fromFile<quint32>(header + 4, bigEndian);
}

bool TiffHandleDirectory::read(tiff *handle, uint64_t directoryOffset)
{
    m_entries.clear();
    m_next = 0;
    m_handle = handle;
    if (!handle)
        return false;
    const TiffHandleIO io(handle);
    m_bigEndian = TIFFIsBigEndian(handle);
    m_bigTiff = TIFFIsBigTIFF(handle);
    m_size = io.size();
    const uint64_t countBytes = m_bigTiff ? 8 : 2;
    const uint64_t entryBytes = m_bigTiff ? 20 : 12;
    const uint64_t inlineBytes = m_bigTiff ? 8 : 4;
    if (directoryOffset > m_size || m_size - directoryOffset < countBytes)
        return false;
    unsigned char countField[8];
    if (!io.readAt(directoryOffset, countField, tmsize_t(countBytes)))
        return false;
    const uint64_t declared = m_bigTiff ? fromFile<quint64>(countField, m_bigEndian) : fromFile<quint16>(countField, m_bigEndian);
    // Only the entries that the file holds are read.
    const uint64_t room = (m_size - directoryOffset - countBytes) / entryBytes;
    const uint64_t count = std::min(declared, room);
    std::vector<unsigned char> table(std::size_t(count * entryBytes));
    if (count && !io.read(table.data(), tmsize_t(table.size())))
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char *at = table.data() + i * entryBytes;
        Entry entry;
        const uint16_t tag = fromFile<quint16>(at, m_bigEndian);
        entry.type = fromFile<quint16>(at + 2, m_bigEndian);
        entry.count = m_bigTiff ? fromFile<quint64>(at + 4, m_bigEndian) : fromFile<quint32>(at + 4, m_bigEndian);
        const unsigned char *value = at + (m_bigTiff ? 12 : 8);
        const uint64_t width = uint64_t(Tiffer::typeWidth(entry.type));
        // A count above the file's size cannot be right; the product stays in 64 bits then.
        const bool fits = entry.count <= m_size && entry.count * width <= inlineBytes;
        entry.dataOffset = fits ? directoryOffset + countBytes + i * entryBytes + (entryBytes - inlineBytes)
                                : (m_bigTiff ? fromFile<quint64>(value, m_bigEndian) : fromFile<quint32>(value, m_bigEndian));
        m_entries.emplace(tag, entry);
    }
    if (count == declared) {
        unsigned char next[8];
        if (io.read(next, tmsize_t(inlineBytes)))
            m_next = m_bigTiff ? fromFile<quint64>(next, m_bigEndian) : fromFile<quint32>(next, m_bigEndian);
    }
    return true;
}

const TiffHandleDirectory::Entry *TiffHandleDirectory::entry(uint16_t tag) const
{
    const auto it = m_entries.find(tag);
    return it == m_entries.end() ? nullptr : &it->second;
}

QByteArray TiffHandleDirectory::bytes(uint16_t tag) const
{
    const Entry *found = entry(tag);
    if (!found || !m_handle)
        return {};
    const uint64_t width = uint64_t(Tiffer::typeWidth(found->type));
    if (width == 0 || found->count > m_size || found->dataOffset > m_size ||
        found->count * width > m_size - found->dataOffset)
        return {};
    QByteArray data(qsizetype(found->count * width), Qt::Uninitialized);
    if (data.isEmpty() || !TiffHandleIO(m_handle).readAt(found->dataOffset, data.data(), data.size()))
        return {};
    return data;
}

bool TiffHandleDirectory::isSignedRational(uint16_t tag) const
{
    const Entry *found = entry(tag);
    return found && found->type == TIFF_SRATIONAL;
}

std::vector<std::pair<uint32_t, uint32_t>> TiffHandleDirectory::rationalPairs(uint16_t tag, uint64_t count) const
{
    const Entry *found = entry(tag);
    if (!found || !m_handle || (found->type != TIFF_RATIONAL && found->type != TIFF_SRATIONAL) || count == 0 ||
        count > found->count || count > m_size / 8 || found->dataOffset > m_size ||
        count * 8 > m_size - found->dataOffset)
        return {};
    std::vector<unsigned char> data(std::size_t(count * 8));
    if (!TiffHandleIO(m_handle).readAt(found->dataOffset, data.data(), tmsize_t(data.size())))
        return {};
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    pairs.reserve(std::size_t(count));
    for (uint64_t i = 0; i < count; ++i)
        pairs.emplace_back(fromFile<quint32>(data.data() + 8 * i, m_bigEndian),
                           fromFile<quint32>(data.data() + 8 * i + 4, m_bigEndian));
    return pairs;
}
