/*
 * Turns TIFF-style directories on a QIODevice into tag maps and fetches tag data on demand.
 * Tiffer::init picks the byte order from the header and follows the chain, building one Ifd per
 * link; its constructor runs initBase, which seeks, then init, which reads the entry count at that
 * position. parse later makes TagData entries, which hold a single value or record a count and
 * offset, and read resolves that offset and swaps bytes if asked. The objects share the device's
 * position, so a step that reads must seek first or directly follow the step that did.
 */
#include "Tiffer.h"

#include "BufferedPointer.h"
#include "MError.h"

#include <QDebug>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kIfdEntryBytes = 12;

// Swaps every unit of `width` bytes in place.
void swapUnits(unsigned char *data, std::size_t bytes, int width)
{
    // A tail shorter than one unit stays as it is: with 10 bytes and width 4, bytes 0 to 7 are
    // swapped and bytes 8 and 9 are left. The width must not be 0, or the loop would not advance;
    // callers return before that.
    for (std::size_t i = 0; i + std::size_t(width) <= bytes; i += std::size_t(width))
        std::reverse(data + i, data + i + width);
}

// The unit that a type's values are swapped in: 2, 4 or 8 bytes, 0 for bytes and texts.
int swapUnit(int type)
{
    switch (type) {
    case Tiffer::kUShort:
    case Tiffer::kSShort:
        return 2;
    case Tiffer::kUInt:
    // A rational is two 32-bit numbers, so its halves are swapped separately although typeWidth
    // answers 8. Swapping 8 bytes at once would exchange numerator and denominator.
    case Tiffer::kURational:
    case Tiffer::kSInt:
    case Tiffer::kSRational:
    case Tiffer::kFloat:
    case 13:
        return 4;
    case Tiffer::kDouble:
        return 8;
    default:
        return 0;
    }
}

bool hostIsLittleEndian()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

void openForReading(QIODevice &device, const char *unreadable)
{
    // A device that is already open keeps its mode, so the second check catches one opened for
    // writing only. A device opened here stays open: nothing in this reader closes it.
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        THROW_MERROR(QStringLiteral("Unable to open device for reading: ") + device.errorString(), MError::eFileOpen);
    if (!device.isReadable())
        THROW_MERROR(QString::fromLatin1(unreadable), MError::eFileRead);
}

} // namespace

int Tiffer::typeWidth(int type)
{
    switch (type) {
    case kNoType:
    case kUByte:
    case kAscii:
    case kSByte:
    case kUndefined:
        return 1;
    case kUShort:
    case kSShort:
        return 2;
    case kUInt:
    case kSInt:
    case kFloat:
    case 13: // IFD
        return 4;
    case kURational:
    case kSRational:
    case kDouble:
    case 16: // BigTIFF LONG8, SLONG8, IFD8
    case 17:
    case 18:
        return 8;
    default:
        return 0;
    }
}

QString Tiffer::typeName(int type)
{
    static const char *const names[] = {"NoType", "UByte",  "Ascii",     "UShort", "UInt",  "URational", "SByte",
                                        "Undefined", "SShort", "SInt", "SRational", "Float", "Double"};
    return QString::fromLatin1(type >= 0 && type <= kDouble ? names[type] : names[0]);
}

// --- TagData

Tiffer::TagData::TagData(unsigned char value) : m_type(kUByte), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(signed char value) : m_type(kSByte), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(unsigned short value) : m_type(kUShort), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(short value) : m_type(kSShort), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(unsigned int value) : m_type(kUInt), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(int value) : m_type(kSInt), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(float value) : m_type(kFloat), m_value(QVariant::fromValue(value)) {}
Tiffer::TagData::TagData(double value) : m_type(kDouble), m_value(QVariant::fromValue(value)) {}

// The single-value constructors leave m_size at 0, and debugString takes that as the sign of a
// held value. Here m_value stays invalid, and count and offset describe data still on the device.
Tiffer::TagData::TagData(eDataType type, unsigned int size, unsigned int offset)
    : m_type(type), m_size(size), m_offset(offset)
{
}

