// The OpenCL demosaic step on the machine's OpenCL (PoCL in CI): the kernel choice by device
// limits (also through the fake OpenCL layer), both kernels forced on the device against a host
// float reference of their own arithmetic, its fidelity beside the CPU demosaicer on synthetic
// scenes and a corpus DNG, and its tiles: no queue, a queue, a launch that fails.

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLStepTestSupport.h"
#include "CorpusMosaic.h"
#include "Demosaic.h"
#include "DemosaicCLFilter.h"
#include "DemosaicFilter.h"
#include "DemosaicScenes.h"
#include "MImage.h"
#include "Pipes.h"
#include "ReaderDoubles.h"
#include "TestSupport.h"
#include "TileRunTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace demosaiccltest {

using demosaicscenes::kPi;
using demosaicscenes::Scene;

// The kernel's constants.
constexpr float kTapNear = 1.26953125f;
constexpr float kTapFar = 0.140625f;
constexpr float kScale = 1.0f / 16383.0f;
constexpr int kBorder = 4; // the source reaches this far past the output on every side

// Three planes of floats, width x height.
struct Planes {
    int width = 0, height = 0;
    std::vector<float> planes[3];
    float at(int c, int x, int y) const { return planes[c][std::size_t(y) * width + x]; }
};

// The kernel's arithmetic, written from its description, over a whole source of sw x sh floats:
// output (x, y) is the demosaic at source (x + 4, y + 4), every value formed in the kernel's order.
Planes reference(const std::vector<float> &source, int sw, int sh, int grx, int gry, float threshold)
{
    const auto P = [&](int x, int y) { return source[std::size_t(y) * sw + x]; };
    const auto index = [&](int x, int y) { return std::size_t(y) * sw + x; };
    std::vector<float> gh(source.size(), 0.0f), gv(source.size(), 0.0f);
    const float cutoff = 800.0f / 16383.0f;
    for (int y = 2; y <= sh - 3; ++y)
        for (int x = 2; x <= sw - 3; ++x) {
            const float a = P(x, y), w1 = P(x - 1, y), e1 = P(x + 1, y), n1 = P(x, y - 1), s1 = P(x, y + 1);
            const float dx = std::fabs(-kTapFar * P(x - 2, y) + kTapNear * w1 - kTapNear * e1 + kTapFar * P(x + 2, y));
            const float dy = std::fabs(-kTapFar * P(x, y - 2) + kTapNear * n1 - kTapNear * s1 + kTapFar * P(x, y + 2));
            if (dx + dy < cutoff) {
                gh[index(x, y)] = dx;
                gv[index(x, y)] = dy;
            } else {
                gh[index(x, y)] = dx + std::fabs(2.0f * a - w1 - e1);
                gv[index(x, y)] = dy + std::fabs(2.0f * a - n1 - s1);
            }
        }
    // Three-sums: H along the row, V down the column.
    std::vector<float> hs(source.size(), 0.0f), vs(source.size(), 0.0f);
    for (int y = 2; y <= sh - 3; ++y)
        for (int x = 3; x <= sw - 4; ++x)
            hs[index(x, y)] = gh[index(x - 1, y)] + gh[index(x, y)] + gh[index(x + 1, y)];
    for (int y = 3; y <= sh - 4; ++y)
        for (int x = 2; x <= sw - 3; ++x)
            vs[index(x, y)] = gv[index(x, y - 1)] + gv[index(x, y)] + gv[index(x, y + 1)];
    const auto boxX = [&](int x, int y) { return hs[index(x, y - 1)] + hs[index(x, y)] + hs[index(x, y + 1)]; };
    const auto boxY = [&](int x, int y) { return vs[index(x - 1, y)] + vs[index(x, y)] + vs[index(x + 1, y)]; };
    const auto isGreen = [&](int x, int y) { return ((x + grx) & 1) == ((y + gry) & 1); };

    std::vector<float> green(source.size(), 0.0f);
    for (int y = 3; y <= sh - 4; ++y)
        for (int x = 3; x <= sw - 4; ++x) {
            if (isGreen(x, y)) {
                green[index(x, y)] = P(x, y);
                continue;
            }
            const float xg = boxX(x, y), yg = boxY(x, y);
            const float h = P(x - 1, y) + P(x + 1, y), v = P(x, y - 1) + P(x, y + 1);
            green[index(x, y)] = std::fabs(xg - yg) < threshold ? (h + v) * 0.25f : xg > yg ? v * 0.5f : h * 0.5f;
        }
    const auto G = [&](int x, int y) { return green[index(x, y)]; };
    const auto along = [&](int x, int y, int dx, int dy) {
        const float correction = 2.0f * G(x, y) - G(x - dx, y - dy) - G(x + dx, y + dy);
        return (correction + (P(x - dx, y - dy) + P(x + dx, y + dy))) * 0.5f;
    };
    const auto diagonal = [&](int x, int y) {
        const float base = (P(x - 1, y - 1) + P(x + 1, y - 1) + P(x - 1, y + 1) + P(x + 1, y + 1)) * 0.25f;
        const float h = 2.0f * G(x, y) - G(x - 1, y) - G(x + 1, y);
        const float v = 2.0f * G(x, y) - G(x, y - 1) - G(x, y + 1);
        const float xg = boxX(x, y), yg = boxY(x, y);
        const float correction = std::fabs(xg - yg) < threshold ? (h + v) * 0.25f : xg > yg ? h * 0.5f : v * 0.5f;
        return base + correction;
    };

    Planes out;
    out.width = sw - 2 * kBorder;
    out.height = sh - 2 * kBorder;
    for (auto &plane : out.planes)
        plane.resize(std::size_t(out.width) * out.height);
    for (int oy = 0; oy < out.height; ++oy)
        for (int ox = 0; ox < out.width; ++ox) {
            const int x = ox + kBorder, y = oy + kBorder;
            const bool redRow = ((y + gry) & 1) == 0;
            float r, b;
            if (isGreen(x, y)) {
                r = redRow ? along(x, y, 1, 0) : along(x, y, 0, 1);
                b = redRow ? along(x, y, 0, 1) : along(x, y, 1, 0);
            } else if (redRow) {
                r = P(x, y);
                b = diagonal(x, y);
            } else {
                r = diagonal(x, y);
                b = P(x, y);
            }
            const std::size_t at = std::size_t(oy) * out.width + ox;
            out.planes[0][at] = std::max(r, 0.0f);
            out.planes[1][at] = G(x, y);
            out.planes[2][at] = std::max(b, 0.0f);
        }
    return out;
}

