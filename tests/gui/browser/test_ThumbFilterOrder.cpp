#include "MSqlQuery.h"
#include "ThumbFilterDbConnection.h"
#include "ThumbFilterOrder.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Values of every kind SQLite stores in a column of integer affinity: texts that look like
// numbers become numbers, integers and reals meet at the edges of double precision, texts differ
// in case, in letters outside ASCII (beyond U+FFFF too), by a trailing blank or a NUL, and blobs
// sort last.
const char *const kValues[] = {
    "NULL", "1", "-3", "2.5", "'10'", "'1e3'", "' 7 '", "9223372036854775807", "-9223372036854775808",
    "9.3e18", "-9.3e18", "9007199254740993", "9007199254740992.0", "1.0000000000000002", "-0.0", "0",
    "'abc'", "'ABD'", "'abc '", "'Abc'", "'Élan'", "'élan'", "'ÉLAN'", "'Z'", "'_'", "'['", "''",
    "'a' || char(0) || 'b'", "'a' || char(0) || 'c'", "'a' || char(0) || 'é'", "'a' || char(0) || 'bc'",
    "'a'", "char(57344)", "char(128512)", "'x' || char(65535)", "'x' || char(66000)", "'ÿ'", "x'00ff'", "x'41'", "x''", "'IMG_0010'", "'img_0002'",
    "'0042'", "'1/60'", "'1/250'", "'12.5'", "NULL"};

} // namespace

// The filter merges rows into an output SQLite sorted; its order of values must be SQLite's own:
// the expected orders are SQLite's ORDER BY over the same values, under NOCASE and BINARY, both
// directions.
TEST(ThumbFilterOrder, ValuesOrderAsSqliteOrdersThem)
{
    ThumbFilterDbConnection connection;
    ASSERT_TRUE(connection.isOpen());
    MSqlQuery query(connection, true);
    ASSERT_TRUE(query.exec(QStringLiteral("create temporary table t (folded integer collate nocase, exact integer)")));
    for (const char *value : kValues) {
        ASSERT_TRUE(query.exec(QStringLiteral("insert into t (folded, exact) values (%1, %1)").arg(QString::fromUtf8(value))))
            << value;
    }
    struct Case {
        const char *column;
        bool noCase;
        bool descending;
    };
    for (const Case &c : {Case{"folded", true, false}, Case{"folded", true, true}, Case{"exact", false, false},
                          Case{"exact", false, true}}) {
        SCOPED_TRACE(testing::Message() << c.column << (c.descending ? " desc" : " asc"));
        const QString column = QString::fromLatin1(c.column);
        std::vector<qint64> expected;
        ASSERT_TRUE(query.exec(QStringLiteral("select rowid from t order by %1 %2, rowid")
                                   .arg(column, c.descending ? QStringLiteral("desc") : QStringLiteral("asc"))));
        while (query.next())
            expected.push_back(query.value(0).toLongLong());
        std::vector<std::pair<FilterSortValue, qint64>> rows;
        ASSERT_TRUE(query.exec(QStringLiteral("select %1, rowid from t").arg(column)));
        while (query.next())
            rows.emplace_back(FilterSortValue::fromVariant(query.value(0)), query.value(1).toLongLong());
        std::sort(rows.begin(), rows.end(), [&c](const auto &a, const auto &b) {
            int order = FilterSortValue::compare(a.first, b.first, c.noCase);
            if (c.descending)
                order = -order;
            return order != 0 ? order < 0 : a.second < b.second;
        });
        std::vector<qint64> sorted;
        for (const auto &row : rows)
            sorted.push_back(row.second);
        EXPECT_EQ(sorted, expected);
    }
}

