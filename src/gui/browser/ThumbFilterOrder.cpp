#include "ThumbFilterOrder.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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

char16_t folded(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A UTF-16 unit in the order of the code points: the surrogates (code points past U+FFFF) go
// after U+E000 to U+FFFF, where UTF-8 puts them.
int codePointOrder(char16_t c)
{
    if (c < 0xD800)
        return c;
    return c >= 0xE000 ? c - 0x800 : c + 0x2000;
}

qsizetype utf8Length(const QString &text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : QChar::isSurrogate(unit) ? 2 : 3;
    }
    return bytes;
}

// SQLite's NOCASE (or BINARY) over UTF-8: ASCII letters folded, compared up to the shorter
// length or a NUL in the first, then by length in bytes.
int compareText(const QString &a, const QString &b, bool noCase)
{
    const char16_t *left = reinterpret_cast<const char16_t *>(a.constData());
    const char16_t *right = reinterpret_cast<const char16_t *>(b.constData());
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype i = 0;
    if (noCase) {
        while (i < length && left[i] != 0 && folded(left[i]) == folded(right[i]))
            ++i;
        if (i < length && left[i] == 0) {
            // SQLite stops at the NUL and, when the other has one there too, goes by the lengths.
            if (right[i] != 0)
                return -1;
            return sign(utf8Length(a) - utf8Length(b));
        }
    } else {
        while (i < length && left[i] == right[i])
            ++i;
    }
    if (i < length) {
        const char16_t x = noCase ? folded(left[i]) : left[i];
        const char16_t y = noCase ? folded(right[i]) : right[i];
        return codePointOrder(x) < codePointOrder(y) ? -1 : 1;
    }
    return sign(a.size() - b.size());
}

// Bytes widened one to a unit: in the order of memcmp over the bytes, then by length.
int compareBytes(const QString &a, const QString &b)
{
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    }
    return sign(a.size() - b.size());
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

// One key of the sort: the two words of its prefix that decide, and its place among the keys.
struct Entry {
    quint64 first;
    quint64 second;
    quint32 index;
    // The kind's rank; above it, whether the prefix is exact.
    quint32 rank;
};

