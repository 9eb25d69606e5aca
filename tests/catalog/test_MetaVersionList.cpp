// A version's metadata filed as Browse rows under the nodes of the metadata tree, in memory.

#include "MetaVersionList.h"

#include "FactoryTables.h"
#include "MetadataTestSupport.h"
#include "OptionList.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const DbID kVersion(3, 41);
const DbID kOther(3, 42);

QList<BrowseTableItem> rowsOf(const QList<DbID> &versions)
{
    QList<BrowseTableItem> rows;
    for (const DbID &version : versions)
        rows << BrowseTableItem(version, DbID(), MString(), false, false, false);
    return rows;
}

// The hash as sorted lines "node (type): value implied version".
QStringList filed(const QHash<QString, MetaVersionList> &hash)
{
    QStringList lines;
    for (auto it = hash.begin(); it != hash.end(); ++it) {
        EXPECT_EQ(it->m_parent.getPath().qstring(), it.key());
        EXPECT_TRUE(it->m_parent.getID().isNull());
        for (const BrowseTableItem &row : it->m_items)
            lines << QStringLiteral("%1 (%2): %3 %4 %5")
                         .arg(it.key(), it->m_parent.getType().qstring(), row.value().qstring())
                         .arg(row.isImplied() ? 1 : 0)
                         .arg(row.id().id());
    }
    lines.sort();
    return lines;
}

} // namespace

