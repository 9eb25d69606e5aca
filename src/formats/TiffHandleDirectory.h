#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct tiff;

// The entries of one directory of a libtiff handle as they stand in the file, read through the
// handle's own read, seek and size procedures (classic and BigTIFF). libtiff hands out the
// values of RATIONAL and SRATIONAL tags only as floating-point numbers; this gives their exact
// numerator and denominator pairs, and any entry's data byte for byte in file order.
//
// Every count and offset is checked against the size the handle reports before anything is read
// or allocated; an entry whose data lies outside the file has no data. The handle's stream
// position moves; libtiff seeks before each of its own reads.
class TiffHandleDirectory
{
public:
    struct Entry
    {
        uint16_t type = 0;
        uint64_t count = 0;
        uint64_t dataOffset = 0; // where the data lies, as the handle counts offsets
    };

    // The offset of the first directory, from the handle's header; 0 when it cannot be read.
    static uint64_t firstDirectoryOffset(tiff *handle);

    // Reads the entry table of the directory at that offset; false (and no entries) when the
    // table does not lie inside the file.
    bool read(tiff *handle, uint64_t directoryOffset);

    bool contains(uint16_t tag) const { return m_entries.count(tag) != 0; }
    const Entry *entry(uint16_t tag) const;
    // The offset of the next directory in the chain; 0 at its end or when it cannot be read.
    uint64_t nextDirectoryOffset() const { return m_next; }

    // The entry's data, count x the width of its type, in file order; empty for an absent tag,
    // a type without width, or data outside the file.
    QByteArray bytes(uint16_t tag) const;
    // The first count numerator and denominator pairs of a RATIONAL (unsigned) or SRATIONAL
    // (signed, as two's complement words) entry, in host order; empty when the tag is absent,
    // not of a rational type, holds fewer values or lies outside the file.
    std::vector<std::pair<uint32_t, uint32_t>> rationalPairs(uint16_t tag, uint64_t count) const;
    bool isSignedRational(uint16_t tag) const;

    bool bigEndian() const { return m_bigEndian; }

private:
    tiff *m_handle = nullptr;
    bool m_bigEndian = false;
    bool m_bigTiff = false;
    uint64_t m_size = 0;
    uint64_t m_next = 0;
    std::map<uint16_t, Entry> m_entries;
};
