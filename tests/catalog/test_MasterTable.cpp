#include "CatalogTestSupport.h"
#include "MessageCapture.h"

#include "CatalogTables.h"
#include "IDTable.h"
#include "MSqlQuery.h"
#include "MasterFileTable.h"
#include "MasterFileTableItem.h"
#include "MasterTable.h"
#include "MasterTableItem.h"
#include "PathTable.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using lumoratest::cli;
using lumoratest::cliLines;

namespace {

const QString kFolder = QStringLiteral("__CATALOG_ROOT__/photos");

class MasterTableTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        PathTableItem node;
        ASSERT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(node, db(), MString(kFolder)));
        m_folder = node.getID();
        ASSERT_TRUE(QDir(m_catalog.folder()).mkpath(QStringLiteral("photos")));
    }
    QString base() const { return m_catalog.file("base"); }
    // A file in the catalog's photos folder, modified at the time given.
    void makeFile(const QString &name, const QDateTime &modified)
    {
        QFile file(QDir(m_catalog.folder()).filePath(QStringLiteral("photos/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    MasterTableItem getOrAdd(const char *name, const char *uuid = "", HID version = HID())
    {
        return m_masters.getItemOrAdd(MString(QString::fromUtf8(name)), MString(kFolder), MString(uuid), m_folder,
                                      version);
    }
    QString masterRow(DbID id) const
    {
        return cli(base(), QStringLiteral("SELECT id || '|' || exifID || '|' || thumbID || '|' || iptcID || '|' || "
                                          "previewID || '|' || fileWidth || '|' || fileHeight || '|' || "
                                          "quote(camera) || '|' || masterVersionHID || '|' || reference || '|' || "
                                          "dirty || '|' || quote(date) || '|' || remove FROM Master WHERE id = %1;")
                               .arg(id.id()));
    }
    QString counts() const
    {
        return cli(base(), QStringLiteral("SELECT (SELECT count(*) FROM Master) || ' ' || (SELECT count(*) FROM "
                                          "MasterFile) || ' ' || (SELECT count(*) FROM ID);"));
    }

    MasterTable &m_masters = *CatalogTables::instance().masterTable();
    MasterFileTable &m_files = *CatalogTables::instance().masterFileTable();
    DbID m_folder;
};

} // namespace

// A new file gets its MasterFile and Master rows under one new master id, its dates from the disk
// and a braced uuid; asked again, the same master comes back, no longer fresh, and nothing is
// added.
TEST_F(MasterTableTest, NewFileGetsBothRowsThenIsKnown)
{
    const QDateTime fileTime(QDate(2011, 3, 4), QTime(17, 5, 9, 250), Qt::UTC);
    const QDateTime sidecarTime(QDate(2011, 3, 5), QTime(8, 0, 0, 1), Qt::UTC);
    makeFile(QStringLiteral("O'Neil 日本.CR2"), fileTime);
    makeFile(QStringLiteral("O'Neil 日本.xmp"), sidecarTime);

    const MasterTableItem master = getOrAdd("O'Neil 日本.CR2", "", HID(db(), 4321));
    ASSERT_TRUE(master.getID().isValid());
    EXPECT_TRUE(master.fresh());
    EXPECT_EQ(master.getMasterVersionHID(), HID(db(), 4321));
    EXPECT_EQ(CatalogTables::instance().idTable()->getIDType(master.getID()), IDTable::MasterType);
    EXPECT_EQ(masterRow(master.getID()), QStringLiteral("%1|0|0|0|0|0|0|''|4321|0|0|''|0").arg(master.getID().id()));
    const QStringList file =
        cli(base(), QStringLiteral("SELECT filename || ';' || pathId || ';' || fileDate || ';' || xmpDate || ';' || "
                                   "remove || ';' || typeof(uuid) || hex(uuid) FROM MasterFile WHERE id = %1;")
                        .arg(master.getID().id()))
            .split(QLatin1Char(';'));
    ASSERT_EQ(file.size(), 6);
    // The sidecars' dates: no own sidecar, the outside one's.
    EXPECT_EQ(file.mid(0, 5), QStringList({QStringLiteral("O'Neil 日本.CR2"), QString::number(m_folder.id()),
                                           "2011-03-04 17:05:09.250", "|2011-03-05 08:00:00.001", "0"}));
    // A new UUID is stored as its 16 bytes, which read back as the text the file's row had.
    const QRegularExpressionMatch stored =
        QRegularExpression(QStringLiteral("^blob([0-9A-F]{8})([0-9A-F]{4})([0-9A-F]{4})([0-9A-F]{4})([0-9A-F]{12})$")).match(file[5]);
    ASSERT_TRUE(stored.hasMatch()) << file[5].toStdString();
    EXPECT_EQ(m_files.getItem(master.getID()).UUID().qstring(),
              QStringLiteral("{%1-%2-%3-%4-%5}")
                  .arg(stored.captured(1), stored.captured(2), stored.captured(3), stored.captured(4), stored.captured(5))
                  .toLower());

    const QString before = counts();
    const MasterTableItem again = getOrAdd("O'Neil 日本.CR2", "{other}");
    EXPECT_EQ(again.getID(), master.getID());
    EXPECT_FALSE(again.fresh());
    EXPECT_EQ(counts(), before);

    const MasterTableItem given = getOrAdd("missing.jpg", "{given}");
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT quote(fileDate) || quote(xmpDate) || uuid FROM MasterFile WHERE id = %1;")
                              .arg(given.getID().id())),
              "'''|'{given}") << "a file not on disk has no dates";
    EXPECT_FALSE(getOrAdd("").getID().isValid());
    EXPECT_EQ(counts(), QStringLiteral("2 2 %1").arg(before.section(QLatin1Char(' '), 2).toInt() + 1));
}

