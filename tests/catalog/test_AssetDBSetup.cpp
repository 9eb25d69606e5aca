#include "CatalogTestSupport.h"
#include "ScriptedPrompter.h"

#include "AssetDB.h"
#include "CatalogSchema.h"
#include "DBUpdate.h"
#include "DbManager.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using lumoratest::cli;

namespace {

// The folder's file names with a hash of each file's bytes.
QStringList folderState(const QString &folder)
{
    QStringList state;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        state << name + QLatin1Char(' ')
                + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return state;
}

} // namespace

// A catalog is opened at the current schema version, and one of the version before (20) is
// brought up to it as it opens. Those of a newer program (22) and those too old (19, or no
// version at all) are refused with their warning, and their files stay byte for byte as they
// were (the version is read without turning on the catalog's journal mode), also when the update
// driver is asked where they stand. The catalogs are made with the sqlite3 program, with the
// schema of a catalog made here.
TEST(AssetDBValidate, OnlyTheCurrentSchemaVersionOpens)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog model;
    ASSERT_TRUE(model.isValid());
    struct Case {
        const char *what;
        const char *versionRow; // SQL for the Info row, or none
        int stands;             // what the update driver answers
        bool opens;
    };
    const Case cases[] = {
        {"version 19", "INSERT INTO Info VALUES ('SchemaVersion', '19');", DBUpdate::Incompatible, false},
        {"no version", "", DBUpdate::Incompatible, false},
        {"version 22", "INSERT INTO Info VALUES ('SchemaVersion', '22');", DBUpdate::Newer, false},
        {"version 21", "INSERT INTO Info VALUES ('SchemaVersion', '21');", DBUpdate::UpToDate, true},
        {"version 20", "INSERT INTO Info VALUES ('SchemaVersion', '20');", DBUpdate::CanUpdate, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString folder = dir.path();
        for (const CatalogSchema::File &file : CatalogSchema::files()) {
            const char *name = file.fileName;
            const QString schema = cli(model.file(name), QStringLiteral(".schema --nosys"));
            cli(QDir(folder).filePath(QString::fromLatin1(name)), schema.isEmpty() ? QStringLiteral("VACUUM;") : schema);
        }
        cli(QDir(folder).filePath(QStringLiteral("base")),
            QStringLiteral("INSERT INTO Info VALUES ('guid', '{x}');") + QString::fromLatin1(c.versionRow));
        const QStringList before = folderState(folder);

        const DbIndex index = DbManagerTestAccess::openCatalog(folder, QStringLiteral("Old's"));
        lumoratest::ScriptedPrompter prompter;
        EXPECT_EQ(DBUpdate::instance()->NeedsToUpdate(index), c.stands);
        EXPECT_EQ(AssetDB::validateDb(index), c.opens);
        if (c.opens) {
            EXPECT_TRUE(prompter.warnings().isEmpty());
            EXPECT_EQ(cli(QDir(folder).filePath(QStringLiteral("base")),
                          QStringLiteral("SELECT value FROM Info WHERE key = 'SchemaVersion';")),
                      "21");
            continue;
        }
        const QString incompatible =
            QStringLiteral("The catalog 'Old's' (%1) is not compatible with this version and will not be opened.")
                .arg(folder);
        const QString newerText = QStringLiteral("The catalog 'Old's' (%1) was last used by a newer version of Lumora.  "
                                             "The updated catalog cannot be opened with this version of Lumora.")
                                  .arg(folder);
        EXPECT_EQ(prompter.warnings(), QStringList{c.stands == DBUpdate::Newer ? QStringLiteral("Updated Catalog: ") + newerText
                                                                              : QStringLiteral("Incompatible Catalog: ") + incompatible});
        EXPECT_EQ(folderState(folder), before);
    }
}

// A catalog whose Info cannot be read, or whose main file is missing, is refused without a
// warning of its own.
TEST(AssetDBValidate, UnreadableCatalogsAreRefusedQuietly)
{
    LUMORA_REQUIRE_SQLITE3();
    QTemporaryDir dir;
    cli(QDir(dir.path()).filePath(QStringLiteral("base")), QStringLiteral("CREATE TABLE Other (a);"));
    QTemporaryDir empty;
    lumoratest::ScriptedPrompter prompter;
    EXPECT_FALSE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(dir.path())));
    EXPECT_FALSE(AssetDB::validateDb(DbManagerTestAccess::openCatalog(empty.path())));
    EXPECT_TRUE(prompter.warnings().isEmpty());
    EXPECT_EQ(QDir(empty.path()).entryList(QDir::Files), QStringList()) << "no file is made";
}

// A catalog whose metadata root exists is taken as complete, even when top-level nodes are gone.
TEST(AssetDBSetup, AnExistingMetadataRootIsLeftAlone)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    cli(catalog.file("meta"), QStringLiteral("DELETE FROM MetaData WHERE path = 'Root of All Meta;Tag';"));
    const QString before = cli(catalog.file("meta"), QStringLiteral("SELECT * FROM MetaData ORDER BY id;"));
    EXPECT_TRUE(AssetDB::checkSetup(catalog.index()));
    EXPECT_EQ(cli(catalog.file("meta"), QStringLiteral("SELECT * FROM MetaData ORDER BY id;")), before);
}