// The output's key: the sort keys in their directions, then parent, user order and the row's
// catalog and version ascending, each deciding only where those before it are equal.
TEST(ThumbFilterOrder, TheOutputKeyDecidesFieldByField)
{
    const auto value = [](const QVariant &v) { return FilterSortValue::fromVariant(v); };
    const auto key = [&](const QVariant &k1, const QVariant &k2, qint64 parent, qint64 order, quint64 catalog,
                         quint64 version) {
        return FilterOutputKey{value(k1), value(k2), value(parent), value(order), catalog, version};
    };
    struct Case {
        FilterOutputKey a;
        FilterOutputKey b;
        bool descending1;
        bool descending2;
        bool before;
    };
    const Case cases[] = {
        {key("apple", 5, 9, 9, 9, 9), key("Banana", 1, 1, 1, 1, 1), false, false, true},
        {key("apple", 5, 9, 9, 9, 9), key("Banana", 1, 1, 1, 1, 1), true, false, false},
        {key("APPLE", 1, 9, 9, 9, 9), key("apple", 2, 1, 1, 1, 1), false, false, true},
        {key("APPLE", 1, 9, 9, 9, 9), key("apple", 2, 1, 1, 1, 1), false, true, false},
        {key(QVariant(), 1, 1, 1, 1, 1), key(0, 1, 1, 1, 1, 1), false, false, true},
        {key(QVariant(), 1, 1, 1, 1, 1), key(0, 1, 1, 1, 1, 1), true, true, false},
        {key(1, 1, 2, 1, 1, 1), key(1, 1, 3, 0, 0, 0), true, true, true},
        {key(1, 1, 3, 1, 1, 1), key(1, 1, 3, 2, 0, 0), true, true, true},
        {key(1, 1, 3, 2, 1, 7), key(1, 1, 3, 2, 2, 1), false, false, true},
        {key(1, 1, 3, 2, 2, 7), key(1, 1, 3, 2, 2, 8), true, true, true},
        {key(1, 1, 3, 2, 2, 8), key(1, 1, 3, 2, 2, 8), false, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(sortsBefore(cases[i].a, cases[i].b, cases[i].descending1, cases[i].descending2), cases[i].before);
    }
}

// The output's order as a whole, sorted mostly on the first key's prefix of sixteen folded units:
// SQLite's ORDER BY of the same values (texts equal in their first sixteen units and differing
// after, in case only, at the prefix's last unit and the one after it, shorter than the prefix,
// with a NUL inside it, beside numbers and NULL), in both directions, ties going to the version.
// Also for folders whose texts all share their first units (the words of the prefix that decide
// nothing are left out of the sort): eight of them, and all sixteen.
TEST(ThumbFilterOrder, TheSortedOrderIsSqlitesOrderBy)
{
    ThumbFilterDbConnection connection;
    ASSERT_TRUE(connection.isOpen());
    MSqlQuery query(connection, true);
    std::vector<QString> mixedValues;
    for (const char *value : kValues)
        mixedValues.push_back(QString::fromUtf8(value));
    for (const char *value : {"'IMG_0001_a'", "'img_0001_B'", "'IMG_0001'", "'IMG_000'", "'IMG_0001_a'", "'IMG_0001a'",
                              "'IMG_00010'", "'IMG_0001' || char(0) || 'z'", "'IM' || char(0) || 'G_0001'",
                              "'IM' || char(0) || 'A'", "'img_0001_é'", "'IMG_0001_Z'", "'IMG_0002'", "'Img_00'",
                              "'DSC_000123_abcdeX'", "'dsc_000123_abcdex'", "'DSC_000123_abcde'",
                              "'DSC_000123_abcdf'", "'DSC_000123_abcdeXa'", "'DSC_000123_abcdeXB'",
                              "'DSC_000123_abcde' || char(0) || 'a'", "'DSC_000123_abcd' || char(0) || 'z'",
                              "'DSC_000123_ABCDEX'"})
        mixedValues.push_back(QString::fromUtf8(value));
    const std::vector<QString> &mixed = mixedValues;
    const std::vector<QString> sharingEight = {
        "'DSC_000123_abcdeX'", "'dsc_000123_abcdex'", "'DSC_000123_abcde'", "'DSC_000123_abcdf'",
        "'DSC_000123_abcdeXa'", "'DSC_000123_abcdeXB'", "'DSC_000123_abcde' || char(0) || 'a'",
        "'DSC_000123_abcd' || char(0) || 'z'", "'DSC_000123_ABCDEX'", "'DSC_0001'", "'dsc_00012'", "'DSC_' || char(0)",
        "'DSC_000123_abcdeXYZW1'", "'DSC_000123_abcdeXYZW0'", "'dsc_0001é'", "NULL", "1", "2.5", "x'41'", "'DSC_0001'"};
    const std::vector<QString> sharingSixteen = {"'DSC_000123_abcdeX'", "'DSC_000123_abcdeY'", "'dsc_000123_abcdeXa'",
                                                 "'DSC_000123_ABCDE'", "'dsc_000123_abcde' || char(0)",
                                                 "'DSC_000123_abcdeX'", "NULL", "3"};
    // Texts alone, every prefix exact (a NUL only past the sixteenth unit): sorted on the prefixes'
    // bytes, ties compared whole. Letters outside ASCII and past U+FFFF, case, ASCII between the
    // cases, texts that tie on sixteen units and differ after, names told apart after their shared
    // "IMG_" and repeated.
    const std::vector<QString> texts = {
        "'abc'", "'ABD'", "'abc '", "'Abc'", "'Élan'", "'élan'", "'ÉLAN'", "'Z'", "'_'", "'['", "''", "'a'",
        "char(57344)", "char(128512)", "'x' || char(65535)", "'x' || char(66000)", "'ÿ'", "'IMG_0010'", "'img_0002'",
        "'DSC_000123_abcdeX'", "'dsc_000123_abcdex'", "'DSC_000123_abcdeXa'", "'DSC_000123_abcdeXB'",
        "'DSC_000123_abcdeX' || char(0) || 'a'", "'DSC_000123_abcdeX' || char(0)", "'img_0002'", "'Abc'"};
    std::vector<QString> nameValues;
    for (int i = 0; i < 2000; ++i) {
        const int number = (i * 7919) % 1500;
        nameValues.push_back(QStringLiteral("'%1%2%3'")
                            .arg(i % 2 ? QStringLiteral("IMG_") : QStringLiteral("img_"))
                            .arg(number)
                            .arg(i % 7 == 0 ? QStringLiteral("_é") : i % 11 == 0 ? QStringLiteral("_2024-06-01_x") : QString()));
    }
    const std::vector<QString> &names = nameValues;
    for (const std::vector<QString> *values : {&mixed, &sharingEight, &sharingSixteen, &texts, &names}) {
        SCOPED_TRACE(testing::Message() << values->size() << " values");
        ASSERT_TRUE(query.exec(QStringLiteral("drop table if exists temp.k")));
        ASSERT_TRUE(query.exec(QStringLiteral("create temporary table k (folded integer collate nocase)")));
        for (const QString &value : *values)
            ASSERT_TRUE(query.exec(QStringLiteral("insert into k (folded) values (%1)").arg(value))) << value.toStdString();
        std::vector<FilterOutputKey> keys;
        ASSERT_TRUE(query.exec(QStringLiteral("select folded, rowid from k")));
        while (query.next()) {
            keys.push_back({FilterSortValue::fromVariant(query.value(0)), FilterSortValue(), FilterSortValue(),
                            FilterSortValue(), 1, quint64(query.value(1).toLongLong())});
        }
        for (bool descending : {false, true}) {
            SCOPED_TRACE(descending ? "desc" : "asc");
            std::vector<quint64> expected;
            ASSERT_TRUE(query.exec(QStringLiteral("select rowid from k order by folded %1, rowid")
                                       .arg(descending ? QStringLiteral("desc") : QStringLiteral("asc"))));
            while (query.next())
                expected.push_back(quint64(query.value(0).toLongLong()));
            std::vector<quint64> sorted;
            for (quint32 index : sortedOrder(keys, descending, false))
                sorted.push_back(keys[index].version);
            EXPECT_EQ(sorted, expected);
        }
    }
}

// First keys that are all integers (a folder sorted by rating, label or user order) sort by their
// numbers and, between equal ones, by the second key, as SQLite's ORDER BY of both keys does in
// every pair of directions: second keys that are texts sharing their first eleven units (dates)
// and differing after, in case only, past the sixteenth unit, with a NUL, beside NULL, numbers and
// a blob, under few first keys (most pairs tie on them) and the ends of the 64-bit range.
TEST(ThumbFilterOrder, IntegerFirstKeysSortByTheSecondKeyWhereTheyTie)
{
    ThumbFilterDbConnection connection;
    ASSERT_TRUE(connection.isOpen());
    MSqlQuery query(connection, true);
    ASSERT_TRUE(query.exec(QStringLiteral(
        "create temporary table r (first integer collate nocase, second integer collate nocase)")));
    const QStringList firsts = {"3", "0", "-5", "3", "9223372036854775807", "-9223372036854775808", "1"};
    QStringList seconds;
    for (int i = 0; i < 60; ++i)
        seconds << QStringLiteral("'2024-01-01 %1'").arg((i * 37) % 25);
    seconds << "'2024-01-01 7'" << "'2024-01-01 7A'" << "'2024-01-01 7a'" << "'2024-01-01 7' || char(0) || 'x'"
            << "'2024-01-01 10:00:00 later'" << "'2024-01-01 10:00:00 Later'" << "'2024-01-01 10:00:00 earlier'"
            << "NULL" << "NULL" << "12" << "2.5" << "'0042'" << "x'41'" << "''" << "'Élan'" << "'élan'" << "'z'";
    for (int i = 0; i < seconds.size(); ++i) {
        ASSERT_TRUE(query.exec(QStringLiteral("insert into r (first, second) values (%1, %2)")
                                   .arg(firsts[(i * 5) % firsts.size()], seconds[i])))
            << seconds[i].toStdString();
    }
    std::vector<FilterOutputKey> keys;
    ASSERT_TRUE(query.exec(QStringLiteral("select first, second, rowid from r")));
    while (query.next()) {
        keys.push_back({FilterSortValue::fromVariant(query.value(0)), FilterSortValue::fromVariant(query.value(1)),
                        FilterSortValue(), FilterSortValue(), 1, quint64(query.value(2).toLongLong())});
    }
    for (bool descending1 : {false, true}) {
        for (bool descending2 : {false, true}) {
            SCOPED_TRACE(testing::Message() << (descending1 ? "desc" : "asc") << ", " << (descending2 ? "desc" : "asc"));
            std::vector<quint64> expected;
            ASSERT_TRUE(query.exec(QStringLiteral("select rowid from r order by first %1, second %2, rowid")
                                       .arg(descending1 ? QStringLiteral("desc") : QStringLiteral("asc"),
                                            descending2 ? QStringLiteral("desc") : QStringLiteral("asc"))));
            while (query.next())
                expected.push_back(quint64(query.value(0).toLongLong()));
            std::vector<quint64> sorted;
            for (quint32 index : sortedOrder(keys, descending1, descending2))
                sorted.push_back(keys[index].version);
            EXPECT_EQ(sorted, expected);
        }
    }
}
