/*
 * Stores a set of option values laid out by an OptionTable: a presence bit per table index, a
 * static block, and a variable block for strings and variants. A string or variant has only an int
 * in the static block, the byte position of its record in the variable block, or -1 when it has
 * none. Calls by name are turned into an id, id and group into an index, and string and variant
 * writes end in setVariableBytes(), which appends or rewrites depending on m_autoCompact. Reads of
 * those types go through effectiveRecord(), which falls back on the table's default list. init()
 * has to bind the list to a finalized table before values can be stored.
 */
#include "BaseOptionList.h"

#include "utils.h"

#include "MAssert.h"
#include "PluginOptionListImpl.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <algorithm>
#include <bit>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {
constexpr int kInitialCapacity = 4096;
constexpr int kGrowthStep = 4096;
// Record positions, lengths and block sizes are kept as int, so the variable block may never grow
// past this. Sizes are added up as qint64 and compared with it before they are narrowed.
constexpr qint64 kMaxBlock = std::numeric_limits<int>::max();
} // namespace

// The facade is given the address of this object. Assignment copies only the option data and
// leaves m_facade alone, so each list keeps a facade that points back to itself.
BaseOptionList::BaseOptionList() : m_facade(std::make_unique<PluginOptionListImpl>(this)) {}

BaseOptionList::BaseOptionList(OptionTable *table) : BaseOptionList()
{
    init(table);
}

// Defined here, where PluginOptionListImpl is a complete type, because the unique_ptr needs that
// to delete it.
BaseOptionList::~BaseOptionList() = default;

OptionTable *BaseOptionList::table() const
{
    return m_table;
}

const OptionTable *BaseOptionList::constTable() const
{
    return m_table;
}

// ---------------------------------------------------------------------------------------------
// Binding and copying

void BaseOptionList::allocate(const OptionTable *table)
{
    // New blocks are built completely before any of the old ones is released, so a failed
    // allocation leaves the list as it was.
    const int bitWords = table->nextID() / 64 + 1;
    // make_unique zeroes the array, so a fresh list has no option present. The division rounds
    // down and one word is added: 63 options take one word, 64 take two, and an empty table still
    // gets one.
    auto bits = std::make_unique<quint64[]>(size_t(bitWords));
    const int staticSize = table->staticBlockSize();
    // At least one byte is allocated, so m_static is non-null once a list is bound, even for a
    // table without values. The init() methods use that pointer to detect a second initialization.
    auto block = std::make_unique<quint8[]>(size_t(std::max(staticSize, 1)));
    m_bits = std::move(bits);
    m_bitWords = bitWords;
    m_static = std::move(block);
    m_staticSize = staticSize;
}

// Binds an unbound list to a table and leaves it empty. The table must be final, since block sizes
// and value offsets are taken from it once and are not adjusted later.
void BaseOptionList::init(OptionTable *table)
{
    M_ASSERT(!m_static, "One initialization per customer");
    M_ASSERT(table != nullptr, "table()");
    M_ASSERT(table->isFinal(), "Lists are built over finalized tables only");
    auto variable = std::make_unique<char[]>(kInitialCapacity);
    m_table = table;
    allocate(table);
    // The static block starts as zeros, and 0 is a valid position, that of the first record. Each
    // string and variant slot therefore has to be set to -1 to mean that it has no record.
    for (int index : table->variableIndexes())
        setSlot(index, -1);
    m_variable = std::move(variable);
    m_autoCompact = false;
    m_capacity = kInitialCapacity;
    m_used = 0;
    m_dead = 0;
}

// Replaces all option data with that of other. The blocks can be copied byte for byte because
// slots hold offsets into the variable block rather than pointers, and because the callers have
// checked that both tables share one layout.
void BaseOptionList::copyFrom(const BaseOptionList &other)
{
    // The full capacity is allocated but only the used part is copied, so the copy has the same
    // room for appending as the original.
    auto variable = std::make_unique<char[]>(size_t(std::max(other.m_capacity, 1)));
    std::memcpy(variable.get(), other.m_variable.get(), size_t(other.m_used));
    allocate(m_table);
    std::memcpy(m_bits.get(), other.m_bits.get(), size_t(m_bitWords) * sizeof(quint64));
    std::memcpy(m_static.get(), other.m_static.get(), size_t(m_staticSize));
    if (other.isDefaultList()) {
        // The default list holds every option whatever its bits say; so does a copy of it.
        for (int i = 0, n = m_table->nextID(); i < n; ++i)
            setBit(i);
    }
    m_variable = std::move(variable);
    m_autoCompact = other.m_autoCompact;
    m_capacity = other.m_capacity;
    m_used = other.m_used;
    m_dead = other.m_dead;
}