// A mosaic with smooth, striped and noisy patches, so that every branch of the kernel is taken
// and some values pass white: sample (x, y) of a source image.
uint16_t patchworkSample(int x, int y, unsigned seed)
{
    const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u) ^ (seed * 83492791u);
    const unsigned mixed = (hash ^ (hash >> 13)) * 2654435761u;
    switch ((x / 48 + y / 40) % 4) {
    case 0: return uint16_t(3000 + x * 3 + y * 2 + int(mixed % 3));
    case 1: return uint16_t((x / 5) % 2 ? 12000 + int(mixed % 50) : 2000);
    case 2: return uint16_t((y / 7) % 2 ? 15000 : 500 + int(mixed % 20));
    default: return uint16_t(mixed >> 16);
    }
}

// A one-plane source of the given side and sample format holding f(x, y) (16-bit codes; floats
// as code / 16383), and the floats the kernel reads from it.
std::unique_ptr<CImage> sourceImage(int side, int bytes, const std::function<uint16_t(int, int)> &f,
                                    std::vector<float> &floats)
{
    auto image = std::make_unique<CImage>(side, side, 1, bytes, true, Host);
    floats.assign(std::size_t(side) * side, 0.0f);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint16_t code = f(x, y);
            const std::size_t at = std::size_t(y) * side + x;
            floats[at] = float(code) * kScale;
            if (bytes == 2)
                image->data<uint16_t>()[at] = code;
            else
                image->data<float>()[at] = floats[at];
        }
    return image;
}

class DemosaicKernelTest : public filtertest::KernelTest
{
protected:
    void launch(const DemosaicCLFilter &filter, const CImage &destination, const CImage &source, int grx, int gry,
                float threshold)
    {
        ASSERT_EQ(filtertest::launchAndWait(
                      *filter.kernelStep(),
                      DemosaicCLFilter::workItems(filter.variant(), destination.width(), destination.height()),
                      DemosaicCLFilter::arguments(destination, source, grx, gry, threshold)),
                  CL_SUCCESS);
    }

    // Plane c of a 16-bit output image as integers.
    static int code(const CImage &image, int c, int x, int y)
    {
        return image.data<uint16_t>()[uint32_t(c) * image.planePixels() + uint32_t(y) * image.rowPixels() + uint32_t(x)];
    }
    static float value(const CImage &image, int c, int x, int y)
    {
        return image.data<float>()[uint32_t(c) * image.planePixels() + uint32_t(y) * image.rowPixels() + uint32_t(x)];
    }

};

