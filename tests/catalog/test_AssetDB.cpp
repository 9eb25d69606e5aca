#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "AssetDB.h"
#include "CatalogTables.h"
#include "Database.h"
#include "DbManager.h"
#include "ExifTable.h"
#include "HistoryTable.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "XmpExportTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using lumoratest::cli;
using lumoratest::cliLines;

// The rows a new catalog starts with, as the sqlite3 program reads them: the three Info values,
// the ID row 1023 (a container, referenced once), the top container 1 on the Paths nodes
// "__CATALOG_ROOT__" and "assets" (with that folder made on disk), and the metadata root with its
// six top-level nodes in order. Making the schema or the standard rows again adds nothing.
TEST(AssetDBInitialize, NewCatalogRowsAndASecondRunAddsNothing)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbSpec spec = DbManager::instance()->spec(catalog.index());

    const QString infoRows = QStringLiteral("SELECT key, value FROM Info ORDER BY key;");
    const QStringList expectedInfo = {QStringLiteral("SchemaVersion|28"), QStringLiteral("dbname|Test"),
                                      QStringLiteral("guid|") + spec.guid().toString()};
    EXPECT_EQ(cliLines(catalog.file("base"), infoRows), expectedInfo);
    const QString idRows = QStringLiteral("SELECT id, type, remove, refcount FROM ID ORDER BY id;");
    const QStringList expectedIds = {"1|4|0|0",    "1023|4|0|1", "1024|7|0|0", "1025|7|0|0",
                                     "1026|8|0|0", "1027|8|0|0", "1028|8|0|0", "1029|8|0|0",
                                     "1030|8|0|0", "1031|8|0|0", "1032|8|0|0"};
    EXPECT_EQ(cliLines(catalog.file("base"), idRows), expectedIds);
    const QString pathRows = QStringLiteral("SELECT id, nodeName, parentID, remove FROM Paths ORDER BY id;");
    EXPECT_EQ(cliLines(catalog.file("base"), pathRows),
              QStringList({"1024|__CATALOG_ROOT__|0|0", "1025|assets|1024|0"}));
    const QString containerRows = QStringLiteral(
        "SELECT id, pathID, open, topItemID, parentID, remove, quote(description), reference FROM ContainerInfo;");
    EXPECT_EQ(cli(catalog.file("base"), containerRows), "1|1025|0|0|0|0|''|0");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(cli(catalog.file("base"), QStringLiteral("SELECT viewed FROM ContainerInfo;")))
                    .hasMatch())
        << "the viewed time, with milliseconds";
    EXPECT_TRUE(QFileInfo(QDir(catalog.folder()).filePath(QStringLiteral("assets"))).isDir());
    const QString metaRows =
        QStringLiteral("SELECT id, parent, path, value, type, private, remove FROM MetaData ORDER BY id;");
    const QStringList expectedMeta = {
        "1026|0|Root of All Meta|Root of All Meta|INTERNAL|0|0",
        "1027|1026|Root of All Meta;Keywords|Keywords|KW|0|0",
        "1028|1026|Root of All Meta;Rating|Rating|RATING|0|0",
        "1029|1026|Root of All Meta;Color Label|Color Label|LABEL|0|0",
        "1030|1026|Root of All Meta;Tag|Tag|TAG|0|0",
        "1031|1026|Root of All Meta;EXIF|EXIF|EXIF|0|0",
        "1032|1026|Root of All Meta;IPTC|IPTC|IPTC|0|0",
    };
    EXPECT_EQ(cliLines(catalog.file("meta"), metaRows), expectedMeta);

    const QString schemaBefore = cli(catalog.file("settings"), QStringLiteral(".schema"));
    const QString containerBefore = cli(catalog.file("base"), QStringLiteral("SELECT * FROM ContainerInfo;"));
    ASSERT_TRUE(AssetDB::initializeDb(catalog.index(), spec));
    EXPECT_TRUE(AssetDB::checkSetup(catalog.index()));
    EXPECT_EQ(cliLines(catalog.file("base"), infoRows), expectedInfo);
    EXPECT_EQ(cliLines(catalog.file("base"), idRows), expectedIds);
    EXPECT_EQ(cliLines(catalog.file("base"), pathRows).size(), 2);
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT * FROM ContainerInfo;")), containerBefore);
    EXPECT_EQ(cliLines(catalog.file("meta"), metaRows), expectedMeta);
    EXPECT_EQ(cli(catalog.file("settings"), QStringLiteral(".schema")), schemaBefore);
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
    AssetDB *exif = CatalogTables::instance().exifTable();
    cli(catalog.file("base"), QStringLiteral("INSERT INTO Exif (id, exif, remove) VALUES (2000, 'a', 0);"));
    const DbID id(catalog.index(), 2000);
    const QString removeFlag = QStringLiteral("SELECT remove FROM Exif WHERE id = 2000;");

    EXPECT_TRUE(exif->removeID(DbID()));
    EXPECT_FALSE(exif->unRemoveID(DbID()));
    EXPECT_TRUE(exif->removeID(id));
    EXPECT_EQ(cli(catalog.file("base"), removeFlag), "1");
    EXPECT_TRUE(exif->unRemoveID(id));
    EXPECT_EQ(cli(catalog.file("base"), removeFlag), "0");

    lumoratest::MessageCapture capture;
    EXPECT_FALSE(CatalogTables::instance().historyTable()->removeID(DbID(catalog.index(), 5)));
    EXPECT_TRUE(capture.contains(QStringLiteral("UPDATE HISTORY SET remove = ? WHERE id = ?")));
    EXPECT_TRUE(capture.contains(QStringLiteral("no such column: id")));
}

// The table objects come in the order in which the upgrade driver runs the schema steps, each with
// its table name; only the work tables and the file moves' journal belong to the root database.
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
                                  "HISTORY", "REVISION", "FileMove"}));
    EXPECT_EQ(rootTables, QStringList({"ImportJob", "ImportPreview", "XmpExport", "MXmpExport", "FileMove"}));
    EXPECT_EQ(static_cast<AssetDB *>(CatalogTables::instance().mxmpExportTable())->tableName(), "MXmpExport");
}