// Binds an unbound list as a copy of another. The list's own table must already be available from
// table(); it is kept, and the table of other is not taken over.
void BaseOptionList::init(const BaseOptionList &other)
{
    M_ASSERT(!m_static, "One initialization per customer");
    OptionTable *t = table();
    M_ASSERT(t != nullptr, "table()");
    M_ASSERT(other.m_static != nullptr, "the copied list is bound to a table");
    // Lists over different tables can only be copied when the tables lay out their values
    // alike (the default and the zero table); anything else would mix up value slots.
    M_ASSERT(t->sameLayout(other.m_table), "both tables share one value layout");
    m_table = t;
    copyFrom(other);
}

// Assignment needs both lists to be bound, and this list stays with its own table. Superseded
// records and the compaction mode are copied along with the values.
BaseOptionList &BaseOptionList::operator=(const BaseOptionList &other)
{
    if (&other == this)
        return *this;
    OptionTable *t = table();
    M_ASSERT(t != nullptr, "table()");
    M_ASSERT(other.m_static != nullptr, "the copied list is bound to a table");
    M_ASSERT(t->sameLayout(other.m_table), "both tables share one value layout");
    m_table = t;
    copyFrom(other);
    return *this;
}

// A null pointer leaves the list unchanged.
void BaseOptionList::duplicate(const BaseOptionList *other)
{
    if (other)
        *this = *other;
}

// ---------------------------------------------------------------------------------------------
// Presence

void BaseOptionList::add(int index)
{
    if (m_table && index >= 0 && index < m_table->nextID())
        setBit(index);
}

bool BaseOptionList::add(int id, int group)
{
    if (!m_table)
        return false;
    const int index = m_table->lookUp(id, group);
    if (index < 0)
        return false;
    setBit(index);
    return true;
}

// Goes through holds() and not the bare bit, because the default list counts as holding every
// option.
bool BaseOptionList::contains(int index) const
{
    return m_table && index >= 0 && index < m_table->nextID() && holds(index);
}

// Drops only the presence bit and returns its former state. The value and its record stay in the
// blocks and are not counted in m_dead, so compactInPlace() keeps the record; turning on
// auto-compaction discards it.
bool BaseOptionList::clear(int id, int group)
{
    if (!m_table)
        return false;
    const int index = m_table->lookUp(id, group);
    if (index < 0)
        return false;
    const bool was = testBit(index);
    clearBit(index);
    return was;
}

void BaseOptionList::clearAll()
{
    if (m_bits)
        std::fill(m_bits.get(), m_bits.get() + m_bitWords, quint64(0));
}

// Counts the raw bits, so for a default list the result can be smaller than the number of options
// that holds() reports.
int BaseOptionList::count() const
{
    int n = 0;
    for (int i = 0; i < m_bitWords; ++i)
        n += std::popcount(m_bits[size_t(i)]);
    return n;
}

bool BaseOptionList::isVariableSize(int id, int group) const
{
    if (!m_table)
        return false;
    const int type = m_table->otype(m_table->lookUp(id, group));
    return type == OptionTable::eString || type == OptionTable::eVariant;
}

// ---------------------------------------------------------------------------------------------
// Records of strings and variants

int BaseOptionList::slot(int index) const
{
    int position;
    std::memcpy(&position, m_static.get() + m_table->offset(index), sizeof position);
    return position;
}

void BaseOptionList::setSlot(int index, int position)
{
    std::memcpy(m_static.get() + m_table->offset(index), &position, sizeof position);
}

// Returns -1 both for an index that cannot have a record and for a string or variant that has none
// yet. Presence is not considered.
int BaseOptionList::recordPosition(int index) const
{
    if (!m_table || index < 0 || index >= m_table->nextID())
        return -1;
    const int type = m_table->otype(index);
    if (type != OptionTable::eString && type != OptionTable::eVariant)
        return -1;
    return slot(index);
}

// Finds the record of this list whether or not the option is present. For position 10 and length
// 6, the length field takes bytes 10 to 13, the payload bytes 14 to 19, and the next record starts
// at 20. The returned pointer goes into the variable block and is valid only until a write moves
// or replaces that block.
bool BaseOptionList::ownRecord(int index, const char *&bytes, int &length) const
{
    const int position = slot(index);
    if (position < 0)
        return false;
    M_ASSERT(position <= m_used - 4, "record inside the variable block");
    std::memcpy(&length, m_variable.get() + position, sizeof length);
    M_ASSERT(length >= 0 && length <= m_used - position - 4, "record inside the variable block");
    bytes = m_variable.get() + position + 4;
    return true;
}

