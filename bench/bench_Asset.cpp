// The cost of counting assets: addReference/removeReference pairs, and copies of an asset
// pointer against copies of a std::shared_ptr, on one thread and with several threads sharing
// one object (where both pay for the contended cache line).

#include "AnonAllocator.h"
#include "Asset.h"
#include "AssetPtr.h"

#include <benchmark/benchmark.h>

#include <memory>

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

} // namespace