void Tiffer::TagData::setType(eDataType type)
{
    M_ASSERT(m_type == kUndefined || m_type == kNoType, "Changing types not supported.");
    const int width = typeWidth(type);
    M_ASSERT(type >= kNoType && type <= kDouble && width > 0, "Changing types not supported.");
    m_type = type;
    // Until now the size counted bytes, as both accepted types are 1 byte wide. 12 bytes become 6
    // UShort values or 1 URational; a remainder is dropped.
    m_size /= unsigned(width);
}

QString Tiffer::TagData::debugString() const
{
    return QStringLiteral("type: %1\tsize: %2\t%3: %4")
        .arg(typeName(m_type))
        .arg(m_size)
        .arg(m_size ? QStringLiteral("offset") : QStringLiteral("value"))
        .arg(m_size ? QString::number(m_offset) : m_value.toString());
}

// --- IfdBase

Tiffer::IfdBase::IfdBase(QIODevice &device, unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                         unsigned int dataShift)
    : m_device(&device)
{
    // init is not called here: during base construction a virtual call cannot reach the subclass,
    // so each subclass constructor calls it right after this.
    initBase(directoryOffset, baseOffset, littleEndian, dataShift);
}

Tiffer::IfdBase::~IfdBase()
{
    qDeleteAll(m_tags);
}

void Tiffer::IfdBase::initBase(unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                               unsigned int dataShift)
{
    m_directoryOffset = directoryOffset;
    m_baseOffset = baseOffset;
    m_littleEndian = littleEndian;
    m_dataShift = dataShift;
    // Cleared before anything can throw, so a failed rebase leaves a directory with no tags and a
    // count of 0.
    m_numTags = 0;
    openForReading(*m_device, "Tiffer::IfdBase:Device not readable.");
    seekOrThrow(qint64(fileOffset(directoryOffset)), "Tiffer::IfdBase:Seek error.");
}

int Tiffer::IfdBase::rebase(unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                            unsigned int dataShift)
{
    resetTags({});
    initBase(directoryOffset, baseOffset, littleEndian, dataShift);
    return init();
}

void Tiffer::IfdBase::resetTags(const QSet<unsigned short> &wanted)
{
    // The directory owns its entries, so pointers obtained through tagData() end with the next
    // parse, rebase or print.
    qDeleteAll(m_tags);
    m_tags.clear();
    m_requested = wanted;
}

void Tiffer::IfdBase::keep(unsigned short tag, TagData *data)
{
    // operator[] adds a null slot for a new tag, and deleting null does nothing. When a tag occurs
    // twice and all tags are read, the later entry wins; in a parse for wanted tags the first
    // wins, as parse drops a tag from its remaining set once it has been met.
    TagData *&slot = m_tags[tag];
    delete slot;
    slot = data;
}

void Tiffer::IfdBase::seekOrThrow(qint64 position, const char *message) const
{
    // The size is compared explicitly because a QFile accepts a seek past its end. A position
    // equal to the size passes, which lets empty data at the very end through; a read from there
    // then fails by itself.
    if (position > m_device->size() || !m_device->seek(position))
        THROW_MERROR(QString::fromLatin1(message), MError::eFileRead);
}

void Tiffer::IfdBase::readOrThrow(char *destination, qint64 count, const char *message) const
{
    if (m_device->read(destination, count) != count)
        THROW_MERROR(QString::fromLatin1(message) + m_device->errorString(), MError::eFileRead);
}

quint16 Tiffer::IfdBase::toHost16(const unsigned char *bytes) const
{
    return m_littleEndian ? qFromLittleEndian<quint16>(bytes) : qFromBigEndian<quint16>(bytes);
}

quint32 Tiffer::IfdBase::toHost32(const unsigned char *bytes) const
{
    return m_littleEndian ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
}

QVariant Tiffer::IfdBase::value(unsigned short tag) const
{
    const TagData *data = m_tags.value(tag);
    return data ? data->value() : QVariant();
}

