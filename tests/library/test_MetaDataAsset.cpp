// Metadata node assets over a catalog read back with the sqlite3 program: loading, the creation
// road, the changes of Browse rows and the four notices their requestors hear on the GUI thread.

#include "MetaTreeTestSupport.h"

#include "AssetManager.h"
#include "AssetRequestor.h"
#include "BrowseTable.h"
#include "BrowseTableItem.h"
#include "MessageCapture.h"
#include "MetaDataAsset.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

// The notices of the nodes it holds, in order: "kind node-path: version-or-child ids".
class NodeNotices : public AssetRequestor
{
public:
    ~NodeNotices() override
    {
        for (const BaseAssetPtr &node : std::as_const(m_held))
            removeAsset(node);
    }
    void hear(const AssetPtr<MetaDataAsset> &node)
    {
        addAsset(node, 0);
        m_held << node;
    }
    void metaChildrenAdded(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &items) override
    {
        note("children+", meta, items);
    }
    void metaChildrenRemoved(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &items) override
    {
        note("children-", meta, items);
    }
    void metaVersionsAdded(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &items) override
    {
        note("versions+", meta, items);
    }
    void metaVersionsRemoved(const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &items) override
    {
        note("versions-", meta, items);
    }

    QStringList log;
    bool offGui = false;

private:
    void note(const char *kind, const AssetPtr<MetaDataAsset> &meta, const QList<ContainerChildItem> &items)
    {
        offGui = offGui || QThread::currentThread() != QCoreApplication::instance()->thread();
        QStringList ids;
        for (const ContainerChildItem &item : items) {
            EXPECT_EQ(item.type(), 2);
            ids << QString::number(item.id().id());
        }
        log << QStringLiteral("%1 %2: %3").arg(QLatin1String(kind), meta->path().qstring(), ids.join(u' '));
    }
    QList<BaseAssetPtr> m_held;
};

class MetaDataAssetTest : public metatest::TwoCatalogs
{
protected:
    void SetUp() override
    {
        TwoCatalogs::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        fileVersions(db(), 1, 20, 31);
    }

    AssetPtr<MetaDataAsset> node(const QString &key) const
    {
        return AssetPtr<MetaDataAsset>(
            AssetManager::instance().getAsset(MString(MetaDataPathCache::pathOf(key)), "metadata", DbID(db(), 0)));
    }
    AssetPtr<MetaDataAsset> loaded(const QString &key) const
    {
        const AssetPtr<MetaDataAsset> asset = node(key);
        EXPECT_FALSE(asset.isNull());
        if (!asset.isNull()) {
            EXPECT_EQ(waitFor(BaseAssetPtr(asset)), 0) << key.toStdString();
        }
        return asset;
    }
    BrowseTableItem row(int version, const QString &value) const
    {
        return BrowseTableItem(DbID(db(), version), DbID(), MString(value), false, false, false);
    }
    // The node's live Browse rows as "version|value", by hid.
    QStringList browseRows(const QString &key) const
    {
        return lumoratest::cliLines(metaFile(db()), QStringLiteral("SELECT childID || '|' || value FROM Browse WHERE "
                                                                   "id = %1 AND remove = 0 ORDER BY hid;")
                                                        .arg(metatest::nodeOf(key)));
    }
    void failWrites(const QString &table, const char *when) const
    {
        sql(db(), QStringLiteral("CREATE TRIGGER injected BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'injected'); END;")
                      .arg(QLatin1String(when), table));
    }
    void stopFailing() const { sql(db(), QStringLiteral("DROP TRIGGER injected;")); }
};

