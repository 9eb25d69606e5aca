// The cache catalog's cleaner over a folder whose files are deleted, moved or left alone: the
// rows it deletes and keeps, read back with the sqlite3 program, and the files it never touches.

#include "MasterTestSupport.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "FSCleanerAsset.h"

#include <QCryptographicHash>
#include <QDirIterator>

#include <gtest/gtest.h>

using librarytest::MasterTest;

namespace {

// Row ids well above those the catalog hands out for its containers.
constexpr quint64 K = 90000;

class FSCleanerAssetTest : public MasterTest
{
protected:
    void SetUp() override
    {
        MasterTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) {
            QFile file(pathOf(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(QByteArray("image ") + name), qint64(6 + qstrlen(name)));
            file.close();
        }
        m_folder = AssetPtr<ContainerAsset>(new ContainerAsset(MString(folder()), AssetPtr<ContainerAsset>(),
                                                               folderNode()->id()));
        m_folder->setCreate();
        ASSERT_EQ(waitFor(m_folder), 0);
    }

    // The folder holds a.jpg's one version, b.jpg's two, e.jpg's and two stacks: the first holds
    // c.jpg's and d.jpg's versions (its top c.jpg's), the second only f.jpg's. Masters K+1 to
    // K+6 are a to f; version K+10n+1 (and K+22) belongs to master K+n; each version has a
    // thumbnail, settings, import settings, history and two browse rows.
    void buildFolder()
    {
        m_stack = stackRow();
        m_lonelyStack = stackRow();
        QList<ContainerChildItem> children{version(11, 1), version(21, 2), version(22, 2), version(51, 5),
                                           stackEntry(m_stack), stackEntry(m_lonelyStack)};
        ASSERT_TRUE(m_folder->addChildren(children, false, false));
        QString base = QStringLiteral("UPDATE ContainerInfo SET topItemID = %1 WHERE id = %2;").arg(K + 31).arg(m_stack);
        base += QStringLiteral("INSERT INTO Container (id, childID, userOrder, name, type, master, isStack, remove) "
                               "VALUES (%1, %2, 0, '', 2, %3, 0, 0), (%1, %4, 0, '', 2, %5, 0, 0), "
                               "(%6, %7, 0, '', 2, %8, 0, 0);")
                    .arg(m_stack)
                    .arg(K + 31)
                    .arg(K + 3)
                    .arg(K + 41)
                    .arg(K + 4)
                    .arg(m_lonelyStack)
                    .arg(K + 61)
                    .arg(K + 6);
        QString settings, thumbs, meta;
        for (int n = 1; n <= 6; ++n) {
            base += QStringLiteral("INSERT INTO Master (id, remove) VALUES (%1, 0);"
                                   "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove) "
                                   "VALUES (%1, '%2.jpg', %3, '', '', 0);")
                            .arg(K + n)
                            .arg(QChar(u'a' + n - 1))
                            .arg(folderNode()->id().id());
        }
        for (const auto &[v, m] : versions()) {
            const quint64 id = K + v;
            base += QStringLiteral("INSERT INTO Version (id, masterID, thumbID, settingID, importSettingID, name, remove) "
                                   "VALUES (%1, %2, %3, %4, %5, 'v%1', 0);")
                            .arg(id)
                            .arg(K + m)
                            .arg(id + 1000)
                            .arg(id + 2000)
                            .arg(id + 3000);
            thumbs += QStringLiteral("INSERT INTO Thumb (id, remove, thumb) VALUES (%1, 0, x'00');").arg(id + 1000);
            settings += QStringLiteral("INSERT INTO NewSettings VALUES (%1, 0, 'Exposure', '1', 0), (%2, 0, 'Exposure', "
                                       "'0', 0); INSERT INTO NewSettingsMulti VALUES (%1, 0, 'Keys', 'k', 0);"
                                       "INSERT INTO History VALUES (%1, 1, 'Exposure', '1', '0', 0, 0);")
                            .arg(id + 2000)
                            .arg(id + 3000);
            meta += QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                                   "(7, %1, 'x', %2, 0, 0, 0), (8, %1, 'y', %2, 0, 0, 0);")
                            .arg(id)
                            .arg(K + m);
        }
        lumoratest::cli(m_catalog.file("base"), base);
        lumoratest::cli(m_catalog.file("settings"), settings);
        lumoratest::cli(m_catalog.file("thumbs"), thumbs);
        lumoratest::cli(m_catalog.file("meta"), meta);
    }

