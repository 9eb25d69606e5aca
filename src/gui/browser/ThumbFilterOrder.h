#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

class QVariant;

// One value of the filter table, ordered as SQLite orders it: NULL first, then numbers (integers
// and reals by their value), then text, then blobs. Text compares as its UTF-8 bytes, under NOCASE
// (ASCII letters folded, nothing else) or exactly (BINARY). The filter keeps the sort keys of its
// output in these, so that rows added later merge into the output SQLite sorted: the merge must
// put every row where SQLite's ORDER BY would. Text is kept as the driver gives it (UTF-16, shared,
// not converted): compared in code point order it orders as its UTF-8 bytes do.
class FilterSortValue
{
public:
    enum class Kind { Null, Integer, Real, Text, Blob };

    FilterSortValue() = default;
    // From a value as the SQLite driver returns it: a null variant, qlonglong, double, QString or
    // QByteArray. Other numbers are taken as integers or reals as they convert.
    static FilterSortValue fromVariant(const QVariant &value);
    // Of a value read straight from SQLite: of each storage class.
    static FilterSortValue integer(qint64 value);
    static FilterSortValue real(double value);
    static FilterSortValue text(QString value);
    static FilterSortValue blob(const QByteArray &value);

    Kind kind() const { return m_kind; }
    // The number of an integer (of another kind: 0).
    qint64 integerValue() const { return m_kind == Kind::Integer ? m_integer : 0; }
    // Below zero when a sorts before b, zero when SQLite holds them equal, above zero after.
    static int compare(const FilterSortValue &a, const FilterSortValue &b, bool noCase);

    // The first sixteen units of a text, folded as NOCASE folds them, in code point order, packed
    // four to a number, zero past its end; exact when no NUL is among them. Two exact prefixes
    // that differ order their texts as compare does, so a sort decides most pairs on these numbers
    // (a camera's file names differ within their first sixteen characters).
    struct Prefix {
        quint64 words[4] = {};
        int rank = 0;
        bool exact = false;
    };
    Prefix prefix() const;

private:
    Kind m_kind = Kind::Null;
    // One of the two numbers, by the kind: the output keeps four values a row, a large folder's
    // hundreds of thousands, which are read, sorted and moved as a whole.
    union {
        qint64 m_integer = 0;
        double m_real;
    };
    // The text, or a blob's bytes each widened to a unit of its own (compared unit by unit they
    // order as the bytes do).
    QString m_text;
};

// Where one output row sorts: "order by s1, s2, parentid, userOrder, hiddb, idid", the sort keys
// under NOCASE in the chosen directions, the rest ascending. The last two make the order total.
struct FilterOutputKey {
    FilterSortValue key1;
    FilterSortValue key2;
    FilterSortValue parent;
    FilterSortValue userOrder;
    quint64 catalog = 0;
    quint64 version = 0;
};

// Whether a sorts strictly before b; descending1 and descending2 turn the sort keys' directions.
bool sortsBefore(const FilterOutputKey &a, const FilterOutputKey &b, bool descending1, bool descending2);

// The indexes of the keys in the order sortsBefore gives. Most pairs are told apart by the first
// sort key's prefix (FilterSortValue::prefix), kept side by side with the indexes: a large folder's
// keys, compared whole, cost more in fetching their texts than in comparing them. First keys that
// are all integers (a rating, a label, a user order) are kept as their numbers, beside the second
// key's prefix, which decides the many pairs that tie on a rating.
std::vector<quint32> sortedOrder(const std::vector<FilterOutputKey> &keys, bool descending1, bool descending2);