// A loaded node has its row's id, every child row's id (removed ones too) and the number of its
// live Browse rows; the root loads without a parent.
TEST_F(MetaDataAssetTest, ALoadedNodeHasItsChildrenAndCount)
{
    const QString places = QStringLiteral(";Keywords;Places");
    sql(db(), QStringLiteral("UPDATE MetaData SET remove = 1 WHERE path = 'Root of All Meta;Keywords;Places;Paris';"));
    const AssetPtr<MetaDataAsset> asset = loaded(places);
    EXPECT_EQ(asset->ID(), DbID(db(), idOf(db(), places)));
    QStringList children;
    for (const MetaChildItem &child : asset->childEntries())
        children << QString::number(child.getID().id());
    children.sort();
    QStringList expected = lumoratest::cliLines(
        metaFile(db()), QStringLiteral("SELECT id FROM MetaData WHERE parent = %1;").arg(metatest::nodeOf(places)));
    expected.sort();
    EXPECT_EQ(children, expected);
    EXPECT_FALSE(children.isEmpty());
    // The node's stored rows and its implied ones, which are derived.
    EXPECT_EQ(asset->versionCount(),
              lumoratest::cli(metaFile(db()), QStringLiteral("SELECT count(*) FROM %1 WHERE id = %2 AND remove = 0;")
                                                  .arg(QStringLiteral("(SELECT hid, id, childID, value, remove FROM Browse UNION ALL SELECT hid, id, childID, value, remove FROM (%1))").arg(BrowseTable::impliedRowsSql()), metatest::nodeOf(places)))
                  .toInt());
    EXPECT_EQ(asset->type(), "KW");
    ASSERT_FALSE(asset->parentNode().isNull());
    EXPECT_EQ(asset->parentNode()->path().qstring(), MetaDataPathCache::pathOf(QStringLiteral(";Keywords")));

    const AssetPtr<MetaDataAsset> root = loaded(QString());
    EXPECT_TRUE(root->parentNode().isNull());
    EXPECT_EQ(root->ID(), DbID(db(), idOf(db(), QString())));
}

// A missing node fails with error 3 and writes nothing; given its parent and asked to create, it
// stores its row under the parent, enters itself as the parent's child (one notice, on the GUI
// thread) and is found by its id. The program's node store makes nodes that way.
TEST_F(MetaDataAssetTest, AMissingNodeIsCreatedUnderItsParent)
{
    const QString key = QStringLiteral(";Keywords;Animals;Fish");
    const AssetPtr<MetaDataAsset> parent = loaded(QStringLiteral(";Keywords;Animals"));
    NodeNotices notices;
    notices.hear(parent);
    const QString before = sql(db(), QStringLiteral("SELECT count(*) FROM MetaData;"));

    const AssetPtr<MetaDataAsset> fish = node(key);
    EXPECT_EQ(waitFor(BaseAssetPtr(fish)), 3);
    EXPECT_FALSE(fish->valid());
    EXPECT_EQ(fish->ID(), DbID());
    EXPECT_EQ(sql(db(), QStringLiteral("SELECT count(*) FROM MetaData;")), before);

    fish->setParentNode(parent);
    fish->setCreate(MString("KW"));
    ASSERT_EQ(waitFor(BaseAssetPtr(fish)), 0);
    EXPECT_EQ(sql(db(), QStringLiteral("SELECT parent = %1, value, type, remove FROM MetaData WHERE id = %2;")
                            .arg(parent->ID().id())
                            .arg(fish->ID().id())),
              QStringLiteral("1|Fish|KW|0"));
    EXPECT_EQ(fish->ID(), DbID(db(), idOf(db(), key)));
    EXPECT_TRUE(AssetManager::instance().isListed(fish->ID()));
    EXPECT_EQ(AssetManager::instance().getAsset(fish->ID(), ""), BaseAssetPtr(fish));
    bool listed = false;
    for (const MetaChildItem &child : parent->childEntries())
        listed = listed || child.getID() == fish->ID();
    EXPECT_TRUE(listed);
    deliver();
    EXPECT_EQ(notices.log, QStringList{QStringLiteral("children+ Root of All Meta;Keywords;Animals: %1")
                                           .arg(fish->ID().id())});
    EXPECT_FALSE(notices.offGui);

    // The node store: the path's missing levels are made through their assets, each entered
    // under the level above, and their ids go to the caller's list.
    notices.log.clear();
    MetaTableItem item;
    item.setPath(MString(MetaDataPathCache::pathOf(QStringLiteral(";Keywords;Animals;Birds;Owl"))));
    item.setType(MString("KW"));
    MetaDataNodes nodes;
    QList<DbID> made;
    ASSERT_TRUE(CatalogTables::instance().metaDataTable()->addPath(item, db(), nodes, &made));
    const quint64 birds = idOf(db(), QStringLiteral(";Keywords;Animals;Birds"));
    const quint64 owl = idOf(db(), QStringLiteral(";Keywords;Animals;Birds;Owl"));
    EXPECT_EQ(made, (QList<DbID>{DbID(db(), birds), DbID(db(), owl)}));
    const AssetPtr<MetaDataAsset> birdsNode = node(QStringLiteral(";Keywords;Animals;Birds"));
    ASSERT_TRUE(birdsNode->valid());
    ASSERT_EQ(birdsNode->childEntries().size(), 1);
    EXPECT_EQ(birdsNode->childEntries().first().getID(), DbID(db(), owl));
    deliver();
    EXPECT_EQ(notices.log,
              QStringList{QStringLiteral("children+ Root of All Meta;Keywords;Animals: %1").arg(birds)});
}

