// The layer blend (scalar and SSE2) beside a copy of the tile; the raw source fills (mosaic window
// at mip 0, binning at mip 2) beside a plain copy of the same samples from a flat array; and
// sequential reads through a buffered pointer (element by element and by span pointers) beside a
// flat array. One thread, MP/s of output pixels (samples for the reads).

#include "BufferedPointer.h"
#include "LayerFilter.h"
#include "MImage.h"
#include "RawTileKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kTile = 256;
constexpr int kPad = 4;
// 256 + 2 * 4 = 264. The blend and the binning work on the pads too, so their rates count 264 *
// 264 = 69696 pixels a tile.
constexpr int kPadded = kTile + 2 * kPad;
constexpr int kRawWidth = 2048;
constexpr int kRawRows = 1536;

// Takes the pixels of one iteration. A plain rate is divided by time alone, so the iterations are
// multiplied in here, which is why this is called after the timing loop.
void perPixel(benchmark::State &state, double pixels)
{
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * pixels / 1e6, benchmark::Counter::kIsRate);
}

// Fixed seeds repeat the same data in every run. The byte count is halved because samples are 16
// bits wide; pads are filled as well.
void fillRandom(MImage &image, unsigned seed)
{
    std::mt19937 rng(seed);
    for (std::ptrdiff_t i = 0; i < image.totalBytes() / 2; ++i)
        image.data16()[i] = uint16_t(rng());
}

// A region's alpha: none on the left third, a ramp elsewhere.
void fillAlpha(MImage &alpha)
{
    // The first 88 columns are zero; from there the ramp runs from 88 * 240 = 21120 to 263 * 240 =
    // 63120. It would wrap past 16 bits from column 274 on, so a larger kTile needs a smaller
    // factor.
    for (int y = 0; y < alpha.paddedHeight(); ++y)
        for (int x = 0; x < alpha.paddedWidth(); ++x)
            alpha.data16()[std::ptrdiff_t(y) * alpha.rowWords() + x] = x < kPadded / 3 ? 0 : uint16_t(x * 240);
}

void BM_LayerBlend(benchmark::State &state)
{
    const bool simd = state.range(0) != 0;
    MImage destination(1, kTile, kTile, 3, 2, true, kPad), layer(1, kTile, kTile, 3, 2, true, kPad);
    MImage alpha(1, kTile, kTile, 1, 2, false, kPad);
    fillRandom(destination, 1);
    fillRandom(layer, 2);
    fillAlpha(alpha);
    // The destination is not refilled between iterations, so each blend starts from the result of
    // the one before.
    for (auto _ : state) {
        (simd ? LayerFilter::doAlphaBlendingSIMD : LayerFilter::doAlphaBlending)(&destination, &layer, &alpha);
        benchmark::DoNotOptimize(destination.data16());
    }
    perPixel(state, double(kPadded) * kPadded);
}
BENCHMARK(BM_LayerBlend)->Arg(0)->Arg(1)->ArgNames({"simd"});

void BM_LayerBlend_MemcpyPeer(benchmark::State &state)
{
    MImage destination(1, kTile, kTile, 3, 2, true, kPad), layer(1, kTile, kTile, 3, 2, true, kPad);
    fillRandom(layer, 2);
    for (auto _ : state) {
        // Both images have the same geometry, so the layer's byte count, all three planes and pads
        // included, also fits the destination.
        std::memcpy(destination.data16(), layer.data16(), std::size_t(layer.totalBytes()));
        benchmark::DoNotOptimize(destination.data16());
    }
    perPixel(state, double(kPadded) * kPadded);
}
BENCHMARK(BM_LayerBlend_MemcpyPeer);

TBufferedPointer<unsigned short> rawData()
{
    TBufferedPointer<unsigned short> data;
    // The second argument is the row length, which lets the span benchmark seek by sensor row.
    data.allocate(std::size_t(kRawWidth) * kRawRows, kRawWidth);
    std::vector<unsigned short> values(std::size_t(kRawWidth) * kRawRows);
    // The values count up and wrap at 65536, so the pattern repeats every 32 rows of 2048. The
    // flat arrays are filled the same way.
    std::iota(values.begin(), values.end(), 0);
    data.copy(values.data(), values.size());
    return data;
}

rawtile::RawGeometry rawGeometry()
{
    rawtile::RawGeometry geometry;
    geometry.rawWidth = kRawWidth;
    // Leaves a border of 8 columns and 4 rows on each side: columns 8 to 2039 and rows 4 to 1531
    // remain.
    geometry.clip = QRect(8, 4, kRawWidth - 16, kRawRows - 8);
    geometry.grx = 1;
    return geometry;
}

