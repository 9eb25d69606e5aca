/*
 * Drives the version table of an open catalog and checks what it stored with the sqlite3 program,
 * which reads the base, thumbs and settings files directly, so a mistake the table makes both
 * writing and reading cannot hide itself. The fixture builds a version with its dependent rows and
 * condenses their remove flags into one string, which the removal tests compare before and after
 * each call. Where the table's own calls cannot produce a state, such as old rows, refused updates
 * or a renamed column, the tests make it with SQL through the same program.
 */
#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "SettingsTable.h"
#include "SettingsTableItem.h"
#include "ThumbTable.h"
#include "VersionTable.h"
#include "VersionTableItem.h"

#include <gtest/gtest.h>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

// A version with a thumbnail and two settings sets, each set with rows in the three settings-row
// tables, beside another set that no version uses.
struct StoredVersion {
    DbID version;
    // Stays a null id when the version is stored without a thumbnail.
    DbID thumb;
    DbID settings;
    DbID importSettings;
    // The control: its flags must stay 0 whatever happens to the version.
    DbID unrelated;
};

class VersionTableTest : public lumoratest::CatalogTest
{
protected:
    QString base() const { return m_catalog.file("base"); }
    QString settingsFile() const { return m_catalog.file("settings"); }

    // Adds a Settings row through the table, then hangs four rows on its id with SQL: two in
    // NewSettings and one each in NewSettingsMulti and History. With the Settings row that makes
    // the five digits flags() prints for a set.
    DbID newSettingsSet()
    {
        const DbID id = CatalogTables::instance().settingsTable()->addSettings(SettingsTableItem(), db());
        EXPECT_TRUE(id.isValid());
        cli(settingsFile(), QStringLiteral("INSERT INTO NewSettings VALUES (%1, 0, 'Exposure', '0.5', 0);"
                                           "INSERT INTO NewSettings VALUES (%1, 1, 'Exposure', '0.1', 0);"
                                           "INSERT INTO NewSettingsMulti VALUES (%1, 0, 'keywordlist', 'dog', 0);"
                                           "INSERT INTO History VALUES (%1, 3, 'Exposure', '0.5', '0', 0, 0);")
                                .arg(id.id()));
        return id;
    }

    // Stores the dependents first, because the version row holds their ids. The master id 77 is
    // just a number here; no master row is made for it.
    StoredVersion storeVersion(bool withThumb)
    {
        StoredVersion stored;
        if (withThumb) {
            stored.thumb = CatalogTables::instance().thumbTable()->addThumb(
                ThumbTable::ThumbTableData(QByteArray(100, 'j')), db());
        }
        stored.settings = newSettingsSet();
        stored.importSettings = newSettingsSet();
        stored.unrelated = newSettingsSet();
        VersionTableItem item;
        item.setMasterID(DbID(db(), 77));
        item.setThumbID(stored.thumb);
        item.setSettingsID(stored.settings);
        item.setImportSettingsID(stored.importSettings);
        EXPECT_TRUE(m_versions.addItem(item, db()));
        // addItem writes the new row's id back into the item, so it can be read only after the
        // call.
        stored.version = item.getID();
        return stored;
    }

    // The remove flags as the sqlite3 program reads them: the version, its thumbnail ("-" for
    // none), and for each set its Settings row, then its NewSettings, NewSettingsMulti and
    // History rows.
    QString flags(const StoredVersion &stored) const
    {
        // Gives one digit per row: 1 for Settings, 2 for NewSettings, 1 for NewSettingsMulti and 1
        // for History. In SQL, joining with || yields NULL if any part is NULL, so a set missing
        // its Settings row or all its rows in one of the tables prints as empty text and cannot
        // pass for an unflagged one.
        const auto setFlags = [this](DbID set) {
            return cli(settingsFile(),
                       QStringLiteral("SELECT (SELECT remove FROM Settings WHERE id = %1) || "
                                      "(SELECT group_concat(remove, '') FROM NewSettings WHERE settingsID = %1) || "
                                      "(SELECT group_concat(remove, '') FROM NewSettingsMulti WHERE settingsID = %1) || "
                                      "(SELECT group_concat(remove, '') FROM History WHERE settingsID = %1);")
                           .arg(set.id()));
        };
        const QString thumb = stored.thumb.isValid()
            ? cli(m_catalog.file("thumbs"), QStringLiteral("SELECT remove FROM Thumb WHERE id = %1;").arg(stored.thumb.id()))
            : QStringLiteral("-");
        // A version with a thumbnail and nothing flagged gives "0 0 00000 00000 00000": version,
        // thumbnail, settings, import settings, unrelated set.
        return QStringList{cli(base(), QStringLiteral("SELECT remove FROM Version WHERE id = %1;").arg(stored.version.id())),
                           thumb, setFlags(stored.settings), setFlags(stored.importSettings), setFlags(stored.unrelated)}
            .join(QLatin1Char(' '));
    }

