#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "AssetDB.h"
#include "CatalogTables.h"
#include "Database.h"
#include "DbManager.h"
#include "HistoryTable.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "VersionTable.h"
#include "XmpExportTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using lumoratest::cli;
using lumoratest::cliLines;

// The rows a new catalog starts with: the ID row 1023 (a container, present, referenced once)
// and the three Info values. Making the schema again adds nothing and keeps one row per key.
TEST(AssetDBInitialize, NewCatalogRowsAndASecondRunAddsNothing)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbSpec spec = DbManager::instance()->spec(catalog.index());

    const QString infoRows = QStringLiteral("SELECT key, value FROM Info ORDER BY key;");
    const QStringList expectedInfo = {QStringLiteral("SchemaVersion|20"), QStringLiteral("dbname|Test"),
                                      QStringLiteral("guid|") + spec.guid().toString()};
    EXPECT_EQ(cliLines(catalog.file("base"), infoRows), expectedInfo);
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT id, type, remove, refcount FROM ID;")),
              "1023|4|0|1");

    const QString schemaBefore = cli(catalog.folder() + QStringLiteral("/settings"), QStringLiteral(".schema"));
    ASSERT_TRUE(AssetDB::initializeDb(catalog.index(), spec));
    EXPECT_EQ(cliLines(catalog.file("base"), infoRows), expectedInfo);
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM ID;")), "1");
    EXPECT_EQ(cli(catalog.folder() + QStringLiteral("/settings"), QStringLiteral(".schema")), schemaBefore);
}

// A creation that fails leaves no tables of that attempt and no schema version, so the catalog is
// never taken for a whole one. Here the base file already holds a view named like a table, which
// its index cannot be made on.
TEST(AssetDBInitialize, FailedCreationLeavesNoSchemaVersion)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(Database::createCatalogFiles(dir.path(), &error)) << qPrintable(error);
    const QString base = QDir(dir.path()).filePath(QStringLiteral("base"));
    cli(base, QStringLiteral("CREATE VIEW Version AS SELECT 1 AS masterID, 2 AS settingID;"));

    const DbIndex index = DbManagerTestAccess::openCatalog(dir.path());
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(AssetDB::initializeDb(index, DbManager::instance()->spec(index)));
    EXPECT_TRUE(capture.contains(QStringLiteral("views may not be indexed")));
    EXPECT_EQ(cliLines(base, QStringLiteral("SELECT name FROM sqlite_master ORDER BY name;")),
              QStringList{QStringLiteral("Version")});
    EXPECT_EQ(cli(dir.path() + QStringLiteral("/thumbs"), QStringLiteral("SELECT count(*) FROM sqlite_master;")),
              "0");
}

// The base removal statements: a null id, a row flagged and restored, and a table without an id
// column (the failure is logged, two lines).
TEST(AssetDBRemoval, RemoveAndRestoreRows)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    AssetDB *version = CatalogTables::instance().versionTable();
    cli(catalog.file("base"), QStringLiteral("INSERT INTO Version (id, name, remove) VALUES (2000, 'a', 0);"));
    const DbID id(catalog.index(), 2000);
    const QString removeFlag = QStringLiteral("SELECT remove FROM Version WHERE id = 2000;");

    EXPECT_TRUE(version->removeID(DbID()));
    EXPECT_FALSE(version->unRemoveID(DbID()));
    EXPECT_TRUE(version->removeID(id));
    EXPECT_EQ(cli(catalog.file("base"), removeFlag), "1");
    EXPECT_TRUE(version->unRemoveID(id));
    EXPECT_EQ(cli(catalog.file("base"), removeFlag), "0");

    lumoratest::MessageCapture capture;
    EXPECT_FALSE(CatalogTables::instance().historyTable()->removeID(DbID(catalog.index(), 5)));
    EXPECT_TRUE(capture.contains(QStringLiteral("UPDATE HISTORY SET remove = ? WHERE id = ?")));
    EXPECT_TRUE(capture.contains(QStringLiteral("no such column: id")));
}

// The table objects come in the order in which the upgrade driver runs the schema steps, each with
// its table name; only the three work tables belong to the root database.
TEST(CatalogTablesOrder, TablesInUpgradeOrder)
{
    QStringList names;
    QStringList rootTables;
    for (AssetDB *table : CatalogTables::instance().tables()) {
        names << table->tableName().qstring();
        if (table->isRootDbTable())
            rootTables << table->tableName().qstring();
    }
    EXPECT_EQ(names, QStringList({"ID", "Settings", "MasterFile", "Master", "Thumb", "Exif", "Version", "Paths",
                                  "Root", "Container", "ContainerInfo", "MetaData", "Browse", "Info", "ImportJob",
                                  "ImportMaster", "ImportPreview", "XmpExport", "MXmpExport", "NEWSETTINGS",
                                  "HISTORY", "REVISION"}));
    EXPECT_EQ(rootTables, QStringList({"ImportJob", "ImportPreview", "XmpExport", "MXmpExport"}));
    EXPECT_EQ(static_cast<AssetDB *>(CatalogTables::instance().mxmpExportTable())->tableName(), "MXmpExport");
}