// Versions filed and taken off a node: the rows go to the caller's list, the count follows and
// each call with notify is one notice; a write that fails changes nothing; the same type is not
// written.
TEST_F(MetaDataAssetTest, VersionsAndTypeChangeTheNodeOrNothing)
{
    const QString animals = QStringLiteral(";Keywords;Animals");
    const AssetPtr<MetaDataAsset> asset = loaded(animals);
    NodeNotices notices;
    notices.hear(asset);
    const QStringList rowsBefore = browseRows(animals);
    const int count = asset->versionCount();

    QList<BrowseTableItem> added;
    QList<BrowseTableItem> first = {row(101, QStringLiteral("Dog")), row(102, QStringLiteral("Dog"))};
    QList<BrowseTableItem> second = {row(103, QStringLiteral("Cat"))};
    ASSERT_TRUE(asset->addVersions(first, true, &added));
    ASSERT_TRUE(asset->addVersions(second, true, &added));
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added.at(0).id(), DbID(db(), 101));
    EXPECT_EQ(added.at(2).id(), DbID(db(), 103));
    for (const BrowseTableItem &filed : std::as_const(added)) {
        EXPECT_TRUE(filed.hid().isValid());
        EXPECT_EQ(filed.parentID(), asset->ID());
    }
    EXPECT_EQ(first.at(1).hid(), added.at(1).hid()) << "the caller's rows are completed";
    EXPECT_EQ(browseRows(animals), rowsBefore + QStringList({"101|Dog", "102|Dog", "103|Cat"}));
    EXPECT_EQ(asset->versionCount(), count + 3);
    QList<BrowseTableItem> none;
    EXPECT_TRUE(asset->addVersions(none, true, &added));
    QList<BrowseTableItem> quiet = {row(104, QStringLiteral("Cat"))};
    ASSERT_TRUE(asset->addVersions(quiet, false, nullptr));

    QList<BrowseTableItem> removed;
    ASSERT_TRUE(asset->removeVersions({added.at(0), row(103, QStringLiteral("Cat")), row(105, QStringLiteral("Dog"))},
                                      true, &removed));
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed.at(1).hid(), added.at(2).hid());
    EXPECT_EQ(browseRows(animals), rowsBefore + QStringList({"102|Dog", "104|Cat"}));
    EXPECT_EQ(asset->versionCount(), count + 2);
    ASSERT_TRUE(asset->removeVersions({row(105, QStringLiteral("Dog"))}, true, &removed));
    EXPECT_EQ(removed.size(), 2);
    deliver();
    EXPECT_EQ(notices.log, (QStringList{"versions+ Root of All Meta;Keywords;Animals: 101 102",
                                        "versions+ Root of All Meta;Keywords;Animals: 103",
                                        "versions- Root of All Meta;Keywords;Animals: 101 103"}));
    EXPECT_FALSE(notices.offGui);

    // Failing writes.
    notices.log.clear();
    const QStringList rowsNow = browseRows(animals);
    {
        lumoratest::MessageCapture capture;
        failWrites(QStringLiteral("Browse"), "INSERT");
        QList<BrowseTableItem> failing = {row(106, QStringLiteral("Dog")), row(107, QStringLiteral("Cat"))};
        EXPECT_FALSE(asset->addVersions(failing, true, &added));
        EXPECT_TRUE(failing.at(0).hid().isNull());
        stopFailing();
        failWrites(QStringLiteral("Browse"), "UPDATE");
        EXPECT_FALSE(asset->removeVersions({added.at(1), quiet.at(0)}, true, &removed));
        stopFailing();
    }
    EXPECT_EQ(added.size(), 3);
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(asset->versionCount(), count + 2);
    EXPECT_EQ(browseRows(animals), rowsNow);

    // The type: the same one writes nothing (a write would meet the trigger).
    failWrites(QStringLiteral("MetaData"), "UPDATE");
    EXPECT_TRUE(asset->setType(MString("KW")));
    {
        lumoratest::MessageCapture capture;
        EXPECT_FALSE(asset->setType(MString("TAG")));
    }
    EXPECT_EQ(asset->type(), "KW");
    stopFailing();
    EXPECT_TRUE(asset->setType(MString("TAG")));
    EXPECT_EQ(asset->type(), "TAG");
    EXPECT_EQ(sql(db(), QStringLiteral("SELECT type FROM MetaData WHERE id = %1;").arg(asset->ID().id())),
              QStringLiteral("TAG"));
    deliver();
    EXPECT_TRUE(notices.log.isEmpty());
}