// An entry held as a single value also answers 0 here and in size(), so 0 does not show that a tag
// is absent; contains() does.
unsigned int Tiffer::IfdBase::offset(unsigned short tag) const
{
    const TagData *data = m_tags.value(tag);
    return data ? data->offset() : 0;
}

unsigned int Tiffer::IfdBase::size(unsigned short tag) const
{
    const TagData *data = m_tags.value(tag);
    return data ? data->size() : 0;
}

void Tiffer::IfdBase::setType(unsigned short tag, eDataType type) const
{
    if (TagData *data = m_tags.value(tag))
        data->setType(type);
}

// An entry held as a single value has size 0, so this empties the array and answers 0; its content
// comes from value().
qint64 Tiffer::IfdBase::read(unsigned short tag, QByteArray &data, bool fix) const
{
    const TagData *entry = m_tags.value(tag);
    if (!entry)
        return -1;
    // The product is formed in 64 bits: a count of 0x20000000 doubles is 4 GiB and would wrap to 0
    // in 32 bits, passing the size check below.
    const qint64 bytes = qint64(entry->size()) * typeWidth(entry->type());
    const qint64 position = dataOffset(entry->offset());
    // Checked before the array grows: a count from the file may claim gigabytes.
    if (position + bytes > m_device->size())
        THROW_MERROR(QStringLiteral("Tiffer::IfdBase:Seek error."), MError::eFileRead);
    seekOrThrow(position, "Tiffer::IfdBase:Seek error.");
    data.resize(bytes);
    const qint64 got = bytes ? m_device->read(data.data(), bytes) : 0;
    if (fix)
        fixEndianness(entry->type(), data);
    return got;
}

qint64 Tiffer::IfdBase::read(unsigned short tag, TBufferedPointer<unsigned char> &data, std::ptrdiff_t span,
                             bool fix) const
{
    const TagData *entry = m_tags.value(tag);
    if (!entry)
        return -1;
    const qint64 bytes = qint64(entry->size()) * typeWidth(entry->type());
    const qint64 position = dataOffset(entry->offset());
    if (position + bytes > m_device->size())
        THROW_MERROR(QStringLiteral("Tiffer::IfdBase:Seek error."), MError::eFileRead);
    seekOrThrow(position, "Tiffer::IfdBase:Seek error.");
    data.allocate(std::size_t(bytes), span);
    const qint64 got = data.read(m_device, position, std::size_t(bytes), nullptr);
    if (fix)
        fixEndianness(entry->type(), data);
    return got;
}

// Swapping is its own inverse: data already read with fix set would return to the file's order if
// passed here again.
void Tiffer::IfdBase::fixEndianness(int type, QByteArray &data) const
{
    const int unit = swapUnit(type);
    if (m_littleEndian == hostIsLittleEndian() || unit == 0)
        return;
    swapUnits(reinterpret_cast<unsigned char *>(data.data()), std::size_t(data.size()), unit);
}

void Tiffer::IfdBase::fixEndianness(int type, TBufferedPointer<unsigned char> &data) const
{
    const int unit = swapUnit(type);
    if (m_littleEndian == hostIsLittleEndian() || unit == 0 || data.size() == 0)
        return;
    // Strip by strip; the strips of a buffer read for a tag hold whole values when its span is a
    // multiple of the unit, as the readers' spans are.
    data.seek(0);
    while (data.available() > 0) {
        const std::size_t available = data.available();
        swapUnits(static_cast<unsigned char *>(data), available - available % std::size_t(unit), unit);
        // If the advance leaves the position where it was while available() is still above 0, the
        // loop would swap the same bytes forever; this comparison ends it.
        const std::size_t before = data.position();
        data += std::ptrdiff_t(available);
        if (data.position() == before)
            break; // parked on the last element
    }
    data.seek(0);
}

void Tiffer::IfdBase::print()
{
    parse({}, true);
    qDebug().noquote() << QStringLiteral("   IFD with") << m_numTags << QStringLiteral("tags.");
    for (auto it = m_tags.cbegin(); it != m_tags.cend(); ++it)
        qDebug().noquote() << QStringLiteral("      ID = ") + QString::number(it.key()) << it.value()->debugString();
}