// A file that only removed rows remember comes back under a new id, the removed rows left as they
// are; a live file whose master row is removed or missing answers nothing and adds nothing.
TEST_F(MasterTableTest, RemovedAndMissingMasters)
{
    const MasterTableItem first = getOrAdd("a.jpg");
    MasterFileTableItem file = m_files.getItem(first.getID());
    ASSERT_TRUE(m_files.setRemoveItem(file, 1));
    ASSERT_TRUE(m_masters.removeID(first.getID()));
    const auto removedRows = [&] {
        return cli(base(), QStringLiteral("SELECT m.remove || f.filename || f.pathId || f.fileDate || f.remove || f.uuid "
                                          "FROM Master m JOIN MasterFile f ON f.id = m.id WHERE m.id = %1;")
                               .arg(first.getID().id()));
    };
    const QString removedBefore = removedRows();

    const MasterTableItem back = getOrAdd("a.jpg");
    ASSERT_TRUE(back.getID().isValid());
    EXPECT_NE(back.getID(), first.getID());
    EXPECT_TRUE(back.fresh());
    EXPECT_EQ(removedRows(), removedBefore) << "the removed rows stay as they were";
    EXPECT_TRUE(removedBefore.startsWith(QLatin1String("1a.jpg")));

    ASSERT_TRUE(m_masters.removeID(back.getID()));
    const QString before = counts();
    EXPECT_FALSE(getOrAdd("a.jpg").getID().isValid()) << "master removed";
    ASSERT_TRUE(m_masters.deleteID(back.getID()));
    EXPECT_FALSE(getOrAdd("a.jpg").getID().isValid()) << "master missing";
    EXPECT_EQ(counts(), QStringLiteral("1 2 %1").arg(before.section(QLatin1Char(' '), 2)));
}

