/*
 * Runs deportMaster against a small test catalog and checks what it leaves in the tables, on disk
 * and in the live assets. The fixture builds masters, versions, folders and stacks by writing rows
 * straight through the catalog tables, and the tests then call the function under test on a worker
 * thread. Results are read back as SQL text from the database, so they show what was stored and
 * not what an object in memory believes. Where a test also checks a live container, it loads that
 * container before the deport, so that the change has something to reach.
 */
#include "VersionTestSupport.h"

#include "AssetManager.h"
#include "CatalogTestSupport.h"
#include "ContainerAsset.h"
#include "DeportMaster.h"
#include "MImage.h"
#include "MasterFileTable.h"
#include "MasterTable.h"
#include "PathAsset.h"
#include "PathLock.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace librarytest;

namespace {

// Catalog ids and entry ids are different things here: a DbID names a master, version or
// container, while a HID names one row of Container, which is one showing of a child in one
// parent. The same version can therefore have several HIDs.
class DeportMasterTest : public VersionTest
{
protected:
    // A master of a small TIFF with versions listed in it.
    AssetPtr<ImageMasterAsset> masterWith(const QString &name, int versions, QList<AssetPtr<VersionAsset>> &made)
    {
        MImage image(1, 40, 30, 3, 1, false, 0);
        image.clear(100, 150, 200);
        EXPECT_TRUE(image.saveTiff(pathOf(name)));
        for (int i = 0; i < versions; ++i) {
            const AssetPtr<VersionAsset> version = versionOf(name);
            // EXPECT with an explicit return, since gtest's ASSERT macros only work in functions
            // that return void. Callers get a null master on this path and have to check it.
            EXPECT_FALSE(version.isNull());
            if (version.isNull())
                return {};
            version->imageMaster()->appendVersion(version->getID());
            made << version;
        }
        // Fetched only after the loop, and waited for, so that a test starts with a loaded master
        // whose versions are already listed.
        const AssetPtr<ImageMasterAsset> master = masterOf(name);
        if (!master.isNull()) {
            EXPECT_EQ(waitFor(BaseAssetPtr(master.get())), 0);
        }
        return master;
    }

    // Adds a ContainerInfo row and returns its id, which is read from the item after addItem. A
    // folder is made with a path id and no parent, a stack with an empty path id and the folder as
    // parent.
    DbID container(const DbID &pathID, const DbID &parent)
    {
        ContainerItem item;
        item.setPathID(pathID);
        item.setParentItemID(parent);
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db()));
        return item.getID();
    }
    DbID folderContainer() { return container(folderNode()->id(), DbID()); }

    // Adds one Container row and returns its hid, read after the insert. Only the parent's id is
    // used, so the parent needs no ContainerInfo row; MissingParentChangesNothing relies on that.
    // The callers pass type 2 for a version and 4 for a stack.
    HID place(const DbID &parent, const DbID &child, int type, const QString &name, unsigned order, bool stack = false)
    {
        ContainerItem item;
        item.setID(parent);
        ContainerChildItem entry;
        entry.setID(child);
        entry.setType(type);
        entry.setName(MString(name));
        entry.setUserOrder(order);
        entry.setIsStack(stack);
        EXPECT_TRUE(CatalogTables::instance().containerTable()->addChildItem(item, entry, false));
        return entry.hid();
    }
    HID placeVersion(const DbID &parent, const AssetPtr<VersionAsset> &version, unsigned order = 0)
    {
        return place(parent, version->getID(), 2, version->vti().getName().qstring(), order);
    }
    // A stack in the folder, shown there under its own entry.
    DbID stackIn(const DbID &folder, unsigned order, HID &entry)
    {
        // A stack takes two rows: its own in ContainerInfo and the entry that shows it in the
        // folder. The id is returned and the entry's hid goes out through the parameter, because
        // the tests check the two separately.
        const DbID stack = container(DbID(), folder);
        entry = place(folder, stack, 4, QStringLiteral("stack"), order, true);
        return stack;
    }

    QString base() const { return m_catalog.file("base"); }
    QString sql(const QString &statement) { return lumoratest::cli(base(), statement); }
    // Gives "1" for a row marked removed and "0" for a live one. Removal is a flag and not a
    // DELETE, so expecting "1" also proves that the row is still in the table.
    QString removedFlag(const char *table, const char *key, quint64 value)
    {
        return sql(QStringLiteral("SELECT remove FROM %1 WHERE %2 = %3;")
                       .arg(QLatin1String(table), QLatin1String(key))
                       .arg(value));
    }
    // Keyed by hid and not by id, because the id column of Container holds the parent and is
    // shared by all its entries.
    QString hidRemoved(const HID &hid) { return removedFlag("Container", "hid", hid.id()); }
    QString versionRemoved(const AssetPtr<VersionAsset> &v) { return removedFlag("Version", "id", v->getID().id()); }

    bool deport(const AssetPtr<ImageMasterAsset> &master)
    {
        // The lambda writes to this local by reference, so onWorker must have finished it before
        // returning. Starting from false makes a call that never ran count as a failure.
        bool result = false;
        onWorker([&] { result = deportMaster(master); });
        return result;
    }
    void expectMasterGone(const DbID &id)
    {
        // The master's rows in Master and MasterFile share one id, so a single id checks both.
        EXPECT_EQ(removedFlag("Master", "id", id.id()), QStringLiteral("1"));
        EXPECT_EQ(removedFlag("MasterFile", "id", id.id()), QStringLiteral("1"));
    }
};

