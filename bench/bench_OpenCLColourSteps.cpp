// The OpenCL camera-to-working-space (matrix), highlight, sharpen, demosaic and raw noise kernels per
// padded 256- and 512-px tile on the machine's OpenCL device (PoCL's CPU device here, with every
// core), launch and wait included, beside their CPU steps on one thread: the matrix path with the
// camera's tone table, the highlight recovery, the sharpening's SSE form, the gradient demosaicer
// and the raw noise passes, on the same samples.

#include "BenchOpenCL.h"
#include "CImage.h"
#include "CLKernelStep.h"
#include "CLManager.h"
#include "CameraToneCurve.h"
#include "Demosaic.h"
#include "DemosaicCLFilter.h"
#include "HighlightFilterCL.h"
#include "HighlightKernel.h"
#include "MImage.h"
#include "MatrixKernelCL.h"
#include "RawNoiseCLFilter.h"
#include "SharpenFilterCL.h"
#include "TonnixConversion.h"
#include "TonnixParam.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using lumorabench::openCLManager;
using lumorabench::openCLReady;

// Camera codes on 16383 with a fifth of them over white, as a host tile and as the float tile.
struct Tiles {
    // Each benchmark times one processing step on a whole padded tile, either as an OpenCL kernel
    // or as its CPU counterpart. The samples come from generators with fixed seeds, so both sides
    // of a pair see the same pixels. The kernel benchmarks prepare tiles, filter, output and
    // arguments first and pass them to launchAndWait, which holds the timed loop. CPU steps that
    // overwrite their input put the samples back with the timer paused. The registrations at the
    // end choose the sizes and variants that the functions read through state.range.
    explicit Tiles(int tile) : host(1, tile, tile, 3, 2, true, 4)
    {
        std::mt19937 rng(7);
        // White is 16383, so 3617 of the 20001 possible codes, about 18 %, lie above it; on the
        // float tile the highest becomes 20000 / 16383, about 1.22.
        std::uniform_int_distribution<int> code(0, 20000);
        // A padding of 4 on both sides makes a 256-pixel tile 264 wide. The device image has this
        // full side as its plain size, so a range over its width and height takes in the padding.
        const int side = tile + 8;
        device = std::make_unique<CImage>(side, side, 3, 4, true, Host);
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const auto v = uint16_t(code(rng));
                    original.push_back(v);
                    // The host image is addressed through its own row and plane strides, while the
                    // device rows are packed: at side 264, x = 3, y = 2 is word 531 of its plane.
                    host.data16()[c * host.planeWords() + std::ptrdiff_t(y) * host.rowWords() + x] = v;
                    device->data<float>()[uint32_t(c) * device->planePixels() + uint32_t(y * side + x)] =
                        float(v) * (1.0f / 16383.0f);
                }
    }
    // The saved codes are read back by a running index alone, so the loops must nest as in the
    // constructor: plane, row, column. A 256-pixel tile has 3 x 264 x 264 = 209088 of them.
    void restoreHost()
    {
        const int side = host.paddedWidth();
        size_t i = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    host.data16()[c * host.planeWords() + std::ptrdiff_t(y) * host.rowWords() + x] = original[i++];
    }
    MImage host;
    std::unique_ptr<CImage> device;
    std::vector<uint16_t> original;
};