// Looks first at this list's record, if the option is held, and then at the default list's. A
// record left behind by clear() is thus skipped in favour of the default. On the default list
// itself there is no second place to look.
bool BaseOptionList::effectiveRecord(int index, const char *&bytes, int &length) const
{
    if (holds(index) && ownRecord(index, bytes, length))
        return true;
    const BaseOptionList *defaults = m_table->constDefaultList();
    return defaults && defaults != this && defaults->ownRecord(index, bytes, length);
}

// Text is stored as UTF-16 code units without a terminator. The payload can start at an odd
// address, because variant records have arbitrary lengths, so the units are copied as bytes rather
// than read in place.
MString BaseOptionList::stringFromRecord(const char *bytes, int length)
{
    const int units = length / 2;
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, size_t(units) * 2);
    return MString(text);
}

// Builds the payload of a variant: four bytes of type id, then the value in QDataStream format. ok
// is false when the value cannot be streamed.
QByteArray BaseOptionList::variantRecord(const QVariant &value, bool &ok)
{
    QByteArray record(4, '\0');
    const quint32 type = quint32(value.userType());
    std::memcpy(record.data(), &type, sizeof type);
    // Types without stream operators are turned away before streaming is tried. An invalid variant
    // has no type to ask about and is allowed through.
    if (value.isValid() && !value.metaType().hasRegisteredDataStreamOperators()) {
        ok = false;
        return QByteArray();
    }
    {
        // Append makes the stream continue behind the four type bytes instead of writing over
        // them. The inner scope ends the stream before the array is returned.
        QDataStream out(&record, QIODevice::WriteOnly | QIODevice::Append);
        out << value;
        ok = out.status() == QDataStream::Ok;
    }
    return record;
}

// Counterpart of variantRecord(). The leading type id is skipped and not compared, as the streamed
// data carries its own type.
QVariant BaseOptionList::variantFromRecord(const char *bytes, int length, bool &ok)
{
    ok = false;
    if (length < 4)
        return QVariant();
    // fromRawData() does not copy, so the record must stay in place until the value has been read
    // from it.
    const QByteArray data = QByteArray::fromRawData(bytes + 4, length - 4);
    QDataStream in(data);
    QVariant value;
    in >> value;
    ok = in.status() == QDataStream::Ok;
    return ok ? value : QVariant();
}

// Common end of string and variant writes. It returns false for an unusable index, type or buffer
// and when the block cannot grow; the option then keeps its former value and presence. With
// clearAfter the value is stored but the option ends up absent.
bool BaseOptionList::setVariableBytes(int index, const char *bytes, int n, bool clearAfter)
{
    if (!m_table || index < 0 || index >= m_table->nextID() || n < 0 || (n > 0 && !bytes))
        return false;
    const int type = m_table->otype(index);
    if (type != OptionTable::eString && type != OptionTable::eVariant)
        return false;

    // Bytes taken from this list's own block (copying a record onto another option of the same
    // list) would move when the block is rebuilt; keep them apart first.
    QByteArray kept;
    // std::less gives a total order even for pointers into different blocks, for which the
    // built-in comparison gives no guaranteed result. The test needs that, since bytes usually
    // points outside this block.
    const std::less<const char *> before;
    if (m_variable && !before(bytes, m_variable.get()) && before(bytes, m_variable.get() + m_capacity)) {
        kept = QByteArray(bytes, n);
        bytes = kept.constData();
    }

    // Appending is cheap but leaves the old record behind as waste; the compact variant leaves no
    // waste but rebuilds the block whenever a length changes.
    const bool stored = m_autoCompact ? replaceRecordCompact(index, bytes, n) : appendRecord(index, bytes, n);
    if (!stored)
        return false;
    setBit(index);
    if (clearAfter)
        clearBit(index);
    return true;
}