// PSNR of three planes against a reference over width x height, with 16383 as the peak; 99 dB
// stands for identical.
double psnr(const std::function<double(int, int, int)> &ours, const std::function<double(int, int, int)> &truth,
            int width, int height)
{
    double squares = 0;
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double e = ours(c, x, y) - truth(c, x, y);
                squares += e * e;
            }
    if (squares == 0)
        return 99.0;
    return std::min(99.0, 10 * std::log10(16383.0 * 16383.0 / (squares / (3.0 * width * height))));
}

} // namespace demosaiccltest

using demosaiccltest::DemosaicKernelTest;

// Devices with 20736 bytes of local memory and groups of 256 take the 16 x 16 kernel, those with
// 6400 and 64 the 8 x 8 one, others none. Work sizes: a group per 26 (or 10) output pixels.
TEST(DemosaicCLVariantTable, ByLocalMemoryAndGroupSize)
{
    struct Case {
        cl_ulong localMemory;
        uint32_t group;
        DemosaicCLFilter::Variant variant;
    };
    for (const Case &c : {Case{32768, 256, DemosaicCLFilter::Kernel16}, Case{20736, 256, DemosaicCLFilter::Kernel16},
                          Case{20735, 256, DemosaicCLFilter::Kernel8}, Case{65536, 128, DemosaicCLFilter::Kernel8},
                          Case{8192, 64, DemosaicCLFilter::Kernel8}, Case{6400, 64, DemosaicCLFilter::Kernel8},
                          Case{6399, 1024, DemosaicCLFilter::NoKernel}, Case{65536, 63, DemosaicCLFilter::NoKernel}}) {
        EXPECT_EQ(DemosaicCLFilter::variantFor(c.localMemory, c.group), c.variant) << c.localMemory << " / " << c.group;
    }
    struct Range {
        DemosaicCLFilter::Variant variant;
        int width, height;
        size_t global[2], group;
    };
    for (const Range &r : {Range{DemosaicCLFilter::Kernel16, 264, 264, {176, 176}, 16},
                           Range{DemosaicCLFilter::Kernel8, 264, 264, {216, 216}, 8},
                           Range{DemosaicCLFilter::Kernel16, 520, 520, {320, 320}, 16},
                           Range{DemosaicCLFilter::Kernel8, 520, 30, {416, 24}, 8}}) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height << " kernel " << r.variant);
        const CLRange range = DemosaicCLFilter::workItems(r.variant, r.width, r.height);
        EXPECT_EQ(range.dimensions, 2u);
        EXPECT_EQ(range.sizes[0], r.global[0]);
        EXPECT_EQ(range.sizes[1], r.global[1]);
        EXPECT_EQ(range.group[0], r.group);
        EXPECT_EQ(range.group[1], r.group);
    }
}

// The limits a device reports reach the table through the manager's queue: a fake device with
// 32 KiB and 256 takes the 16 x 16 kernel, 8 KiB and 64 the 8 x 8 one, less none.
TEST(DemosaicCLVariantTable, FromTheDevicesReportedLimits)
{
    class LimitedDevice : public cltest::FakeCL
    {
    public:
        LimitedDevice(cl_ulong localMemory, size_t group)
            : FakeCL({{"V", "OpenCL 1.2", {{"GPU", CL_DEVICE_TYPE_GPU}}}}), m_localMemory(localMemory), m_group(group)
        {
        }
        cl_int getDeviceInfo(cl_device_id id, cl_device_info name, size_t size, void *value, size_t *sizeRet) override
        {
            const auto answer = [&](const auto v) {
                if (sizeRet)
                    *sizeRet = sizeof v;
                if (value)
                    std::memcpy(value, &v, std::min(size, sizeof v));
                return CL_SUCCESS;
            };
            if (name == CL_DEVICE_LOCAL_MEM_SIZE)
                return answer(m_localMemory);
            if (name == CL_DEVICE_MAX_WORK_GROUP_SIZE)
                return answer(m_group);
            return FakeCL::getDeviceInfo(id, name, size, value, sizeRet);
        }

    private:
        cl_ulong m_localMemory;
        size_t m_group;
    };
    struct Case {
        cl_ulong localMemory;
        size_t group;
        DemosaicCLFilter::Variant variant;
    };
    for (const Case &c : {Case{32768, 256, DemosaicCLFilter::Kernel16}, Case{8192, 64, DemosaicCLFilter::Kernel8},
                          Case{4096, 64, DemosaicCLFilter::NoKernel}, Case{8192, 32, DemosaicCLFilter::NoKernel}}) {
        SCOPED_TRACE(testing::Message() << c.localMemory << " / " << c.group);
        LimitedDevice device(c.localMemory, c.group);
        cltest::TestSettings settings({{"/Preferences/OpenCL/Enabled", true}});
        CLManager::Options options;
        options.api = &device;
        options.settings = settings.get();
        options.tileWidth = 256;
        options.tilePad = 4;
        CLManager manager(options);
        ASSERT_TRUE(manager.initialized());
        const CommandQueue *queue = manager.queue(0);
        EXPECT_EQ(DemosaicCLFilter::variantFor(queue->ldsSize(), queue->maxWorkItemCount()), c.variant);
    }
}