    static QList<QPair<int, int>> versions()
    {
        return {{11, 1}, {21, 2}, {22, 2}, {31, 3}, {41, 4}, {51, 5}, {61, 6}};
    }

    quint64 stackRow()
    {
        ContainerItem item;
        item.setParentItemID(m_folder->ID());
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db()));
        return item.getID().id();
    }
    ContainerChildItem version(int v, int m) const
    {
        ContainerChildItem item;
        item.setID(DbID(db(), K + v));
        item.setMaster(DbID(db(), K + m));
        item.setType(2);
        return item;
    }
    ContainerChildItem stackEntry(quint64 stack) const
    {
        ContainerChildItem item;
        item.setID(DbID(db(), stack));
        item.setType(4);
        item.setIsStack(true);
        return item;
    }

    // Rows per table: Version, Master, MasterFile, Thumb, NewSettings, NewSettingsMulti, History,
    // Browse, Container, ContainerInfo.
    QString counts() const
    {
        return lumoratest::cli(
                m_catalog.file("base"),
                QStringLiteral("ATTACH '%1' AS t; ATTACH '%2' AS s; ATTACH '%3' AS m; SELECT (SELECT count(*) FROM Version) "
                               "|| ' ' || (SELECT count(*) FROM Master) || ' ' || (SELECT count(*) FROM MasterFile) || ' ' "
                               "|| (SELECT count(*) FROM t.Thumb) || ' ' || (SELECT count(*) FROM s.NewSettings) || ' ' || "
                               "(SELECT count(*) FROM s.NewSettingsMulti) || ' ' || (SELECT count(*) FROM s.History) || ' ' "
                               "|| (SELECT count(*) FROM m.Browse) || ' ' || (SELECT count(*) FROM Container) || ' ' || "
                               "(SELECT count(*) FROM ContainerInfo);")
                        .arg(m_catalog.file("thumbs"), m_catalog.file("settings"), m_catalog.file("meta")));
    }
    QString dump() const
    {
        QString all;
        for (const char *file : {"base", "thumbs", "settings", "meta"})
            all += lumoratest::cli(m_catalog.file(file), QStringLiteral(".dump"));
        return all;
    }
    // The files under the folder with their checksums.
    QString checksums(const QString &root) const
    {
        QStringList lines;
        QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            lines << files.fileName() + u' ' + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        }
        lines.sort();
        return lines.join(u'\n');
    }
    QString base(const QString &sql) const { return lumoratest::cli(m_catalog.file("base"), sql); }

    AssetPtr<FSCleanerAsset> cleanerFor(const DbID &container) const
    {
        return AssetPtr<FSCleanerAsset>(new FSCleanerAsset(container));
    }

    AssetPtr<ContainerAsset> m_folder;
    quint64 m_stack = 0;
    quint64 m_lonelyStack = 0;
};

} // namespace

// a, b, c and f deleted: every version of b goes with it, the stack that still holds d's live
// version keeps its place (its top falls back), the stack of f alone goes; a cached master of a
// gone file answers to its name with ".dead"; the files left are untouched.
TEST_F(FSCleanerAssetTest, PurgesTheRowsOfGoneFilesOnly)
{
    buildFolder();
    ASSERT_EQ(counts(), QStringLiteral("7 6 6 7 14 7 7 14 9 4"));
    const AssetPtr<ImageMasterAsset> cachedA = masterOf(QStringLiteral("a.jpg"));
    ASSERT_FALSE(cachedA.isNull());
    for (const char *gone : {"a.jpg", "b.jpg", "c.jpg", "f.jpg"})
        ASSERT_TRUE(QFile::remove(pathOf(QString::fromLatin1(gone))));
    const QString filesBefore = checksums(folder());

    const AssetPtr<FSCleanerAsset> cleaner = cleanerFor(m_folder->ID());
    EXPECT_EQ(waitFor(cleaner), 0);
    EXPECT_TRUE(cleaner->valid());

    EXPECT_EQ(counts(), QStringLiteral("2 2 2 2 4 2 2 4 3 3"));
    EXPECT_EQ(base(QStringLiteral("SELECT group_concat(id) FROM (SELECT id FROM Version ORDER BY id)")),
              QStringLiteral("%1,%2").arg(K + 41).arg(K + 51));
    EXPECT_EQ(base(QStringLiteral("SELECT id, childID FROM Container ORDER BY id, childID")),
              QStringLiteral("%1|%2\n%1|%3\n%2|%4").arg(m_folder->ID().id()).arg(m_stack).arg(K + 51).arg(K + 41));
    EXPECT_EQ(base(QStringLiteral("SELECT topItemID FROM ContainerInfo WHERE id = %1").arg(m_stack)), QStringLiteral("0"));
    EXPECT_EQ(base(QStringLiteral("SELECT count(*) FROM ContainerInfo WHERE id = %1").arg(m_lonelyStack)),
              QStringLiteral("0"));
    // The folder's asset lost the purged entries too.
    QStringList kept;
    for (const ContainerChildItem &child : m_folder->childItemMap())
        kept << QString::number(child.id().id());
    kept.sort();
    EXPECT_EQ(kept.join(u','), QStringLiteral("%1,%2").arg(m_stack).arg(K + 51));

    ImageMasterAllocator *masters = ImageMasterAllocator::instance();
    EXPECT_EQ(masters->indexedAt(MString("a.jpg.dead"), folderNode()->id()), cachedA.asset());
    EXPECT_EQ(masters->indexedAt(MString("a.jpg"), folderNode()->id()), nullptr);
    EXPECT_EQ(checksums(folder()), filesBefore);
}