    VersionTable &m_versions = *CatalogTables::instance().versionTable();
};

} // namespace

// Every column round-trips; a quote stays a quote; empty texts are stored empty (not NULL) and
// the text NULL that older rows hold for them reads as empty.
TEST_F(VersionTableTest, RowsRoundTrip)
{
    VersionTableItem item;
    // The four ids all differ, so two columns swapped in writing or reading would show up below.
    item.setMasterID(DbID(db(), 1500));
    item.setThumbID(DbID(db(), 3));
    item.setSettingsID(DbID(db(), 1501));
    item.setImportSettingsID(DbID(db(), 1502));
    item.setName(QStringLiteral("O'Brien, 日本"));
    item.setRating(4);
    item.setLabel(2);
    item.setTag(1);
    item.setDate(QStringLiteral("2011-03-04 05:06:07"));
    item.setUUID(QStringLiteral("{f0e1d2c3-0000-4000-8000-000000000001}"));
    ASSERT_TRUE(m_versions.addItem(item, db()));
    EXPECT_GE(item.getID().id(), 1024u);

    // Only the id is set, so every other value compared below has to come from the database.
    VersionTableItem read;
    read.setID(item.getID());
    ASSERT_TRUE(m_versions.getItem(read));
    EXPECT_EQ(read.getMasterID(), item.getMasterID());
    EXPECT_EQ(read.getThumbID(), item.getThumbID());
    EXPECT_EQ(read.getSettingsID(), item.getSettingsID());
    EXPECT_EQ(read.getImportSettingsID(), item.getImportSettingsID());
    EXPECT_EQ(read.getName(), item.getName());
    EXPECT_EQ(read.rating(), 4);
    EXPECT_EQ(read.label(), 2);
    EXPECT_EQ(read.tag(), 1);
    EXPECT_EQ(read.date(), item.date());
    EXPECT_EQ(read.getUUID(), item.getUUID());
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT name FROM Version WHERE id = %1;").arg(item.getID().id())),
              "O'Brien, 日本");

    // quote() tells the two cases apart: an empty text prints as '' while a missing value prints
    // as NULL. The bar is sqlite3's column separator.
    VersionTableItem unnamed;
    ASSERT_TRUE(m_versions.addItem(unnamed, db()));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT quote(name), quote(uuid) FROM Version WHERE id = %1;")
                              .arg(unnamed.getID().id())),
              "''|''");
    // 'NULL' in quotes is a text of four letters, not SQL's NULL. The row is inserted by hand
    // because addItem stores empty texts as ''.
    cli(base(), QStringLiteral("INSERT INTO Version (id, name, uuid, remove) VALUES (5000, 'NULL', 'NULL', 0);"));
    VersionTableItem old;
    old.setID(DbID(db(), 5000));
    // A name left over from before must be overwritten with the empty one, not kept because the
    // row has no real name.
    old.setName(QStringLiteral("stale"));
    ASSERT_TRUE(m_versions.getItem(old));
    EXPECT_TRUE(old.getName().isEmpty());
    EXPECT_TRUE(old.getUUID().isEmpty());

    // A rewrite reaches every column, also of a row flagged removed.
    item.setName(QStringLiteral("renamed"));
    item.setRating(1);
    // The flag is set behind the table's back. The update must write the new name and rating yet
    // leave remove at 1, hence "renamed|1|1".
    cli(base(), QStringLiteral("UPDATE Version SET remove = 1 WHERE id = %1;").arg(item.getID().id()));
    EXPECT_TRUE(m_versions.updateItem(item));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT name, rating, remove FROM Version WHERE id = %1;").arg(item.getID().id())),
              "renamed|1|1");
    VersionTableItem nullId;
    EXPECT_FALSE(m_versions.updateItem(nullId));
}