// Each kernel, forced, equals the host reference of its arithmetic over whole tiles of 256 and
// 512 pixels (outputs 264 and 520, their edges included) for 16-bit and float sources and outputs
// in every colour-filter phase. Nothing past the output is written and a rerun gives the same bits.
TEST_F(DemosaicKernelTest, EachKernelEqualsHostFloatReference)
{
    const float threshold = 85.0f / 16383.0f;
    int phase = 0;
    for (const auto variant : {DemosaicCLFilter::Kernel16, DemosaicCLFilter::Kernel8}) {
        const DemosaicCLFilter filter(variant);
        ASSERT_TRUE(filter.kernelStep() && filter.kernelStep()->ready());
        for (int tile : {256, 512}) {
            const int side = tile + 16;
            for (int sourceBytes : {2, 4}) {
                std::vector<float> floats;
                const std::unique_ptr<CImage> source = demosaiccltest::sourceImage(
                    side, sourceBytes, [&](int x, int y) { return demosaiccltest::patchworkSample(x, y, unsigned(tile)); },
                    floats);
                for (int bytes : {4, 2}) {
                    const int grx = phase & 1, gry = (phase >> 1) & 1;
                    ++phase;
                    SCOPED_TRACE(testing::Message() << "kernel " << variant << ", tile " << tile << ", source "
                                                    << sourceBytes << " bytes, output " << bytes << " bytes, phase "
                                                    << grx << gry);
                    const demosaiccltest::Planes want = demosaiccltest::reference(floats, side, side, grx, gry, threshold);
                    std::unique_ptr<CImage> out = std::make_unique<CImage>(tile + 8, tile + 8, 3, bytes, true, Host);
                    auto *raw = out->data<unsigned char>();
                    const uint32_t end = out->clBuffer()->size();
                    std::fill(raw, raw + end, 0xA5);
                    launch(filter, *out, *source, grx, gry, threshold);
                    EXPECT_TRUE(std::all_of(raw + out->size(), raw + end, [](unsigned char v) { return v == 0xA5; }))
                        << "written past the output";
                    int bad = 0;
                    for (int c = 0; c < 3 && bad < 5; ++c)
                        for (int y = 0; y < want.height && bad < 5; ++y)
                            for (int x = 0; x < want.width && bad < 5; ++x) {
                                const float expected = want.at(c, x, y);
                                if (bytes == 4) {
                                    const float got = value(*out, c, x, y);
                                    if (std::fabs(got - expected) > 1e-6f * std::max(1.0f, std::fabs(expected))) {
                                        ADD_FAILURE() << x << ", " << y << " plane " << c << ": " << got << " != " << expected;
                                        ++bad;
                                    }
                                } else {
                                    const int wantCode = int(std::clamp(std::nearbyint(expected * 16383.0f), 0.0f, 65535.0f));
                                    if (code(*out, c, x, y) != wantCode) {
                                        ADD_FAILURE() << x << ", " << y << " plane " << c << ": " << code(*out, c, x, y)
                                                      << " != " << wantCode;
                                        ++bad;
                                    }
                                }
                            }
                    const std::vector<unsigned char> first(raw, raw + out->size());
                    launch(filter, *out, *source, grx, gry, threshold);
                    EXPECT_TRUE(std::equal(first.begin(), first.end(), raw)) << "rerun differs";
                }
            }
        }
    }
}

// A 16-bit sample of 16383 reads as 1.0 and an output of 1.0 writes 16383: flat white comes back
// as 1.0 in every plane from 16-bit samples, and as 16383 from floats of 1.0.
TEST_F(DemosaicKernelTest, SixteenThreeEightyThreeIsOne)
{
    const DemosaicCLFilter filter(DemosaicCLFilter::Kernel16);
    ASSERT_TRUE(filter.kernelStep()->ready());
    struct Case {
        int sourceBytes, outputBytes;
    };
    for (const Case &c : {Case{2, 4}, Case{4, 2}}) {
        SCOPED_TRACE(testing::Message() << c.sourceBytes << " bytes in, " << c.outputBytes << " out");
        std::vector<float> floats;
        const auto source = demosaiccltest::sourceImage(272, c.sourceBytes, [](int, int) { return uint16_t(16383); }, floats);
        ASSERT_EQ(floats[0], 1.0f);
        CImage out(264, 264, 3, c.outputBytes, true, Host);
        launch(filter, out, *source, 1, 0, 85.0f / 16383.0f);
        for (int k = 0; k < 3; ++k)
            for (const auto &[x, y] : {std::pair{0, 0}, std::pair{131, 77}, std::pair{263, 263}}) {
                if (c.outputBytes == 4) {
                    EXPECT_EQ(value(out, k, x, y), 1.0f) << x << ", " << y;
                } else {
                    EXPECT_EQ(code(out, k, x, y), 16383) << x << ", " << y;
                }
            }
    }
}