// When the master row cannot be written, neither its MasterFile row nor its id stay, and a
// caller's enclosing transaction does not commit.
TEST_F(MasterTableTest, AFailedMasterInsertLeavesNothing)
{
    cli(base(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Master BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString before = cli(base(), QStringLiteral(".dump MasterFile ID"));
    lumoratest::MessageCapture capture;
    EXPECT_FALSE(getOrAdd("a.jpg").getID().isValid());
    EXPECT_TRUE(capture.contains(QStringLiteral("refused")));
    EXPECT_EQ(cli(base(), QStringLiteral(".dump MasterFile ID")), before);

    {
        MSqlQuery query(db(), true);
        query.transaction();
        EXPECT_FALSE(getOrAdd("b.jpg").getID().isValid());
        EXPECT_FALSE(query.commit());
    }
    EXPECT_EQ(cli(base(), QStringLiteral(".dump MasterFile ID")), before);
}

// Reads see live rows only; an update reaches a removed row and leaves it removed; a hierarchy id
// is a master version also when only a removed master names it.
TEST_F(MasterTableTest, RowsReadUpdatedAndLookedUp)
{
    MasterTableItem master = getOrAdd("a.jpg");
    master.setExifID(DbID(db(), 11));
    master.setThumbID(DbID(db(), 12));
    master.setIptcID(DbID(db(), 13));
    master.setPreviewID(DbID(db(), 14));
    master.setFileWidth(4000000000u);
    master.setFileHeight(3000);
    master.setCamera(QStringLiteral("CanonCR2"));
    master.setMasterVersionHID(HID(db(), 99));
    master.setDirty(true);
    master.setIsRef(true);
    master.setDate(QStringLiteral("2011-03-04 17:05:09.250"));
    ASSERT_TRUE(m_masters.updateItem(master));
    const MasterTableItem read = m_masters.getItem(master.getID());
    EXPECT_EQ(read.getID(), master.getID());
    EXPECT_EQ(read.getExifID(), DbID(db(), 11));
    EXPECT_EQ(read.getThumbID(), DbID(db(), 12));
    EXPECT_EQ(read.getIptcID(), DbID(db(), 13));
    EXPECT_EQ(read.getPreviewID(), DbID(db(), 14));
    EXPECT_EQ(read.getFileWidth(), 4000000000u);
    EXPECT_EQ(read.getFileHeight(), 3000u);
    EXPECT_EQ(read.getCamera(), "CanonCR2");
    EXPECT_EQ(read.getMasterVersionHID(), HID(db(), 99));
    EXPECT_TRUE(read.isDirty());
    EXPECT_TRUE(read.isRef());
    EXPECT_EQ(read.date(), "2011-03-04 17:05:09.250");
    EXPECT_FALSE(read.fresh());

    ASSERT_TRUE(m_masters.removeID(master.getID()));
    EXPECT_FALSE(m_masters.getItem(master.getID()).getID().isValid());
    EXPECT_FALSE(m_masters.isIDValid(master.getID()));
    master.setCamera(QStringLiteral("PefReader"));
    ASSERT_TRUE(m_masters.updateItem(master));
    EXPECT_EQ(cli(base(), QStringLiteral("SELECT camera || remove FROM Master WHERE id = %1;").arg(master.getID().id())),
              "PefReader1");
    EXPECT_TRUE(m_masters.isMasterHID(DbID(db(), 1), HID(db(), 99)));
    EXPECT_FALSE(m_masters.isMasterHID(DbID(db(), 1), HID(db(), 98)));
    EXPECT_FALSE(m_masters.isMasterHID(DbID(db(), 1), HID()));
    EXPECT_FALSE(m_masters.addItem(MasterTableItem()));
    EXPECT_FALSE(m_masters.updateItem(MasterTableItem()));
    EXPECT_FALSE(m_masters.deleteID(DbID()));
}

// The sidecar mark counts changes: a master's row rewritten from an item read before a change
// keeps the change's count (an item marked dirty only marks an unmarked row), and the mark comes
// off only with the count the writer read.
TEST_F(MasterTableTest, TheSidecarMarkCountsChanges)
{
    MasterTableItem master = getOrAdd("a.jpg");
    ASSERT_TRUE(master.getID().isValid());
    const QString id = QString::number(master.getID().id());
    const auto mark = [&] { return cli(base(), QStringLiteral("SELECT quote(dirty) FROM Master WHERE id = %1;").arg(id)); };
    const auto setMark = [&](const QString &value) {
        cli(base(), QStringLiteral("UPDATE Master SET dirty = %1 WHERE id = %2;").arg(value, id));
    };
    const struct
    {
        const char *stored;
        bool itemDirty;
        const char *afterUpdate;
    } updates[] = {{"3", false, "3"}, {"3", true, "3"}, {"0", true, "1"}, {"0", false, "0"}, {"NULL", true, "1"}};
    for (const auto &u : updates) {
        SCOPED_TRACE(std::string(u.stored) + (u.itemDirty ? " dirty" : " clean"));
        setMark(QLatin1String(u.stored));
        master.setDirty(u.itemDirty);
        ASSERT_TRUE(m_masters.updateItem(master));
        EXPECT_EQ(mark(), QLatin1String(u.afterUpdate));
    }

    // Each change counts one more, from an older program's 1, from none and from a stray value.
    const struct
    {
        const char *stored;
        const char *afterChange;
    } changes[] = {{"1", "2"}, {"0", "1"}, {"NULL", "1"}, {"-4", "1"}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.stored);
        setMark(QLatin1String(c.stored));
        MSqlQuery query(db(), true);
        ASSERT_TRUE(query.run(MasterTable::markSidecarsOutdatedSql(id)));
        EXPECT_EQ(mark(), QLatin1String(c.afterChange));
    }

    setMark(QStringLiteral("3"));
    EXPECT_EQ(m_masters.sidecarMark(master.getID()), 3);
    EXPECT_TRUE(m_masters.clearSidecarMark(master.getID(), 2));
    EXPECT_EQ(mark(), "3") << "a change came after the count read";
    EXPECT_TRUE(m_masters.clearSidecarMark(master.getID(), 0));
    EXPECT_EQ(mark(), "3");
    EXPECT_TRUE(m_masters.clearSidecarMark(master.getID(), 3));
    EXPECT_EQ(mark(), "0");
    EXPECT_EQ(m_masters.sidecarMark(master.getID()), 0);
    EXPECT_EQ(m_masters.sidecarMark(DbID(db(), 999999)), -1);
    EXPECT_FALSE(m_masters.clearSidecarMark(DbID(), 1));
}

// A master lets go of its quick thumbnail when it has a live version and every live version has a
// live thumbnail of its own; a version without one (0 or NULL, or a name of a removed or missing
// row), a master with no live version, a removed master and one naming no thumbnail keep theirs.
TEST_F(MasterTableTest, AMasterLetsGoOfAQuickThumbnailOnlyWhenEveryLiveVersionHasItsOwn)
{
    struct Case {
        const char *what;
        // Each version as "thumbID:remove"; the thumbnails 100 and 101 are live, 102 removed.
        QStringList versions;
        QString masterThumb = QStringLiteral("7");
        int masterRemove = 0;
        bool released;
    };
    const QList<Case> cases = {
        {"every version has its own", {QStringLiteral("100:0"), QStringLiteral("101:0")}, QStringLiteral("7"), 0, true},
        {"one version has none", {QStringLiteral("100:0"), QStringLiteral("0:0")}, QStringLiteral("7"), 0, false},
        {"one version's is NULL", {QStringLiteral("100:0"), QStringLiteral("NULL:0")}, QStringLiteral("7"), 0, false},
        {"one version's was removed", {QStringLiteral("100:0"), QStringLiteral("102:0")}, QStringLiteral("7"), 0, false},
        {"one version's row is gone", {QStringLiteral("100:0"), QStringLiteral("555:0")}, QStringLiteral("7"), 0, false},
        {"the version without one is removed", {QStringLiteral("100:0"), QStringLiteral("0:1")}, QStringLiteral("7"), 0,
         true},
        {"no live version", {QStringLiteral("100:1")}, QStringLiteral("7"), 0, false},
        {"no version at all", {}, QStringLiteral("7"), 0, false},
        {"the master is removed", {QStringLiteral("100:0")}, QStringLiteral("7"), 1, false},
        {"the master names none", {QStringLiteral("100:0")}, QStringLiteral("NULL"), 0, false},
    };
    QString rows = QStringLiteral("DELETE FROM Version; DELETE FROM Master;\n");
    int version = 1000;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        rows += QStringLiteral("INSERT INTO Master (id, thumbID, remove) VALUES (%1, %2, %3);\n")
                    .arg(500 + i)
                    .arg(c.masterThumb)
                    .arg(c.masterRemove);
        for (const QString &v : c.versions) {
            rows += QStringLiteral("INSERT INTO Version (id, masterID, thumbID, remove) VALUES (%1, %2, %3, %4);\n")
                        .arg(version++)
                        .arg(500 + i)
                        .arg(v.section(u':', 0, 0), v.section(u':', 1, 1));
        }
    }
    cli(base(), rows);
    cli(m_catalog.file("thumbs"),
        QStringLiteral("INSERT INTO Thumb VALUES (7, 0, x'07'), (100, 0, x'00'), (101, 0, x'01'), (102, 1, x'02');"));
    ASSERT_TRUE(m_masters.releaseSupersededThumbs(db()));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString thumb = cli(base(), QStringLiteral("SELECT quote(thumbID) FROM Master WHERE id = %1;").arg(500 + i));
        EXPECT_EQ(thumb, cases[i].released ? QStringLiteral("0") : cases[i].masterThumb);
    }
}
