// The live object of a container: loading and making its rows, and its child map kept with
// the Container table and announced.

#include "MasterTestSupport.h"

#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"

#include <gtest/gtest.h>

using librarytest::AssetNotices;
using librarytest::MasterTest;

namespace {

class ContainerAssetTest : public MasterTest
{
protected:
    // A container row (a stack when the path id is empty) under the parent item.
    DbID containerRow(const DbID &pathID = DbID(), const DbID &parentItem = DbID())
    {
        ContainerItem item;
        item.setPathID(pathID);
        item.setParentItemID(parentItem);
        EXPECT_TRUE(CatalogTables::instance().containerInfoTable()->addItem(item, db()));
        return item.getID();
    }
    AssetPtr<ContainerAsset> loaded(const DbID &id)
    {
        AssetPtr<ContainerAsset> container(new ContainerAsset(id, AssetPtr<ContainerAsset>()));
        EXPECT_EQ(waitFor(container), 0);
        return container;
    }
    static ContainerChildItem child(quint64 id, int type = 2)
    {
        ContainerChildItem item;
        item.setID(DbID(0, id));
        item.setType(type);
        return item;
    }
    QString cli(const QString &sql) { return lumoratest::cli(m_catalog.file("base"), sql); }
};

} // namespace

// A folder without a container row and without the create flag ends with code 2.
TEST_F(ContainerAssetTest, FolderWithoutRowAndWithoutCreateFails)
{
    AssetPtr<ContainerAsset> container(new ContainerAsset(MString(folder()), AssetPtr<ContainerAsset>(), folderNode()->id()));
    EXPECT_EQ(waitFor(container), 2);
    EXPECT_FALSE(container->valid());
    EXPECT_FALSE(container->isStack());
}

// With the create flag and a parent: one ContainerInfo row, one Container row of type 4 in the
// parent, announced once; without a parent only the ContainerInfo row, and no hid.
TEST_F(ContainerAssetTest, CreatingAFolderContainer)
{
    AssetNotices notices;
    const AssetPtr<ContainerAsset> parent = loaded(containerRow());
    ASSERT_TRUE(parent->isStack());
    const QString countInfo = QStringLiteral("SELECT count(*) FROM ContainerInfo");
    const QString countPlacements = QStringLiteral("SELECT count(*) FROM Container");
    const int infoBefore = cli(countInfo).toInt();
    const int placementsBefore = cli(countPlacements).toInt();
    AssetPtr<ContainerAsset> made(new ContainerAsset(MString(folder()), parent, folderNode()->id()));
    made->setCreate();
    ASSERT_EQ(waitFor(made), 0);
    ASSERT_TRUE(made->valid());
    EXPECT_EQ(made->getID(), made->ID());
    EXPECT_EQ(cli(countInfo).toInt(), infoBefore + 1);
    EXPECT_EQ(cli(countPlacements).toInt(), placementsBefore + 1);
    EXPECT_EQ(cli(QStringLiteral("SELECT hid, type, quote(name), userOrder FROM Container WHERE childID = %1 AND id = %2")
                      .arg(made->ID().id())
                      .arg(parent->ID().id())),
              QStringLiteral("%1|4|''|0").arg(made->hid().id()));
    const QList<QList<ContainerChildItem>> added = notices.added(parent.asset());
    ASSERT_EQ(added.size(), 1);
    ASSERT_EQ(added.first().size(), 1);
    EXPECT_EQ(added.first().first().hid(), made->hid());
    EXPECT_TRUE(parent->childItemMap().contains(made->hid()));
    EXPECT_TRUE(AssetManager::instance().ioAssetManager()->isListed(made->ID()));

    QTemporaryDir other;
    const BaseAssetPtr otherNode = PathAllocator::instance()->findAsset(MString(other.path()), db());
    AssetPtr<ContainerAsset> orphan(new ContainerAsset(MString(other.path()), AssetPtr<ContainerAsset>(), otherNode->id()));
    orphan->setCreate();
    ASSERT_EQ(waitFor(orphan), 0);
    EXPECT_TRUE(orphan->hid().isNull());
    EXPECT_EQ(cli(countInfo).toInt(), infoBefore + 2);
    EXPECT_EQ(cli(countPlacements).toInt(), placementsBefore + 1);
}