// Beside the CPU demosaicer on synthetic scenes rendered to a mosaic: the PSNR of each against the
// true scene, and of the kernel against the CPU, over a 256-px tile with its pad. The kernel
// keeps its own arithmetic (floats, its cut-off and diagonal rules): it is held to within 4 dB of
// the CPU's fidelity (the zone plate's fine diagonals cost it 3.5 dB) and, against the CPU's
// result, to 2 dB under the figure measured (exact where both are exact).
TEST_F(DemosaicKernelTest, BesideTheCpuOnSyntheticScenes)
{
    const DemosaicCLFilter filter(DemosaicCLFilter::Kernel16);
    ASSERT_TRUE(filter.kernelStep()->ready());
    struct SceneCase {
        const char *name;
        Scene scene;
        double againstCpu; // the floor of the kernel's PSNR against the CPU's result
    };
    const SceneCase scenes[] = {
        {"flat colour", [](int c, int, int) { return c == 0 ? 3000 : c == 1 ? 8000 : 1500; }, 99.0},
        {"horizontal ramp", [](int c, int x, int) { return 500 + (c + 1) * 15 * (x + 20); }, 60.0},
        {"vertical ramp", [](int c, int, int y) { return 300 + (3 - c) * 12 * (y + 20); }, 60.0},
        {"edge at 0 degrees", [](int c, int, int y) { return y < 101 ? 900 + c * 100 : 12000 + c * 1000; }, 99.0},
        {"edge at 90 degrees", [](int c, int x, int) { return x < 77 ? 14000 - c * 3000 : 2000 + c * 700; }, 99.0},
        {"edge at 45 degrees", [](int c, int x, int y) { return x + y < 250 ? 2000 + c * 2000 : 15000 - c * 4000; }, 49.5},
        {"zone plate", [](int c, int x, int y) {
             const double r2 = double(x - 128) * (x - 128) + double(y - 128) * (y - 128);
             return int(8000 + 6000 * std::cos(kPi * r2 / 2048.0)) + c * 500;
         }, 45.7},
    };
    const int grx = 1, gry = 0, tile = 256, pad = 4;
    for (const SceneCase &s : scenes) {
        SCOPED_TRACE(s.name);
        const std::unique_ptr<MImage> mosaic = demosaicscenes::mosaicOf(s.scene, tile, tile, 2 * pad, grx, gry);
        MImage cpu(1, tile, tile, 3, 2, true, pad);
        MImage gradient(1, tile, tile, 2, 2, true, 2 * pad);
        CDemosaic demosaicer;
        demosaicer.calcD(mosaic.get(), &gradient);
        demosaicer.rawInterpPlanar(&cpu, mosaic.get(), &gradient, grx, gry);

        std::vector<float> floats;
        const auto source = demosaiccltest::sourceImage(
            tile + 4 * pad, 2, [&](int x, int y) { return mosaic->data16()[std::ptrdiff_t(y) * mosaic->rowWords() + x]; },
            floats);
        CImage out(tile + 2 * pad, tile + 2 * pad, 3, 2, true, Host);
        launch(filter, out, *source, grx, gry, float(CDemosaic::kDefaultThreshold) / 16383.0f);

        const int side = tile + 2 * pad;
        const auto device = [&](int c, int x, int y) { return double(code(out, c, x, y)); };
        const auto host = [&](int c, int x, int y) { return double(cpu.data16()[c * cpu.planeWords() + std::ptrdiff_t(y) * cpu.rowWords() + x]); };
        const auto truth = [&](int c, int x, int y) { return double(std::clamp(s.scene(c, x - pad, y - pad), 0, 65535)); };
        const double deviceFidelity = demosaiccltest::psnr(device, truth, side, side);
        const double hostFidelity = demosaiccltest::psnr(host, truth, side, side);
        const double agreement = demosaiccltest::psnr(device, host, side, side);
        std::cout << "[ figures  ] " << s.name << ": OpenCL " << deviceFidelity << " dB, CPU " << hostFidelity
                  << " dB against the scene; OpenCL against CPU " << agreement << " dB\n";
        EXPECT_GE(deviceFidelity, hostFidelity - 4.0);
        EXPECT_GE(agreement, s.againstCpu);
    }
}