// Rows made live again or flagged by the undo replay: the node and every ancestor up to the root
// hear of them, one notice each with the same entries; only the node's own count follows.
TEST_F(MetaDataAssetTest, VersionNoticesClimbToTheRoot)
{
    const QStringList chain = {QStringLiteral(";Keywords;Places;Paris"), QStringLiteral(";Keywords;Places"),
                               QStringLiteral(";Keywords"), QString()};
    NodeNotices notices;
    QList<int> counts;
    for (const QString &key : chain) {
        notices.hear(loaded(key));
        counts << node(key)->versionCount();
    }
    const AssetPtr<MetaDataAsset> paris = node(chain.first());
    QList<BrowseTableItem> rows = {row(7, QStringLiteral("Louvre")), row(8, QStringLiteral("Louvre"))};
    ASSERT_TRUE(CatalogTables::instance().browseTable()->addVersions(paris->ID(), rows));

    EXPECT_TRUE(paris->notifyVersionsAdded(rows));
    EXPECT_EQ(paris->versionCount(), counts.at(0) + 2);
    EXPECT_TRUE(paris->notifyVersionsRemoved(rows));
    EXPECT_EQ(paris->versionCount(), counts.at(0));
    for (int i = 1; i < chain.size(); ++i)
        EXPECT_EQ(node(chain.at(i))->versionCount(), counts.at(i));
    deliver();
    QStringList expected;
    for (const char *kind : {"versions+", "versions-"}) {
        for (const QString &key : chain)
            expected << QStringLiteral("%1 %2: 7 8").arg(QLatin1String(kind), MetaDataPathCache::pathOf(key));
    }
    EXPECT_EQ(notices.log, expected);
    EXPECT_FALSE(notices.offGui);
}

} // namespace