// The rows each kind of value gives, node by node: the version's own value under its direct parent,
// and implied rows with the next lower name under every node above, down to the one right below
// the root. An IPTC text keeps its remainder, ";" included, as one value.
TEST(MetaVersionList, RowsOfTypicalMetadata)
{
    const struct
    {
        const char *path;
        const char *type;
        QStringList rows;
    } cases[] = {
        {"Root of All Meta;Keywords;Animals;Dog",
         "KW",
         {"Root of All Meta;Keywords (KW): Animals 1 41", "Root of All Meta;Keywords;Animals (KW): Dog 0 41"}},
        {"Root of All Meta;Rating;3", "RATING", {"Root of All Meta;Rating (RATING): 3 0 41"}},
        {"Root of All Meta;EXIF;Model;NIKON D90",
         "STRING",
         {"Root of All Meta;EXIF (STRING): Model 1 41", "Root of All Meta;EXIF;Model (STRING): NIKON D90 0 41"}},
        {"Root of All Meta;EXIF;Date;2010;05;12;14",
         "DATETIME",
         {"Root of All Meta;EXIF (DATETIME): Date 1 41", "Root of All Meta;EXIF;Date (DATETIME): 2010 1 41",
          "Root of All Meta;EXIF;Date;2010 (DATETIME): 05 1 41",
          "Root of All Meta;EXIF;Date;2010;05 (DATETIME): 12 1 41",
          "Root of All Meta;EXIF;Date;2010;05;12 (DATETIME): 14 0 41"}},
        {"Root of All Meta;IPTC;Image;City;Paris;Nord",
         "STRING",
         {"Root of All Meta;IPTC (STRING): Image 1 41", "Root of All Meta;IPTC;Image (STRING): City 1 41",
          "Root of All Meta;IPTC;Image;City (STRING): Paris;Nord 0 41"}},
        // Only texts keep their remainder whole.
        {"Root of All Meta;IPTC;Image;City;Paris;Nord",
         "KW",
         {"Root of All Meta;IPTC (KW): Image 1 41", "Root of All Meta;IPTC;Image (KW): City 1 41",
          "Root of All Meta;IPTC;Image;City (KW): Paris 1 41", "Root of All Meta;IPTC;Image;City;Paris (KW): Nord 0 41"}},
        {"Root of All Meta;Keywords", "KW", {}},
        {"Root of All Meta", "KW", {}},
        // Empty names are levels too.
        {"Root of All Meta;Keywords;;x", "KW", {"Root of All Meta;Keywords (KW):  1 41", "Root of All Meta;Keywords; (KW): x 0 41"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.type);
        QHash<QString, MetaVersionList> hash;
        QList<BrowseTableItem> rows = rowsOf({kVersion});
        EXPECT_TRUE(MetaVersionList::recursiveMetaInsert(QLatin1String(c.path), QLatin1String(c.type), hash, rows));
        EXPECT_EQ(filed(hash), c.rows);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_FALSE(rows.first().isImplied()) << "the caller's rows end not implied";
    }
}

// Values of several versions and several paths gather in one hash: a node that is there keeps
// its type and takes the new rows after its own.
TEST(MetaVersionList, NodesGatherRows)
{
    QHash<QString, MetaVersionList> hash;
    QList<BrowseTableItem> both = rowsOf({kVersion, kOther});
    ASSERT_TRUE(MetaVersionList::recursiveMetaInsert(QStringLiteral("Root of All Meta;Keywords;Animals;Dog"),
                                                     QStringLiteral("KW"), hash, both));
    QList<BrowseTableItem> one = rowsOf({kOther});
    ASSERT_TRUE(MetaVersionList::recursiveMetaInsert(QStringLiteral("Root of All Meta;Keywords;Plants"),
                                                     QStringLiteral("TAG"), hash, one));
    EXPECT_EQ(filed(hash), QStringList({"Root of All Meta;Keywords (KW): Animals 1 41",
                                        "Root of All Meta;Keywords (KW): Animals 1 42",
                                        "Root of All Meta;Keywords (KW): Plants 0 42",
                                        "Root of All Meta;Keywords;Animals (KW): Dog 0 41",
                                        "Root of All Meta;Keywords;Animals (KW): Dog 0 42"}));
    EXPECT_EQ(hash.value(QStringLiteral("Root of All Meta;Keywords")).m_items.last().value(), "Plants");
}

// The browse appends reach the rows through the sink: each value gets its own copy of the
// versions' rows.
TEST(MetaVersionList, AppendsReachTheRows)
{
    FactoryTables tables;
    lumoratest::ExifTables exifTables;
    lumoratest::ModulatorGlobals globals;
    OptionList list(true);
    list.setString(QStringLiteral("City"), 0, QStringLiteral("Paris;Nord"));
    list.setString(QStringLiteral("Date"), 0, QStringLiteral("2011-05-03 14:20:00"));
    const auto id = [&list](const char *name) { return list.idFromName(QLatin1String(name), 0); };

    QHash<QString, MetaVersionList> hash;
    MetaVersionSink sink(hash, rowsOf({kVersion}));
    EXPECT_TRUE(metabrowse::appendMetaString(list, id("City"), 0, sink, MString(QString()), MString(QString())));
    EXPECT_TRUE(metabrowse::appendMetaDate(list, id("Date"), 0, sink, MString(QString())));
    EXPECT_EQ(filed(hash), QStringList({"Root of All Meta;EXIF (DATETIME): Date/Time 1 41",
                                        "Root of All Meta;EXIF;Date/Time (DATETIME): 2011 1 41",
                                        "Root of All Meta;EXIF;Date/Time;2011 (DATETIME): 05 1 41",
                                        "Root of All Meta;EXIF;Date/Time;2011;05 (DATETIME): 03 1 41",
                                        "Root of All Meta;EXIF;Date/Time;2011;05;03 (DATETIME): 14 0 41",
                                        "Root of All Meta;IPTC (STRING): Image 1 41",
                                        "Root of All Meta;IPTC;Image (STRING): City 1 41",
                                        "Root of All Meta;IPTC;Image;City (STRING): Paris;Nord 0 41"}));
}

// A node record's children: an entry added twice keeps the first; clearing makes a record of no
// node.
TEST(MetaTableItem, ChildrenAndClear)
{
    MetaTableItem item;
    item.setID(kVersion);
    item.setPath(MString("Root of All Meta;Keywords"));
    item.setType(MString("KW"));
    item.setVersionCount(4);
    MetaChildItem first;
    first.setID(DbID(3, 7));
    first.setName(MString("first"));
    MetaChildItem second = first;
    second.setName(MString("second"));
    item.addChild(first);
    item.addChild(second);
    EXPECT_EQ(item.getChildCount(), 1);
    EXPECT_EQ(item.children().value(DbID(3, 7)).getName(), "first");
    item.removeChild(DbID(3, 7));
    EXPECT_EQ(item.getChildCount(), 0);
    item.addChild(first);
    item.clear();
    EXPECT_TRUE(item.getID().isNull());
    EXPECT_TRUE(item.getPath().isEmpty());
    EXPECT_EQ(item.getType(), "UNKNOWN");
    EXPECT_EQ(item.getVersionCount(), 0);
    EXPECT_EQ(item.getChildCount(), 0);
}