// Writes a new record at the end and moves the slot to it. A former record stays in the block as
// dead space, even when the new value has the same length.
bool BaseOptionList::appendRecord(int index, const char *bytes, int n)
{
    const qint64 need = qint64(n) + 4;
    // With 4000 of 4096 bytes used, 2000 of them dead, a record needing 104 bytes does not fit. As
    // 2000 * 2 reaches 4000, compaction brings the used size down to 2000 and the block need not
    // grow.
    if (m_used + need > m_capacity && m_dead > 0 && qint64(m_dead) * 2 >= m_used) {
        // Most of the block is superseded records (a value rewritten over and over): reclaim
        // them before growing, so the block stays within about twice the live records.
        compactInPlace();
    }
    if (m_used + need > m_capacity) {
        // The increment is always larger than the need, so one step is enough: a need of 100 adds
        // 4096 bytes, a need of 4096 adds 8192.
        const qint64 increment = (need / kGrowthStep + 1) * kGrowthStep;
        if (m_capacity + increment > kMaxBlock) {
            qDebug().noquote() << QStringLiteral("setVariableBytes() - value of %1 bytes for option %2 does not fit the list")
                                      .arg(n)
                                      .arg(m_table->nameFromId(index));
            return false;
        }
        // The larger block is filled before it replaces the old one, so a failed allocation leaves
        // the records and the slot untouched.
        auto block = std::make_unique<char[]>(size_t(m_capacity + increment));
        std::memcpy(block.get(), m_variable.get(), size_t(m_used));
        m_variable = std::move(block);
        m_capacity += int(increment);
    }

    // The slot has to be read after the compaction above, which may have moved the old record.
    const int oldPosition = slot(index);
    if (oldPosition >= 0) {
        int oldLength;
        std::memcpy(&oldLength, m_variable.get() + oldPosition, sizeof oldLength);
        m_dead += oldLength + 4;
    }
    char *p = m_variable.get() + m_used;
    std::memcpy(p, &n, sizeof n);
    if (n > 0)
        std::memcpy(p + 4, bytes, size_t(n));
    setSlot(index, m_used);
    m_used += int(need);
    return true;
}

// Write path of the auto-compact mode. A value of unchanged length is overwritten in place;
// otherwise the block is rebuilt at its exact new size, with the old record cut out and the new
// one at the end.
bool BaseOptionList::replaceRecordCompact(int index, const char *bytes, int n)
{
    const int oldPosition = slot(index);
    int oldLength = 0;
    if (oldPosition >= 0) {
        std::memcpy(&oldLength, m_variable.get() + oldPosition, sizeof oldLength);
        if (oldLength == n) {
            if (n > 0)
                std::memcpy(m_variable.get() + oldPosition + 4, bytes, size_t(n));
            return true;
        }
    }
    const qint64 removed = oldPosition >= 0 ? qint64(oldLength) + 4 : 0;
    // Take A at 0 with length 2 and B at 6 with length 4, so 14 bytes are used. Giving A six bytes
    // removes 6 and adds 10, which makes 18: B moves to 0 and A is written at 8.
    const qint64 newSize = qint64(m_used) - removed + n + 4;
    if (newSize > kMaxBlock) {
        qDebug().noquote() << QStringLiteral("setVariableBytes() - value of %1 bytes for option %2 does not fit the list")
                                  .arg(n)
                                  .arg(m_table->nameFromId(index));
        return false;
    }
    auto block = std::make_unique<char[]>(size_t(std::max<qint64>(newSize, 1)));
    const char *old = m_variable.get();
    int write = 0;
    if (oldPosition >= 0) {
        std::memcpy(block.get(), old, size_t(oldPosition));
        const int after = oldPosition + int(removed);
        std::memcpy(block.get() + oldPosition, old + after, size_t(m_used - after));
        write = m_used - int(removed);
        // Records behind the gap move down by the removed size, so their slots must follow,
        // including those of absent options. Slots of -1 are never greater than oldPosition and
        // stay as they are. The option being written is left out because its slot is set below.
        for (int other : m_table->variableIndexes()) {
            const int position = other == index ? -1 : slot(other);
            if (position > oldPosition)
                setSlot(other, position - int(removed));
        }
    } else {
        std::memcpy(block.get(), old, size_t(m_used));
        write = m_used;
    }
    std::memcpy(block.get() + write, &n, sizeof n);
    if (n > 0)
        std::memcpy(block.get() + write + 4, bytes, size_t(n));
    setSlot(index, write);
    m_variable = std::move(block);
    // No spare room is kept in this mode, so capacity and used size are equal after each rebuild.
    m_capacity = m_used = int(newSize);
    return true;
}

// Slides the records that a slot still refers to down over the dead ones, without allocating a new
// block. Records of absent options survive, since only the slots decide what is live.
void BaseOptionList::compactInPlace()
{
    std::vector<std::pair<int, int>> records; // position, index
    records.reserve(m_table->variableIndexes().size());
    for (int index : m_table->variableIndexes()) {
        const int position = slot(index);
        if (position >= 0)
            records.emplace_back(position, index);
    }
    // Sorting by position guarantees that the write position never passes the record being read.
    // In index order, moving one record could overwrite another that has not been moved yet.
    std::sort(records.begin(), records.end());
    char *base = m_variable.get();
    int write = 0;
    for (const auto &[position, index] : records) {
        int length;
        std::memcpy(&length, base + position, sizeof length);
        // Source and target may overlap, hence memmove. With records at 0 (length 2) and 20
        // (length 4), the second moves to 6 and the used size becomes 14.
        if (position != write)
            std::memmove(base + write, base + position, size_t(length) + 4);
        setSlot(index, write);
        write += length + 4;
    }
    std::memset(base + write, 0, size_t(m_used - write));
    m_used = write;
    m_dead = 0;
}

