#pragma once

// Helpers of the catalogue change record tests: a catalogue with a top container, folders and
// version placements made row by row, its rows as sqlite3 dumps them, and folder assets compared
// with what a fresh load of their rows gives.

#include "CatalogTestSupport.h"
#include "VersionTestSupport.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "ContainerAsset.h"
#include "ContainerInfoTable.h"
#include "ContainerItem.h"
#include "ContainerTable.h"
#include "DbManager.h"
#include "PathTable.h"
#include "MUndoData.h"
#include "XmpExportTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QMap>

namespace undotest {

// A folder container for the directory (made when missing), placed in the parent (none: a top
// container); its Paths node is the stored form of the directory unless one is given, and the
// reference names a referenced folder's node. Null when a row could not be written.
inline DbID folderWithDirectory(DbIndex db, const DbID &parent, const QString &directory,
                                const QString &stored = QString(), const DbID &reference = DbID(),
                                HID *placement = nullptr)
{
    QDir().mkpath(directory);
    PathTableItem node;
    if (!CatalogTables::instance().pathTable()->getItemOrAdd(
                node, db, stored.isEmpty() ? DbManager::instance()->compressFilesystemPath(db, MString(directory))
                                           : MString(stored)))
        return DbID();
    ContainerItem item;
    item.setParentItemID(parent);
    item.setPathID(node.getID());
    item.setReferenceID(reference);
    if (!CatalogTables::instance().containerInfoTable()->addItem(item, db))
        return DbID();
    if (!parent.isValid())
        return item.getID();
    ContainerChildItem child;
    child.setID(item.getID());
    child.setType(4);
    ContainerItem parentItem;
    parentItem.setID(parent);
    if (!CatalogTables::instance().containerTable()->addChildItem(parentItem, child, false))
        return DbID();
    if (placement)
        *placement = child.hid();
    return item.getID();
}

class UndoDataTest : public librarytest::VersionTest
{
public:
    // The cases of the tests are free functions over the fixture.
    using lumoratest::CatalogTest::db;
    using librarytest::MasterTest::masterOf;
    using librarytest::MasterTest::pathOf;
    using librarytest::MasterTest::folder;

    void SetUp() override
    {
        librarytest::VersionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_top = containerRow(DbID());
        MUndoData::setSidecarWriterNotice([this] { ++m_writerNotices; });
    }
    void TearDown() override
    {
        MUndoData::setSidecarWriterNotice(nullptr);
        librarytest::VersionTest::TearDown();
    }

    static ContainerTable &containerTable() { return *CatalogTables::instance().containerTable(); }
    static ContainerInfoTable &infoTable() { return *CatalogTables::instance().containerInfoTable(); }

    // A container row under the parent item (none: a top container).
    DbID containerRow(const DbID &parentItem)
    {
        ContainerItem item;
        item.setParentItemID(parentItem);
        EXPECT_TRUE(infoTable().addItem(item, db()));
        return item.getID();
    }
    // A folder's container (with a folder node: not a stack) under the top container, the
    // folder made when missing.
    DbID folderContainer(const QString &path)
    {
        QDir().mkpath(path);
        PathTableItem node;
        EXPECT_TRUE(CatalogTables::instance().pathTable()->getItemOrAdd(
            node, db(), DbManager::instance()->compressFilesystemPath(db(), MString(path))));
        ContainerItem item;
        item.setParentItemID(m_top);
        item.setPathID(node.getID());
        EXPECT_TRUE(infoTable().addItem(item, db()));
        ContainerChildItem child;
        child.setID(item.getID());
        child.setType(4);
        ContainerItem top;
        top.setID(m_top);
        EXPECT_TRUE(containerTable().addChildItem(top, child, false));
        return item.getID();
    }
    // A folder under the parent: its container row and its placement (kind 4) in the parent.
    QPair<DbID, HID> folderIn(const DbID &parent, unsigned userOrder = 0)
    {
        const DbID id = containerRow(parent);
        ContainerChildItem child;
        child.setID(id);
        child.setType(4);
        child.setUserOrder(userOrder);
        ContainerItem parentItem;
        parentItem.setID(parent);
        EXPECT_TRUE(containerTable().addChildItem(parentItem, child, false));
        return {id, child.hid()};
    }
    // A version placed in the container (kind 2) with the user order; the version and master
    // ids need no rows of their own for the container steps.
    HID place(const DbID &container, const DbID &version, unsigned userOrder, const DbID &master = DbID())
    {
        ContainerChildItem child;
        child.setID(version);
        child.setType(2);
        child.setUserOrder(userOrder);
        child.setMaster(master);
        ContainerItem parentItem;
        parentItem.setID(container);
        EXPECT_TRUE(containerTable().addChildItem(parentItem, child, false));
        return child.hid();
    }
    DbID fakeVersion(quint64 number) const { return DbID(db(), 900000 + number); }

