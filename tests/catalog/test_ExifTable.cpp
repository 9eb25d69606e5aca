#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "ExifTable.h"

#include <gtest/gtest.h>

using lumoratest::cli;

// A block's text round-trips (quotes and text outside Latin-1 included) and is stored as text;
// ids are never given out twice, not even the newest one after its row was deleted; removed
// blocks read as nothing, and an empty text is refused before the catalog is touched.
TEST(ExifTable, BlocksRoundTripAndIdsAreNeverReused)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ExifTable &exif = *CatalogTables::instance().exifTable();

    const QString block = QStringLiteral("<x:xmpmeta><exif:Make>Nikon's \"D3\"</exif:Make> 日本 ü</x:xmpmeta>");
    const DbID first = exif.addExif(block, db);
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(exif.getExif(first), block);
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT typeof(exif) FROM Exif WHERE id = %1;").arg(first.id())),
              "text");
    const DbID newest = exif.addExif(QStringLiteral("second"), db);
    ASSERT_TRUE(exif.removeExif(newest));
    const DbID next = exif.addExif(QStringLiteral("third"), db);
    EXPECT_GT(next.id(), newest.id());
    EXPECT_FALSE(exif.removeExif(newest));

    EXPECT_TRUE(exif.updateExif(first, QStringLiteral("replaced")));
    EXPECT_EQ(exif.getExif(first), "replaced");
    EXPECT_FALSE(exif.updateExif(first, QString()));
    ASSERT_TRUE(exif.removeID(first));
    EXPECT_TRUE(exif.getExif(first).isEmpty());
    EXPECT_FALSE(exif.isExifValid(first));
    EXPECT_FALSE(exif.updateExif(first, QStringLiteral("not live")));

    const QString rows = cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM Exif;"));
    EXPECT_EQ(exif.addExif(QString(), db), DbID());
    EXPECT_EQ(cli(catalog.file("base"), QStringLiteral("SELECT count(*) FROM Exif;")), rows);
}