// Nothing is written when every file is there, nor when the folder cannot show whether they are:
// moved away with its files, or emptied (an unmounted disk's mount point looks so).
TEST_F(FSCleanerAssetTest, PurgesNothingUnlessTheFolderListsWithoutTheFile)
{
    buildFolder();
    const QString rowsBefore = dump();
    const QString path = folder();
    const QString moved = path + QStringLiteral("-moved");
    const struct {
        const char *what;
        std::function<void()> change, undo;
    } cases[] = {
            {"all files there", [] {}, [] {}},
            {"folder moved away", [&] { ASSERT_TRUE(QDir().rename(path, moved)); },
             [&] { ASSERT_TRUE(QDir().rename(moved, path)); }},
            {"folder emptied",
             [&] {
                 for (const QString &name : QDir(path).entryList(QDir::Files))
                     ASSERT_TRUE(QFile::rename(path + u'/' + name, path + u'-' + name));
             },
             [&] {
                 for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
                     EXPECT_TRUE(QFile::rename(path + u'-' + QString::fromLatin1(name),
                                               path + u'/' + QString::fromLatin1(name)));
             }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const AssetPtr<FSCleanerAsset> cleaner = cleanerFor(m_folder->ID());
        EXPECT_EQ(waitFor(cleaner), 0);
        EXPECT_TRUE(cleaner->valid());
        EXPECT_TRUE(cleaner->missingMasters().isEmpty());
        c.undo();
        EXPECT_EQ(dump(), rowsBefore);
    }
}

// A delete that fails rolls the whole purge back: error 1, not valid, every row and the cached
// master's name as they were.
TEST_F(FSCleanerAssetTest, AFailingDeleteRollsThePurgeBack)
{
    buildFolder();
    base(QStringLiteral("CREATE TRIGGER keepMasters BEFORE DELETE ON Master BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    const AssetPtr<ImageMasterAsset> cachedA = masterOf(QStringLiteral("a.jpg"));
    ASSERT_TRUE(QFile::remove(pathOf(QStringLiteral("a.jpg"))));
    const QString rowsBefore = dump();

    const AssetPtr<FSCleanerAsset> cleaner = cleanerFor(m_folder->ID());
    EXPECT_EQ(waitFor(cleaner), 1);
    EXPECT_FALSE(cleaner->valid());
    EXPECT_EQ(dump(), rowsBefore);
    EXPECT_EQ(ImageMasterAllocator::instance()->indexedAt(MString("a.jpg"), folderNode()->id()), cachedA.asset());
    EXPECT_EQ(m_folder->childItemMap().size(), 6);
}

// An empty folder ends its first run well but not valid (the container that waits runs it
// again), its second valid; an id that names no container fails with error 1.
TEST_F(FSCleanerAssetTest, AnEmptyFolderTakesTwoRunsAndAnUnknownIdFails)
{
    const AssetPtr<FSCleanerAsset> cleaner = cleanerFor(m_folder->ID());
    EXPECT_EQ(waitFor(cleaner), 0);
    EXPECT_FALSE(cleaner->valid());
    EXPECT_EQ(waitFor(cleaner), 0);
    EXPECT_TRUE(cleaner->valid());

    const AssetPtr<FSCleanerAsset> unknown = cleanerFor(DbID(db(), 987654321));
    EXPECT_EQ(waitFor(unknown), 1);
    EXPECT_FALSE(unknown->valid());
}
