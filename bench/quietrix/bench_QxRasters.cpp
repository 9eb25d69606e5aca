#include "JCPUInfo.h"
#include "JColorRasters.h"
#include "JImageAdapter.h"
#include "JIncrRaster.h"
#include "JVarianceRasters.h"
#include "JWaveletRasters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The noise engine's row kernels on one thread, as megapixels a second per core: each pulls
// every row of a 1024 x 256 band through the raster (its source's rows computed once, as in
// the denoiser), on the vector path and the plain one, beside a memcpy of the same floats.
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 256;

const std::vector<float> &band()
{
    static const std::vector<float> values = [] {
        std::mt19937 generator(28);
        std::uniform_real_distribution<float> distribution(0.0f, 1.0f);
        std::vector<float> v(std::size_t(kWidth) * kHeight);
        for (float &x : v)
            x = distribution(generator);
        return v;
    }();
    return values;
}

// Rows served from the band.
class BandRaster : public JIncrRaster
{
public:
    BandRaster() : JIncrRaster(kWidth, kHeight) {}
    void refDependencies(int) override {}
    void computeScanline(int row, float *out) override
    {
        std::memcpy(out, band().data() + std::ptrdiff_t(row) * kWidth, kWidth * sizeof(float));
    }
};

class DiscardingImage : public JImageAdapter
{
public:
    int width() override { return kWidth; }
    int height() override { return kHeight; }
    void getRow(int, int, int, JPixel *) override {}
    void putRow(int, int, int, JPixel *pixels) override { benchmark::DoNotOptimize(pixels); }
};

void pullAllRows(JIncrRaster &raster)
{
    for (int y = 0; y < raster.height(); ++y)
        raster.refScanline(y);
    for (int y = 0; y < raster.height(); ++y) {
        benchmark::DoNotOptimize(raster.getScanline(y));
        raster.unrefScanline(y);
    }
}

template <typename MakeRaster>
void runRaster(benchmark::State &state, bool vector, MakeRaster make)
{
    JCPUInfo::setVectorPathsForTesting(vector);
    for (auto _ : state) {
        BandRaster source;
        auto raster = make(source);
        pullAllRows(*raster);
    }
    JCPUInfo::setVectorPathsForTesting(true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_DirectedBlurStep1(benchmark::State &state)
{
    runRaster(state, state.range(0), [](JIncrRaster &s) { return std::make_unique<JIncrRaster_DirectedBlur>(s, 1); });
}
void BM_DirectedBlurStep8(benchmark::State &state)
{
    runRaster(state, state.range(0), [](JIncrRaster &s) { return std::make_unique<JIncrRaster_DirectedBlur>(s, 8); });
}
void BM_Variance9x9(benchmark::State &state)
{
    runRaster(state, state.range(0), [](JIncrRaster &s) { return std::make_unique<JIncrRaster_Variance>(s, 4); });
}
void BM_VarianceStepAbs5x5Step3(benchmark::State &state)
{
    runRaster(state, state.range(0),
              [](JIncrRaster &s) { return std::make_unique<JIncrRaster_VarianceStepAbs>(s, 2, 3); });
}

void BM_ToRGB(benchmark::State &state)
{
    JCPUInfo::setVectorPathsForTesting(state.range(0));
    DiscardingImage image;
    for (auto _ : state) {
        BandRaster y, cr, cb;
        JIncrRaster_ToRGB sink(y, cr, cb, &image, 0, kWidth - 1, 0);
        pullAllRows(sink);
    }
    JCPUInfo::setVectorPathsForTesting(true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// The floor: the band's floats copied once, as the source raster alone does.
void BM_MemcpyBand(benchmark::State &state)
{
    std::vector<float> out(band().size());
    for (auto _ : state) {
        std::memcpy(out.data(), band().data(), out.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

} // namespace

// Argument 1: vector path, 0: plain path.
BENCHMARK(BM_DirectedBlurStep1)->Arg(1)->Arg(0);
BENCHMARK(BM_DirectedBlurStep8)->Arg(1)->Arg(0);
BENCHMARK(BM_Variance9x9)->Arg(1)->Arg(0);
BENCHMARK(BM_VarianceStepAbs5x5Step3)->Arg(1)->Arg(0);
BENCHMARK(BM_ToRGB)->Arg(1)->Arg(0);
BENCHMARK(BM_MemcpyBand);
