#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "NewSettingsTable.h"

#include <gtest/gtest.h>

using lumoratest::cli;

// A settings set is flagged and restored as a whole, its Settings row and every row of it in the
// three row tables, and nothing of another set; a statement that fails flags nothing.
TEST(NewSettingsTable, RemovalCoversTheWholeSet)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    NewSettingsTable &rows = *CatalogTables::instance().newSettingsTable();
    const QString file = catalog.file("settings");
    for (int set : {2000, 2001}) {
        cli(file, QStringLiteral("INSERT INTO Settings VALUES (%1, -1, '', 0);"
                                 "INSERT INTO NewSettings VALUES (%1, 0, 'a', '1', 0);"
                                 "INSERT INTO NewSettings VALUES (%1, 2, 'a', '2', 0);"
                                 "INSERT INTO NewSettingsMulti VALUES (%1, 0, 'k', 'x', 0);"
                                 "INSERT INTO History VALUES (%1, 1, 'a', '1', '0', 0, 0);")
                      .arg(set));
    }
    const QString flags = QStringLiteral(
        "SELECT (SELECT group_concat(remove, '') FROM Settings WHERE id = %1) || ' ' || "
        "(SELECT group_concat(remove, '') FROM NewSettings WHERE settingsID = %1) || ' ' || "
        "(SELECT group_concat(remove, '') FROM NewSettingsMulti WHERE settingsID = %1) || ' ' || "
        "(SELECT group_concat(remove, '') FROM History WHERE settingsID = %1);");

    ASSERT_TRUE(rows.removeID(DbID(db, 2000)));
    EXPECT_EQ(cli(file, flags.arg(2000)), "1 11 1 1");
    EXPECT_EQ(cli(file, flags.arg(2001)), "0 00 0 0");
    ASSERT_TRUE(rows.unRemoveID(DbID(db, 2000)));
    EXPECT_EQ(cli(file, flags.arg(2000)), "0 00 0 0");

    cli(file, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Settings BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(rows.removeID(DbID(db, 2001)));
    EXPECT_EQ(cli(file, flags.arg(2001)), "0 00 0 0");
    EXPECT_FALSE(rows.removeID(DbID()));
    EXPECT_FALSE(rows.unRemoveID(DbID()));
}
