#include "LibraryTestSupport.h"

#include "AssetManager.h"
#include "DbidNamedAllocator.h"
#include "PathAllocator.h"
#include "PathAsset.h"
#include "PathNamedAllocator.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using librarytest::KindAsset;

namespace {

// Counts, per key, the assets between their making and their allocator's decision to delete them:
// more than one at a time would be two live assets of one key, or a candidate made to be thrown
// away at registration.
template <typename Key>
class LiveKeys
{
public:
    void made(const Key &key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (++m_live[key] > 1)
            ++m_clashes;
        ++m_made;
    }
    void gone(const Key &key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_live[key];
    }
    int clashes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clashes;
    }
    int madeCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_made;
    }

private:
    std::mutex m_mutex;
    std::map<Key, int> m_live;
    int m_clashes = 0;
    int m_made = 0;
};

// Location-named assets under tiny limits, so purges, cache releases and deletions race the
// look-ups.
class TinyLocations : public PathNamedAllocator
{
public:
    TinyLocations() : PathNamedAllocator(nullptr, 2, 1, 1, false, QStringLiteral("TinyLocations")) {}
    bool preDelete(Asset *asset) override
    {
        auto *io = static_cast<IoAsset *>(asset);
        const Location key(io->pathID(), io->fileName());
        // Counted under the find lock, as the index changes, so a look-up that misses after the
        // decision sees the count already down.
        FindLocker<Location, LocationLess> locker(m_findLock);
        if (!PathNamedAllocator::preDelete(asset))
            return false;
        m_live.gone(key);
        return true;
    }
    LiveKeys<Location> m_live;

protected:
    IoAsset *create(const MString &name, const DbID &pathID) override
    {
        m_live.made(Location(pathID, name));
        auto *asset = new KindAsset(CatalogKind::ImageMaster, this);
        asset->setDatabase(pathID.database());
        asset->setFileName(name);
        asset->setPath(pathID);
        // Ids follow the names, so the id look-up races the location look-up of one asset.
        asset->setID(DbID(pathID.database(), 100 + name.qstring().toULongLong()));
        return asset;
    }
};

template <typename Base>
class TinyIds : public Base
{
public:
    template <typename... Args>
    explicit TinyIds(Args &&...args) : Base(std::forward<Args>(args)...)
    {
    }
    bool preDelete(Asset *asset) override
    {
        const DbID id = asset->id();
        FindLocker<DbID> locker(this->findLock());
        if (!Base::preDelete(asset))
            return false;
        m_live.gone(id);
        return true;
    }
    LiveKeys<DbID> m_live;

protected:
    Asset *create(const DbID &id) override
    {
        m_live.made(id);
        return new KindAsset(CatalogKind::QueryContainer, this);
    }
};

constexpr int kThreads = 16;

// Both tests run on a catalog of their own: look-ups by id of an asset not in memory read it.
class AllocatorStress : public lumoratest::CatalogTest
{
};
using PathStress = AllocatorStress;

template <typename Work>
void runThreads(Work work)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &work] { work(t); });
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace

// Thousands of look-ups by location and by id over a few keys, with releases that race them under
// limits of one or two assets: one asset per key at a time, none made to be thrown away, the list
// consistent afterwards.
TEST_F(AllocatorStress, OneAssetPerKeyUnderRacingReleases)
{
    TinyLocations locations;
    TinyIds<DbidNamedAllocator> cached(nullptr, 2u, 1u, 1u, false, QStringLiteral("TinyCached"));
    TinyIds<UncachedDbidNamedAllocator> uncached(nullptr, 2, false, QStringLiteral("TinyUncached"));
    const quint64 catalog = db();
    const DbID folder(catalog, 5);
    std::atomic<int> wrong{0};
    runThreads([&](int thread) {
        std::mt19937 random(static_cast<unsigned>(thread));
        std::vector<BaseAssetPtr> held;
        for (int i = 0; i < 1500; ++i) {
            const int key = static_cast<int>(random() % 4);
            const MString name(QString::number(key));
            BaseAssetPtr found;
            switch (random() % 7) {
            case 0:
            case 1:
                found = locations.findAsset(name, folder);
                break;
            case 2:
                found = locations.findAsset(DbID(catalog, 100 + key));
                break;
            case 3:
            case 4:
                found = cached.findAsset(DbID(catalog, 200 + key));
                break;
            default:
                found = uncached.findAsset(DbID(catalog, 300 + key));
                break;
            }
            if (found.isNull())
                continue; // the id look-up of a location not in memory reads the catalog, which has none
            auto *io = dynamic_cast<IoAsset *>(found.asset());
            if (!io || !found->isGood())
                ++wrong;
            // Hold a few at random and let them go later, out of order.
            if (random() % 3 == 0)
                held.push_back(found);
            if (held.size() > 3)
                held.erase(held.begin() + static_cast<long>(random() % held.size()));
        }
    });
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(locations.m_live.clashes(), 0);
    EXPECT_EQ(cached.m_live.clashes(), 0);
    EXPECT_EQ(uncached.m_live.clashes(), 0);
    EXPECT_GT(locations.m_live.madeCount(), 4) << "the limits made assets go and come back";
    EXPECT_TRUE(locations.checkList());
    EXPECT_TRUE(cached.checkList());
    EXPECT_TRUE(uncached.checkList());
}