// --- Ifd

Tiffer::Ifd::Ifd(QIODevice &device, unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                 unsigned int dataShift)
    : IfdBase(device, directoryOffset, baseOffset, littleEndian, dataShift)
{
    init();
}

Tiffer::Ifd::~Ifd() = default;

int Tiffer::Ifd::init()
{
    unsigned char count[2];
    readOrThrow(reinterpret_cast<char *>(count), 2, "Tiffer::Ifd:Read error: ");
    m_numTags = toHost16(count);
    return m_numTags;
}

void Tiffer::Ifd::parse(const QSet<unsigned short> &wanted, bool all)
{
    resetTags(wanted);
    if (wanted.isEmpty() && !all)
        return;
    QSet<unsigned short> remaining = wanted;
    const qint64 tableStart = qint64(fileOffset(m_directoryOffset)) + 2;
    seekOrThrow(tableStart, "Tiffer::Ifd:Seek error.");
    // The whole entry table in one read, no more than the device holds: a table cut short by the
    // end of the file keeps the entries before the cut and fails at the first incomplete one.
    const qint64 tableBytes = std::min<qint64>(qint64(m_numTags) * kIfdEntryBytes, m_device->size() - tableStart);
    QByteArray table(std::max<qint64>(tableBytes, 0), Qt::Uninitialized);
    const qint64 got = m_device->read(table.data(), table.size());
    // 30 bytes read give 2 complete entries. The loop then raises the error at entry 2, unless the
    // wanted tags were all found in entries 0 and 1. A failed read, -1, counts as 0 entries.
    const int complete = int(std::max<qint64>(got, 0) / kIfdEntryBytes);
    const auto *bytes = reinterpret_cast<const unsigned char *>(table.constData());

    for (int i = 0; i < m_numTags; ++i) {
        if (i >= complete)
            THROW_MERROR(QStringLiteral("Tiffer::Ifd:Read error: ") + m_device->errorString(), MError::eFileRead);
        const unsigned char *entry = bytes + qsizetype(i) * kIfdEntryBytes;
        const unsigned short tag = toHost16(entry);
        if (!all && !remaining.contains(tag))
            continue;
        const int type = toHost16(entry + 2);
        const unsigned int count = toHost32(entry + 4);
        const unsigned char *field = entry + 8;
        const quint32 value32 = toHost32(field);
        const quint64 dataBytes = quint64(count) * quint64(typeWidth(type));

        TagData *data = nullptr;
        if (count == 1) {
            // The casts pick the TagData constructor and so the recorded type: a single NoType or
            // Undefined byte becomes UByte, and type 13 becomes UInt.
            switch (type) {
            case kNoType:
            case kUByte:
            case kUndefined:
                data = new TagData(static_cast<unsigned char>(field[0]));
                break;
            case kAscii: // a one-character text holds only its terminator
                break;
            case kUShort:
                // Values are left-aligned in the field, so a short is taken from its first two
                // bytes in either byte order. Big-endian 00 05 00 00 gives 5 here; cutting
                // value32, 0x00050000, down to 16 bits would give 0.
                data = new TagData(static_cast<unsigned short>(toHost16(field)));
                break;
            case kUInt:
            case 13:
                data = new TagData(static_cast<unsigned int>(value32));
                break;
            case kURational:
            case kSRational:
                // Eight bytes do not fit the field, which holds an offset instead. The rational
                // stays on the device with size 1, and read fetches its two halves.
                data = new TagData(eDataType(type), 1, value32);
                break;
            case kSByte:
                data = new TagData(static_cast<signed char>(field[0]));
                break;
            case kSShort:
                data = new TagData(static_cast<short>(toHost16(field)));
                break;
            case kSInt:
                data = new TagData(static_cast<int>(value32));
                break;
            case kFloat: {
                float f;
                std::memcpy(&f, &value32, sizeof f);
                data = new TagData(f);
                break;
            }
            case kDouble: {
                unsigned char raw[8];
                // This moves the device away from the entry table, which the loop tolerates
                // because the table is already in memory. The seek allows any position up to the
                // end, so room for the 8 bytes is checked separately.
                seekOrThrow(qint64(dataOffset(value32)), "Tiffer::Ifd:Seek error.");
                if (qint64(dataOffset(value32)) + 8 > m_device->size())
                    THROW_MERROR(QStringLiteral("Tiffer::Ifd:Seek error."), MError::eFileRead);
                readOrThrow(reinterpret_cast<char *>(raw), 8, "Tiffer::Ifd:Read error: ");
                const quint64 bits = m_littleEndian ? qFromLittleEndian<quint64>(raw) : qFromBigEndian<quint64>(raw);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                data = new TagData(d);
                break;
            }
            default: // types 14 and above
                break;
            }
        } else if (dataBytes <= 4) {
            // Data held in the value field: its own position in this directory's data-offset space.
            const quint32 fieldPosition = quint32(tableStart) + quint32(i) * kIfdEntryBytes + 8u - m_baseOffset - m_dataShift;
            // dataOffset adds base and shift back, so read needs no special case for data inside
            // the field. With base 12, shift 0 and directory offset 8, the table starts at 22,
            // entry 0 has its field at 30, and 18 is stored; 12 + 18 gives 30 again. A shift
            // larger than the position wraps below zero, and the later addition wraps back.
            data = new TagData(eDataType(type), count, fieldPosition);
        } else {
            data = new TagData(eDataType(type), count, value32);
        }
        if (data)
            keep(tag, data);
        // Done also for an entry that produced no data: contains() then answers false, but the
        // search for that tag is over.
        remaining.remove(tag);
        if (!all && remaining.isEmpty())
            break;
    }
}

