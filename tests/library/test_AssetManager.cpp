#include "LibraryTestSupport.h"
#include "MessageCapture.h"

#include "AssetManager.h"
#include "CatalogTables.h"
#include "NContainerAllocator.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "VersionAllocator.h"

#include <gtest/gtest.h>

#include <stdexcept>

using librarytest::KindAsset;
using lumoratest::cli;
using lumoratest::MessageCapture;

namespace {

CatalogKind kindOf(const BaseAssetPtr &asset)
{
    auto *io = dynamic_cast<IoAsset *>(asset.asset());
    return io ? io->catalogKind() : CatalogKind::None;
}

// A catalog edited with the sqlite3 program, looked up through the process-wide manager with
// stand-ins for the catalog object classes of later layers.
class AssetManagerTest : public lumoratest::CatalogTest
{
protected:
    void SetUp() override
    {
        lumoratest::CatalogTest::SetUp();
        if (IsSkipped())
            return;
        m_folder = AssetPtr<PathAsset>(PathAllocator::instance()->findAsset(MString("/pics"), db()));
        ASSERT_FALSE(m_folder.isNull());
        // A master file in the folder (1001), its version (1002), a folder container (1003), a
        // metadata node (1004) and a query-defined container row (hid 50) of 1003.
        sql(QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (1001, 1, 0, 0), (1002, 2, 0, 0),"
                           " (1003, 4, 0, 0), (1004, 8, 0, 0), (1005, 8, 0, 0);"
                           "INSERT INTO MasterFile (id, filename, pathId, fileDate, xmpDate, remove, uuid) VALUES"
                           " (1001, 'img.jpg', %1, '', '', 0, 'u');"
                           "INSERT INTO Version (id, masterID, remove) VALUES (1002, 1001, 0);"
                           "INSERT INTO ContainerInfo (id, pathID, remove) VALUES (1003, 0, 0);"
                           "INSERT INTO Container (hid, id, childID, remove) VALUES (50, 1003, 1001, 0);")
                .arg(m_folder->id().id()));
        CatalogObjectMakers::installed().metaDataPath = [](const DbID &id) {
            return id.id() == 1004 ? MString("Keywords|sea") : MString();
        };
    }
    void sql(const QString &text) const { cli(m_catalog.file("base"), text); }
    DbID id(quint64 row) const { return DbID(db(), row); }

    librarytest::StandInMakers m_makers;
    AssetManager &m_manager = AssetManager::instance();
    AssetPtr<PathAsset> m_folder;
};

} // namespace

// A listed container is found by the empty type from the list alone, even once its ID row is gone;
// with the type "container" the ID table decides.
TEST_F(AssetManagerTest, ListedContainerAndTheIdTable)
{
    const AssetRef made = m_manager.getAsset(id(1003), "container");
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(kindOf(made), CatalogKind::Container);
    EXPECT_TRUE(m_manager.isListed(id(1003)));
    EXPECT_EQ(m_manager.getAsset(id(1003), "container"), made) << "one id, one listed container";
    sql(QStringLiteral("DELETE FROM ID WHERE id = 1003;"));
    EXPECT_EQ(m_manager.getAsset(id(1003), ""), made);
    EXPECT_TRUE(m_manager.getAsset(id(1003), "container").isNull());
}