// The corpus DNG's mosaic (dcraw's document mode, on the 14-bit scale), demosaiced in 512-px tiles
// by the kernel and whole by the CPU demosaicer, both beside dcraw's AHD interpolation, and the
// kernel beside the CPU: as fit as the CPU within 1 dB, and 2 dB under the 57.6 dB measured
// against it.
TEST_F(DemosaicKernelTest, BesideTheCpuOnTheCorpusDng)
{
    LUMORA_REQUIRE_TEST_IMAGES();
    if (!lumoratest::haveTool(QStringLiteral("dcraw")))
        GTEST_SKIP() << "dcraw not found";
    const QString path = lumoratest::testImagesDir() + QStringLiteral("/raw/MagicLantern_Canon550D_colorchart.dng");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "corpus DNG not found";
    const int grx = 1, gry = 0, tile = 512;
    const corpusmosaic::Pnm mosaic = corpusmosaic::documentMosaic(path);
    ASSERT_GT(mosaic.width, 0);
    const std::unique_ptr<MImage> cpu = corpusmosaic::demosaicWhole(mosaic, grx, gry);
    const corpusmosaic::Pnm ahd = corpusmosaic::parsePnm(lumoratest::runTool(
        QStringLiteral("dcraw"), QStringList{QStringLiteral("-q"), QStringLiteral("3")} + corpusmosaic::dcrawScaling() + QStringList{path}));
    ASSERT_EQ(ahd.channels, 3);
    ASSERT_EQ(ahd.width, mosaic.width);

    // The kernel's image, tile by tile, each from the mosaic mirrored at the frame's edges.
    std::vector<uint16_t> device(std::size_t(mosaic.width) * mosaic.height * 3);
    const DemosaicCLFilter filter(DemosaicCLFilter::Kernel16);
    ASSERT_TRUE(filter.kernelStep()->ready());
    CImage out(tile + 8, tile + 8, 3, 2, true, Host);
    for (int ty = 0; ty < mosaic.height; ty += tile)
        for (int tx = 0; tx < mosaic.width; tx += tile) {
            std::vector<float> floats;
            const auto source = demosaiccltest::sourceImage(tile + 16, 2, [&](int x, int y) {
                return mosaic.samples[std::size_t(corpusmosaic::mirrored(ty + y - 8, mosaic.height)) * mosaic.width
                                      + corpusmosaic::mirrored(tx + x - 8, mosaic.width)];
            }, floats);
            launch(filter, out, *source, grx, gry, float(CDemosaic::kDefaultThreshold) / 16383.0f);
            for (int y = 0; y < tile && ty + y < mosaic.height; ++y)
                for (int x = 0; x < tile && tx + x < mosaic.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        device[(std::size_t(ty + y) * mosaic.width + tx + x) * 3 + c] = uint16_t(code(out, c, x + 4, y + 4));
        }

    // Away from the frame's 8-px border, where both read mirrored samples of their own making.
    const int w = mosaic.width - 16, h = mosaic.height - 16;
    const auto kernel = [&](int c, int x, int y) { return double(device[(std::size_t(y + 8) * mosaic.width + x + 8) * 3 + c]); };
    const auto host = [&](int c, int x, int y) { return double(cpu->data16()[c * cpu->planeWords() + std::ptrdiff_t(y + 12) * cpu->rowWords() + x + 12]); };
    // dcraw scales to 16 bits; ours stay on the 14-bit scale.
    const auto peer = [&](int c, int x, int y) { return ahd.samples[(std::size_t(y + 8) * ahd.width + x + 8) * 3 + c] / 4.0; };
    const double deviceFidelity = demosaiccltest::psnr(kernel, peer, w, h);
    const double hostFidelity = demosaiccltest::psnr(host, peer, w, h);
    const double agreement = demosaiccltest::psnr(kernel, host, w, h);
    std::cout << "[ figures  ] " << QFileInfo(path).fileName().toStdString() << " beside dcraw -q 3: OpenCL "
              << deviceFidelity << " dB, CPU " << hostFidelity << " dB; OpenCL against CPU " << agreement << " dB\n";
    EXPECT_GE(deviceFidelity, hostFidelity - 1.0);
    EXPECT_GE(agreement, 55.6);
}

namespace demosaiccltest {

// Tiles of 256 pixels (pad 4) of a stand-in stack whose version holds a reader double, with the
// process's OpenCL manager on the machine's device.
class DemosaicCLTileTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        CLManager *manager = cltest::processManager();
        if (!manager->useOpenCL_p() || manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
        StackTest::SetUp();
        pipetest::ensureWorkers();
        m_reader = new filtertest::ReaderDouble;
        m_reader->setDemosaicThreshold(60);
        m_version->reader = BaseAssetPtr(new filtertest::ReaderAssetDouble(m_reader));
        m_stack = AssetPtr<TileStack>(new TileStack(*m_pipe.pipe, nullptr, BaseAssetPtr(m_version), 0, false));
    }

    // A tile at (1, 1) with the mosaic's phase in its properties.
    AssetPtr<StackTile> mosaicTile()
    {
        AssetPtr<StackTile> tile = m_stack->tileAt(1, 1, 0);
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        tile->properties().insert(QStringLiteral("dataFormat"), 0);
        tile->properties().insert(QStringLiteral("grx"), 0);
        tile->properties().insert(QStringLiteral("gry"), 1);
        return tile;
    }
    // The host's raw image of the patchwork: 256 x 256, one plane, pad 8.
    static MImage *hostMosaic()
    {
        auto *image = new MImage(1, 256, 256, 1, 2, true, 8);
        for (int y = 0; y < 272; ++y)
            for (int x = 0; x < 272; ++x)
                image->data16()[std::ptrdiff_t(y) * image->rowWords() + x] = patchworkSample(x, y, 7);
        return image;
    }
    // The same window as a host-mapped OpenCL image.
    static CImage *deviceMosaic(std::vector<float> &floats)
    {
        return sourceImage(272, 2, [](int x, int y) { return patchworkSample(x, y, 7); }, floats).release();
    }
    static std::vector<uint16_t> samples(const MImage &image)
    {
        return std::vector<uint16_t>(image.data16(), image.data16() + image.totalBytes() / 2);
    }

    filtertest::ReaderDouble *m_reader = nullptr; // owned by its asset
    AssetPtr<pipetest::TestVersion> m_version{new pipetest::TestVersion};
    pipetest::StandInPipe m_pipe{{pipetest::source(QSize(1000, 600))}};
    AssetPtr<TileStack> m_stack;
};

} // namespace demosaiccltest

