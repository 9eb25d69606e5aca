#include "CatalogTestSupport.h"

#include "CatalogTables.h"
#include "ThumbTable.h"

#include <gtest/gtest.h>

using lumoratest::cli;

// A thumbnail's bytes round-trip exactly (the sqlite3 program sees the same bytes); the first two
// of a new catalog are rows 1 and 2; a removed row reads as nothing until it is restored; nothing
// replaces a thumbnail by no bytes, and only live rows are replaced or deleted.
TEST(ThumbTable, BytesRoundTripAndRemovedRowsAreInvisible)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::TestCatalog catalog;
    ASSERT_TRUE(catalog.isValid());
    const DbIndex db = catalog.index();
    ThumbTable &thumbs = *CatalogTables::instance().thumbTable();

    QByteArray bytes(2000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    const DbID first = thumbs.addThumb(ThumbTable::ThumbTableData(bytes), db);
    const DbID second = thumbs.addThumb(ThumbTable::ThumbTableData(QByteArray("\xff\xd8\xff", 3)), db);
    EXPECT_EQ(first, DbID(db, 1));
    EXPECT_EQ(second, DbID(db, 2));
    EXPECT_EQ(thumbs.addThumb(ThumbTable::ThumbTableData(), db), DbID());

    const ThumbTable::ThumbTableData read = thumbs.getThumb(first);
    EXPECT_EQ(read.length(), 2000);
    EXPECT_EQ(read.bytes(), bytes);
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT hex(thumb) FROM Thumb WHERE id = 1;")),
              QString::fromLatin1(bytes.toHex().toUpper()));

    ASSERT_TRUE(thumbs.removeID(first));
    EXPECT_TRUE(thumbs.getThumb(first).isEmpty());
    EXPECT_FALSE(thumbs.isThumbValid(first));
    EXPECT_FALSE(thumbs.updateThumb(first, ThumbTable::ThumbTableData(QByteArray("x"))));
    EXPECT_FALSE(thumbs.removeThumb(first));
    ASSERT_TRUE(thumbs.unRemoveID(first));
    EXPECT_EQ(thumbs.getThumb(first).bytes(), bytes);

    EXPECT_FALSE(thumbs.updateThumb(first, ThumbTable::ThumbTableData()));
    EXPECT_EQ(thumbs.getThumb(first).bytes(), bytes);
    EXPECT_TRUE(thumbs.updateThumb(first, ThumbTable::ThumbTableData(QByteArray("new"))));
    EXPECT_EQ(thumbs.getThumb(first).bytes(), QByteArray("new"));

    EXPECT_TRUE(thumbs.removeThumb(second));
    EXPECT_EQ(cli(catalog.file("thumbs"), QStringLiteral("SELECT count(*) FROM Thumb;")), "1");
    EXPECT_TRUE(thumbs.getThumb(DbID()).isEmpty());
}