// The order of keys whose prefixes are all exact texts: by the two words alone, up to the keys
// they tie, which compare whole. The words are sorted a byte at a time from the last (a stable
// radix sort), where a comparison sort's every step is a branch the processor cannot foresee: on
// a folder of names in no order those cost more than the sort's own work. Bytes that every key
// shares (the high byte of each unit of an ASCII name) take no pass.
std::vector<quint32> sortedByPrefix(const std::vector<FilterOutputKey> &keys, std::vector<Entry> entries,
                                    bool descending1, bool descending2)
{
    const size_t count = entries.size();
    if (descending1) {
        for (Entry &entry : entries) {
            entry.first = ~entry.first;
            entry.second = ~entry.second;
        }
    }
    // Byte b of the pair: 0 to 7 the second word's from its lowest, 8 to 15 the first word's.
    const auto byteOf = [](const Entry &entry, int b) {
        return unsigned((b < 8 ? entry.second >> (8 * b) : entry.first >> (8 * (b - 8))) & 0xffu);
    };
    std::vector<std::array<quint32, 256>> counts(16);
    for (auto &bytes : counts)
        bytes.fill(0);
    for (const Entry &entry : entries) {
        for (int b = 0; b < 16; ++b)
            ++counts[size_t(b)][byteOf(entry, b)];
    }
    std::vector<Entry> moved(count);
    for (int b = 0; b < 16; ++b) {
        std::array<quint32, 256> &bytes = counts[size_t(b)];
        if (std::find(bytes.cbegin(), bytes.cend(), quint32(count)) != bytes.cend())
            continue;
        quint32 at = 0;
        for (quint32 &n : bytes)
            at += std::exchange(n, at);
        for (const Entry &entry : entries)
            moved[bytes[byteOf(entry, b)]++] = entry;
        entries.swap(moved);
    }
    std::vector<quint32> order;
    order.reserve(count);
    for (size_t first = 0; first < count;) {
        size_t last = first + 1;
        while (last < count && entries[last].first == entries[first].first && entries[last].second == entries[first].second)
            ++last;
        if (last - first > 1) {
            std::sort(entries.begin() + qsizetype(first), entries.begin() + qsizetype(last),
                      [&](const Entry &a, const Entry &b) {
                          return sortsBefore(keys[a.index], keys[b.index], descending1, descending2);
                      });
        }
        for (size_t i = first; i < last; ++i)
            order.push_back(entries[i].index);
        first = last;
    }
    return order;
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
        made.m_text = value.toString();
        return made;
    case QMetaType::QByteArray:
        made.m_kind = Kind::Blob;
        made.m_text = QString::fromLatin1(value.toByteArray());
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

FilterSortValue FilterSortValue::integer(qint64 value)
{
    FilterSortValue made;
    made.m_kind = Kind::Integer;
    made.m_integer = value;
    return made;
}

FilterSortValue FilterSortValue::real(double value)
{
    FilterSortValue made;
    made.m_kind = Kind::Real;
    made.m_real = value;
    return made;
}

FilterSortValue FilterSortValue::text(QString value)
{
    FilterSortValue made;
    made.m_kind = Kind::Text;
    made.m_text = std::move(value);
    return made;
}

FilterSortValue FilterSortValue::blob(const QByteArray &value)
{
    FilterSortValue made;
    made.m_kind = Kind::Blob;
    made.m_text = QString::fromLatin1(value);
    return made;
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
        return compareText(a.m_text, b.m_text, noCase);
    case Kind::Blob:
        return compareBytes(a.m_text, b.m_text);
    }
    return 0;
}

FilterSortValue::Prefix FilterSortValue::prefix() const
{
    Prefix made;
    made.rank = rank(m_kind);
    if (m_kind != Kind::Text)
        return made;
    made.exact = true;
    const char16_t *units = reinterpret_cast<const char16_t *>(m_text.constData());
    const qsizetype length = std::min<qsizetype>(m_text.size(), 16);
    for (qsizetype i = 0; i < 16; ++i) {
        quint64 unit = 0;
        if (i < length) {
            if (units[i] == 0)
                made.exact = false;
            unit = quint64(codePointOrder(folded(units[i])));
        }
        quint64 &word = made.words[i / 4];
        word = (word << 16) | unit;
    }
    return made;
}

namespace {

// The words of the prefixes that every exact one shares from the first: they decide nothing.
int sharedWords(const std::vector<FilterSortValue::Prefix> &prefixes)
{
    const FilterSortValue::Prefix *first = nullptr;
    for (const FilterSortValue::Prefix &prefix : prefixes) {
        if (prefix.exact) {
            first = &prefix;
            break;
        }
    }
    int shared = 0;
    for (; first && shared < 4; ++shared) {
        for (const FilterSortValue::Prefix &prefix : prefixes) {
            if (prefix.exact && prefix.words[shared] != first->words[shared])
                return shared;
        }
    }
    return shared;
}

// The order of keys whose first keys are all integers: by the number, then, between two equal
// numbers whose second keys are exact text prefixes, by the two words of those after the ones all
// share (which order the texts as compare does), and the rest compared whole. A folder sorted by
// its six ratings ties on the first key in nearly every pair, which compared whole went to the
// second key's texts (their dates) each time: at 100,000 entries most of a sort change's rebuild.
std::vector<quint32> sortedByInteger(const std::vector<FilterOutputKey> &keys, bool descending1, bool descending2)
{
    struct Keyed {
        qint64 number;
        quint64 first;
        quint64 second;
        quint32 index;
        bool exact;
    };
    std::vector<FilterSortValue::Prefix> prefixes;
    prefixes.reserve(keys.size());
    for (const FilterOutputKey &key : keys) {
        FilterSortValue::Prefix prefix = key.key2.prefix();
        prefix.exact = prefix.exact && prefix.rank == rank(FilterSortValue::Kind::Text);
        prefixes.push_back(prefix);
    }
    const int shared = sharedWords(prefixes);
    std::vector<Keyed> keyed;
    keyed.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const FilterSortValue::Prefix &prefix = prefixes[i];
        keyed.push_back({keys[i].key1.integerValue(), shared < 4 ? prefix.words[shared] : 0,
                         shared < 3 ? prefix.words[shared + 1] : 0, quint32(i), prefix.exact});
    }
    std::vector<FilterSortValue::Prefix>().swap(prefixes);
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
        if (a.number != b.number)
            return descending1 ? a.number > b.number : a.number < b.number;
        if (a.exact && b.exact) {
            if (a.first != b.first)
                return descending2 ? a.first > b.first : a.first < b.first;
            if (a.second != b.second)
                return descending2 ? a.second > b.second : a.second < b.second;
        }
        return sortsBefore(keys[a.index], keys[b.index], descending1, descending2);
    });
    std::vector<quint32> order;
    order.reserve(keyed.size());
    for (const Keyed &entry : keyed)
        order.push_back(entry.index);
    return order;
}

} // namespace

