// Look-ups of catalog object assets that are in memory, beside a mutex-guarded std::map of the same
// keys (the least any thread-safe index costs), and the version look-up that checks the catalog row
// beside the one that does not.

#include "BenchCatalog.h"

#include "IoAsset.h"
#include "MSqlQuery.h"
#include "MemoryManager.h"
#include "PathAllocator.h"
#include "PathNamedAllocator.h"
#include "VersionAllocator.h"

#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int kKeys = 64;
constexpr quint64 kCatalog = 9;

class BenchFile : public IoAsset
{
public:
    explicit BenchFile(Allocator *allocator) : IoAsset(BaseAssetPtr(), allocator) {}
    bool valid() override { return true; }
};

// Files under one folder, all kept in memory.
class BenchLocations : public PathNamedAllocator
{
public:
    BenchLocations() : PathNamedAllocator(nullptr, 1000, 1000, 1000, false, QStringLiteral("BenchLocations")) {}

protected:
    IoAsset *create(const MString &name, const DbID &pathID) override
    {
        auto *file = new BenchFile(this);
        file->setDatabase(pathID.database());
        file->setID(DbID(pathID.database(), 1000 + name.qstring().toULongLong()));
        file->setFileName(name);
        file->setPath(pathID);
        return file;
    }
};

const DbID kFolder(kCatalog, 5);

std::vector<MString> names()
{
    std::vector<MString> list;
    for (int i = 0; i < kKeys; ++i)
        list.emplace_back(QString::number(i));
    return list;
}

BenchLocations &locations()
{
    static BenchLocations *const s_locations = [] {
        MemoryManager::instance();
        auto *allocator = new BenchLocations;
        for (const MString &name : names())
            allocator->findAsset(name, kFolder);
        return allocator;
    }();
    return *s_locations;
}

void BM_LocationLookup(benchmark::State &state)
{
    BenchLocations &allocator = locations();
    const std::vector<MString> keys = names();
    int i = 0;
    for (auto _ : state) {
        BaseAssetPtr found = allocator.findAsset(keys[i++ & (kKeys - 1)], kFolder);
        benchmark::DoNotOptimize(found.asset());
    }
}
BENCHMARK(BM_LocationLookup)->ThreadRange(1, 4);

void BM_IdLookup(benchmark::State &state)
{
    BenchLocations &allocator = locations();
    int i = 0;
    for (auto _ : state) {
        BaseAssetPtr found = allocator.findAsset(DbID(kCatalog, 1000 + (i++ & (kKeys - 1))));
        benchmark::DoNotOptimize(found.asset());
    }
}
BENCHMARK(BM_IdLookup)->ThreadRange(1, 4);

// The peer: the same keys in a std::map under a std::mutex, the pointer copied out.
void BM_MutexMapPeer(benchmark::State &state)
{
    static std::mutex s_mutex;
    static const std::map<std::pair<DbID, QString>, void *> s_map = [] {
        std::map<std::pair<DbID, QString>, void *> map;
        for (int i = 0; i < kKeys; ++i)
            map.emplace(std::make_pair(kFolder, QString::number(i)), reinterpret_cast<void *>(quintptr(i + 1)));
        return map;
    }();
    std::vector<QString> keys;
    for (int i = 0; i < kKeys; ++i)
        keys.push_back(QString::number(i));
    int i = 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(s_mutex);
        const auto at = s_map.find(std::make_pair(kFolder, keys[i++ & (kKeys - 1)]));
        benchmark::DoNotOptimize(at->second);
    }
}
BENCHMARK(BM_MutexMapPeer)->ThreadRange(1, 4);

// A folder six levels deep whose nodes are all in memory: six location look-ups, no query.
void BM_SixLevelPath(benchmark::State &state)
{
    static benchcatalog::BenchCatalog *const s_catalog = new benchcatalog::BenchCatalog;
    PathAllocator &paths = *PathAllocator::instance();
    const MString path("/photos/2026/summer/coast/day1/raw");
    BaseAssetPtr held = paths.findAsset(path, s_catalog->index);
    for (auto _ : state) {
        BaseAssetPtr found = paths.findAsset(path, s_catalog->index);
        benchmark::DoNotOptimize(found.asset());
    }
}
BENCHMARK(BM_SixLevelPath);

// Versions in memory: the look-up that reads the Version row on every call beside the one that
// does not.
class BenchVersions : public VersionAllocator
{
public:
    BenchVersions() : VersionAllocator(nullptr, QStringLiteral("BenchVersions"), 200, 200, 50) {}

protected:
    Asset *create(const DbID &) override { return new BenchFile(this); }
};

struct VersionFixture {
    benchcatalog::BenchCatalog catalog;
    BenchVersions versions;
    DbID id;
    BaseAssetPtr held;
    VersionFixture() : id(catalog.index, 5000)
    {
        MSqlQuery query(catalog.index, true);
        query.run(QStringLiteral("INSERT INTO Version (id, masterID, remove) VALUES (5000, 1, 0)"));
        held = versions.findDeadAsset(id);
    }
};

VersionFixture &versionFixture()
{
    static VersionFixture *const s_fixture = new VersionFixture;
    return *s_fixture;
}

void BM_VersionFindAsset(benchmark::State &state)
{
    VersionFixture &fixture = versionFixture();
    for (auto _ : state) {
        BaseAssetPtr found = fixture.versions.findAsset(fixture.id);
        benchmark::DoNotOptimize(found.asset());
    }
}
BENCHMARK(BM_VersionFindAsset);

void BM_VersionFindDeadAsset(benchmark::State &state)
{
    VersionFixture &fixture = versionFixture();
    for (auto _ : state) {
        BaseAssetPtr found = fixture.versions.findDeadAsset(fixture.id);
        benchmark::DoNotOptimize(found.asset());
    }
}
BENCHMARK(BM_VersionFindDeadAsset);

} // namespace