// Without versions (or with versions shown nowhere) only the master's rows go, and the live
// master lets go of its file.
TEST_F(DeportMasterTest, MasterWithoutShownVersions)
{
    for (int versions : {0, 1}) {
        SCOPED_TRACE(versions);
        QList<AssetPtr<VersionAsset>> made;
        // The name differs per pass (bare0.tif, bare1.tif), so the second pass does not meet the
        // master removed by the first.
        const QString name = QStringLiteral("bare%1.tif").arg(versions);
        const AssetPtr<ImageMasterAsset> master = masterWith(name, versions, made);
        ASSERT_FALSE(master.isNull());
        const DbID id = master->getID();
        EXPECT_TRUE(deport(master));
        expectMasterGone(id);
        if (versions) {
            EXPECT_EQ(versionRemoved(made[0]), QStringLiteral("0")); // no entry, nothing to follow
        }
        // The old master is still held here, so its address cannot have been reused: a different
        // pointer really means that the name no longer leads to the old object.
        EXPECT_NE(masterOf(name).get(), master.get());
    }
}

// A version in two folders: both entries go, the version's rows with the second; its preview
// files in both folders are deleted; the folders' live children follow.
TEST_F(DeportMasterTest, VersionInTwoFoldersAndPreviewFiles)
{
    QList<AssetPtr<VersionAsset>> made;
    const AssetPtr<ImageMasterAsset> master = masterWith(QStringLiteral("two.tif"), 1, made);
    ASSERT_FALSE(master.isNull());
    const DbID first = folderContainer();
    // A second container on the same path node, so both folders stand for one directory and the
    // preview file created below serves for both.
    const DbID second = container(folderNode()->id(), DbID());
    const HID a = placeVersion(first, made[0]);
    const HID b = placeVersion(second, made[0]);
    QString preview;
    {
        // The scope releases the path lock and the node before the deport starts on the worker.
        // The node is waited for before the lock is taken, and the name is asked for under the
        // lock.
        const AssetPtr<PathAsset> node(folderNode());
        ASSERT_EQ(waitFor(BaseAssetPtr(node.get())), 0);
        PathReadLocker read(PathAsset::rwLock());
        preview = made[0]->getPreviewFileName(node).qstring();
    }
    QFile file(preview);
    // An empty file is enough, as only its existence is tested. It has to be created for certain,
    // or the later check that it is gone would pass without proving anything.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const AssetRef live(AssetManager::instance().getAsset(first, ""));
    // A plain pointer into the asset that the reference above keeps alive, so it must not outlive
    // that reference.
    auto *folder = dynamic_cast<ContainerAsset *>(live.asset());
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(waitFor(live), 0);
    // Shows that the list held the entry beforehand; otherwise the isEmpty check after the deport
    // could pass on a container that never had children.
    ASSERT_EQ(folder->children(), QList<HID>{a});

    const DbID id = master->getID();
    EXPECT_TRUE(deport(master));
    EXPECT_EQ(hidRemoved(a), QStringLiteral("1"));
    EXPECT_EQ(hidRemoved(b), QStringLiteral("1"));
    EXPECT_EQ(versionRemoved(made[0]), QStringLiteral("1"));
    expectMasterGone(id);
    EXPECT_FALSE(QFileInfo::exists(preview));
    EXPECT_TRUE(folder->children().isEmpty());
    EXPECT_TRUE(master->versions().isEmpty());
}