// What the readers answer for live, removed, missing and null ids.
TEST_F(VersionTableTest, ReadersSeeLiveRowsOnly)
{
    VersionTableItem live;
    live.setMasterID(DbID(db(), 900));
    live.setThumbID(DbID(db(), 8));
    live.setSettingsID(DbID(db(), 1600));
    ASSERT_TRUE(m_versions.addItem(live, db()));
    // The copy still carries the live row's id, and addItem must give it one of its own; otherwise
    // the UPDATE below would flag the live row. Both rows share master 900, so the list for that
    // master shows whether removed rows are filtered out.
    VersionTableItem removed = live;
    ASSERT_TRUE(m_versions.addItem(removed, db()));
    cli(base(), QStringLiteral("UPDATE Version SET remove = 1 WHERE id = %1;").arg(removed.getID().id()));

    EXPECT_EQ(m_versions.versionsForMaster(DbID(db(), 900)), QList<DbID>{live.getID()});
    EXPECT_TRUE(m_versions.versionsForMaster(DbID(db(), 901)).isEmpty());
    struct Case {
        const char *what;
        DbID id;
        bool valid;
        DbID master, thumb, settings;
    };
    // For an id without a live row, each getter is expected to answer a null id.
    const Case cases[] = {
        {"live", live.getID(), true, DbID(db(), 900), DbID(db(), 8), DbID(db(), 1600)},
        {"removed", removed.getID(), false, DbID(), DbID(), DbID()},
        {"missing", DbID(db(), 99999), false, DbID(), DbID(), DbID()},
        {"null", DbID(), false, DbID(), DbID(), DbID()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_versions.isIDValid(c.id), c.valid);
        EXPECT_EQ(m_versions.getMasterID(c.id), c.master);
        EXPECT_EQ(m_versions.getThumbID(c.id), c.thumb);
        EXPECT_EQ(m_versions.getSettingID(c.id), c.settings);
        VersionTableItem item;
        item.setID(c.id);
        item.setName(QStringLiteral("kept"));
        EXPECT_EQ(m_versions.getItem(item), c.valid);
        if (!c.valid) {
            EXPECT_EQ(item.getName(), "kept") << "a failed read leaves the item alone";
        }
    }

    EXPECT_TRUE(m_versions.setThumbID(live.getID(), DbID(db(), 9)));
    EXPECT_TRUE(m_versions.setSettingID(live.getID(), DbID(db(), 1601)));
    EXPECT_TRUE(m_versions.setMasterID(live.getID(), DbID(db(), 901)));
    // A null id is refused both as the value and as the row, so the thumbnail stays at the 9 set
    // above.
    EXPECT_FALSE(m_versions.setThumbID(live.getID(), DbID()));
    EXPECT_FALSE(m_versions.setThumbID(DbID(), DbID(db(), 9)));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT masterID, thumbID, settingID FROM Version WHERE id = %1;")
                              .arg(live.getID().id())),
              "901|9|1601");

    EXPECT_FALSE(m_versions.deleteID(removed.getID())) << "only live rows are deleted";
    EXPECT_TRUE(m_versions.deleteID(live.getID()));
    // deleteID takes the row out of the table, whereas removeID only flags it.
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT count(*) FROM Version WHERE id = %1;").arg(live.getID().id())), "0");

    // Here the caller picks the id. The row starts with master 0, empty texts and no remove flag.
    EXPECT_TRUE(m_versions.addID(DbID(db(), 3000), MString()));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT masterID, quote(name), quote(uuid), remove FROM Version WHERE id = 3000;")),
              "0|''|''|0");
}

