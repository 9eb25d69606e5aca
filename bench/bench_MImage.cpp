/*
 * Times MImage conversions between sample depths and layouts, then MImagePool against malloc. The
 * BM_Copy functions only choose depths and layouts; runCopy builds both images and fills the
 * source before the timed loop starts. The allocator cases run in pairs, ending with mixed, one
 * template that serves both allocators. The vector kernel switch is shared state that outlives a
 * benchmark, so the scalar case turns it back on before the next one runs.
 */
#include "MImage.h"
#include "MImageKernels.h"
#include "MImagePool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Conversions of MImage::copy on a padded 512 x 512 tile (pad 4), against a plain memcpy of the
// same number of destination bytes. Bytes processed count the destination buffer.
namespace {

void fill(MImage &image)
{
    // Works on bytes whatever the sample size, so a 16-bit sample is made of two neighbouring
    // values. The step 31 is odd, so the bytes run 7, 38, 69 and on through all 256 values before
    // repeating.
    uint8_t *p = image.data8();
    for (std::ptrdiff_t i = 0; i < image.totalBytes(); ++i)
        p[i] = uint8_t(i * 31 + 7);
}

void runCopy(benchmark::State &state, int srcBytes, bool srcPlanar, int dstBytes, bool dstPlanar)
{
    MImage src(1, 512, 512, 3, srcBytes, srcPlanar, 4);
    MImage dst(1, 512, 512, 3, dstBytes, dstPlanar, 4);
    fill(src);
    for (auto _ : state) {
        bool ok = dst.copy(&src);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    // Before padding, a 16-bit destination counts 512 x 512 x 3 x 2 = 1,572,864 bytes per copy and
    // an 8-bit one half that, so rates compare directly only between cases with the same
    // destination depth.
    state.SetBytesProcessed(int64_t(state.iterations()) * dst.totalBytes());
}

void BM_Copy_Planar16ToChunky8(benchmark::State &s) { runCopy(s, 2, true, 1, false); }
void BM_Copy_Planar16ToChunky8_Scalar(benchmark::State &s)
{
    mimagekernels::setVectorKernelsEnabled(false);
    runCopy(s, 2, true, 1, false);
    mimagekernels::setVectorKernelsEnabled(true);
}
void BM_Copy_Chunky8ToPlanar16(benchmark::State &s) { runCopy(s, 1, false, 2, true); }
void BM_Copy_Planar16ToChunky16(benchmark::State &s) { runCopy(s, 2, true, 2, false); }
void BM_Copy_Chunky16ToPlanar16(benchmark::State &s) { runCopy(s, 2, false, 2, true); }
void BM_Copy_Chunky16ToChunky8(benchmark::State &s) { runCopy(s, 2, false, 1, false); }
void BM_Copy_Planar16Same(benchmark::State &s) { runCopy(s, 2, true, 2, true); }

void BM_Memcpy_Tile16(benchmark::State &state)
{
    MImage src(1, 512, 512, 3, 2, true, 4);
    MImage dst(1, 512, 512, 3, 2, true, 4);
    fill(src);
    for (auto _ : state) {
        // Both images have the same geometry, so the destination's size is also a valid length for
        // the source.
        std::memcpy(dst.data8(), src.data8(), std::size_t(dst.totalBytes()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * dst.totalBytes());
}

BENCHMARK(BM_Copy_Planar16ToChunky8);
BENCHMARK(BM_Copy_Planar16ToChunky8_Scalar);
BENCHMARK(BM_Copy_Chunky8ToPlanar16);
BENCHMARK(BM_Copy_Planar16ToChunky16);
BENCHMARK(BM_Copy_Chunky16ToPlanar16);
BENCHMARK(BM_Copy_Chunky16ToChunky8);
BENCHMARK(BM_Copy_Planar16Same);
BENCHMARK(BM_Memcpy_Tile16);

// Pool allocate/free against malloc/free: whole tile blocks, eighths, and a mix with 8 held.
void BM_Pool_WholeBlock(benchmark::State &state)
{
    MImagePool pool(MImagePool::blockSizeFor(256, 256, 4), 64);
    const std::size_t size = pool.poolBlockSize();
    for (auto _ : state) {
        void *p = pool.allocate_p(size);
        benchmark::DoNotOptimize(p);
        pool.free_p(p);
    }
}

void BM_Malloc_WholeBlock(benchmark::State &state)
{
    const std::size_t size = MImagePool::blockSizeFor(256, 256, 4);
    for (auto _ : state) {
        void *p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void BM_Pool_Eighth(benchmark::State &state)
{
    MImagePool pool(MImagePool::blockSizeFor(256, 256, 4), 64);
    for (auto _ : state) {
        void *p = pool.allocate_p(60000);
        benchmark::DoNotOptimize(p);
        pool.free_p(p);
    }
}

void BM_Malloc_Eighth(benchmark::State &state)
{
    for (auto _ : state) {
        void *p = std::malloc(60000);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

template <bool UsePool>
void mixed(benchmark::State &state)
{
    MImagePool pool(MImagePool::blockSizeFor(256, 256, 4), 64);
    const std::size_t sizes[] = {857472, 60000, 400000, 150000, 857472, 90000, 300000, 200000};
    std::vector<void *> held(8, nullptr);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t slot = i % 8;
        if (held[slot]) {
            if (UsePool)
                pool.free_p(held[slot]);
            else
                std::free(held[slot]);
        }
        // Stepping by 5 visits all eight sizes, in the order 0, 5, 2, 7, 4, 1, 6, 3. The slot has
        // the same period of 8, so each slot keeps one size: slot 1 gets sizes[5], 90000 bytes, at
        // i = 1, 9, 17. Once the slots are full, every free is followed by a request of the size
        // just freed.
        const std::size_t size = sizes[(i * 5) % 8];
        held[slot] = UsePool ? pool.allocate_p(size) : std::malloc(size);
        benchmark::DoNotOptimize(held[slot]);
        ++i;
    }
    // Outside the timing, the blocks still held go back to the allocator they came from, while the
    // local pool still exists.
    for (void *p : held) {
        if (UsePool)
            pool.free_p(p);
        else
            std::free(p);
    }
}
void BM_Pool_Mixed(benchmark::State &s) { mixed<true>(s); }
void BM_Malloc_Mixed(benchmark::State &s) { mixed<false>(s); }

BENCHMARK(BM_Pool_WholeBlock);
BENCHMARK(BM_Malloc_WholeBlock);
BENCHMARK(BM_Pool_Eighth);
BENCHMARK(BM_Malloc_Eighth);
BENCHMARK(BM_Pool_Mixed);
BENCHMARK(BM_Malloc_Mixed);

} // namespace