// Mip 0: the mosaic window of an inner tile (padding 8).
void BM_RawFill_Mip0Window(benchmark::State &state)
{
    const TBufferedPointer<unsigned short> data = rawData();
    MImage image(1, kTile, kTile, 1, 2, true, 2 * kPad);
    for (auto _ : state) {
        // An origin of 256, 256 keeps the window inside the clip even with its 8 pixels of
        // padding, so this measures the inner case and not the edges.
        rawtile::extractWindow(data, rawGeometry(), image, kTile, kTile);
        benchmark::DoNotOptimize(image.data16());
    }
    perPixel(state, double(image.paddedWidth()) * image.paddedHeight());
}
BENCHMARK(BM_RawFill_Mip0Window);

// Mip 2: binning 4 x 4 blocks into a three-plane tile.
void BM_RawFill_Mip2Bin(benchmark::State &state)
{
    const TBufferedPointer<unsigned short> data = rawData();
    MImage image(1, kTile, kTile, 3, 2, true, kPad);
    for (auto _ : state) {
        // A mip of 2 folds 16 samples into each block, so 264 output pixels span 1056 sensor
        // columns. The rate counts output pixels, not the samples read.
        rawtile::binMosaic(data, rawGeometry(), image, 0, 0, kPad, 2);
        benchmark::DoNotOptimize(image.data16());
    }
    perPixel(state, double(kPadded) * kPadded);
}
BENCHMARK(BM_RawFill_Mip2Bin);

// The peer of both: the same window's rows copied from a flat array.
void BM_RawFill_FlatCopyPeer(benchmark::State &state)
{
    std::vector<unsigned short> flat(std::size_t(kRawWidth) * kRawRows);
    std::iota(flat.begin(), flat.end(), 0);
    MImage image(1, kTile, kTile, 1, 2, true, 2 * kPad);
    for (auto _ : state) {
        // Source rows are kRawWidth apart and destination rows rowWords() apart. The window ends
        // at row and column 256 + 271 = 527, well inside the array; each row copies 272 * 2 = 544
        // bytes.
        for (int i = 0; i < image.paddedHeight(); ++i)
            std::memcpy(image.data16() + std::ptrdiff_t(i) * image.rowWords(),
                        flat.data() + std::size_t(kTile + i) * kRawWidth + kTile, std::size_t(image.paddedWidth()) * 2);
        benchmark::DoNotOptimize(image.data16());
    }
    perPixel(state, double(image.paddedWidth()) * image.paddedHeight());
}
BENCHMARK(BM_RawFill_FlatCopyPeer);

void BM_BufferedPointer_Increment(benchmark::State &state)
{
    TBufferedPointer<unsigned short> data = rawData();
    for (auto _ : state) {
        // A fresh copy each iteration starts again at the first element, as the increments move
        // the cursor and not data.
        TBufferedPointer<unsigned short> cursor = data;
        // 64 bits are needed: the 48 full cycles of 0 to 65535 add up to 103077642240.
        uint64_t sum = 0;
        for (std::size_t i = 0; i < cursor.size(); ++i, ++cursor)
            sum += *cursor;
        benchmark::DoNotOptimize(sum);
    }
    perPixel(state, double(data.size()));
}
BENCHMARK(BM_BufferedPointer_Increment);

void BM_BufferedPointer_SpanPointers(benchmark::State &state)
{
    TBufferedPointer<unsigned short> data = rawData();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (std::size_t row = 0; row < std::size_t(kRawRows); ++row) {
            // The seek must come before the conversion to a plain pointer, which is taken at the
            // current position. The pointer is then used for one row of kRawWidth samples and
            // fetched anew for the next.
            data.seekSpan(row);
            const unsigned short *line = data;
            for (int x = 0; x < kRawWidth; ++x)
                sum += line[x];
        }
        benchmark::DoNotOptimize(sum);
    }
    perPixel(state, double(data.size()));
}
BENCHMARK(BM_BufferedPointer_SpanPointers);

void BM_BufferedPointer_FlatArrayPeer(benchmark::State &state)
{
    std::vector<unsigned short> flat(std::size_t(kRawWidth) * kRawRows);
    std::iota(flat.begin(), flat.end(), 0);
    for (auto _ : state) {
        uint64_t sum = 0;
        // Sums the same values as the two buffered reads, so the difference in rate is the cost of
        // access alone.
        for (const unsigned short v : flat)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    perPixel(state, double(flat.size()));
}
BENCHMARK(BM_BufferedPointer_FlatArrayPeer);

} // namespace
