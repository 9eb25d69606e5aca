#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "AssetDB.h"
#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "PathTable.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using lumoratest::cli;

namespace {

class MasterFileTableTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        m_folder = folder("/p");
        m_other = folder("/q");
    }
    QString base() const { return m_catalog.file("base"); }
    DbID folder(const char *path)
    {
        PathTableItem node;
        EXPECT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(node, db(), MString(path)));
        return node.getID();
    }
    MasterFileTableItem added(const QString &name, DbID folder, const char *uuid = "{u}")
    {
        MasterFileTableItem item(name, folder, MString("/p"));
        item.setUUID(uuid);
        item.setFileDate(MString("2011-03-04 17:05:09.250"));
        item.setXmpDate(MString("2011-03-05 08:00:00.000"));
        EXPECT_TRUE(m_files.addItem(item, db()));
        return item;
    }
    QString row(DbID id) const
    {
        return cli(base(), QStringLiteral("SELECT filename || '|' || pathId || '|' || fileDate || '|' || xmpDate || '|' "
                                          "|| remove || '|' || uuid FROM MasterFile WHERE id = %1;")
                               .arg(id.id()));
    }

    MasterFileTable &m_files = *CatalogTables::instance().masterFileTable();
    DbID m_folder;
    DbID m_other;
};

} // namespace

// A name with a quote is stored as it is and found by both look-ups by name; a new row's id comes
// from the ID table as a master's; the name kept is the last part of the folder and the name.
TEST_F(MasterFileTableTest, RowsFoundByNameAndById)
{
    const MasterFileTableItem item = added(QStringLiteral("O'Neil.jpg"), m_folder);
    ASSERT_TRUE(item.id().isValid());
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(item.id()), IDTable::MasterType);
    EXPECT_EQ(row(item.id()), QStringLiteral("O'Neil.jpg|%1|2011-03-04 17:05:09.250|2011-03-05 08:00:00.000|0|{u}")
                                  .arg(m_folder.id()));

    MasterFileTableItem byName(MString("O'Neil.jpg"), m_folder, MString("/p"));
    ASSERT_TRUE(m_files.getItem(byName));
    EXPECT_EQ(byName.id(), item.id());
    EXPECT_EQ(byName.UUID(), "{u}");
    EXPECT_EQ(byName.fileDate(), "2011-03-04 17:05:09.250");
    EXPECT_EQ(byName.xmpDate(), "2011-03-05 08:00:00.000");
    MasterFileTableItem exists(MString("O'Neil.jpg"), m_folder, MString("/p"));
    EXPECT_EQ(m_files.getFileExist(exists), MasterFileTable::FileLive);
    EXPECT_EQ(exists.id(), item.id());

    const MasterFileTableItem byId = m_files.getItem(item.id());
    EXPECT_EQ(byId.filename(), "O'Neil.jpg");
    EXPECT_EQ(byId.pathID(), m_folder);
    EXPECT_EQ(byId.pathTableItem().nodeName(), "p") << "the folder node is loaded";
    EXPECT_EQ(byId.UUID(), "{u}");

    struct Name {
        const char *folderPath;
        const char *name;
        const char *kept;
    };
    for (const Name &n : {Name{"/p", "sub/IMG_1.CR2", "IMG_1.CR2"}, Name{"/p", "IMG_1.CR2", "IMG_1.CR2"},
                          Name{"", "IMG_1.CR2", "IMG_1.CR2"}, Name{"/p/", "日本.jpg", "日本.jpg"}}) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(MasterFileTableItem(MString(QString::fromUtf8(n.name)), m_folder, MString(n.folderPath)).filename().qstring(),
                  QString::fromUtf8(n.kept));
    }
}

