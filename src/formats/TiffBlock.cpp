#include "TiffBlock.h"

#include "TiffHandleIO.h"
#include "Tiffer.h"

#include <QtEndian>

#include <tiffio.h>

namespace {

constexpr int kBlockHeaderBytes = 8;
constexpr int kBlockEntryBytes = 12;

uint16_t read16(const unsigned char *bytes, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint16>(bytes) : qFromLittleEndian<quint16>(bytes);
}

uint32_t read32(const unsigned char *bytes, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<quint32>(bytes) : qFromLittleEndian<quint32>(bytes);
}

void write32(unsigned char *bytes, uint32_t value, bool bigEndian)
{
    if (bigEndian)
        qToBigEndian<quint32>(value, bytes);
    else
        qToLittleEndian<quint32>(value, bytes);
}


} // namespace

void TiffBlockWriter::append16(QByteArray &out, uint16_t value) const
{
    unsigned char bytes[2];
    if (m_bigEndian)
        qToBigEndian<quint16>(value, bytes);
    else
        qToLittleEndian<quint16>(value, bytes);
    out.append(reinterpret_cast<const char *>(bytes), 2);
}

void TiffBlockWriter::append32(QByteArray &out, uint32_t value) const
{
    unsigned char bytes[4];
    write32(bytes, value, m_bigEndian);
    out.append(reinterpret_cast<const char *>(bytes), 4);
}

void TiffBlockWriter::put(uint16_t tag, uint16_t type, uint32_t count, QByteArray data)
{
    m_entries[tag] = Entry{type, count, std::move(data)};
}

void TiffBlockWriter::setShorts(uint16_t tag, const std::vector<uint16_t> &values)
{
    QByteArray data;
    for (uint16_t value : values)
        append16(data, value);
    put(tag, TIFF_SHORT, uint32_t(values.size()), data);
}

void TiffBlockWriter::setLong(uint16_t tag, uint32_t value)
{
    QByteArray data;
    append32(data, value);
    put(tag, TIFF_LONG, 1, data);
}

void TiffBlockWriter::setBytes(uint16_t tag, int type, const QByteArray &bytes)
{
    put(tag, uint16_t(type), uint32_t(bytes.size()), bytes);
}

void TiffBlockWriter::setAscii(uint16_t tag, const QByteArray &text)
{
    QByteArray data = text;
    data.append('\0');
    put(tag, TIFF_ASCII, uint32_t(data.size()), data);
}

void TiffBlockWriter::setRationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    QByteArray data;
    for (const auto &[numerator, denominator] : pairs) {
        append32(data, numerator);
        append32(data, denominator);
    }
    put(tag, TIFF_RATIONAL, uint32_t(pairs.size()), data);
}

void TiffBlockWriter::setSignedRationals(uint16_t tag, const std::vector<std::pair<int32_t, int32_t>> &pairs)
{
    QByteArray data;
    for (const auto &[numerator, denominator] : pairs) {
        append32(data, uint32_t(numerator));
        append32(data, uint32_t(denominator));
    }
    put(tag, TIFF_SRATIONAL, uint32_t(pairs.size()), data);
}

QByteArray TiffBlockWriter::block() const
{
    QByteArray out;
    out.append(m_bigEndian ? "MM" : "II", 2);
    append16(out, 42);
    append32(out, kBlockHeaderBytes);
    append16(out, uint16_t(m_entries.size()));
    QByteArray values;
    const uint32_t valuesStart = uint32_t(kBlockHeaderBytes + 2 + kBlockEntryBytes * m_entries.size() + 4);
    for (const auto &[tag, entry] : m_entries) {
        append16(out, tag);
        append16(out, entry.type);
        append32(out, entry.count);
        if (entry.data.size() <= 4) {
            QByteArray field = entry.data;
            field.append(4 - field.size(), '\0');
            out.append(field);
        } else {
            if (values.size() % 2)
                values.append('\0');
            append32(out, valuesStart + uint32_t(values.size()));
            values.append(entry.data);
        }
    }
    append32(out, 0);
    out.append(values);
    return out;
}

void tiffFixOffsets(unsigned char *buffer, std::size_t length, int64_t delta)
{
    if (!buffer || length < kBlockHeaderBytes + 2)
        return;
    const bool bigEndian = buffer[0] == 'M';
    const int entries = int16_t(read16(buffer + kBlockHeaderBytes, bigEndian));
    for (int i = 0; i < entries; ++i) {
        const std::size_t at = kBlockHeaderBytes + 2 + std::size_t(kBlockEntryBytes) * std::size_t(i);
        if (at + kBlockEntryBytes > length)
            break;
        const uint16_t type = read16(buffer + at + 2, bigEndian);
        const uint64_t count = read32(buffer + at + 4, bigEndian);
        if (count * uint64_t(Tiffer::typeWidth(type)) > 4) {
            const uint32_t offset = read32(buffer + at + 8, bigEndian);
            write32(buffer + at + 8, uint32_t(offset + uint64_t(delta)), bigEndian);
        }
    }
}

uint64_t appendTiffBlock(tiff *output, QByteArray block)
{
    if (!output || block.size() <= kBlockHeaderBytes)
        return 0;
    const TiffHandleIO io(output);
    toff_t end = 0;
    if (!io.seek(0, SEEK_END, &end))
        return 0;
    if (end % 2) {
        const char pad = 0;
        if (!io.write(&pad, 1))
            return 0;
        ++end;
    }
    tiffFixOffsets(reinterpret_cast<unsigned char *>(block.data()), std::size_t(block.size()),
                   int64_t(end) - kBlockHeaderBytes);
    if (!io.write(block.constData() + kBlockHeaderBytes, block.size() - kBlockHeaderBytes))
        return 0;
    return end;
}

bool tiffFixExif(tiff *handle, uint32_t offset)
{
    if (!handle)
        return false;
    const TiffHandleIO io(handle);
    toff_t noted = 0;
    if (!io.seek(0, SEEK_CUR, &noted))
        return false;
    const bool bigEndian = TIFFIsBigEndian(handle);
    bool written = false;
    unsigned char bytes[4];
    if (io.seek(4, SEEK_SET) && io.read(bytes, 4) && io.seek(read32(bytes, bigEndian), SEEK_SET) && io.read(bytes, 2)) {
        const int entries = read16(bytes, bigEndian);
        for (int i = 0; i < entries; ++i) {
            if (!io.read(bytes, 2))
                break;
            if (read16(bytes, bigEndian) == TIFFTAG_EXIFIFD) {
                unsigned char value[4];
                write32(value, offset, bigEndian);
                written = io.seek(6, SEEK_CUR) && io.write(value, 4);
                break;
            }
            if (!io.seek(10, SEEK_CUR))
                break;
        }
    }
    io.seek(noted, SEEK_SET);
    return written;
}
