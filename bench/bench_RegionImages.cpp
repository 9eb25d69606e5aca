/*
 * Times two pairs of in-memory jobs, each pair being real work beside a cheaper pass that yields
 * as much output. Buffers are allocated before the timed loop, so an iteration holds little beyond
 * the call itself. Both halves of a pair count the same items, so their items per second compare
 * directly. The benchmarks share no mutable state and can run in any order.
 */
#include "ExposureLutAsset.h"
#include "RegionFeather.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

// The feather of a region's alpha image on a 2048 x 2048 mask (a disc), at small and large
// feather radii, beside a memcpy of its 16-bit result; and an exposure table with every stage
// beside filling the identity. Pixels (or entries) count as items.
namespace {

constexpr int kSide = 2048;

// Mask bytes are 0 or 1, not 0 or 255. With side 2048 the centre is 1024 and the radius 682, so
// the disc spans 342 to 1706 on both axes and never touches the border.
std::vector<uint8_t> discMask()
{
    std::vector<uint8_t> mask(std::size_t(kSide) * kSide);
    const int c = kSide / 2, r = kSide / 3;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            mask[std::size_t(y) * kSide + std::size_t(x)] = (x - c) * (x - c) + (y - c) * (y - c) <= r * r;
    return mask;
}

void BM_RegionFeather(benchmark::State &state)
{
    const std::vector<uint8_t> mask = discMask();
    std::vector<uint16_t> alpha(mask.size());
    // Converted once outside the loop, so only the feathering is timed.
    const int radius = regionfeather::boxRadius(int(state.range(0)));
    for (auto _ : state) {
        regionfeather::featherMask(mask.data(), kSide, kSide, kSide, radius, alpha.data(), kSide);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mask.size()));
}
BENCHMARK(BM_RegionFeather)->Arg(8)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RegionFeatherMemcpy(benchmark::State &state)
{
    // b takes its size from a, so a must be declared first.
    std::vector<uint16_t> a(std::size_t(kSide) * kSide, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(a.size()));
}
BENCHMARK(BM_RegionFeatherMemcpy)->Unit(benchmark::kMillisecond);

void BM_ExposureLutBuild(benchmark::State &state)
{
    ExposureLutInputs in;
    in.raw = true;
    in.exposure = 0.7;
    in.highlightRecovery = 60;
    in.contrast = 30;
    in.blackPoint = 5.0;
    in.hiPin = 12288;
    in.highTop = 65535;
    in.highDelta = 1024;
    std::vector<uint16_t> lut(ExposureLutAsset::kEntries);
    for (auto _ : state) {
        ExposureLutAsset::buildLut(in, lut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ExposureLutAsset::kEntries);
}
BENCHMARK(BM_ExposureLutBuild)->Unit(benchmark::kMicrosecond);

void BM_ExposureLutIdentity(benchmark::State &state)
{
    std::vector<uint16_t> lut(ExposureLutAsset::kEntries);
    for (auto _ : state) {
        // The default inputs are constructed anew in each iteration, inside the timing.
        ExposureLutAsset::buildLut(ExposureLutInputs(), lut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ExposureLutAsset::kEntries);
}
BENCHMARK(BM_ExposureLutIdentity)->Unit(benchmark::kMicrosecond);

} // namespace
