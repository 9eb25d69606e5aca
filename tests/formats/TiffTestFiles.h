#pragma once

// Small TIFF structures written byte by byte for tests, in either byte order, independent of the
// code under test: directories with whatever entries a case needs (wrong types, counts beyond
// the file, chains that loop), laid out one after the other from offset 8.

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace lumoratest {

class TiffBytes
{
public:
    explicit TiffBytes(bool bigEndian) : m_big(bigEndian) {}
    bool bigEndian() const { return m_big; }

    QByteArray u16(std::initializer_list<uint16_t> values) const
    {
        QByteArray out;
        for (uint16_t v : values) {
            unsigned char b[2];
            m_big ? qToBigEndian<quint16>(v, b) : qToLittleEndian<quint16>(v, b);
            out.append(reinterpret_cast<const char *>(b), 2);
        }
        return out;
    }
    QByteArray u32(std::initializer_list<uint32_t> values) const
    {
        QByteArray out;
        for (uint32_t v : values) {
            unsigned char b[4];
            m_big ? qToBigEndian<quint32>(v, b) : qToLittleEndian<quint32>(v, b);
            out.append(reinterpret_cast<const char *>(b), 4);
        }
        return out;
    }
    QByteArray rationals(std::initializer_list<std::pair<int64_t, int64_t>> pairs) const
    {
        QByteArray out;
        for (const auto &[n, d] : pairs)
            out += u32({uint32_t(n), uint32_t(d)});
        return out;
    }
    QByteArray f64(double value) const
    {
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        unsigned char b[8];
        m_big ? qToBigEndian<quint64>(bits, b) : qToLittleEndian<quint64>(bits, b);
        return QByteArray(reinterpret_cast<const char *>(b), 8);
    }

private:
    bool m_big;
};

// One entry: its data in file order; count defaults to the data's length over the type's width.
// pointsTo names a directory of the file whose offset becomes the entry's LONG value.
struct TestEntry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    QByteArray data;
    int64_t count = -1;
    int pointsTo = -1;
    // A value offset to write as it is, for data outside the file.
    int64_t rawOffset = -1;
};

struct TestIfd
{
    std::vector<TestEntry> entries;
    // The directory the next-directory offset points to (-1: 0); rawNext writes a value as it is.
    int next = -1;
    int64_t rawNext = -1;
};

inline int testTypeWidth(uint16_t type)
{
    switch (type) {
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 1;
    }
}

// A TIFF of the directories, directory 0 first at offset 8 (or at firstOffset when given),
// each followed by its values; entries are written in ascending tag order. The magic number is
// 42 unless given.
inline QByteArray buildTiff(const TiffBytes &b, std::vector<TestIfd> ifds, uint16_t magic = 42,
                            int64_t firstOffset = -1)
{
    for (TestIfd &ifd : ifds)
        std::stable_sort(ifd.entries.begin(), ifd.entries.end(),
                         [](const TestEntry &x, const TestEntry &y) { return x.tag < y.tag; });
    std::vector<uint32_t> offsets;
    uint32_t at = 8;
    for (const TestIfd &ifd : ifds) {
        offsets.push_back(at);
        uint32_t size = 2 + 12 * uint32_t(ifd.entries.size()) + 4;
        for (const TestEntry &e : ifd.entries)
            if (e.data.size() > 4 && e.rawOffset < 0)
                size += uint32_t(e.data.size() + (e.data.size() % 2));
        at += size;
    }
    QByteArray out(b.bigEndian() ? "MM" : "II", 2);
    out += b.u16({magic});
    out += b.u32({firstOffset >= 0 ? uint32_t(firstOffset) : (ifds.empty() ? 0u : offsets[0])});
    for (size_t i = 0; i < ifds.size(); ++i) {
        const TestIfd &ifd = ifds[i];
        QByteArray values;
        const uint32_t valuesStart = offsets[i] + 2 + 12 * uint32_t(ifd.entries.size()) + 4;
        out += b.u16({uint16_t(ifd.entries.size())});
        for (const TestEntry &e : ifd.entries) {
            const int64_t count = e.count >= 0 ? e.count : e.data.size() / testTypeWidth(e.type);
            out += b.u16({e.tag, e.type}) + b.u32({uint32_t(count)});
            if (e.pointsTo >= 0) {
                out += b.u32({offsets[size_t(e.pointsTo)]});
            } else if (e.rawOffset >= 0) {
                out += b.u32({uint32_t(e.rawOffset)});
            } else if (e.data.size() <= 4) {
                out += e.data + QByteArray(4 - e.data.size(), '\0');
            } else {
                out += b.u32({valuesStart + uint32_t(values.size())});
                values += e.data;
                if (values.size() % 2)
                    values += '\0';
            }
        }
        out += b.u32({ifd.rawNext >= 0 ? uint32_t(ifd.rawNext) : ifd.next >= 0 ? offsets[size_t(ifd.next)] : 0u});
        out += values;
    }
    return out;
}

// Entry makers.
inline TestEntry asciiEntry(uint16_t tag, const QByteArray &text)
{
    return {tag, 2, text + '\0'};
}
inline TestEntry shortEntry(const TiffBytes &b, uint16_t tag, std::initializer_list<uint16_t> values)
{
    return {tag, 3, b.u16(values)};
}
inline TestEntry longEntry(const TiffBytes &b, uint16_t tag, std::initializer_list<uint32_t> values)
{
    return {tag, 4, b.u32(values)};
}
inline TestEntry rationalEntry(const TiffBytes &b, uint16_t tag, std::initializer_list<std::pair<int64_t, int64_t>> pairs,
                               bool isSigned = false)
{
    return {tag, uint16_t(isSigned ? 10 : 5), b.rationals(pairs)};
}
inline TestEntry pointerEntry(uint16_t tag, int directory)
{
    TestEntry e{tag, 4, QByteArray(4, '\0')};
    e.pointsTo = directory;
    return e;
}

// The image entries a libtiff image directory needs: a 1 x 1 grey image whose strip is the
// first byte of the file (no image is ever decoded).
inline std::vector<TestEntry> imageEntries(const TiffBytes &b)
{
    return {longEntry(b, 256, {1}), longEntry(b, 257, {1}), shortEntry(b, 258, {8}), shortEntry(b, 259, {1}),
            shortEntry(b, 262, {1}), longEntry(b, 273, {0}), shortEntry(b, 277, {1}), longEntry(b, 278, {1}),
            longEntry(b, 279, {1})};
}

} // namespace lumoratest
