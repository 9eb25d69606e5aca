/*
 * Extracts a chosen set of tags from a TIFF-style directory held in memory and keeps each as a
 * typed, host-order value. parse walks the entries, finds each wanted tag's data in the entry
 * itself, elsewhere in the buffer or in the file, and copies it into a TagData. Single numbers are
 * swapped while they are read, whereas arrays are copied raw and swapped afterwards by
 * fixEndianness. The object owns the TagData in m_tags, and clear, the next parse or destruction
 * deletes them, so pointers to them must not be kept beyond that.
 */
#include "MakerData.h"

#include "OutsideFile.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Tag 2 bytes, type 2, value count 4, and 4 for the value or its offset.
constexpr unsigned int kMakerEntryBytes = 12;

// Makes a deep copy, so the source may be reused afterwards. The count is in elements of T: 3
// unsigned ints give 12 bytes. A count of 0 or less gives an empty array.
template <typename T>
QByteArray copyValues(const T *values, int count)
{
    const qsizetype bytes = qsizetype(count) * qsizetype(sizeof(T));
    return count > 0 ? QByteArray(reinterpret_cast<const char *>(values), bytes) : QByteArray();
}

// The unit (in bytes) in which a type's values are swapped: a rational's numerator and
// denominator separately, bytes and texts not at all.
int makerSwapUnit(int type)
{
    // A rational is 8 bytes wide; reversing all 8 would also exchange numerator and denominator.
    if (type == MakerData::kURational || type == MakerData::kSRational)
        return 4;
    const int width = MakerData::typeWidth(type);
    return width > 1 ? width : 0;
}

// Reads a 16-bit or 32-bit number in host order, then swaps it when the directory's order is
// not the host's.
quint16 makerRead16(const unsigned char *p, bool swap)
{
    // An unaligned read, since a directory may start at any byte offset.
    const quint16 value = qFromUnaligned<quint16>(p);
    return swap ? qbswap(value) : value;
}

quint32 makerRead32(const unsigned char *p, bool swap)
{
    const quint32 value = qFromUnaligned<quint32>(p);
    return swap ? qbswap(value) : value;
}

} // namespace

int MakerData::typeWidth(int type)
{
    // Types outside the range get width 0, which makes parse compute 0 data bytes for them and
    // create no value.
    return type >= kNoType && type <= kDouble ? Tiffer::typeWidth(type) : 0;
}

// --- TagData

MakerData::TagData::TagData(unsigned char value) : m_type(kUByte), m_value(QVariant::fromValue(value)) {}
// The single-value constructors fill m_value only, so size(), which looks at m_data, returns 0 for
// them.
MakerData::TagData::TagData(signed char value) : m_type(kSByte), m_value(QVariant::fromValue(value)) {}
MakerData::TagData::TagData(unsigned short value) : m_type(kUShort), m_value(QVariant::fromValue(value)) {}
MakerData::TagData::TagData(short value) : m_type(kSShort), m_value(QVariant::fromValue(value)) {}
MakerData::TagData::TagData(unsigned int value) : m_type(kUInt), m_value(QVariant::fromValue(value)) {}
MakerData::TagData::TagData(int value) : m_type(kSInt), m_value(QVariant::fromValue(value)) {}
MakerData::TagData::TagData(float value) : m_type(kFloat), m_value(QVariant::fromValue(value)) {}
MakerData::TagData::TagData(double value) : m_type(kDouble), m_value(QVariant::fromValue(value)) {}

// Here the count is in ints, not in rationals: one rational is passed as 2.
MakerData::TagData::TagData(const unsigned int *values, int count, eDataType type)
    : m_type(type), m_data(copyValues(values, count))
{
}
MakerData::TagData::TagData(const int *values, int count, eDataType type) : m_type(type), m_data(copyValues(values, count))
{
}
// The count is in bytes whatever the type. Three kUShort values arrive as 6 raw bytes, and the
// stored type lets size() report 3.
MakerData::TagData::TagData(const unsigned char *values, int count, eDataType type)
    : m_type(type), m_data(copyValues(values, count))
{
}
MakerData::TagData::TagData(const char *values, int count, eDataType type) : m_type(type), m_data(copyValues(values, count))
{
}
MakerData::TagData::TagData(const signed char *values, int count) : m_type(kSByte), m_data(copyValues(values, count)) {}
MakerData::TagData::TagData(const unsigned short *values, int count) : m_type(kUShort), m_data(copyValues(values, count))
{
}
MakerData::TagData::TagData(const short *values, int count) : m_type(kSShort), m_data(copyValues(values, count)) {}
MakerData::TagData::TagData(const float *values, int count) : m_type(kFloat), m_data(copyValues(values, count)) {}
MakerData::TagData::TagData(const double *values, int count) : m_type(kDouble), m_data(copyValues(values, count)) {}