// Removing a version flags its thumbnail and both settings sets (every row of each) with it, and
// restoring brings all of them back; a set no version uses is untouched.
TEST_F(VersionTableTest, RemovalReachesThumbnailAndBothSettingsSets)
{
    for (bool withThumb : {true, false}) {
        SCOPED_TRACE(withThumb ? "with a thumbnail" : "without a thumbnail");
        const StoredVersion stored = storeVersion(withThumb);
        const QString thumbFlag = withThumb ? "1" : "-";
        ASSERT_EQ(flags(stored), QStringLiteral("0 %1 00000 00000 00000").arg(withThumb ? "0" : "-"));

        // The sets' rows carry the flag of rows that went with their set.
        ASSERT_TRUE(m_versions.removeID(stored.version));
        // With a thumbnail this reads "1 1 22222 22222 00000": the version and thumbnail get 1,
        // the rows of both sets get 2.
        EXPECT_EQ(flags(stored), QStringLiteral("1 %1 22222 22222 00000").arg(thumbFlag));
        EXPECT_FALSE(m_versions.isIDValid(stored.version));
        VersionTableItem item;
        item.setID(stored.version);
        EXPECT_FALSE(m_versions.getItem(item));

        ASSERT_TRUE(m_versions.unRemoveID(stored.version));
        EXPECT_EQ(flags(stored), QStringLiteral("0 %1 00000 00000 00000").arg(withThumb ? "0" : "-"));
        // The same item that could not be read while the version was removed is read again after
        // the restore.
        EXPECT_TRUE(m_versions.getItem(item));
    }
    EXPECT_FALSE(m_versions.removeID(DbID()));
    EXPECT_FALSE(m_versions.unRemoveID(DbID()));
}

// A removal that fails part-way (here on the import settings' history) flags nothing at all, and
// so does one whose row cannot be read; the version stays visible.
TEST_F(VersionTableTest, AFailedRemovalFlagsNothing)
{
    // The flags live in three files, so a refusal in the settings file must also leave the base
    // and thumbs files unflagged.
    const StoredVersion stored = storeVersion(true);
    cli(settingsFile(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON History WHEN NEW.settingsID = %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                            .arg(stored.importSettings.id()));
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(m_versions.removeID(stored.version));
        EXPECT_TRUE(capture.contains(QStringLiteral("refused")));
    }
    EXPECT_EQ(flags(stored), "0 0 00000 00000 00000");
    EXPECT_TRUE(m_versions.isIDValid(stored.version));

    // Restoring meets the same refusal: a removed version stays removed as a whole.
    cli(settingsFile(), QStringLiteral("DROP TRIGGER refuse; UPDATE History SET remove = 2 WHERE settingsID = %1; "
                                       "CREATE TRIGGER refuse BEFORE UPDATE ON History WHEN NEW.settingsID = %1 "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                            .arg(stored.importSettings.id()));
    // The removed state is set by hand on just two rows: the version, and the import set's History
    // row, which is the last digit of the second group. The old trigger had to be dropped first,
    // as it would have refused that History update too. An unchanged "1 0 00000 00002 00000" then
    // shows that the failed restore cleared neither flag.
    cli(base(), QStringLiteral("UPDATE Version SET remove = 1 WHERE id = %1;").arg(stored.version.id()));
    EXPECT_FALSE(m_versions.unRemoveID(stored.version));
    EXPECT_EQ(flags(stored), "1 0 00000 00002 00000");

    cli(settingsFile(), QStringLiteral("DROP TRIGGER refuse; UPDATE History SET remove = 0 WHERE settingsID = %1;")
                            .arg(stored.importSettings.id()));
    // Renaming uuid makes a read of the whole row fail, while the remove column that flags() needs
    // still works. Nothing in this test renames it back, so steps that read uuid must come before
    // this.
    cli(base(), QStringLiteral("UPDATE Version SET remove = 0 WHERE id = %1; "
                               "ALTER TABLE Version RENAME COLUMN uuid TO uid;")
                    .arg(stored.version.id()));
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(m_versions.removeID(stored.version));
    EXPECT_TRUE(capture.contains(QStringLiteral("no such column: uuid")));
    EXPECT_EQ(flags(stored), "0 0 00000 00000 00000");
}