// Whether a name is known in a folder: a live row counts before a removed one, a folder of its
// own knows nothing. The look-up by name finds removed rows; the one by id never does, nor one
// whose folder node is removed.
TEST_F(MasterFileTableTest, KnownLiveRemovedOrNot)
{
    const MasterFileTableItem live = added(QStringLiteral("both.jpg"), m_folder, "{live}");
    const MasterFileTableItem gone = added(QStringLiteral("both.jpg"), m_folder, "{gone}");
    ASSERT_TRUE(m_files.setRemoveItem(gone, 1));
    const MasterFileTableItem removed = added(QStringLiteral("removed.jpg"), m_folder, "{removed}");
    ASSERT_TRUE(m_files.removeID(removed.id()));

    struct Case {
        const char *name;
        DbID folder;
        int known;
        DbID id;
        const char *uuid;
    };
    const Case cases[] = {
        {"both.jpg", m_folder, MasterFileTable::FileLive, live.id(), "{live}"},
        {"removed.jpg", m_folder, MasterFileTable::FileOnlyRemoved, removed.id(), "{removed}"},
        {"both.jpg", m_other, MasterFileTable::FileUnknown, DbID(), ""},
        {"BOTH.jpg", m_folder, MasterFileTable::FileUnknown, DbID(), ""},
        {"", m_folder, MasterFileTable::FileUnknown, DbID(), ""},
        {"both.jpg", DbID(), MasterFileTable::FileUnknown, DbID(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MasterFileTableItem item(MString(c.name), c.folder, MString("/p"));
        EXPECT_EQ(m_files.getFileExist(item), c.known);
        EXPECT_EQ(item.id(), c.id);
        EXPECT_EQ(item.UUID(), c.uuid);
        MasterFileTableItem byName(MString(c.name), c.folder, MString("/p"));
        EXPECT_EQ(m_files.getItem(byName), c.id.isValid());
        EXPECT_EQ(byName.id(), c.id);
    }

    EXPECT_FALSE(m_files.getItem(removed.id()).id().isValid());
    EXPECT_FALSE(m_files.isIDValid(removed.id()));
    EXPECT_TRUE(m_files.isIDValid(live.id()));
    ASSERT_TRUE(CatalogTables::instance().pathTable()->removeID(m_folder));
    EXPECT_FALSE(m_files.getItem(live.id()).id().isValid()) << "its folder node is removed";
    EXPECT_EQ(m_files.getItem(live.id()).filename(), "");
}

// An update writes every column and makes a removed row live again; deleting takes the row at
// once.
TEST_F(MasterFileTableTest, UpdateRevivesAndDeleteRemoves)
{
    MasterFileTableItem item = added(QStringLiteral("a.jpg"), m_folder);
    ASSERT_TRUE(m_files.setRemoveItem(item, 1));
    EXPECT_EQ(row(item.id()).section(QLatin1Char('|'), 4, 4), "1");
    item.setFilename(QStringLiteral("b's.jpg"));
    item.setPathID(m_other);
    item.setFileDate(QDateTime());
    item.setXmpDate(QDateTime(QDate(2012, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    item.setUUID(QStringLiteral("%1 日本"));
    ASSERT_TRUE(m_files.updateItem(item));
    EXPECT_EQ(row(item.id()), QStringLiteral("b's.jpg|%1||2012-01-02 03:04:05.006|0|%2 日本").arg(m_other.id()).arg("%1"));

    ASSERT_TRUE(m_files.deleteID(item.id()));
    EXPECT_EQ(row(item.id()), "");
    EXPECT_FALSE(m_files.deleteID(DbID()));
    EXPECT_FALSE(m_files.isIDValid(DbID()));
    EXPECT_FALSE(m_files.getItem(DbID()).id().isValid());
}

// A refused insert stores neither the row nor its id, and the item keeps the id it had.
TEST_F(MasterFileTableTest, AFailedInsertStoresNothing)
{
    cli(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON MasterFile WHEN NEW.filename = 'bad.jpg' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString ids = cli(base(), QStringLiteral("SELECT count(*) FROM ID;"));
    MasterFileTableItem item(MString("bad.jpg"), m_folder, MString("/p"));
    item.setId(DbID(db(), 77));
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(m_files.addItem(item, db()));
    EXPECT_EQ(item.id(), DbID(db(), 77));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT count(*) FROM ID;")), ids);
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT count(*) FROM MasterFile;")), "0");
}

// The file's and the sidecar's times in UTC, the sidecar looked for under the first of four names
// that exists; as date texts they read as the catalog stores them.
TEST(MasterFileTableDates, FileAndSidecarTimes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("my.folder")));
    // Each name's modification time is its own: 2011-03-04 17:05:0N.250 UTC, N its place here.
    const QStringList names = {"IMG_1.CR2.xmp", "IMG_1.CR2.XMP", "IMG_1.xmp", "IMG_1.XMP", "IMG_1.CR2", "my.xmp"};
    const auto timeOf = [&names](const QString &name) {
        return QDateTime(QDate(2011, 3, 4), QTime(17, 5, int(names.indexOf(name)), 250), Qt::UTC);
    };
    const auto make = [&](const QStringList &present) {
        for (const QString &name : names)
            QFile::remove(folder.filePath(name));
        for (const QString &name : present) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.setFileTime(timeOf(name), QFileDevice::FileModificationTime));
        }
    };

    // Both sidecars' dates as the column stores them: the own one's (the first of the full-name
    // spellings), a bar, the outside one's (the first of the base-name spellings).
    struct Case {
        QStringList present;
        const char *chosen; // nullptr: no sidecar
        const char *dates;
    };
    const Case cases[] = {
        {{"IMG_1.CR2.xmp"}, "IMG_1.CR2.xmp", "2011-03-04 17:05:00.250|"},
        {{"IMG_1.CR2.XMP"}, "IMG_1.CR2.XMP", "2011-03-04 17:05:01.250|"},
        {{"IMG_1.CR2.xmp", "IMG_1.CR2.XMP"}, "IMG_1.CR2.xmp", "2011-03-04 17:05:00.250|"},
        {{"IMG_1.CR2.xmp", "IMG_1.xmp"}, "IMG_1.CR2.xmp", "2011-03-04 17:05:00.250|2011-03-04 17:05:02.250"},
        {{"IMG_1.CR2.XMP", "IMG_1.xmp"}, "IMG_1.CR2.XMP", "2011-03-04 17:05:01.250|2011-03-04 17:05:02.250"},
        {{"IMG_1.xmp"}, "IMG_1.xmp", "|2011-03-04 17:05:02.250"},
        {{"IMG_1.XMP"}, "IMG_1.XMP", "|2011-03-04 17:05:03.250"},
        {{"IMG_1.xmp", "IMG_1.XMP"}, "IMG_1.xmp", "|2011-03-04 17:05:02.250"},
        {{}, nullptr, "|"},
    };
    const MString image(folder.filePath(QStringLiteral("IMG_1.CR2")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.present.join(QLatin1Char(' ')).toStdString());
        make(c.present);
        EXPECT_EQ(MasterFileTable::readSidecarDates(image).qstring(), QString::fromLatin1(c.dates));
        const QDateTime read = MasterFileTable::readXmpDate(image);
        if (!c.chosen) {
            EXPECT_FALSE(read.isValid());
            continue;
        }
        EXPECT_EQ(read, timeOf(QString::fromLatin1(c.chosen)));
        EXPECT_EQ(read.timeSpec(), Qt::UTC);
    }

    make({"IMG_1.CR2", "my.xmp"});
    const QDateTime fileTime = MasterFileTable::readFileDate(image);
    EXPECT_EQ(fileTime, timeOf(QStringLiteral("IMG_1.CR2")));
    MasterFileTableItem item;
    item.setFileDate(fileTime);
    EXPECT_EQ(item.fileDate(), "2011-03-04 17:05:04.250");
    item.setFileDate(MasterFileTable::readFileDate(MString(folder.filePath(QStringLiteral("none")))));
    EXPECT_EQ(item.fileDate(), "");
    // A dot in a folder name is no extension: "my" of "my.folder" names no sidecar.
    EXPECT_FALSE(MasterFileTable::readXmpDate(MString(folder.filePath(QStringLiteral("my.folder/IMG")))).isValid());
}

// Which sidecar changed between the stored dates and those read now. A stored text of an older
// catalog (one date, no bar) is the first sidecar's that existed: it is compared with the first
// there now, a difference counting as the own sidecar's; the outside sidecar's date, never
// recorded, counts as changed beside an own one when it is later than the date recorded. The
// program's own write of one sidecar replaces only its date.
TEST(MasterFileTableDates, WhichSidecarChanged)
{
    const QString a = "2011-03-04 17:05:00.250";
    const QString b = "2011-03-04 17:05:01.250";
    const QString c = "2011-03-04 17:05:02.250";
    const int own = MasterFileTable::OwnSidecarChanged;
    const int outside = MasterFileTable::OutsideSidecarChanged;
    struct Case {
        const char *name;
        QString stored;
        QString now;
        int changed;
    };
    const Case cases[] = {
        {"both as seen", a + "|" + b, a + "|" + b, 0},
        {"own written again", a + "|" + b, c + "|" + b, own},
        {"outside edited", a + "|" + b, a + "|" + c, outside},
        {"outside made after the own one", a + "|", a + "|" + b, outside},
        {"outside removed", a + "|" + b, a + "|", outside},
        {"both changed", a + "|" + b, c + "|" + a, own | outside},
        {"none then or now", "|", "|", 0},
        {"older catalog, own as seen, outside older", b, b + "|" + a, 0},
        {"older catalog, own as seen, outside written after it", a, a + "|" + b, outside},
        {"older catalog, own changed", b, c + "|" + a, own},
        {"older catalog, only the outside one, as seen", b, "|" + b, 0},
        {"older catalog, only the outside one, edited", b, "|" + c, own},
        {"older catalog, cleared", "", a + "|", own},
        {"older catalog, cleared, no sidecar", "", "|", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(MasterFileTable::changedSidecars(MString(k.stored), MString(k.now)), k.changed);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("IMG_2.CR2"));
    QFile outsideFile(dir.filePath(QStringLiteral("IMG_2.xmp")));
    ASSERT_TRUE(outsideFile.open(QIODevice::WriteOnly));
    const QDateTime outsideTime(QDate(2012, 1, 2), QTime(3, 4, 5, 600), Qt::UTC);
    ASSERT_TRUE(outsideFile.setFileTime(outsideTime, QFileDevice::FileModificationTime));
    outsideFile.close();
    const QDateTime written(QDate(2013, 5, 6), QTime(7, 8, 9, 100), Qt::UTC);
    const struct {
        const char *name;
        QString stored;
        bool own;
        QString expected;
    } writes[] = {
        {"own, an outside edit not yet taken in kept", a + "|" + b, true, "2013-05-06 07:08:09.100|" + b},
        {"outside", a + "|" + b, false, a + "|2013-05-06 07:08:09.100"},
        {"own, older catalog: the outside one as it is", "2012-01-02 03:04:05.600", true,
         "2013-05-06 07:08:09.100|2012-01-02 03:04:05.600"},
        {"own, older catalog: an outside one written later is not seen yet", a, true, "2013-05-06 07:08:09.100|"},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(MasterFileTable::withWrittenSidecar(MString(w.stored), MString(image), w.own, written).qstring(), w.expected);
    }
}

// Step 6 rebuilds the table with the two date columns, empty for every row it copies (removed
// ones too); step 10 makes the remove index and answers whether it could.
TEST(MasterFileTableUpgrade, DatesAndIndexSteps)
{
    LUMORA_REQUIRE_SQLITE3();
    lumoratest::ScratchDatabase old;
    ASSERT_TRUE(old.isOpen());
    cli(old.file(), QStringLiteral("CREATE TABLE MasterFile (id INTEGER PRIMARY KEY, filename TEXT NOT NULL, "
                                   "pathID INTEGER NOT NULL, remove INTEGER, uuid TEXT);"
                                   "INSERT INTO MasterFile VALUES (1025, 'O''Neil.jpg', 1030, 0, '{a}');"
                                   "INSERT INTO MasterFile VALUES (1026, 'b.jpg', 1030, 1, '{b}');"));
    MasterFileTable &files = *CatalogTables::instance().masterFileTable();
    lumoratest::MessageCapture capture;
    {
        MSqlQuery query(old.connection(), true);
        EXPECT_TRUE(files.upgrade(6, 3, query));
        EXPECT_TRUE(files.upgrade(10, 3, query));
        EXPECT_TRUE(files.upgrade(11, 3, query));
    }
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade MasterFile on DB 3 to version 6 was true")));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade MasterFile on DB 3 to version 10 was true")));
    EXPECT_EQ(lumoratest::cliLines(old.file(), QStringLiteral("SELECT id || '|' || filename || '|' || pathId || '|' || "
                                                              "quote(fileDate) || '|' || quote(xmpDate) || '|' || "
                                                              "remove || '|' || uuid FROM MasterFile;")),
              QStringList({"1025|O'Neil.jpg|1030|''|''|0|{a}", "1026|b.jpg|1030|''|''|1|{b}"}));
    EXPECT_EQ(cli(old.file(), QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE name = 'MASTER_Remove_Idx';")),
              "MasterFile");

    // Without a table to index, step 10 says so.
    lumoratest::ScratchDatabase empty;
    ASSERT_TRUE(empty.isOpen());
    MSqlQuery query(empty.connection(), true);
    EXPECT_FALSE(files.upgrade(10, 3, query));
    EXPECT_TRUE(capture.hasLine(QStringLiteral("upgrade MasterFile on DB 3 to version 10 was false")));
}

// The look-up of a file by its folder and name runs on the (pathId, filename) index, as sqlite3
// plans it; a catalog made before the index had it gets it when it is opened, and keeps its rows.
TEST_F(MasterFileTableTest, LookupByFolderAndNameUsesTheIndex)
{
    const QString plan = QStringLiteral("EXPLAIN QUERY PLAN SELECT id, uuid, remove, fileDate, xmpDate FROM MasterFile "
                                        "WHERE filename = 'a.jpg' AND pathID = 5 ORDER BY remove LIMIT 1;");
    EXPECT_TRUE(cli(base(), plan).contains(QStringLiteral("USING INDEX MasterFile_PathId_Filename_Idx (pathId=? AND filename=?)")))
        << cli(base(), plan).toStdString();

    const MasterFileTableItem kept = added(QStringLiteral("kept.jpg"), m_folder);
    cli(base(), QStringLiteral("DROP INDEX MasterFile_PathId_Filename_Idx;"));
    EXPECT_FALSE(cli(base(), plan).contains(QStringLiteral("MasterFile_PathId_Filename_Idx")));
    ASSERT_TRUE(AssetDB::validateDb(db()));
    EXPECT_TRUE(cli(base(), plan).contains(QStringLiteral("USING INDEX MasterFile_PathId_Filename_Idx")));
    MasterFileTableItem found(QStringLiteral("kept.jpg"), m_folder, MString("/p"));
    ASSERT_TRUE(m_files.getItem(found));
    EXPECT_EQ(found.id(), kept.id());
}