// Counts swap units, so one rational counts as 2, and a text counts its bytes.
int MakerData::TagData::size() const
{
    const int unit = makerSwapUnit(m_type);
    return int(m_data.size() / (unit ? unit : 1));
}

// Reverses each unit in place: with 2-byte units, 12 34 56 78 becomes 34 12 78 56. Calling it
// twice would undo the swap, so parse calls it once per array.
void MakerData::TagData::fixEndianness(bool swap)
{
    const int unit = makerSwapUnit(m_type);
    if (!swap || unit == 0)
        return;
    auto *bytes = reinterpret_cast<unsigned char *>(m_data.data());
    for (qsizetype i = 0; i + unit <= m_data.size(); i += unit)
        std::reverse(bytes + i, bytes + i + unit);
}

// --- MakerData

MakerData::MakerData(const QSet<unsigned short> &wanted) : m_wanted(wanted) {}

MakerData::~MakerData()
{
    clear();
}

// The map holds plain pointers, so the values must be deleted before the map is emptied.
void MakerData::clear()
{
    qDeleteAll(m_tags);
    m_tags.clear();
}

// filePosition is where the buffer starts in the file; offsets in the entries count from the start
// of the file, while directoryOffset counts from the start of the buffer. Earlier results are
// dropped first, even when the call then returns early.
void MakerData::parse(const unsigned char *buffer, unsigned int size, unsigned int filePosition, bool swap,
                      const QString &fileName, unsigned int directoryOffset)
{
    clear();
    if (m_wanted.isEmpty() || !buffer)
        return;
    // A tag is taken out at its first entry, whether or not that yields a value. Later duplicates
    // are therefore ignored, and the walk stops once nothing is left to find.
    QSet<unsigned short> remaining = m_wanted;
    QFile file(fileName);
    bool fileTried = false;

    // Widened to 64 bits, as an offset near the top of the 32-bit range would wrap when 2 is
    // added.
    if (quint64(directoryOffset) + 2 > size)
        return;
    const int count = makerRead16(buffer + directoryOffset, swap);
    const quint64 tableStart = quint64(directoryOffset) + 2;

    // Reused for each entry read from the file; data may point into it only until the next resize,
    // which is enough because TagData copies.
    QByteArray fromFile;
    for (int i = 0; i < count && !remaining.isEmpty(); ++i) {
        const quint64 entryStart = tableStart + quint64(i) * kMakerEntryBytes;
        if (entryStart + kMakerEntryBytes > size)
            break; // the directory runs past the buffer: it ends at the last whole entry
        const unsigned char *entry = buffer + entryStart;
        const unsigned short tag = makerRead16(entry, swap);
        if (!remaining.contains(tag))
            continue;
        const int type = makerRead16(entry + 2, swap);
        const quint32 valueCount = makerRead32(entry + 4, swap);
        const unsigned char *field = entry + 8;
        const quint32 value32 = makerRead32(field, swap);
        // Short values occupy the first bytes of the field, so they are read from there and not
        // cut out of value32. The big-endian field 00 05 00 00 gives value16 5 but value32
        // 0x00050000.
        const quint16 value16 = makerRead16(field, swap);
        const unsigned char value8 = field[0];
        // Multiplied in 64 bits: 0x40000000 values of 4 bytes make 2^32, which would wrap to 0 in
        // 32 bits and pass for inline data.
        const quint64 bytes = quint64(valueCount) * quint64(typeWidth(type));
        // Whatever holds the data, the array is copied: no entry may claim more than an int.
        const bool fits = bytes <= quint64(INT_MAX);

        const unsigned char *data = field;
        // Up to 4 bytes sit in the entry itself; beyond that the field holds an offset. Two shorts
        // are inline, three are not.
        if (bytes > 4) {
            data = nullptr;
            // With filePosition 1000, size 300 and 50 bytes at offset 1200, the data starts at
            // buffer + 200 and ends at 250, inside the buffer. The comparison with filePosition
            // comes first because the unsigned subtraction would wrap for data lying before the
            // buffer.
            if (fits && filePosition != kUnknownPosition && value32 >= filePosition &&
                quint64(value32 - filePosition) + bytes <= size) {
                data = buffer + (value32 - filePosition);
            } else if (fits) {
                // Outside the buffer: from the file, bounded by its size before anything is
                // allocated for it.
                if (!fileTried) {
                    // Set before the attempt, so a file that fails to open is tried and logged
                    // once, not for every tag.
                    fileTried = true;
                    QString reason;
                    if (!outsidefile::open(fileName, file, reason))
                        qDebug().noquote() << QStringLiteral("MakerData: cannot open %1: %2").arg(fileName, reason);
                }
                if (file.isOpen() && quint64(value32) + bytes <= quint64(file.size()) && file.seek(value32)) {
                    fromFile.resize(qsizetype(bytes));
                    // A short read leaves data null, and the entry is skipped below.
                    if (file.read(fromFile.data(), qint64(bytes)) == qint64(bytes))
                        data = reinterpret_cast<const unsigned char *>(fromFile.constData());
                }
            }
            if (!data) {
                // Computed as an integer for the message and not dereferenced; it may lie outside
                // the buffer.
                const quintptr source = quintptr(buffer) + quintptr(value32) - quintptr(filePosition);
                qDebug().noquote() << QStringLiteral("MakerData: Source is pointing past the end of the buffer & file "
                                                     "error, tag = %1, pSrc = 0x%2, End = 0x%3, Offset = %4   skipping...")
                                          .arg(tag)
                                          .arg(source, 0, 16)
                                          .arg(quintptr(buffer + size), 0, 16)
                                          .arg(value32);
                remaining.remove(tag);
                continue;
            }
        }

        TagData *tagData = nullptr;
        bool isArray = false;
        if (valueCount == 1) {
            switch (type) {
            case kNoType:
            case kUByte:
            case kUndefined:
                tagData = new TagData(value8);
                break;
            case kUShort:
                tagData = new TagData(static_cast<unsigned short>(value16));
                break;
            case kUInt:
                tagData = new TagData(static_cast<unsigned int>(value32));
                break;
            // Stored as a two-element array, still in the directory's byte order. isArray makes
            // the common code below swap it.
            case kURational:
            case kSRational: {
                quint32 pair[2];
                std::memcpy(pair, data, sizeof pair);
                tagData = type == kURational ? new TagData(pair, 2, kURational)
                                             : new TagData(reinterpret_cast<const int *>(pair), 2, kSRational);
                isArray = true;
                break;
            }
            case kSByte:
                tagData = new TagData(static_cast<signed char>(value8));
                break;
            case kSShort:
                tagData = new TagData(static_cast<short>(value16));
                break;
            case kSInt:
                tagData = new TagData(static_cast<int>(value32));
                break;
            case kFloat: {
                float f;
                // value32 is already in host order, so its bits are the float's.
                std::memcpy(&f, &value32, sizeof f);
                tagData = new TagData(f);
                break;
            }
            // Eight bytes do not fit the field, so data is used instead of value32. The swap
            // happens here because isArray stays false.
            case kDouble: {
                quint64 bits = qFromUnaligned<quint64>(data);
                if (swap)
                    bits = qbswap(bits);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                tagData = new TagData(d);
                break;
            }
            default: // ASCII (a one-character text holds only its terminator), types 13 and above
                break;
            }
        } else {
            // Fits an int, since larger claims were skipped above. A value count of 0 also comes
            // here and gives an empty array for the known types.
            const int n = int(bytes); // the byte count; the constructors below take bytes
            isArray = true;
            switch (type) {
            case kNoType:
            case kUByte:
            case kUndefined:
                tagData = new TagData(data, n, eDataType(type));
                break;
            case kAscii:
                tagData = new TagData(reinterpret_cast<const char *>(data), n, kAscii);
                break;
            case kSByte:
                tagData = new TagData(reinterpret_cast<const signed char *>(data), n);
                break;
            // Passed as raw bytes, which need no alignment; the type tells fixEndianness the unit
            // to swap.
            case kUShort:
            case kSShort:
                tagData = new TagData(data, n, eDataType(type));
                break;
            case kUInt:
            case kSInt:
            case kFloat:
                tagData = new TagData(data, n, eDataType(type));
                break;
            case kURational:
            case kSRational:
            case kDouble:
                tagData = new TagData(data, n, eDataType(type));
                break;
            default: // types 13 and above
                break;
            }
        }
        // Null for types that store nothing; such a tag gets no entry in the map.
        if (tagData) {
            if (isArray)
                tagData->fixEndianness(swap);
            // A new tag's slot starts as null, for which delete does nothing.
            TagData *&slot = m_tags[tag];
            delete slot;
            slot = tagData;
        }
        remaining.remove(tag);
    }
}