// --- MiniIfd

Tiffer::MiniIfd::MiniIfd(QIODevice &device, unsigned int directoryOffset, unsigned int baseOffset, bool littleEndian,
                         unsigned int dataShift)
    : IfdBase(device, directoryOffset, baseOffset, littleEndian, dataShift)
{
    init();
}

Tiffer::MiniIfd::~MiniIfd() = default;

int Tiffer::MiniIfd::init()
{
    unsigned char count[4];
    readOrThrow(reinterpret_cast<char *>(count), 4, "Tiffer::MiniIfd:Read error: ");
    // The count is 32-bit in the file; entries are read one by one until the count or the
    // device's end, so a huge count allocates nothing.
    m_numTags = int(std::min<quint32>(toHost32(count), quint32(INT_MAX)));
    return m_numTags;
}

void Tiffer::MiniIfd::parse(const QSet<unsigned short> &wanted, bool all)
{
    resetTags(wanted);
    if (wanted.isEmpty() && !all)
        return;
    QSet<unsigned short> remaining = wanted;
    seekOrThrow(qint64(fileOffset(m_directoryOffset)) + 4, "Tiffer::MiniIfd:Seek error.");
    for (int i = 0; i < m_numTags; ++i) {
        unsigned char header[4];
        readOrThrow(reinterpret_cast<char *>(header), 4, "Tiffer::MiniIfd:Read error: ");
        const unsigned short tag = toHost16(header);
        const unsigned int size = toHost16(header + 2);
        const qint64 position = m_device->pos();
        if (all || remaining.contains(tag)) {
            // The size counts bytes, matching Undefined's width of 1, until setType turns it into
            // a count of wider values.
            keep(tag, new TagData(kUndefined, size, quint32(position)));
            remaining.remove(tag);
        }
        // Steps over the payload of wanted and unwanted records alike. A directory at 100 has its
        // first header at 104 and that payload at 108; with size 6 the next header is at 114. A
        // payload reaching past the device's end raises the error even for the last wanted tag,
        // since the seek comes before the break.
        seekOrThrow(position + size, "Tiffer::MiniIfd:Seek error.");
        if (!all && remaining.isEmpty())
            break;
    }
}

// --- Tiffer

Tiffer::Tiffer(QIODevice &device, unsigned int baseOffset) : m_device(&device)
{
    init(baseOffset);
}