// The child map: written and announced, in memory only, removed; the stack's top.
TEST_F(ContainerAssetTest, ChildMapOperations)
{
    AssetNotices notices;
    const AssetPtr<ContainerAsset> stack = loaded(containerRow());
    QList<ContainerChildItem> none;
    EXPECT_TRUE(stack->addChildren(none, false, true));
    ASSERT_EQ(notices.added(stack.asset()).size(), 1) << "an empty list is announced too";

    QList<ContainerChildItem> children{child(11), child(12), child(13)};
    for (ContainerChildItem &c : children)
        c.setID(DbID(db(), c.id().id()));
    ASSERT_TRUE(stack->addChildren(children, false, true));
    ASSERT_EQ(stack->children().size(), 3);
    EXPECT_FALSE(children[0].hid().isNull());

    // The top: none set gives the lowest hid; a set one is found wherever it sits.
    EXPECT_EQ(stack->getTopItem().id(), children[0].id());
    ContainerItem withTop = stack->containerItem();
    ContainerInfoTable &info = *CatalogTables::instance().containerInfoTable();
    withTop.setTopItemID(children[2].id());
    ASSERT_TRUE(info.updateItem(withTop));
    const AssetPtr<ContainerAsset> reread = loaded(stack->ID());
    EXPECT_EQ(reread->getTopItem().hid(), children[2].hid());
    withTop.setTopItemID(DbID(db(), 999));
    ASSERT_TRUE(info.updateItem(withTop));
    EXPECT_TRUE(loaded(stack->ID())->getTopItem().hid().isNull());

    // In memory only: a hid listed twice keeps its first entry; an unknown hid changes nothing.
    ContainerChildItem first = child(21);
    first.setHid(HID(db(), 9001));
    ContainerChildItem second = child(22);
    second.setHid(HID(db(), 9001));
    EXPECT_TRUE(stack->addChildrenRefs({first, second}, false));
    ContainerChildItem probe;
    probe.setHid(HID(db(), 9001));
    ASSERT_TRUE(stack->getChildByHid(probe));
    EXPECT_EQ(probe.id(), first.id());
    ContainerChildItem unknown = child(5);
    unknown.setHid(HID(db(), 777));
    EXPECT_FALSE(stack->getChildByHid(unknown));
    EXPECT_EQ(unknown.id(), DbID(0, 5));
    EXPECT_TRUE(stack->removeChildrenRefs({unknown}, false, true));
    EXPECT_EQ(stack->children().size(), 4);
    EXPECT_EQ(notices.removed(stack.asset()).size(), 1);

    // Removing all marks every row removed, empties the map and announces nothing.
    const int removedBefore = notices.removed(stack.asset()).size();
    stack->removeChildrenRefs({first}, false, false);
    EXPECT_TRUE(stack->removeAllChildren(false));
    EXPECT_TRUE(stack->children().isEmpty());
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM Container WHERE id = %1 AND remove = 1").arg(stack->ID().id())),
              QStringLiteral("3"));
    EXPECT_EQ(notices.removed(stack.asset()).size(), removedBefore);
}

// A failed table write is reported and not announced.
TEST_F(ContainerAssetTest, FailedWriteIsNotAnnounced)
{
    AssetNotices notices;
    const AssetPtr<ContainerAsset> stack = loaded(containerRow());
    cli(QStringLiteral("ALTER TABLE Container RENAME TO Gone"));
    QList<ContainerChildItem> children{child(11)};
    children[0].setID(DbID(db(), 11));
    EXPECT_FALSE(stack->addChildren(children, false, true));
    EXPECT_TRUE(notices.added(stack.asset()).isEmpty());
    EXPECT_TRUE(stack->children().isEmpty());
}

// The path of a stack is its parent folder's; setOpen without the own record or a write
// changes nothing.
TEST_F(ContainerAssetTest, PathsAndOpenState)
{
    const BaseAssetPtr node = folderNode();
    const DbID folderRow = containerRow(node->id());
    const DbID stackRow = containerRow(DbID(), folderRow);
    EXPECT_EQ(ContainerAsset::pathFromID(stackRow).qstring(), folder());
    EXPECT_EQ(ContainerAsset::pathFromID(folderRow).qstring(), folder());
    EXPECT_TRUE(ContainerAsset::pathFromID(DbID(db(), 4242)).isEmpty());

    const AssetPtr<ContainerAsset> folderContainer = loaded(folderRow);
    EXPECT_EQ(folderContainer->pathName().qstring(), folder());
    EXPECT_EQ(folderContainer->getLastNameInPath().qstring(), QFileInfo(folder()).fileName());
    const AssetPtr<ContainerAsset> stack = loaded(stackRow);
    EXPECT_EQ(stack->parentContainer().asset(), AssetManager::instance().getAsset(folderRow, "").asset());
    EXPECT_TRUE(stack->getLastNameInPath().isEmpty());

    const bool wasOpen = stack->open();
    EXPECT_FALSE(stack->setOpen(!wasOpen, false, false));
    EXPECT_EQ(stack->open(), wasOpen);
    EXPECT_TRUE(stack->setOpen(!wasOpen, true, true));
    EXPECT_EQ(cli(QStringLiteral("SELECT open FROM ContainerInfo WHERE id = %1").arg(stackRow.id())),
              QString::number(int(!wasOpen)));
}