// The only member of a stack: the stack's entry and row go. One of two members: the stack is
// dissolved too, and the other member takes the stack's place in the folder under its own name.
TEST_F(DeportMasterTest, StackMembers)
{
    QList<AssetPtr<VersionAsset>> made;
    const AssetPtr<ImageMasterAsset> master = masterWith(QStringLiteral("stacked.tif"), 1, made);
    QList<AssetPtr<VersionAsset>> others;
    const AssetPtr<ImageMasterAsset> keeper = masterWith(QStringLiteral("kept.tif"), 1, others);
    ASSERT_FALSE(master.isNull());
    ASSERT_FALSE(keeper.isNull());
    const DbID folder = folderContainer();
    HID alone, pair;
    // The two stacks get different places, 3 and 7, so the member that moves up can be traced to
    // the stack it came from.
    const DbID onlyStack = stackIn(folder, 3, alone);
    const DbID twoStack = stackIn(folder, 7, pair);
    const AssetPtr<VersionAsset> second = versionOf(QStringLiteral("stacked.tif"));
    // masterWith listed only one version, so the second is added to the master by hand; without
    // this the master would not name it.
    master->appendVersion(second->getID());
    const HID onlyMember = placeVersion(onlyStack, made[0]);
    const HID leaving = placeVersion(twoStack, second, 1);
    // The name differs from the stack entry's "stack" and the order 2 from the stack's 7, so the
    // row read at the end tells which value came from where.
    const HID staying = place(twoStack, others[0]->getID(), 2, QStringLiteral("own name"), 2);

    EXPECT_TRUE(deport(master));
    for (const HID &hid : {onlyMember, leaving, alone, pair})
        EXPECT_EQ(hidRemoved(hid), QStringLiteral("1")) << hid.id();
    for (const DbID &stack : {onlyStack, twoStack})
        EXPECT_EQ(removedFlag("ContainerInfo", "id", stack.id()), QStringLiteral("1"));
    // Looked up by the hid from before the deport, so the entry must have been moved and not
    // replaced by a new one. Its parent is now the folder, its order went from 2 to 7, and its
    // name and child are unchanged.
    EXPECT_EQ(sql(QStringLiteral("SELECT id, childID, userOrder, name, remove FROM Container WHERE hid = %1;")
                      .arg(staying.id())),
              QStringLiteral("%1|%2|7|own name|0").arg(folder.id()).arg(others[0]->getID().id()));
    EXPECT_EQ(versionRemoved(others[0]), QStringLiteral("0"));
}