std::vector<quint32> sortedOrder(const std::vector<FilterOutputKey> &keys, bool descending1, bool descending2)
{
    if (!keys.empty() && std::all_of(keys.cbegin(), keys.cend(), [](const FilterOutputKey &key) {
            return key.key1.kind() == FilterSortValue::Kind::Integer;
        }))
        return sortedByInteger(keys, descending1, descending2);
    std::vector<FilterSortValue::Prefix> prefixes;
    prefixes.reserve(keys.size());
    for (const FilterOutputKey &key : keys)
        prefixes.push_back(key.key1.prefix());
    // The words every exact prefix shares (a camera's "IMG_") decide nothing: each entry keeps the
    // two words after them, a third of the whole prefix to move and compare. Two entries that tie
    // on those are compared whole, which orders them as their prefixes would.
    int shared = 0;
    for (; shared < 4; ++shared) {
        bool same = true;
        for (const FilterSortValue::Prefix &prefix : prefixes) {
            if (prefix.exact && prefix.words[shared] != prefixes.front().words[shared]) {
                same = false;
                break;
            }
        }
        if (!same)
            break;
    }
    std::vector<Entry> entries;
    entries.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const FilterSortValue::Prefix &prefix = prefixes[i];
        entries.push_back({shared < 4 ? prefix.words[shared] : 0, shared < 3 ? prefix.words[shared + 1] : 0,
                           quint32(i), quint32(prefix.rank) | (prefix.exact ? 0x100u : 0u)});
    }
    const bool allExactText = std::all_of(prefixes.cbegin(), prefixes.cend(), [](const FilterSortValue::Prefix &prefix) {
        return prefix.exact && prefix.rank == rank(FilterSortValue::Kind::Text);
    });
    std::vector<FilterSortValue::Prefix>().swap(prefixes);
    if (allExactText)
        return sortedByPrefix(keys, std::move(entries), descending1, descending2);
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        int order = 0;
        const quint32 rankA = a.rank & 0xff, rankB = b.rank & 0xff;
        if (rankA != rankB)
            order = rankA < rankB ? -1 : 1;
        else if ((a.rank & b.rank & 0x100u) != 0) {
            if (a.first != b.first)
                order = a.first < b.first ? -1 : 1;
            else if (a.second != b.second)
                order = a.second < b.second ? -1 : 1;
        }
        if (order != 0)
            return descending1 ? order > 0 : order < 0;
        return sortsBefore(keys[a.index], keys[b.index], descending1, descending2);
    });
    std::vector<quint32> order;
    order.reserve(entries.size());
    for (const Entry &entry : entries)
        order.push_back(entry.index);
    return order;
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
