#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"

#include <gtest/gtest.h>

using lumoratest::cli;

namespace {

class IDTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!lumoratest::haveSqlite3())
            GTEST_SKIP() << "the sqlite3 program is not installed";
        ASSERT_TRUE(m_catalog.isValid());
        // Without the standard rows of a new catalog, only the seed row 1023 is left.
        cli(m_catalog.file("base"), QStringLiteral("DELETE FROM ID WHERE id != 1023;"));
    }
    DbIndex db() const { return m_catalog.index(); }
    QString row(quint64 id) const
    {
        return cli(m_catalog.file("base"),
                       QStringLiteral("SELECT id, type, remove, refcount FROM ID WHERE id = %1;").arg(id));
    }

    lumoratest::TestCatalog m_catalog;
    IDTable &m_ids = *CatalogTables::instance().idTable();
};

} // namespace

// Ids the table chooses start above the reserved range; a reserved id is placed once; each new
// row is live with refcount 0 (as the sqlite3 program reads it back).
TEST_F(IDTableTest, AllocatesAboveTheReservedIdsAndPlacesReservedOnesOnce)
{
    EXPECT_EQ(m_ids.addID(IDTable::VersionType, db()), DbID(db(), 1024));
    EXPECT_EQ(m_ids.addID(IDTable::SettingsType, db()), DbID(db(), 1025));
    EXPECT_EQ(m_ids.addID(IDTable::ContainerType, db(), 1), DbID(db(), 1));
    {
        lumoratest::MessageCapture capture;
        EXPECT_EQ(m_ids.addID(IDTable::ContainerType, db(), 1), DbID());
        EXPECT_TRUE(capture.contains(QStringLiteral("UNIQUE constraint failed: ID.id")));
    }
    EXPECT_EQ(row(1024), "1024|2|0|0");
    EXPECT_EQ(row(1025), "1025|3|0|0");
    EXPECT_EQ(row(1), "1|4|0|0");
    EXPECT_EQ(m_ids.addID(IDTable::PathType, db()), DbID(db(), 1026)) << "a failed placement takes no id";
}

// What the readers answer, row by row, against rows the sqlite3 program wrote.
TEST_F(IDTableTest, ReadersAnswerLiveRowsOnly)
{
    cli(m_catalog.file("base"), QStringLiteral("INSERT INTO ID VALUES (1500, 8, 0, 3); "
                                                  "INSERT INTO ID VALUES (1501, 2, 1, 0); "
                                                  "INSERT INTO ID VALUES (1502, 6, 0, 0);"));
    struct Case {
        const char *what;
        DbID id;
        IDTable::IDType type;
        unsigned refCount;
        bool valid;
    };
    const Case cases[] = {
        {"live metadata id", DbID(db(), 1500), IDTable::MetaDataType, 3, true},
        {"the seed row", DbID(db(), 1023), IDTable::ContainerType, 1, true},
        {"flagged removed", DbID(db(), 1501), IDTable::NullType, 0, false},
        {"a kind not used", DbID(db(), 1502), IDTable::IDType(6), 0, true},
        {"no row", DbID(db(), 99999), IDTable::NullType, 0, false},
        {"null row part", DbID(db(), 0), IDTable::NullType, 0, false},
        {"null database part", DbID(0, 1500), IDTable::NullType, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_ids.getIDType(c.id), c.type);
        EXPECT_EQ(m_ids.getRefCount(c.id), c.refCount);
        EXPECT_EQ(m_ids.isIDValid(c.id), c.valid);
    }
}

TEST_F(IDTableTest, RemovalHidesTheKindUntilRestored)
{
    const DbID id = m_ids.addID(IDTable::MasterType, db());
    ASSERT_TRUE(m_ids.removeID(id));
    EXPECT_EQ(m_ids.getIDType(id), IDTable::NullType);
    EXPECT_FALSE(m_ids.deleteID(id)) << "only live rows are deleted";
    ASSERT_TRUE(m_ids.unRemoveID(id));
    EXPECT_EQ(m_ids.getIDType(id), IDTable::MasterType);

    EXPECT_FALSE(m_ids.setIDType(id, IDTable::NullType));
    EXPECT_FALSE(m_ids.setIDType(DbID(), IDTable::VersionType));
    EXPECT_EQ(row(id.id()), QStringLiteral("%1|1|0|0").arg(id.id()));
    EXPECT_TRUE(m_ids.setIDType(id, IDTable::VersionType));
    EXPECT_EQ(row(id.id()), QStringLiteral("%1|2|0|0").arg(id.id()));

    EXPECT_TRUE(m_ids.deleteID(id));
    EXPECT_EQ(row(id.id()), "");
    EXPECT_FALSE(m_ids.deleteID(DbID()));
}

TEST_F(IDTableTest, NoUpgradeStepAboveTheCurrentVersion)
{
    MSqlQuery query(db(), true);
    for (unsigned step : {21u, 22u, 40u}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(m_ids.upgrade(step, db(), query));
    }
}

TEST(IDTableDeathTest, PlacingAnIdAboveTheReservedRangeStops)
{
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    EXPECT_DEATH(CatalogTables::instance().idTable()->addID(IDTable::VersionType, catalog.index(), 1024),
                 "Only reserved ids are placed by the caller");
}
