#include "ThumbFilterOrder.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace {

int sign(qint64 value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// An integer beside a real, exact where a conversion of either to the other's type would round.
int compareIntegerReal(qint64 integer, double real)
{
    if (real < -9223372036854775808.0)
        return 1;
    if (real >= 9223372036854775808.0)
        return -1;
    const qint64 truncated = qint64(real);
    if (integer != truncated)
        return integer < truncated ? -1 : 1;
    const double widened = double(integer);
    return widened < real ? -1 : widened > real ? 1 : 0;
}

unsigned char folded(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// SQLite's NOCASE: ASCII letters folded, compared up to the shorter length or a NUL in the first,
// then the longer one after.
int compareNoCase(const QByteArray &a, const QByteArray &b)
{
    const auto *left = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *right = reinterpret_cast<const unsigned char *>(b.constData());
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < length && left[i] != 0 && folded(left[i]) == folded(right[i]))
        ++i;
    const int difference = i < length ? int(folded(left[i])) - int(folded(right[i])) : 0;
    return difference != 0 ? sign(difference) : sign(a.size() - b.size());
}

int compareBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype length = std::min(a.size(), b.size());
    const int difference = length > 0 ? std::memcmp(a.constData(), b.constData(), size_t(length)) : 0;
    return difference != 0 ? sign(difference) : sign(a.size() - b.size());
}

int rank(FilterSortValue::Kind kind)
{
    switch (kind) {
    case FilterSortValue::Kind::Null:
        return 0;
    case FilterSortValue::Kind::Integer:
    case FilterSortValue::Kind::Real:
        return 1;
    case FilterSortValue::Kind::Text:
        return 2;
    case FilterSortValue::Kind::Blob:
        return 3;
    }
    return 0;
}

} // namespace

FilterSortValue FilterSortValue::fromVariant(const QVariant &value)
{
    FilterSortValue made;
    if (value.isNull())
        return made;
    switch (value.typeId()) {
    case QMetaType::QString:
        made.m_kind = Kind::Text;
        made.m_bytes = value.toString().toUtf8();
        return made;
    case QMetaType::QByteArray:
        made.m_kind = Kind::Blob;
        made.m_bytes = value.toByteArray();
        return made;
    case QMetaType::Double:
    case QMetaType::Float:
        made.m_kind = Kind::Real;
        made.m_real = value.toDouble();
        return made;
    default:
        made.m_kind = Kind::Integer;
        made.m_integer = value.toLongLong();
        return made;
    }
}

int FilterSortValue::compare(const FilterSortValue &a, const FilterSortValue &b, bool noCase)
{
    const int rankA = rank(a.m_kind), rankB = rank(b.m_kind);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    switch (a.m_kind) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        if (b.m_kind == Kind::Integer)
            return a.m_integer < b.m_integer ? -1 : a.m_integer > b.m_integer ? 1 : 0;
        return compareIntegerReal(a.m_integer, b.m_real);
    case Kind::Real:
        if (b.m_kind == Kind::Integer)
            return -compareIntegerReal(b.m_integer, a.m_real);
        return a.m_real < b.m_real ? -1 : a.m_real > b.m_real ? 1 : 0;
    case Kind::Text:
        return noCase ? compareNoCase(a.m_bytes, b.m_bytes) : compareBytes(a.m_bytes, b.m_bytes);
    case Kind::Blob:
        return compareBytes(a.m_bytes, b.m_bytes);
    }
    return 0;
}

bool sortsBefore(const FilterOutputKey &a, const FilterOutputKey &b, bool descending1, bool descending2)
{
    int order = FilterSortValue::compare(a.key1, b.key1, true);
    if (order != 0)
        return descending1 ? order > 0 : order < 0;
    order = FilterSortValue::compare(a.key2, b.key2, true);
    if (order != 0)
        return descending2 ? order > 0 : order < 0;
    order = FilterSortValue::compare(a.parent, b.parent, false);
    if (order == 0)
        order = FilterSortValue::compare(a.userOrder, b.userOrder, false);
    if (order != 0)
        return order < 0;
    if (a.catalog != b.catalog)
        return a.catalog < b.catalog;
    return a.version < b.version;
}