Tiffer::~Tiffer()
{
    dealloc();
}

void Tiffer::dealloc()
{
    qDeleteAll(m_ifds);
    m_ifds.clear();
}

void Tiffer::rebase(unsigned int baseOffset)
{
    dealloc();
    init(baseOffset);
}

Tiffer::Ifd *Tiffer::ifd(int n) const
{
    return n >= 0 && n < m_ifds.size() ? m_ifds[n] : nullptr;
}

void Tiffer::init(unsigned int baseOffset)
{
    m_baseOffset = baseOffset;
    m_firstIfdOffset = 0;
    m_littleEndian = true;
    try {
        openForReading(*m_device, "Tiffer:Device not readable.");
        const qint64 size = m_device->size();
        if (qint64(baseOffset) > size || !m_device->seek(baseOffset))
            THROW_MERROR(QStringLiteral("Tiffer:Seek error."), MError::eFileRead);
        unsigned char header[8];
        if (m_device->read(reinterpret_cast<char *>(header), 8) != 8)
            THROW_MERROR(QStringLiteral("Tiffer:Read error: ") + m_device->errorString(), MError::eFileRead);
        // Anything but II is read as big-endian, and bytes 2 and 3 are not looked at.
        m_littleEndian = header[0] == 'I' && header[1] == 'I';
        auto host32 = [this](const unsigned char *bytes) {
            return m_littleEndian ? qFromLittleEndian<quint32>(bytes) : qFromBigEndian<quint32>(bytes);
        };
        m_firstIfdOffset = host32(header + 4);

        // A chain 8, 200, 8 yields two directories and stops; without the set it would never end.
        QSet<quint32> visited;
        quint32 offset = m_firstIfdOffset;
        while (offset != 0) {
            if (visited.contains(offset)) {
                qDebug().noquote() << QStringLiteral("Tiffer: the directory chain returns to offset %1; it ends there.")
                                          .arg(offset);
                break;
            }
            // A first directory outside the device is an error of the file; a later one only
            // ends the chain, so the directories before it stay readable.
            if (!m_ifds.isEmpty() && qint64(fileOffset(offset)) + 2 > size) {
                qDebug().noquote() << QStringLiteral("Tiffer: the next directory at %1 lies outside the file; the chain ends.")
                                          .arg(offset);
                break;
            }
            visited.insert(offset);
            auto *directory = new Ifd(*m_device, offset, m_baseOffset, m_littleEndian, 0);
            // Added before the next offset is read, so a directory whose table is cut short is
            // still kept and parse can reach its complete entries.
            m_ifds.append(directory);
            // The next offset follows the last entry: with base 0, a directory at 8 with 10
            // entries has it at 8 + 2 + 120 = 130.
            const qint64 nextPosition = qint64(fileOffset(offset)) + 2 + qint64(directory->numTags()) * kIfdEntryBytes;
            unsigned char next[4];
            if (nextPosition + 4 > size || !m_device->seek(nextPosition) ||
                m_device->read(reinterpret_cast<char *>(next), 4) != 4) {
                qDebug().noquote() << QStringLiteral("Tiffer: the directory at %1 is cut short; the chain ends.").arg(offset);
                break;
            }
            offset = host32(next);
        }
    } catch (...) {
        // When the constructor throws, the destructor does not run, so the directories have to be
        // deleted here. After a failed rebase the object has no directories.
        dealloc();
        throw;
    }
}

// Const covers the list of pointers, not the directories: each one is parsed anew, which replaces
// the tags a caller had asked for.
void Tiffer::print() const
{
    const QString rule(77, QLatin1Char('-'));
    qDebug().noquote() << rule;
    qDebug().noquote() << QStringLiteral("TIFF with") << m_ifds.size() << QStringLiteral("IFDs");
    for (int i = 0; i < m_ifds.size(); ++i) {
        qDebug().noquote() << QStringLiteral("---  IFD") << i << QStringLiteral("  ---");
        m_ifds[i]->print();
    }
    qDebug().noquote() << rule;
}