FMatrixType cameraMatrix()
{
    FMatrixType m{};
    // Each row sums to 1, so a row applied to three equal channels returns the same value. The
    // negative terms can push strong colours below zero or above white.
    const float values[3][3] = {{1.62f, -0.41f, -0.21f}, {-0.17f, 1.35f, -0.18f}, {0.02f, -0.33f, 1.31f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = values[r][c];
    return m;
}

// The same arguments serve every iteration. The callers pass an output image separate from the
// input, so nothing has to be restored between launches.
void launchAndWait(benchmark::State &state, CLKernelStep &step, const CLRange &range, const CLKernelArgs &args)
{
    cl_command_queue queue = openCLManager()->queue(0)->queue();
    for (auto _ : state) {
        cl_event event = nullptr;
        // SkipWithError does not leave the loop by itself, hence the return. A failed launch
        // yields no event to release.
        if (step.enqueue(queue, range, args, 0, nullptr, &event) != CL_SUCCESS) {
            state.SkipWithError("launch failed");
            return;
        }
        // Enqueueing only queues the kernel; without this wait the loop would time the launch and
        // not the work.
        clWaitForEvents(1, &event);
        // The caller owns the event that the launch returns, so skipping the release would leak
        // one per iteration.
        clReleaseEvent(event);
    }
}

void BM_MatrixKernelCL(benchmark::State &state)
{
    if (!openCLReady(state))
        return;
    Tiles tiles(int(state.range(0)));
    CLKernelStep step(QString::fromLatin1(matrixcl::kSource), matrixcl::kKernel, QStringLiteral("bench"));
    const uint16_t *lut = CameraToneCurve::instance()->curve(10)->lut();
    cl_int status = CL_SUCCESS;
    // The table is copied into the buffer at creation, so the device never writes through the
    // pointer whose const is cast away. The copy reads 65536 entries of 2 bytes, one for each
    // 16-bit code, and the curve must hold that many.
    cl_mem table = clCreateBuffer(openCLManager()->context_p(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                  65536 * sizeof(uint16_t), const_cast<uint16_t *>(lut), &status);
    std::unique_ptr<CImage> out(CImage::create(tiles.device.get(), Host, 2));
    launchAndWait(state, step, matrixcl::workItems(*tiles.device),
                  matrixcl::arguments(*out, *tiles.device, cameraMatrix(), 1, table, 65535.0f));
    // The kernel arguments refer to this buffer, so it must outlive the last launch. launchAndWait
    // returns here after a failed launch too, so both paths release it.
    clReleaseMemObject(table);
}

void BM_MatrixStepCpu(benchmark::State &state)
{
    const int tile = int(state.range(0));
    Tiles tiles(tile);
    const uint16_t *lut = CameraToneCurve::instance()->curve(10)->lut();
    for (auto _ : state) {
        // The matrix step writes over its input. Without the restore, the second iteration would
        // convert samples that were already converted; the pause keeps the copying out of the
        // figure.
        state.PauseTiming();
        tiles.restoreHost();
        state.ResumeTiming();
        // The size passed is the padded one, tile + 8, so the CPU covers as many pixels as the
        // device tile holds.
        CTonnixConversion::matrixLinearRgbToRgb_P16(&tiles.host, cameraMatrix(), lut, 16383, 65535, tile + 8, tile + 8);
    }
}

void BM_HighlightKernelCL(benchmark::State &state)
{
    if (!openCLReady(state))
        return;
    Tiles tiles(int(state.range(0)));
    HighlightFilterCL filter;
    std::unique_ptr<CImage> out(CImage::create(tiles.device.get(), Host));
    launchAndWait(state, filter.kernelStep(),
                  CLRange(size_t(tiles.device->width()), size_t(tiles.device->height())),
                  HighlightFilterCL::arguments(*out, *tiles.device, float(highlightkernel::strengthFromRange(35))));
}

void BM_HighlightStepCpu(benchmark::State &state)
{
    Tiles tiles(int(state.range(0)));
    const double strength = highlightkernel::strengthFromRange(35);
    for (auto _ : state) {
        state.PauseTiming();
        tiles.restoreHost();
        state.ResumeTiming();
        // Source and destination are the same image, which is why the samples are restored before
        // each call.
        highlightkernel::recoverHighlights(tiles.host, tiles.host, strength);
    }
}

void BM_SharpenKernelCL(benchmark::State &state)
{
    if (!openCLReady(state))
        return;
    Tiles tiles(int(state.range(0)));
    // The second benchmark argument picks the kernel: 1 for the local memory form, 0 for the plain
    // one.
    const SharpenFilterCL filter(state.range(1) ? SharpenFilterCL::LocalMemory : SharpenFilterCL::Plain);
    std::unique_ptr<CImage> out(CImage::create(tiles.device.get(), Host, 2));
    launchAndWait(state, filter.kernelStep(), filter.range(*tiles.device),
                  filter.arguments(*out, *tiles.device, 0, 150, 6, 65535.0f));
}

void BM_SharpenStepCpu(benchmark::State &state)
{
    const int tile = int(state.range(0));
    Tiles tiles(tile);
    // The result goes to an image of its own, so this loop needs neither a restore nor a pause.
    MImage out(1, tile, tile, 3, 2, true, 4);
    for (auto _ : state)
        SharpenFilter::sharpenImage(tiles.host, out, 0, 150, 6, true);
}

// A raw tile's mosaic of 16-bit codes on 16383, as the host's raw image (pad 8) and as the device's
// raw buffer of the same padded size; the host image can be put back after a step that works in
// place.
struct RawTiles {
    // sample(x, y, rng): the code at a place of the padded window.
    RawTiles(int tile, const std::function<uint16_t(int, int, std::mt19937 &)> &sample)
        : host(1, tile, tile, 1, 2, true, 8)
    {
        // The raw padding is 8 on both sides: a 256-pixel tile becomes 272 wide.
        const int side = tile + 16;
        device = std::make_unique<CImage>(side, side, 1, 2, true, Host);
        std::mt19937 rng(11);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // A sample function may draw from the generator a different number of times at
                // each place, so the row-by-row visiting order is part of what makes the mosaic
                // repeatable.
                const uint16_t code = sample(x, y, rng);
                original.push_back(code);
                device->data<uint16_t>()[uint32_t(y * side + x)] = code;
            }
        restoreHost();
    }
    // A single flat copy, which relies on the host's rows lying end to end at the padded width.
    void restoreHost() { std::copy(original.begin(), original.end(), host.data16()); }
    MImage host;
    std::unique_ptr<CImage> device;
    std::vector<uint16_t> original;
};

// Smooth, striped and noisy parts, for the demosaic.
RawTiles demosaicMosaic(int tile)
{
    return RawTiles(tile, [](int x, int y, std::mt19937 &rng) {
        // Blocks of 48 x 40 pixels cycle through the three patterns. At (100, 50) the sum is 2 +
        // 1, so band 0, and the ramp gives 2000 + 1000 + 250 = 3250.
        const int band = (x / 48 + y / 40) % 3;
        return uint16_t(band == 0 ? 2000 + 10 * x + 5 * y
                        : band == 1 ? ((x / 5) % 2 ? 12000 : 1500)
                                    : std::uniform_int_distribution<int>(0, 16383)(rng));
    });
}

// A ramp with noise and hot sites, for the raw noise passes.
RawTiles noisyMosaic(int tile)
{
    return RawTiles(tile, [](int x, int y, std::mt19937 &rng) {
        // Sites with odd x + y are raised by 700, like one colour on a Bayer mosaic's diagonals.
        // Without noise the largest value on a 512-pixel tile is 2000 + 3 x 527 + 700 = 4281, so
        // the hot sites at 16000 stand far out.
        double v = 2000.0 + 3.0 * x + ((x + y) & 1) * 700.0 + std::normal_distribution<double>(0.0, 40.0)(rng);
        // About one site in 97 turns hot, some 760 on a padded 256-pixel tile.
        if (rng() % 97 == 0)
            v = 16000.0;
        return uint16_t(std::clamp(v, 0.0, 16383.0));
    });
}

void BM_DemosaicKernelCL(benchmark::State &state)
{
    if (!openCLReady(state))
        return;
    const int tile = int(state.range(0));
    RawTiles mosaic = demosaicMosaic(tile);
    const DemosaicCLFilter filter(state.range(1) ? DemosaicCLFilter::Kernel16 : DemosaicCLFilter::Kernel8);
    // The output has a padding of 4 against the mosaic's 8, which leaves the interpolation 4 more
    // raw pixels on every side: 264 from 272.
    CImage out(tile + 8, tile + 8, 3, 4, true, Host);
    launchAndWait(state, *filter.kernelStep(), DemosaicCLFilter::workItems(filter.variant(), out.width(), out.height()),
                  DemosaicCLFilter::arguments(out, *mosaic.device, 1, 0, 85.0f / 16383.0f));
}

void BM_DemosaicStepCpu(benchmark::State &state)
{
    const int tile = int(state.range(0));
    RawTiles mosaic = demosaicMosaic(tile);
    MImage out(1, tile, tile, 3, 2, true, 4);
    for (auto _ : state) {
        // As the step does: a gradient image per tile, then the interpolation.
        MImage gradient(1, tile, tile, 2, 2, true, 8);
        CDemosaic demosaicer;
        // calcD has to come first: it fills the gradient image that the interpolation takes.
        demosaicer.calcD(&mosaic.host, &gradient);
        demosaicer.rawInterpPlanar(&out, &mosaic.host, &gradient, 1, 0);
    }
}

// Both raw noise benchmarks copy these settings and change only the enabled flag, so their
// strengths stay equal.
constexpr RawNoiseFilter::Smoothing kRawSmoothing{true, 400, 200};

// Arguments: tile size, variant (2 Kernel16, 1 Kernel8, 0 plain), smoothing.
void BM_RawNoiseKernelCL(benchmark::State &state)
{
    if (!openCLReady(state))
        return;
    RawTiles tiles = noisyMosaic(int(state.range(0)));
    // The argument is cast straight to the enum, so the numbers in the registration must follow
    // the enum's values.
    const RawNoiseCLFilter filter(RawNoiseCLFilter::Variant(state.range(1)));
    RawNoiseFilter::Smoothing smoothing = kRawSmoothing;
    smoothing.enabled = state.range(2) != 0;
    std::unique_ptr<CImage> out(CImage::create(tiles.device.get(), Host, 4));
    launchAndWait(state, filter.kernelStep(), RawNoiseCLFilter::range(filter.variant(), out->width(), out->height()),
                  RawNoiseCLFilter::arguments(*out, *tiles.device, 1, 0, smoothing));
}

// Arguments: tile size, smoothing.
void BM_RawNoiseStepCpu(benchmark::State &state)
{
    RawTiles tiles = noisyMosaic(int(state.range(0)));
    RawNoiseFilter::Smoothing smoothing = kRawSmoothing;
    smoothing.enabled = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        tiles.restoreHost();
        state.ResumeTiming();
        RawNoiseFilter::process(tiles.host, 1, 0, smoothing);
    }
}

} // namespace

// Wall time is used for the kernels because they run on the OpenCL device's threads, which the
// calling thread's CPU time would miss.
BENCHMARK(BM_DemosaicKernelCL)->ArgsProduct({{256, 512}, {1, 0}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DemosaicStepCpu)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
// The lists follow the order of state.range(0), (1) and (2); 2 x 3 x 2 makes twelve runs.
BENCHMARK(BM_RawNoiseKernelCL)->ArgsProduct({{256, 512}, {2, 1, 0}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawNoiseStepCpu)->ArgsProduct({{256, 512}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SharpenKernelCL)->ArgsProduct({{256, 512}, {1, 0}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SharpenStepCpu)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatrixKernelCL)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MatrixStepCpu)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighlightKernelCL)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HighlightStepCpu)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);
