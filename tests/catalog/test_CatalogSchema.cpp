#include "CatalogTestSupport.h"
#include "TestSupport.h"

#include "AssetDB.h"
#include "CatalogSchema.h"
#include "DbManager.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// A schema listing as comparable statements: blanks collapsed, none next to brackets or commas,
// no closing semicolons.
QStringList normalizedStatements(const QString &schema)
{
    QString text = schema;
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    text.replace(QRegularExpression(QStringLiteral(" ?([(),]) ?")), QStringLiteral("\\1"));
    QStringList statements;
    for (const QString &statement : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty())
            statements << statement.trimmed();
    }
    return statements;
}

} // namespace

// Each file of a new catalog holds exactly the tables and indexes of the catalog schema, written
// out by hand in tests/data/catalog, as the sqlite3 program lists them, and keeps the map of its
// pages for giving free ones back.
TEST(CatalogSchema, NewCatalogFilesHoldTheSchema)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    for (const char *file : {"base", "thumbs", "settings", "meta"}) {
        SCOPED_TRACE(file);
        const QString expected = QString::fromUtf8(
            lumoratest::readBytes(lumoratest::dataFile(QStringLiteral("catalog/%1.schema").arg(QLatin1String(file)))));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(normalizedStatements(lumoratest::cli(catalog.file(file), QStringLiteral(".schema"))),
                  normalizedStatements(expected));
        EXPECT_EQ(lumoratest::cli(catalog.file(file), QStringLiteral("PRAGMA integrity_check;")), "ok");
        EXPECT_EQ(lumoratest::cli(catalog.file(file), QStringLiteral("PRAGMA journal_mode;")), "wal");
        // Incremental: the file keeps the map of its pages that lets its free pages go.
        EXPECT_EQ(lumoratest::cli(catalog.file(file), QStringLiteral("PRAGMA auto_vacuum;")), "2");
    }
}

TEST(CatalogSchema, TablesAreFoundByNameIgnoringCase)
{
    ASSERT_NE(CatalogSchema::table("NEWSETTINGS"), nullptr);
    EXPECT_STREQ(CatalogSchema::table("NEWSETTINGS")->name, "NewSettings");
    EXPECT_STREQ(CatalogSchema::files()[CatalogSchema::table("thumb")->file].fileName, "thumbs");
    EXPECT_EQ(CatalogSchema::table("NoSuchTable"), nullptr);
}