// Both members of a stack belong to the master: the first removal moves the second into the
// folder and dissolves the stack; the second is then removed from the folder.
TEST_F(DeportMasterTest, WholeStackOfOneMaster)
{
    QList<AssetPtr<VersionAsset>> made;
    const AssetPtr<ImageMasterAsset> master = masterWith(QStringLiteral("pair.tif"), 2, made);
    ASSERT_FALSE(master.isNull());
    const DbID folder = folderContainer();
    HID stackEntry;
    const DbID stack = stackIn(folder, 4, stackEntry);
    const HID first = placeVersion(stack, made[0], 1);
    // This hid is expected to stay with the entry while it moves from the stack to the folder, so
    // checking it afterwards covers the removal after the move.
    const HID second = placeVersion(stack, made[1], 2);
    const AssetRef live(AssetManager::instance().getAsset(folder, ""));
    auto *folderAsset = dynamic_cast<ContainerAsset *>(live.asset());
    ASSERT_NE(folderAsset, nullptr);
    ASSERT_EQ(waitFor(live), 0);

    EXPECT_TRUE(deport(master));
    for (const HID &hid : {first, second, stackEntry})
        EXPECT_EQ(hidRemoved(hid), QStringLiteral("1")) << hid.id();
    EXPECT_EQ(removedFlag("ContainerInfo", "id", stack.id()), QStringLiteral("1"));
    // Counts by parent and not by hid, which would also catch a live row left in the folder under
    // a new hid.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Container WHERE id = %1 AND remove = 0;").arg(folder.id())),
              QStringLiteral("0"));
    EXPECT_TRUE(folderAsset->children().isEmpty());
    EXPECT_TRUE(master->versions().isEmpty());
}

// A failed entry rolls back alone; the master and the version it still shows stay, so no live
// version points at a removed master.
TEST_F(DeportMasterTest, FailedEntryKeepsTheMaster)
{
    QList<AssetPtr<VersionAsset>> made;
    const AssetPtr<ImageMasterAsset> master = masterWith(QStringLiteral("fails.tif"), 2, made);
    ASSERT_FALSE(master.isNull());
    const DbID folder = folderContainer();
    const HID first = placeVersion(folder, made[0]);
    const HID stuck = placeVersion(folder, made[1]);
    // The trigger makes SQLite refuse an UPDATE of this one row, while the other entry's row can
    // still be changed. It lives in the database itself, so it also applies to the connection that
    // the deport uses.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Container WHEN OLD.hid = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
            .arg(stuck.id()));

    // False does not mean that nothing happened: the checks below find the first version gone and
    // the second untouched.
    EXPECT_FALSE(deport(master));
    EXPECT_EQ(hidRemoved(first), QStringLiteral("1"));
    EXPECT_EQ(versionRemoved(made[0]), QStringLiteral("1"));
    EXPECT_EQ(hidRemoved(stuck), QStringLiteral("0"));
    EXPECT_EQ(versionRemoved(made[1]), QStringLiteral("0"));
    EXPECT_EQ(removedFlag("Master", "id", master->getID().id()), QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM Version v JOIN Master m ON v.masterID = m.id "
                                 "WHERE v.remove = 0 AND m.remove = 1;")),
              QStringLiteral("0"));
    // The live list has to agree with the tables: the removed version has left it and the refused
    // one is still there.
    EXPECT_EQ(master->versions(), QList<DbID>{made[1]->getID()});
    EXPECT_EQ(masterOf(QStringLiteral("fails.tif")).get(), master.get());
}

// A parent container that cannot be had stops the removal before the catalog changes.
TEST_F(DeportMasterTest, MissingParentChangesNothing)
{
    QList<AssetPtr<VersionAsset>> made;
    const AssetPtr<ImageMasterAsset> master = masterWith(QStringLiteral("lost.tif"), 1, made);
    ASSERT_FALSE(master.isNull());
    // No container with id 4000 is created here, so the entry exists but its parent does not.
    const HID entry = placeVersion(DbID(db(), 4000), made[0]);
    EXPECT_FALSE(deport(master));
    EXPECT_EQ(hidRemoved(entry), QStringLiteral("0"));
    EXPECT_EQ(versionRemoved(made[0]), QStringLiteral("0"));
    EXPECT_EQ(removedFlag("Master", "id", master->getID().id()), QStringLiteral("0"));
}

} // namespace
