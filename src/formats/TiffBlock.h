#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct tiff;

// Builds one TIFF directory byte by byte as a small TIFF of its own, in the layout that an EXIF
// or GPS sub-directory is appended to an output file with:
//
//   0   byte order "II" or "MM", 42, and 8, the offset of the directory
//   8   the entry count n, then n 12-byte entries in ascending tag order (tag, type, count, value
//       or value offset), then the next-directory offset 0
//   14 + 12 n   the values that do not fit into 4 bytes, each at an even offset
//
// The block holds exactly the entries set: no image-structure entries. Setting a tag again
// replaces its value. Values are given in host order and written in the block's byte order.
class TiffBlockWriter
{
public:
    explicit TiffBlockWriter(bool bigEndian) : m_bigEndian(bigEndian) {}

    bool bigEndian() const { return m_bigEndian; }
    bool contains(uint16_t tag) const { return m_entries.count(tag) != 0; }
    int entryCount() const { return int(m_entries.size()); }
    void remove(uint16_t tag) { m_entries.erase(tag); }

    void setShorts(uint16_t tag, const std::vector<uint16_t> &values);
    void setShort(uint16_t tag, uint16_t value) { setShorts(tag, {value}); }
    void setLong(uint16_t tag, uint32_t value);
    // BYTE or UNDEFINED values, one per byte.
    void setBytes(uint16_t tag, int type, const QByteArray &bytes);
    // An ASCII value: the text and its closing NUL.
    void setAscii(uint16_t tag, const QByteArray &text);
    // RATIONAL and SRATIONAL values: numerator and denominator pairs, kept as given.
    void setRationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>> &pairs);
    void setSignedRationals(uint16_t tag, const std::vector<std::pair<int32_t, int32_t>> &pairs);

    // The block: header, directory, values.
    QByteArray block() const;

private:
    struct Entry
    {
        uint16_t type;
        uint32_t count;
        QByteArray data; // in the block's byte order
    };
    void put(uint16_t tag, uint16_t type, uint32_t count, QByteArray data);
    void append16(QByteArray &out, uint16_t value) const;
    void append32(QByteArray &out, uint32_t value) const;

    bool m_bigEndian;
    std::map<uint16_t, Entry> m_entries;
};

// Adds delta (modulo 2^32) to the value offset of every entry of the directory at offset 8 of a
// block whose values do not fit into 4 bytes. The byte order is big-endian when the block starts
// with "M". Only entries that lie wholly inside the buffer are read or moved, and an entry's
// value size (count x the width of its type) is reckoned in 64 bits, so a block from outside
// cannot make it read or write past its end. The next-directory offset is not touched.
void tiffFixOffsets(unsigned char *buffer, std::size_t length, int64_t delta);

// Appends a block's directory (its bytes from offset 8 on) at the end of an output TIFF through
// the handle's own seek and write procedures, its value offsets moved to their new place. The
// directory starts at an even offset, as TIFF requires: one zero byte pads an odd end first.
// Answers the directory's offset as the handle counts offsets, or 0 when the stream cannot be
// written.
uint64_t appendTiffBlock(tiff *output, QByteArray block);

// Rewrites in place the value of the EXIF pointer entry (tag 34665) of the first directory of a
// TIFF already written, through the handle's procedures; the stream position is put back. False
// when the directory has no such entry or a read or write fails.
bool tiffFixExif(tiff *handle, uint32_t offset);
