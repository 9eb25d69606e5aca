/*
 * Takes one settings set through add, read, update and remove in a temporary catalog, then tries
 * ids that have no row. The item named read is reused throughout: its id picks the row and getItem
 * fills in the rest, so the id must be set again before each switch between the two sets. Where
 * the stored form matters, the sqlite3 program reads the settings file directly.
 */
#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"

#include <gtest/gtest.h>

using lumoratest::cli;

// The current history round-trips (7, and -1 for none); adding always stores an empty date,
// while updates store the date given, the empty one too (the column takes no NULL); a removed or
// missing set reads as nothing and leaves the item alone.
TEST(SettingsTable, HistoryAndDateRoundTrip)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    SettingsTable &settings = *CatalogTables::instance().settingsTable();

    SettingsTableItem item;
    item.setCurrenthistory(7);
    item.setModifiedDate(QStringLiteral("2011-01-02 03:04:05"));
    const DbID id = settings.addSettings(item, db);
    ASSERT_TRUE(id.isValid());
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(id), IDTable::SettingsType);
    EXPECT_FALSE(item.getID().isValid()) << "the caller stores the new id";
    SettingsTableItem read;
    read.setID(id);
    ASSERT_TRUE(settings.getItem(read));
    EXPECT_EQ(read.currenthistory(), 7);
    EXPECT_TRUE(read.modifedDate().isEmpty());

    // This overload stores under an id the caller picks, so the statement below can name the row
    // as 4000.
    const DbID placed(db, 4000);
    ASSERT_TRUE(settings.addSettings(placed, db));
    read.setID(placed);
    ASSERT_TRUE(settings.getItem(read));
    EXPECT_EQ(read.currenthistory(), -1);
    EXPECT_EQ(cli(catalog.file("settings"), QStringLiteral("SELECT currentHistory, quote(modifiedDate), remove "
                                                           "FROM Settings WHERE id = 4000;")),
              "-1|''|0");

    // The item still carries id 4000 from the last read; without this the update would change that
    // row and the first would keep its 7.
    read.setID(id);
    read.setCurrenthistory(-1);
    read.setModifiedDate(QStringLiteral("2012-05-06 07:08:09"));
    EXPECT_TRUE(settings.updateSettings(read));
    EXPECT_EQ(cli(catalog.file("settings"),
                  QStringLiteral("SELECT currentHistory, modifiedDate FROM Settings WHERE id = %1;").arg(id.id())),
              "-1|2012-05-06 07:08:09");
    read.setModifiedDate(MString());
    EXPECT_TRUE(settings.updateSettings(read));

    SettingsTableItem absent;
    absent.setID(DbID(db, 99999));
    EXPECT_TRUE(settings.updateSettings(absent)) << "no row to change is no failure";
    // No stored row holds 12, so finding it afterwards shows that the failed read wrote nothing,
    // not even the -1 that stands for no history.
    absent.setCurrenthistory(12);
    EXPECT_FALSE(settings.getItem(absent));
    EXPECT_EQ(absent.currenthistory(), 12);
    ASSERT_TRUE(settings.removeID(placed));
    read.setID(placed);
    read.setCurrenthistory(12);
    EXPECT_FALSE(settings.getItem(read));
    EXPECT_EQ(read.currenthistory(), 12);
    // An item without a valid id is refused, whereas 99999 above is a valid id that merely matches
    // no row.
    EXPECT_FALSE(settings.updateSettings(SettingsTableItem()));
}