// Each kind of id goes to its road; the type text changes only what the type table says.
TEST_F(AssetManagerTest, IdsGoToTheirAllocators)
{
    const AssetRef version = m_manager.getAsset(id(1002), "container");
    ASSERT_FALSE(version.isNull());
    EXPECT_EQ(kindOf(version), CatalogKind::Version);
    EXPECT_EQ(version->parent(), m_manager.getAsset(id(1001), "")) << "made of its master";
    EXPECT_EQ(m_manager.getAsset(id(1002), ""), version);
    EXPECT_EQ(VersionAllocator::instance()->assets().count(id(1002)), 1u);

    // A version whose row is marked removed: only the dead flag still finds it in memory.
    sql(QStringLiteral("UPDATE Version SET remove = 1 WHERE id = 1002;"));
    EXPECT_TRUE(m_manager.getAsset(id(1002), "").isNull());
    EXPECT_EQ(m_manager.getAsset(id(1002), "", true), version);

    const AssetRef master = m_manager.getAsset(id(1001), "");
    EXPECT_EQ(kindOf(master), CatalogKind::ImageMaster);
    EXPECT_EQ(m_manager.getAsset(MString("img.jpg"), "Master", m_folder->id()), master);

    // A path id gives the one node the path allocator holds.
    EXPECT_EQ(m_manager.getAsset(m_folder->id(), "").asset(), m_folder.get());
    EXPECT_EQ(m_manager.getAsset(m_folder->id(), "container").asset(), m_folder.get());

    // Ids without a live row or of a kind the manager does not serve give nothing.
    sql(QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (1010, 3, 0, 0);"));
    EXPECT_TRUE(m_manager.getAsset(id(1010), "").isNull());
    EXPECT_TRUE(m_manager.getAsset(id(9999), "").isNull());
}

// Query-defined containers: by id with "ReadOnlyContainer", by hierarchy id only with that type,
// one registered container per id; a hierarchy id without a Container row gives none, logged.
TEST_F(AssetManagerTest, QueryDefinedContainers)
{
    const AssetRef byHid = m_manager.getAsset(HID(db(), 50), "ReadOnlyContainer");
    ASSERT_FALSE(byHid.isNull());
    EXPECT_EQ(kindOf(byHid), CatalogKind::QueryContainer);
    EXPECT_EQ(byHid->id(), id(1003));
    EXPECT_EQ(m_manager.getAsset(id(1003), "ReadOnlyContainer"), byHid);
    EXPECT_TRUE(m_manager.getAsset(HID(db(), 50), "container").isNull());
    EXPECT_FALSE(m_manager.isListed(id(1003))) << "the id list is not touched";
    MessageCapture messages;
    EXPECT_TRUE(m_manager.getAsset(HID(db(), 51), "ReadOnlyContainer").isNull());
    EXPECT_TRUE(messages.contains(QStringLiteral("failed to locate the container")));
}

// Metadata nodes by id and by name share one asset; a node without a path is not made.
TEST_F(AssetManagerTest, MetadataNodes)
{
    const AssetRef node = m_manager.getAsset(id(1004), "");
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(kindOf(node), CatalogKind::MetaData);
    EXPECT_EQ(m_manager.getAsset(MString("Keywords|sea"), "metadata", DbID(db(), 0)), node);
    EXPECT_EQ(m_manager.getAsset(id(1004), "container"), node);
    MessageCapture messages;
    EXPECT_TRUE(m_manager.getAsset(id(1005), "").isNull());
    EXPECT_TRUE(messages.contains(QStringLiteral("Why are you trying to make a new MetaDataAsset by ID?")));
}

// The named look-up: "folderimport" never finds or registers, "path" and "container" only find
// what is listed, and rekey moves a key.
TEST_F(AssetManagerTest, NamedLookUps)
{
    const DbID under(db(), 0);
    EXPECT_TRUE(m_manager.getAsset(MString("x"), "folderimport", under).isNull());
    EXPECT_TRUE(m_manager.getAsset(MString("x"), "path", under).isNull());
    EXPECT_TRUE(m_manager.getAsset(MString("x"), "container", under).isNull());
    const AssetRef node = m_manager.getAsset(MString("x"), "metadata", under);
    ASSERT_FALSE(node.isNull());
    EXPECT_TRUE(m_manager.getAsset(MString("x"), "path", under).isNull()) << "a metadata node is no path";
    EXPECT_TRUE(m_manager.getAsset(MString("x"), "folderimport", under).isNull());
    EXPECT_TRUE(m_manager.rekey(MString("x"), under, node, MString("x"), under));
    EXPECT_EQ(m_manager.namedAt(MString("x"), under), node.asset());
    EXPECT_TRUE(m_manager.rekey(MString("x"), under, node, MString("y"), under));
    EXPECT_EQ(m_manager.namedAt(MString("x"), under), nullptr);
    EXPECT_EQ(m_manager.getAsset(MString("y"), "metadata", under), node);
}

// A maker that throws on the container road gives nothing and is logged; the IO asset manager
// serves containers only.
TEST_F(AssetManagerTest, FailuresGiveNothing)
{
    CatalogObjectMakers::installed().container = [](const DbID &) -> Asset * { throw std::runtime_error("disk gone"); };
    MessageCapture messages;
    EXPECT_TRUE(m_manager.getAsset(id(1003), "container").isNull());
    EXPECT_TRUE(messages.contains(QStringLiteral("disk gone")));
    EXPECT_FALSE(m_manager.isListed(id(1003)));
    EXPECT_TRUE(m_manager.ioAssetManager()->getAsset(MString(), "metadata", m_folder->id()).isNull());
    EXPECT_EQ(m_manager.tables().tables().size(), 23);
}
