#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "RootTable.h"

#include <gtest/gtest.h>

using lumoratest::cli;

// The root entry is one row, replaced as a whole; a catalog without one answers a null id.
TEST(RootTable, OneRootRow)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    RootTable &root = *CatalogTables::instance().rootTable();

    EXPECT_EQ(root.getRootItem(db).getID(), DbID());
    EXPECT_TRUE(root.setRootItem(RootItem(DbID(db, 1500))));
    EXPECT_TRUE(root.setRootItem(RootItem(DbID(db, 1600))));
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT id, remove FROM Root;")), "1600|0");
    EXPECT_EQ(root.getRootItem(db).getID(), DbID(db, 1600));
    EXPECT_FALSE(root.setRootItem(RootItem()));
    EXPECT_EQ(root.getRootItem(db).getID(), DbID(db, 1600));
}
