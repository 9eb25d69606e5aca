// The cost of counting assets: addReference/removeReference pairs, and copies of an asset
// pointer against copies of a std::shared_ptr, on one thread and with several threads sharing
// one object (where both pay for the contended cache line). Pinning n tiles of the stack-tile
// allocator, which queues n of them for purging (its cost should grow linearly with n). Then
// asset-shaped tasks on 1, 2, 4 and 8 worker threads: each is queued through its wait list (the
// scheduler's reference taken and dropped), touches its allocator and completes on its own list;
// beside them the same work as jobs of a plain thread pool.

#include "AnonAllocator.h"
#include "Asset.h"
#include "AssetPtr.h"
#include "BenchPool.h"
#include "MemoryManager.h"
#include "StackTileAllocator.h"
#include "TMMangler.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class BenchAsset : public Asset
{
public:
    explicit BenchAsset(Allocator *allocator) : Asset(BaseAssetPtr(), allocator) {}
    TMReturnStatus run() override { return TMReturnStatus(TmTask::Complete, nullptr); }
    bool valid() override { return true; }
};

struct Payload {
    int value = 0;
};

Allocator *benchAllocator()
{
    static AnonAllocator *const s_allocator = new AnonAllocator(nullptr, 2147483647u, false, QStringLiteral("Bench"));
    return s_allocator;
}

AssetPtr<BenchAsset> &sharedAsset()
{
    static AssetPtr<BenchAsset> *const s_asset = new AssetPtr<BenchAsset>(new BenchAsset(benchAllocator()));
    return *s_asset;
}

std::shared_ptr<Payload> &sharedPayload()
{
    static std::shared_ptr<Payload> *const s_payload = new std::shared_ptr<Payload>(std::make_shared<Payload>());
    return *s_payload;
}

void BM_AssetAddRemoveReference(benchmark::State &state)
{
    Asset *asset = sharedAsset().asset();
    for (auto _ : state) {
        benchmark::DoNotOptimize(asset->addReference());
        benchmark::DoNotOptimize(asset->removeReference());
    }
}
BENCHMARK(BM_AssetAddRemoveReference)->ThreadRange(1, 4)->UseRealTime();

void BM_AssetPtrCopy(benchmark::State &state)
{
    const AssetPtr<BenchAsset> &source = sharedAsset();
    for (auto _ : state) {
        AssetPtr<BenchAsset> copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_AssetPtrCopy)->ThreadRange(1, 4)->UseRealTime();

void BM_SharedPtrCopy(benchmark::State &state)
{
    const std::shared_ptr<Payload> &source = sharedPayload();
    for (auto _ : state) {
        std::shared_ptr<Payload> copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtrCopy)->ThreadRange(1, 4)->UseRealTime();

// Never valid, so that every redispatch queues it again.
class TaskAsset : public Asset
{
public:
    TaskAsset(Allocator *allocator, TMResource *resource, bench::Countdown *countdown)
        : Asset(BaseAssetPtr(), allocator), m_resource(resource), m_countdown(countdown)
    {
    }
    TMResource *resource() const override { return m_resource; }
    bool valid() override { return false; }
    TMReturnStatus run() override
    {
        touch();
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    void dequeued() override
    {
        bench::Countdown *countdown = m_countdown;
        Asset::dequeued();
        countdown->arrive();
    }

private:
    TMResource *m_resource;
    bench::Countdown *m_countdown;
};

constexpr int kAssetBatch = 10000;

void BM_AssetTasks(benchmark::State &state)
{
    bench::Countdown countdown;
    TMResource *resource = bench::resourceWithThreads(static_cast<int>(state.range(0)));
    std::vector<AssetPtr<TaskAsset>> assets;
    for (int i = 0; i < kAssetBatch; ++i)
        assets.emplace_back(new TaskAsset(benchAllocator(), resource, &countdown));
    for (auto _ : state) {
        countdown.reset(kAssetBatch);
        for (const auto &asset : assets)
            asset->waitRedispatch()->lock()->unlock();
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations() * kAssetBatch);
}
BENCHMARK(BM_AssetTasks)->Apply(bench::threadCounts);

// The same work per item as jobs of the plain pool: a reference taken and dropped, the allocator
// touched, the asset's list locked and released.
void BM_PlainPoolAssetWork(benchmark::State &state)
{
    bench::Countdown countdown;
    std::vector<AssetPtr<TaskAsset>> assets;
    for (int i = 0; i < kAssetBatch; ++i)
        assets.emplace_back(new TaskAsset(benchAllocator(), nullptr, &countdown));
    std::vector<bench::PlainPool::Job> jobs;
    for (const auto &asset : assets) {
        Asset *a = asset.asset();
        jobs.emplace_back([a, &countdown] {
            a->addReference();
            a->touch();
            a->waitList()->lock()->lock();
            a->waitList()->lock()->unlock();
            a->removeReference();
            countdown.arrive();
        });
    }
    bench::PlainPool pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        countdown.reset(kAssetBatch);
        for (const auto &job : jobs)
            pool.submit(&job);
        countdown.wait();
    }
    state.SetItemsProcessed(state.iterations() * kAssetBatch);
}
BENCHMARK(BM_PlainPoolAssetWork)->Apply(bench::threadCounts);

} // namespace

// pin(n) moves the purge cursor n tiles toward the head, queueing each tile it passes; unpin(n)
// moves it back. The tiles are held, so they stay registered throughout.
void BM_StackTilePin(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    // A limit of about count + 700 tiles (the allocator keeps at least 600), and a few tiles more
    // than that, so that the cursor exists and the pin can move it by count tiles.
    const double wanted = count + StackTileAllocator::kMinimumTiles + 100;
    StackTileAllocator allocator(nullptr, static_cast<unsigned int>(wanted / MemoryManager::sizeFactor()) + 1, false,
                                 QStringLiteral("BenchTiles"), 4 * count + 4096);
    std::vector<AssetPtr<BenchAsset>> tiles;
    for (int i = 0; i < allocator.purgeLimit() + 16; ++i)
        tiles.emplace_back(new BenchAsset(&allocator));
    for (auto _ : state) {
        allocator.pin(count);
        allocator.unpin(count);
    }
    state.SetItemsProcessed(state.iterations() * count);
    tiles.clear();
}
BENCHMARK(BM_StackTilePin)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