// Returns whether the mode changed. Turning it off only makes later writes append again; turning
// it on also rebuilds the block at once. On an unbound list just the flag is set, and init() with
// a table resets it.
bool BaseOptionList::setAutoCompact(bool on)
{
    if (on == m_autoCompact)
        return false;
    m_autoCompact = on;
    if (!on || !m_table)
        return true;

    // Keep the records of the present options only, in index order, in a block of exactly
    // their size.
    qint64 total = 0;
    for (int index : m_table->variableIndexes()) {
        const char *bytes;
        int length;
        if (holds(index) && ownRecord(index, bytes, length))
            total += qint64(length) + 4;
    }
    auto block = std::make_unique<char[]>(size_t(std::max<qint64>(total, 1)));
    int write = 0;
    for (int index : m_table->variableIndexes()) {
        const char *bytes;
        int length;
        if (holds(index) && ownRecord(index, bytes, length)) {
            // The record's length field lies directly before its payload, so starting four bytes
            // earlier copies both together.
            std::memcpy(block.get() + write, bytes - 4, size_t(length) + 4);
            // The slot can be changed while the old block is still being read, because each
            // option's record is looked up before its own slot is rewritten and no later step uses
            // that slot.
            setSlot(index, write);
            write += length + 4;
        } else {
            // An absent option loses its record here, so marking it present again through add()
            // gives the default and not its earlier value.
            setSlot(index, -1);
        }
    }
    m_variable = std::move(block);
    m_capacity = m_used = int(total);
    m_dead = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Typed values

void BaseOptionList::logRefusedWrite(const char *operation, int index) const
{
    qDebug().noquote() << QStringLiteral("%1 - option %2 is of type %3; value not stored")
                              .arg(QLatin1String(operation), m_table->nameFromId(index),
                                   QLatin1String(OptionTable::typeName(m_table->otype(index))));
}

double BaseOptionList::getDouble(int id, int group, bool *found) const
{
    bool f;
    const double value = getDouble(id, group, f);
    if (found)
        *found = f;
    return value;
}

// Stores text for a string option and marks it present unless clearAfter is set. An unknown
// option, an option of another type or text that is too long is refused.
bool BaseOptionList::setString(int id, int group, const QString &value, bool clearAfter)
{
    if (!m_table)
        return false;
    const int index = m_table->lookUp(id, group);
    if (index < 0)
        return false;
    if (m_table->otype(index) != OptionTable::eString) {
        logRefusedWrite("setString", index);
        return false;
    }
    // The text is kept up to its first NUL code unit.
    const QChar *begin = value.constData();
    const QChar *end = std::find(begin, begin + value.size(), QChar(u'\0'));
    const qint64 bytes = qint64(end - begin) * 2;
    // Compared as qint64 before the cast to int below. The margin also leaves room for the
    // four-byte length field that setVariableBytes() puts in front of the text.
    if (bytes > kMaxBlock - 8) {
        qDebug().noquote() << QStringLiteral("setString - text for option %1 is too long").arg(m_table->nameFromId(index));
        return false;
    }
    return setVariableBytes(index, reinterpret_cast<const char *>(begin), int(bytes), clearAfter);
}

bool BaseOptionList::setVariant(int id, int group, const QVariant &value, bool clearAfter)
{
    if (!m_table)
        return false;
    const int index = m_table->lookUp(id, group);
    if (index < 0)
        return false;
    if (m_table->otype(index) != OptionTable::eVariant) {
        logRefusedWrite("setVariant", index);
        return false;
    }
    bool ok;
    const QByteArray record = variantRecord(value, ok);
    if (!ok || record.size() > kMaxBlock - 8) {
        qDebug().noquote() << QStringLiteral("setVariant - a value of type %1 cannot be stored for option %2")
                                  .arg(QLatin1String(value.typeName()), m_table->nameFromId(index));
        return false;
    }
    return setVariableBytes(index, record.constData(), int(record.size()), clearAfter);
}

// found tells whether this list holds the option, not whether a text was obtained: an absent
// option returns the default text with found false. Callers that need only the effective value can
// ignore it.
MString BaseOptionList::getString(int id, int group, bool &found) const
{
    found = false;
    if (!m_table)
        return MString();
    const int index = m_table->lookUp(id, group);
    if (index < 0 || m_table->otype(index) != OptionTable::eString)
        return MString();
    found = holds(index);
    const char *bytes;
    int length;
    // A present option that was only marked present through add() has no record of its own
    // and reads as the default, as does an absent one.
    if (effectiveRecord(index, bytes, length))
        return stringFromRecord(bytes, length);
    return MString();
}

QVariant BaseOptionList::getVariant(int id, int group, bool &found) const
{
    found = false;
    if (!m_table)
        return QVariant();
    const int index = m_table->lookUp(id, group);
    if (index < 0 || m_table->otype(index) != OptionTable::eVariant)
        return QVariant();
    // Presence is noted first but reported only once the value has been decoded. Unlike in
    // getString(), a held option without a usable record therefore gives found false.
    const bool held = holds(index);
    const char *bytes;
    int length;
    if (!effectiveRecord(index, bytes, length))
        return QVariant();
    bool ok;
    QVariant value = variantFromRecord(bytes, length, ok);
    if (!ok) {
        qDebug().noquote() << QStringLiteral("getVariant - the value of option %1 cannot be read back")
                                  .arg(m_table->nameFromId(index));
        return QVariant();
    }
    found = held;
    return value;
}

// ---------------------------------------------------------------------------------------------
// Descriptors

int BaseOptionList::getType(int id, int group, bool &found) const
{
    const int index = m_table ? m_table->lookUp(id, group) : -1;
    found = index >= 0;
    return index >= 0 ? m_table->otype(index) : int(OptionTable::eNone);
}

QString BaseOptionList::getName(int id, int group) const
{
    return m_table ? m_table->nameFromId(m_table->lookUp(id, group)) : QString();
}

QString BaseOptionList::getDisplayName(int id, int group) const
{
    if (id < 0 || !m_table)
        return QString();
    return m_table->displayNameFromId(m_table->lookUp(id, group));
}

QString BaseOptionList::getGroup(int id, int group) const
{
    if (id < 0 || !m_table)
        return QString();
    return m_table->groupFromId(m_table->lookUp(id, group));
}

QString BaseOptionList::getDescription(int id, int group, bool &found) const
{
    if (id < 0 || !m_table)
        return QString();
    const int index = m_table->lookUp(id, group);
    if (index < 0) {
        found = false;
        return QStringLiteral("");
    }
    found = true;
    return m_table->description(index);
}

namespace {
// Without a table the flags read as 0. The queries below that test for a missing flag, layered()
// and persists(), then answer true, and those that test for a set flag answer false.
unsigned int flagsOf(const OptionTable *table, int id, int group)
{
    return table ? table->flags(table->lookUp(id, group)) : 0u;
}
} // namespace

bool BaseOptionList::layered(int id, int group) const
{
    return !(flagsOf(m_table, id, group) & OptionTable::eNotLayered);
}

bool BaseOptionList::global(int id, int group) const
{
    return flagsOf(m_table, id, group) & OptionTable::eGlobal;
}

bool BaseOptionList::metaData(int id, int group) const
{
    return flagsOf(m_table, id, group) & OptionTable::eMetaData;
}

bool BaseOptionList::persists(int id, int group) const
{
    return !(flagsOf(m_table, id, group) & OptionTable::eTransient);
}

bool BaseOptionList::noDisplay(int id, int group) const
{
    return flagsOf(m_table, id, group) & OptionTable::eNoDisplay;
}

bool BaseOptionList::mainLayerZero(int id, int group) const
{
    return flagsOf(m_table, id, group) & OptionTable::eMainLayerZero;
}

// The result is an upper bound for indexes and not the number of options present, which count()
// gives.
int BaseOptionList::maxOptions() const
{
    const OptionTable *t = table();
    return t ? t->nextID() : 0;
}

int BaseOptionList::maxOption() const
{
    return maxOptions();
}

bool BaseOptionList::getIdGroup(int index, int &id, int &group) const
{
    const OptionTable *t = table();
    return t && t->getIdGroup(index, id, group);
}

QStringList BaseOptionList::properties() const
{
    const OptionTable *t = table();
    return t ? t->properties() : QStringList();
}

// ---------------------------------------------------------------------------------------------
// By name

int BaseOptionList::idFromName(const QString &name, int group) const
{
    const OptionTable *t = m_table ? m_table : constTable();
    return t ? t->idFromName(name, group) : -1;
}

int BaseOptionList::getType(const QString &name) const
{
    bool found;
    return getType(name, 0, found);
}

int BaseOptionList::getType(const QString &name, int group, bool &found) const
{
    return getType(idFromName(name, group), group, found);
}

QString BaseOptionList::getDescription(const QString &name) const
{
    bool found;
    return getDescription(name, 0, found);
}

QString BaseOptionList::getDescription(const QString &name, int group, bool &found) const
{
    return getDescription(idFromName(name, group), group, found);
}

QString BaseOptionList::getDisplayName(const QString &name, int group) const
{
    return getDisplayName(idFromName(name, group), group);
}

QString BaseOptionList::groupName(const QString &name, int group) const
{
    return getGroup(idFromName(name, group), group);
}

bool BaseOptionList::contains(const QString &name, int group) const
{
    const int id = idFromName(name, group);
    return id >= 0 && contains(id, group);
}

bool BaseOptionList::clear(const QString &name, int group)
{
    return clear(idFromName(name, group), group);
}

int BaseOptionList::getInt(const QString &name) const
{
    bool found;
    return getInt(name, 0, found);
}

int BaseOptionList::getInt(const QString &name, int group, bool &found) const
{
    return getInt(idFromName(name, group), group, found);
}

double BaseOptionList::getDouble(const QString &name) const
{
    bool found;
    return getDouble(name, 0, found);
}

double BaseOptionList::getDouble(const QString &name, int group, bool &found) const
{
    return getDouble(idFromName(name, group), group, found);
}

bool BaseOptionList::getBool(const QString &name) const
{
    bool found;
    return getBool(name, 0, found);
}

bool BaseOptionList::getBool(const QString &name, int group, bool &found) const
{
    return getBool(idFromName(name, group), group, found);
}

MString BaseOptionList::getString(const QString &name) const
{
    bool found;
    return getString(name, 0, found);
}

MString BaseOptionList::getString(const QString &name, int group, bool &found) const
{
    return getString(idFromName(name, group), group, found);
}

QVariant BaseOptionList::getVariant(const QString &name) const
{
    bool found;
    return getVariant(name, 0, found);
}

QVariant BaseOptionList::getVariant(const QString &name, int group, bool &found) const
{
    return getVariant(idFromName(name, group), group, found);
}

// The setters by name pass false for clearAfter, so a stored value is also marked present.
bool BaseOptionList::setInt(const QString &name, int group, int value)
{
    return setInt(idFromName(name, group), group, value, false);
}

bool BaseOptionList::setDouble(const QString &name, int group, double value)
{
    return setDouble(idFromName(name, group), group, value, false);
}

bool BaseOptionList::setBool(const QString &name, int group, bool value)
{
    return setBool(idFromName(name, group), group, value, false);
}

bool BaseOptionList::setString(const QString &name, int group, const QString &value)
{
    return setString(idFromName(name, group), group, value, false);
}

bool BaseOptionList::setVariant(const QString &name, int group, const QVariant &value)
{
    return setVariant(idFromName(name, group), group, value, false);
}

// ---------------------------------------------------------------------------------------------
// Layering and summaries

bool BaseOptionList::copyTyped(int index, int id, int group, const BaseOptionList *other)
{
    bool found;
    switch (m_table->otype(index)) {
    case OptionTable::eInt:
        return setInt(id, group, other->getInt(id, group, found), false);
    case OptionTable::eDouble:
        return setDouble(id, group, other->getDouble(id, group, found), false);
    case OptionTable::eBool:
        return setBool(id, group, other->getBool(id, group, found), false);
    case OptionTable::eString:
    case OptionTable::eVariant: {
        // Records of the same type are copied as they are, without decoding them.
        const OptionTable *otherTable = other->m_table;
        const int otherIndex = otherTable ? otherTable->lookUp(id, group) : -1;
        const char *bytes;
        int length;
        // Raw bytes can be taken over only if both tables give the option the same type, since a
        // string payload is bare text and a variant payload starts with a type id.
        // effectiveRecord() may deliver the default's record here.
        if (otherIndex >= 0 && otherTable->otype(otherIndex) == m_table->otype(index) &&
            other->effectiveRecord(otherIndex, bytes, length))
            return setVariableBytes(index, bytes, length, false);
        if (m_table->otype(index) == OptionTable::eString)
            return setString(id, group, other->getString(id, group, found), false);
        return setVariant(id, group, other->getVariant(id, group, found), false);
    }
    default:
        return false;
    }
}

// Applies the list entries of other to this list's comma-separated value and returns the result.
// If this list does not hold the option, the starting point is the default value.
QString BaseOptionList::mergedListValue(int id, int group, const BaseOptionList *other) const
{
    bool found;
    const QString current = getString(id, group, found);
    const QString change = other->getString(id, group, found);

    // The set removes duplicates and puts the entries in order, so the merged text does not keep
    // the order of either input.
    std::set<QString> entries;
    for (const QString &entry : current.split(u',', Qt::SkipEmptyParts))
        entries.insert(entry);
    bool clearSet = false;
    QStringList removals;
    QStringList additions;
    for (const QString &text : change.split(u',', Qt::SkipEmptyParts)) {
        QString entry;
        switch (listEntryKind(text, &entry)) {
        case ListEntryKind::Clear: clearSet = true; break;
        case ListEntryKind::Removal: removals.append(entry); break;
        case ListEntryKind::Addition:
            if (!entry.isEmpty())
                additions.append(entry);
            break;
        }
    }
    // Entries are collected first and applied in a fixed order, regardless of their order in the
    // text: clear or removals, then additions. Starting from a,b,c, removing b and adding d gives
    // a,c,d; with a clear entry as well it gives just d. An entry both removed and added stays in.
    if (clearSet)
        entries.clear();
    else
        for (const QString &entry : removals)
            entries.erase(entry);
    for (const QString &entry : additions)
        entries.insert(entry);

    QString joined;
    for (const QString &entry : entries) {
        if (!joined.isEmpty())
            joined += u',';
        joined += entry;
    }
    return joined;
}

// Whether other holds the option (id, group) that has the index in this list's table.
bool BaseOptionList::otherHolds(const BaseOptionList *other, int index, int id, int group) const
{
    if (other->m_table == m_table)
        return other->holds(index);
    return other->contains(id, group);
}

// Lays the options held by other over this list and leaves the rest alone. With merge, string
// options flagged as list values are combined through mergedListValue(), while all others are
// overwritten as usual. A refused write does not stop the loop.
void BaseOptionList::update(const BaseOptionList *other, bool merge)
{
    if (!other || !m_table)
        return;
    for (int index = 0, n = m_table->nextID(); index < n; ++index) {
        // An index without a node has no id or group to look up in other, so it is passed over.
        const OptionTable::BaseNode *node = m_table->node(index);
        if (!node || !otherHolds(other, index, node->id, node->group))
            continue;
        if (merge && node->type == OptionTable::eString && (node->flags & OptionTable::eListValue))
            setString(node->id, node->group, mergedListValue(node->id, node->group, other), false);
        else
            copyTyped(index, node->id, node->group, other);
    }
}

// Clears the presence of each option that other holds, whoever set it. Values replaced by an
// earlier update() do not come back; string and variant options read as their defaults again.
void BaseOptionList::removeUpdate(const BaseOptionList *other)
{
    if (!other || !m_table)
        return;
    for (int index = 0, n = m_table->nextID(); index < n; ++index) {
        const OptionTable::BaseNode *node = m_table->node(index);
        if (node && otherHolds(other, index, node->id, node->group))
            clearBit(index);
    }
}

// Does not ask whether other holds the option: if it does not, the value its getter yields is
// stored and the option becomes present here. The result tells whether the value was stored.
bool BaseOptionList::copyOption(const BaseOptionList *other, int id, int group)
{
    if (!other || !m_table)
        return false;
    const int index = m_table->lookUp(id, group);
    if (index < 0)
        return false;
    return copyTyped(index, id, group, other);
}

// Collects in orFlags the flags set on at least one held option and in noneFlags those set on
// none, limited to the starting mask. Held options with flags 1 and 4 give orFlags 5 and clear
// these two bits in noneFlags. The return value is the number of table indexes, not of held
// options.
int BaseOptionList::flagsPresent(unsigned int &orFlags, unsigned int &noneFlags) const
{
    orFlags = 0;
    noneFlags = 0x7ffffff;
    if (!m_table)
        return 0;
    const int n = m_table->nextID();
    for (int index = 0; index < n; ++index) {
        if (!holds(index))
            continue;
        const unsigned int flags = m_table->flags(index);
        orFlags |= flags;
        noneFlags &= ~flags;
    }
    return n;
}

// Compares the section text of the held options; the group number has no influence on the result.
bool BaseOptionList::groupPresent(const QString &section, int /*group*/) const
{
    if (!m_table)
        return false;
    for (int index = 0, n = m_table->nextID(); index < n; ++index) {
        const OptionTable::BaseNode *node = m_table->node(index);
        if (node && holds(index) && node->section == section)
            return true;
    }
    return false;
}

QStringList BaseOptionList::filtersPresent() const
{
    QStringList stages;
    if (!m_table)
        return stages;
    for (int index = 0, n = m_table->nextID(); index < n; ++index) {
        const OptionTable::BaseNode *node = m_table->node(index);
        if (node && holds(index) && !node->stage.isEmpty())
            stages.append(node->stage);
    }
    // Several held options can name the same stage, so the names are reduced to one each. Sorting
    // makes the result independent of the index order in the table.
    stages.sort();
    stages.removeDuplicates();
    return stages;
}