    // The listed container asset of the id, loaded.
    AssetPtr<ContainerAsset> container(const DbID &id)
    {
        AssetPtr<ContainerAsset> asset(AssetManager::instance().getAsset(id, ""));
        EXPECT_FALSE(asset.isNull());
        if (!asset.isNull()) {
            EXPECT_EQ(waitFor(BaseAssetPtr(asset)), 0);
        }
        return asset;
    }

    // Every row of the catalogue's four files, as sqlite3 dumps them.
    QString dump() const
    {
        QString all;
        for (const char *file : {"base", "settings", "meta", "thumbs"})
            all += lumoratest::cli(m_catalog.file(file), QStringLiteral(".dump"));
        return all;
    }

    // The lines of one dump missing from the other ("-") and the other's extra lines ("+"):
    // empty when the rows are the same.
    static QString rowsDiff(const QString &actual, const QString &expected)
    {
        const QStringList have = actual.split(u'\n');
        const QStringList want = expected.split(u'\n');
        QStringList diff;
        for (const QString &line : want)
            if (!have.contains(line))
                diff << QStringLiteral("-") + line.left(300);
        for (const QString &line : have)
            if (!want.contains(line))
                diff << QStringLiteral("+") + line.left(300);
        if (diff.isEmpty() && actual != expected)
            diff << QStringLiteral("(the same lines in another order or number)");
        return diff.join(u'\n');
    }

    // The child map of the container's asset, as text, beside the same of a fresh load of its
    // rows; equal when the asset follows the rows.
    static QString childText(const QMap<HID, ContainerChildItem> &children)
    {
        QStringList lines;
        for (const ContainerChildItem &child : children)
            lines << QStringLiteral("%1 id=%2 type=%3 order=%4 parent=%5 master=%6 name=%7 stack=%8")
                         .arg(child.hid().id())
                         .arg(child.id().id())
                         .arg(child.type())
                         .arg(child.userOrder())
                         .arg(child.parentID().id())
                         .arg(child.master().id())
                         .arg(child.name().qstring())
                         .arg(child.isStack());
        return lines.join(u'\n');
    }
    void expectFollowsRows(const AssetPtr<ContainerAsset> &asset)
    {
        ContainerItem fresh;
        fresh.setID(asset->ID());
        ASSERT_TRUE(containerTable().getItem(fresh));
        ContainerItem freshInfo;
        freshInfo.setID(asset->ID());
        ASSERT_TRUE(infoTable().getItem(freshInfo));
        QMap<HID, ContainerChildItem> inMemory;
        {
            QMutexLocker<AssetMutex> locker(asset->assetMutex());
            inMemory = asset->childItemMap();
        }
        EXPECT_EQ(childText(inMemory), childText(fresh.childItemMap())) << "container " << asset->ID().id();
        EXPECT_EQ(asset->open(), freshInfo.getOpen()) << "container " << asset->ID().id();
    }

    // Every file below the folder with its size, one a line, in name order.
    static QString tree(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files << QDir(folder).relativeFilePath(path) + QStringLiteral(" ") + QString::number(QFileInfo(path).size());
        }
        files.sort();
        return files.join(u'\n');
    }

    int mxmpQueued() const { return CatalogTables::instance().mxmpExportTable()->count(); }

    DbID m_top;
    int m_writerNotices = 0;
};

} // namespace undotest