using demosaiccltest::DemosaicCLTileTest;

// With OpenCL on, the pipeline's "Demosaic" is the device form, here on the 16 x 16 kernel as
// this machine's limits choose.
TEST_F(DemosaicCLTileTest, OpenClPipelineTakesTheDeviceForm)
{
    std::unique_ptr<PipeFilter> made(PipeFilterMakers::make(QStringLiteral("Demosaic"), true));
    auto *filter = dynamic_cast<DemosaicCLFilter *>(made.get());
    ASSERT_NE(filter, nullptr);
    const CommandQueue *queue = cltest::processManager()->queue(0);
    EXPECT_EQ(filter->variant(), DemosaicCLFilter::variantFor(queue->ldsSize(), queue->maxWorkItemCount()));
    const ProcessingSettings settings(nullptr);
    EXPECT_TRUE(filter->isOpenCL(settings, m_stack->pipeSettings()));
    EXPECT_EQ(filter->pixelFormat(settings, m_stack->pipeSettings()), StackTile::OpenCLImage);
    std::unique_ptr<PipeFilter> host(PipeFilterMakers::make(QStringLiteral("Demosaic"), false));
    EXPECT_EQ(dynamic_cast<DemosaicCLFilter *>(host.get()), nullptr);
}

// A tile without a queue gets exactly the CPU step's result (a 16-bit host image), whether its
// mosaic is a host image or a host-mapped OpenCL image; so does every tile of a filter without a
// kernel, which switched OpenCL off when it was made.
TEST_F(DemosaicCLTileTest, WithoutQueueOrKernelTheCpuResult)
{
    const ProcessingSettings settings(nullptr);
    const PipeSettings &pipe = m_stack->pipeSettings();
    AssetPtr<StackTile> expected = mosaicTile();
    expected->setImage(hostMosaic(), true);
    ASSERT_EQ(filtertest::runOnWorker([&] { DemosaicFilter().run(settings, pipe, *expected.get()); }), 0);
    const std::vector<uint16_t> want = samples(*expected->image());

    cltest::MessageCapture log;
    const DemosaicCLFilter none(DemosaicCLFilter::NoKernel);
    EXPECT_TRUE(log.contains(QStringLiteral("Demosaic: no suitable kernel for device")));
    EXPECT_FALSE(none.isOpenCL(settings, pipe));
    EXPECT_EQ(none.pixelFormat(settings, pipe), StackTile::HostImage);
    const DemosaicCLFilter device(DemosaicCLFilter::Kernel16);
    ASSERT_TRUE(device.isOpenCL(settings, pipe));

    struct Case {
        const char *name;
        const DemosaicCLFilter &filter;
        bool mosaicOnDevice;
    };
    for (const Case &c : {Case{"host mosaic", device, false}, Case{"host-mapped mosaic", device, true},
                          Case{"no kernel", none, true}}) {
        SCOPED_TRACE(c.name);
        AssetPtr<StackTile> tile = mosaicTile();
        std::vector<float> floats;
        if (c.mosaicOnDevice)
            tile->setBuffer(deviceMosaic(floats));
        else
            tile->setImage(hostMosaic(), true);
        ASSERT_EQ(tile->commandQueue(), nullptr);
        ASSERT_EQ(filtertest::runOnWorker([&] { c.filter.run(settings, pipe, *tile.get()); }), 0);
        EXPECT_EQ(tile->buffer(), nullptr);
        ASSERT_NE(tile->image(), nullptr);
        ASSERT_TRUE(tile->image()->isFormat(1, 256, 256, 3, 2, true, 4));
        EXPECT_EQ(samples(*tile->image()), want);
    }
}