// Folder nodes resolved at once by path and by id from many threads: one node per key and one
// Paths row per node, read back with sqlite3.
TEST_F(PathStress, OneNodeAndOneRowPerFolder)
{
    PathAllocator &paths = *PathAllocator::instance();
    const QStringList folders = {QStringLiteral("/s/a"), QStringLiteral("/s/b"), QStringLiteral("/s/a/x"),
                                 QStringLiteral("s/a"), QStringLiteral("/s/b/y/z")};
    std::mutex mutex;
    std::map<QString, Asset *> seen;
    std::atomic<int> clashes{0};
    runThreads([&](int thread) {
        for (int i = 0; i < 200; ++i) {
            const QString &folder = folders[(i + thread) % folders.size()];
            BaseAssetPtr node = paths.findAsset(MString(folder), db());
            if (node.isNull()) {
                ++clashes;
                continue;
            }
            // The same node again by its id.
            if (paths.findAsset(node->id()) != node)
                ++clashes;
            std::lock_guard<std::mutex> lock(mutex);
            auto [at, added] = seen.emplace(folder, node.asset());
            if (!added && at->second != node.asset())
                ++clashes;
        }
    });
    EXPECT_EQ(clashes.load(), 0);
    const QString base = QDir(m_catalog.folder()).filePath(QStringLiteral("base"));
    EXPECT_EQ(lumoratest::cli(base, QStringLiteral("SELECT count(*) FROM (SELECT parentID, nodeName FROM Paths "
                                                   "GROUP BY parentID, nodeName HAVING count(*) > 1);")),
              QStringLiteral("0"));
    EXPECT_TRUE(paths.checkList());
}

// The manager's own roads from many threads: folder containers by id, query-defined containers by
// hierarchy id and metadata nodes by id each give one asset per key, made once.
TEST_F(PathStress, ManagerLooksUpOneAssetPerId)
{
    librarytest::StandInMakers makers;
    std::atomic<int> containersMade{0};
    const auto makeContainer = CatalogObjectMakers::installed().container;
    CatalogObjectMakers::installed().container = [&](const DbID &id) {
        ++containersMade;
        return makeContainer(id);
    };
    const QString base = QDir(m_catalog.folder()).filePath(QStringLiteral("base"));
    lumoratest::cli(base, QStringLiteral("INSERT INTO ID (id, type, remove, refcount) VALUES (4001, 4, 0, 0),"
                                         " (4002, 4, 0, 0), (4003, 4, 0, 0);"
                                         "INSERT INTO ContainerInfo (id, pathID, remove) VALUES (4001, 0, 0),"
                                         " (4002, 0, 0), (4003, 0, 0);"
                                         "INSERT INTO Container (hid, id, childID, remove) VALUES (61, 4001, 0, 0),"
                                         " (62, 4002, 0, 0);"));
    AssetManager &manager = AssetManager::instance();
    std::mutex mutex;
    // Held, so that a query-defined container nobody else holds does not go between look-ups.
    std::map<std::pair<int, int>, BaseAssetPtr> seen;
    std::atomic<int> clashes{0};
    runThreads([&](int thread) {
        for (int i = 0; i < 100; ++i) {
            const int key = (i + thread) % 3;
            const int road = (i / 3 + thread) % 2;
            const AssetRef found = road == 0 ? manager.getAsset(DbID(db(), 4001 + key), "container")
                                             : manager.getAsset(HID(db(), 61 + key % 2), "ReadOnlyContainer");
            if (found.isNull()) {
                ++clashes;
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex);
            auto [at, added] = seen.emplace(std::make_pair(road, road == 0 ? key : key % 2), found);
            if (!added && at->second != found)
                ++clashes;
        }
    });
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(containersMade.load(), 3);
}
