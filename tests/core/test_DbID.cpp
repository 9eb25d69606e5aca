// Catalog identities: validity, order, hashing, the set-once database part and debug output.

#include "DbID.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QMap>
#include <QString>

namespace {

struct Pair
{
    quint64 aDatabase, aRow, bDatabase, bRow;
    bool aValid, bValid;
    bool less;    // a < b
    bool greater; // b < a
    bool sameHash;
};

// One table for both identity types: a DbID and an HID of the same numbers behave alike.
const Pair kPairs[] = {
    // validity: both parts must be non-zero
    {5, 0, 0, 7, false, false, false, true, false},
    {0, 0, 1, 1, false, true, true, false, false},
    // the database decides first
    {1, 100, 2, 1, true, true, true, false, false},
    {3, 4, 3, 5, true, true, true, false, false},
    // never before itself
    {3, 4, 3, 4, true, true, false, false, true},
    // rows compare unsigned: the top bit makes a large number
    {1, 1, 1, quint64(1) << 63, true, true, true, false, false},
    // the hash is the low 32 bits of the row: other databases, same bucket
    {1, 5, 2, 5, true, true, true, false, true},
    {9, (quint64(1) << 32) + 5, 1, 5, true, true, false, true, true},
};

template<typename Id>
void checkPairs()
{
    for (const Pair &p : kPairs) {
        const Id a(p.aDatabase, p.aRow), b(p.bDatabase, p.bRow);
        const QString where = QString("%1:%2 vs %3:%4").arg(p.aDatabase).arg(p.aRow).arg(p.bDatabase).arg(p.bRow);
        SCOPED_TRACE(where.toStdString());
        EXPECT_EQ(a.isValid(), p.aValid);
        EXPECT_EQ(a.isNull(), !p.aValid);
        EXPECT_EQ(!a, !p.aValid);
        EXPECT_EQ(b.isValid(), p.bValid);
        EXPECT_EQ(a < b, p.less);
        EXPECT_EQ(b < a, p.greater);
        EXPECT_EQ(a == b, !p.less && !p.greater);
        EXPECT_EQ(a != b, p.less || p.greater);
        if constexpr (std::is_same_v<Id, DbID>) {
            EXPECT_EQ(qHash(a) == qHash(b), p.sameHash);
        }
    }
    EXPECT_TRUE(Id().isNull());
    EXPECT_EQ(Id().database(), 0u);
    EXPECT_EQ(Id().id(), 0u);
}

template<typename Id>
QString debugText(const Id &id)
{
    QString text;
    QDebug(&text) << id;
    return text;
}

} // namespace

TEST(DbID, IdentityTable)
{
    checkPairs<DbID>();
    checkPairs<HID>();
    EXPECT_EQ(qHash(DbID(9, (quint64(1) << 32) + 5)), 5u);
}

TEST(DbID, KeysOfMapsAndHashes)
{
    QHash<DbID, int> hash;
    hash.insert(DbID(1, 5), 1);
    hash.insert(DbID(2, 5), 2); // same bucket, different key
    EXPECT_EQ(hash.size(), 2);
    EXPECT_EQ(hash.value(DbID(2, 5)), 2);

    QMap<HID, int> map;
    map.insert(HID(2, 1), 3);
    map.insert(HID(1, 100), 2);
    map.insert(HID(1, 2), 1);
    EXPECT_EQ(map.values(), (QList<int>{1, 2, 3}));
}

TEST(DbID, SetDatabaseOnce)
{
    DbID id(0, 42);
    id.setDatabase(7);
    EXPECT_EQ(id.database(), 7u);
    EXPECT_EQ(id.id(), 42u);
    EXPECT_TRUE(id.isValid());
    EXPECT_DEATH(id.setDatabase(8), "Trying to setdatabase on an asset that has one already");
}

TEST(DbID, DebugOutputDiffersOnlyInThePrefix)
{
    EXPECT_EQ(debugText(DbID(5, 7)), "DbID( 5 : 7 ) ");
    EXPECT_EQ(debugText(HID(5, 7)), "HID( 5 : 7 ) ");
}