// A tile holding a queue and its mosaic on the device gets the kernel's float image of the tile
// with its pad, equal to the reference with the reader's threshold; a mosaic of the wrong size
// fails the tile; a launch the runtime refuses fails it with MError -1 after clFatal, and the tile
// keeps its mosaic, never the unfilled output.
TEST_F(DemosaicCLTileTest, TileWithQueueRunsTheKernelAndAFailedLaunchFailsIt)
{
    const ProcessingSettings settings(nullptr);
    const PipeSettings &pipe = m_stack->pipeSettings();
    const DemosaicCLFilter filter(DemosaicCLFilter::Kernel8);
    ASSERT_TRUE(filter.kernelStep()->ready());
    std::vector<float> floats;
    {
        AssetPtr<StackTile> tile = mosaicTile();
        tile->setBuffer(deviceMosaic(floats));
        tile->tryAquireQueue();
        ASSERT_NE(tile->commandQueue(), nullptr);
        ASSERT_EQ(filtertest::runOnWorker([&] { filter.run(settings, pipe, *tile.get()); }), 0);
        const CImage *out = tile->buffer();
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->isFormat(264, 264, 3, 4, true, Host));
        ASSERT_EQ(tile->lastEventCount(), 1u);
        ASSERT_EQ(clWaitForEvents(1, tile->lastEvent()), CL_SUCCESS);
        const demosaiccltest::Planes want = demosaiccltest::reference(floats, 272, 272, 0, 1, 60.0f / 16383.0f);
        int bad = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 0; y < 264; ++y)
                for (int x = 0; x < 264; ++x) {
                    const float got = out->data<float>()[uint32_t(c) * out->planePixels() + uint32_t(y) * out->rowPixels() + uint32_t(x)];
                    if (std::fabs(got - want.at(c, x, y)) > 1e-6f * std::max(1.0f, std::fabs(want.at(c, x, y))) && ++bad < 5)
                        ADD_FAILURE() << x << ", " << y << " plane " << c << ": " << got << " != " << want.at(c, x, y);
                }
        EXPECT_EQ(bad, 0);
    }

    {
        // A mosaic that is not the raw source's window is a broken tile, not something to guess at.
        AssetPtr<StackTile> tile = mosaicTile();
        tile->setBuffer(new CImage(264, 264, 1, 2, true, Host));
        tile->tryAquireQueue();
        ASSERT_NE(tile->commandQueue(), nullptr);
        EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(settings, pipe, *tile.get()); }), StackTile::kFailed);
    }

    filtertest::FailingLaunch failing(CLApi::system());
    filter.kernelStep()->setApi(&failing);
    cltest::MessageCapture log;
    AssetPtr<StackTile> tile = mosaicTile();
    CImage *mosaic = deviceMosaic(floats);
    tile->setBuffer(mosaic);
    tile->tryAquireQueue();
    ASSERT_NE(tile->commandQueue(), nullptr);
    EXPECT_EQ(filtertest::runOnWorker([&] { filter.run(settings, pipe, *tile.get()); }), -1);
    filter.kernelStep()->setApi(CLApi::system());
    EXPECT_EQ(tile->buffer(), mosaic);
    EXPECT_EQ(tile->image(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("clFatal")));
    EXPECT_TRUE(log.contains(QStringLiteral("demosaic kernel failure")));
}
