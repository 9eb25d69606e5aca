// The OpenCL sharpen step on the machine's OpenCL (PoCL in CI): the kernel choice by device limits,
// both kernels forced on the device against a host float reference of their own arithmetic, and
// the layer gate.

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLStepTestSupport.h"
#include "MImage.h"
#include "Pipes.h"
#include "Settings.h"
#include "SharpenFilterCL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace sharpencltest {

float lumaOf(const CImage &image, int x, int y)
{
    const float *p = image.data<float>();
    const uint32_t at = uint32_t(x) + uint32_t(y) * image.rowPixels(), plane = image.planePixels();
    return 0.25f * p[at] + 0.625f * p[at + plane] + 0.125f * p[at + 2 * plane];
}

int reflect(int v, int size)
{
    return v < 0 ? -v : v >= size ? 2 * (size - 1) - v : v;
}

// The blur of each kernel, summed in its order.
float blurLocalMemory(const CImage &image, int x, int y)
{
    const int w = image.width(), h = image.height();
    float column[5];
    for (int i = -2; i <= 2; ++i) {
        const int cx = reflect(x + i, w);
        auto p = [&](int dy) { return lumaOf(image, cx, reflect(y + dy, h)); };
        column[i + 2] = p(-2) + 2.0f * (p(-1) + p(1)) + 4.0f * p(0) + p(2);
    }
    return (column[0] + 2.0f * (column[1] + column[3]) + 4.0f * column[2] + column[4]) * 0.01f;
}

float blurPlain(const CImage &image, int x, int y)
{
    const float w[5] = {1.0f, 2.0f, 4.0f, 2.0f, 1.0f};
    float sum = 0.0f;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            sum += (w[i + 2] * w[j + 2]) * lumaOf(image, x + i, y + j);
    return sum * 0.01f;
}

float sharpening(float own, float blur, float sharpness, int sensitivity, int mip)
{
    const float mipDiv = 1.0f / float(1 << mip);
    const float ss = float(sensitivity * 128) / 65535.0f;
    const float cutoff = ss * 0.5f;
    float sharp = (own - blur) * sharpness;
    const float a = std::fabs(sharp);
    if (a < ss)
        sharp = a < cutoff ? 0.0f : ((a - cutoff) * sharp) * (1.0f / cutoff);
    sharp = sharp * mipDiv;
    if (mip > 0)
        sharp = sharp + sharp * 0.5f;
    return sharp;
}

struct Params {
    int mip, amount, sensitivity;
};

class SharpenKernelTest : public filtertest::KernelTest
{
protected:
    void run(const SharpenFilterCL &filter, const CImage &destination, const CImage &source, const Params &p)
    {
        ASSERT_EQ(filtertest::launchAndWait(filter.kernelStep(), filter.range(source),
                                            filter.arguments(destination, source, p.mip, p.amount, p.sensitivity, 16383.0f)),
                  CL_SUCCESS);
    }

};

} // namespace sharpencltest

using sharpencltest::SharpenKernelTest;

// Devices with 2900 bytes of local memory and groups of 256 take the local-memory kernel.
TEST(SharpenVariantTable, ByLocalMemoryAndGroupSize)
{
    struct Case {
        cl_ulong localMemory;
        uint32_t group;
        bool lds;
    };
    for (const Case &c : {Case{2900, 256, true}, Case{2899, 256, false}, Case{65536, 128, false},
                          Case{32768, 1024, true}, Case{0, 0, false}}) {
        EXPECT_EQ(SharpenFilterCL::usesLocalMemory(c.localMemory, c.group), c.lds) << c.localMemory << " / " << c.group;
    }
}

// Each kernel, forced, equals the host reference of its arithmetic over whole images: tile sizes
// 264 and 520 and a width that is not a multiple of 16, edges and (plain kernel) the passed-through
// ring included, floats and 16-bit codes, mips 0 and 1, sensitivities 0 and 6. Nothing past the
// image is written and a rerun gives the same bits.
TEST_F(SharpenKernelTest, EachKernelEqualsHostFloatReference)
{
    for (const auto variant : {SharpenFilterCL::LocalMemory, SharpenFilterCL::Plain}) {
        const SharpenFilterCL filter(variant);
        ASSERT_TRUE(filter.kernelStep().ready());
        ASSERT_EQ(filter.localMemory(), variant == SharpenFilterCL::LocalMemory);
        const bool lds = filter.localMemory();
        for (const auto &[width, height] : {std::pair{264, 264}, std::pair{520, 520}, std::pair{100, 37}}) {
            CImage source(width, height, 3, 4, true, Host);
            std::mt19937 rng{unsigned(width)};
            std::uniform_real_distribution<float> sample(0.0f, 1.3f);
            for (uint32_t i = 0; i < source.pixelSize(); ++i)
                source.data<float>()[i] = sample(rng);
            for (const sharpencltest::Params p : {sharpencltest::Params{0, 150, 6}, sharpencltest::Params{1, 80, 0}}) {
                for (int bytes : {4, 2}) {
                    SCOPED_TRACE(testing::Message() << (lds ? "local memory " : "plain ") << width << " x " << height
                                                    << ", mip " << p.mip << ", sensitivity " << p.sensitivity << ", "
                                                    << bytes << " bytes");
                    std::unique_ptr<CImage> out(CImage::create(&source, Host, bytes));
                    auto *raw = out->data<unsigned char>();
                    const uint32_t end = out->clBuffer()->size();
                    std::fill(raw + out->size(), raw + end, 0xA5);
                    run(filter, *out, source, p);
                    EXPECT_TRUE(std::all_of(raw + out->size(), raw + end, [](unsigned char v) { return v == 0xA5; }));
                    int bad = 0;
                    const uint32_t plane = source.planePixels();
                    for (int y = 0; y < height && bad < 5; ++y)
                        for (int x = 0; x < width && bad < 5; ++x) {
                            const uint32_t at = uint32_t(x) + uint32_t(y) * source.rowPixels();
                            const bool ring = !lds && (x < 2 || y < 2 || x + 2 >= width || y + 2 >= height);
                            float sharp = 0.0f;
                            if (!ring) {
                                const float blur = lds ? sharpencltest::blurLocalMemory(source, x, y)
                                                       : sharpencltest::blurPlain(source, x, y);
                                sharp = sharpencltest::sharpening(sharpencltest::lumaOf(source, x, y), blur,
                                                                  float(p.amount) / 100.0f, p.sensitivity, p.mip);
                            }
                            for (uint32_t k = 0; k < 3; ++k) {
                                const float in = source.data<float>()[at + k * plane];
                                const float want = ring ? in : std::max(in + sharp, 0.0f);
                                if (bytes == 4) {
                                    const float got = out->data<float>()[at + k * plane];
                                    if (std::fabs(got - want) > 1e-6f * std::max(1.0f, std::fabs(want))) {
                                        ADD_FAILURE() << x << ", " << y << " plane " << k << ": " << got << " != " << want;
                                        ++bad;
                                    }
                                } else {
                                    const int expected = std::clamp(int(want * 16383.0f + 0.5f), 0, 65535);
                                    const int got = out->data<uint16_t>()[at + k * plane];
                                    // A float sum one ulp apart may round the code the other way.
                                    if (std::abs(got - expected) > 1) {
                                        ADD_FAILURE() << x << ", " << y << " plane " << k << ": " << got << " != " << expected;
                                        ++bad;
                                    }
                                }
                            }
                        }
                    const std::vector<unsigned char> first(raw, raw + out->size());
                    run(filter, *out, source, p);
                    EXPECT_TRUE(std::equal(first.begin(), first.end(), raw)) << "rerun differs";
                }
            }
        }
    }
}

using SharpenGateTest = filtertest::OpenCLTileTest;

// The OpenCL pipeline takes the device form, which this machine's limits send to the local-memory
// kernel; one layer runs on the device, a second sends every tile to the host loop.
TEST_F(SharpenGateTest, DeviceFormAndLayerGate)
{
    std::unique_ptr<PipeFilter> made(PipeFilterMakers::make(QStringLiteral("Sharpen"), true));
    auto *filter = dynamic_cast<SharpenFilterCL *>(made.get());
    ASSERT_NE(filter, nullptr);
    const CommandQueue *queue = cltest::processManager()->queue(0);
    EXPECT_EQ(filter->localMemory(), SharpenFilterCL::usesLocalMemory(queue->ldsSize(), queue->maxWorkItemCount()));
    expectOneLayerGate(*filter);
}

// Against the CPU step (16-bit, SSE form) on a smooth, textured 264-px tile: both kernels stay
// within 4 levels of 65535 away from the outer 2-px ring, the CPU working on integer luma.
TEST_F(SharpenKernelTest, CloseToTheCpuStep)
{
    MImage host(1, 256, 256, 3, 2, true, 4);
    const int side = host.paddedWidth();
    CImage source(side, side, 3, 4, true, Host);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double v = 0.45 + 0.3 * std::sin(x * 0.21 + c) * std::cos(y * 0.13) + ((x / 9 + y / 7) % 2) * 0.15;
                const auto code = uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
                filtertest::at(host, x, y, c) = code;
                source.data<float>()[uint32_t(c) * source.planePixels() + uint32_t(y * side + x)] =
                    float(code) * (1.0f / 65535.0f);
            }
    MImage cpu(1, 256, 256, 3, 2, true, 4);
    SharpenFilter::sharpenImage(host, cpu, 0, 150, 6, true);
    for (const auto variant : {SharpenFilterCL::LocalMemory, SharpenFilterCL::Plain}) {
        SCOPED_TRACE(variant == SharpenFilterCL::LocalMemory ? "local memory" : "plain");
        const SharpenFilterCL filter(variant);
        std::unique_ptr<CImage> out(CImage::create(&source, Host, 2));
        ASSERT_EQ(filtertest::launchAndWait(filter.kernelStep(), filter.range(source),
                                            filter.arguments(*out, source, 0, 150, 6, 65535.0f)),
                  CL_SUCCESS);
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            for (int y = 2; y < side - 2; ++y)
                for (int x = 2; x < side - 2; ++x)
                    worst = std::max(worst, std::abs(int(filtertest::at(cpu, x, y, c))
                                                     - int(out->data<uint16_t>()[uint32_t(c) * out->planePixels()
                                                                                + uint32_t(y * side + x)])));
        // 3 at this seed; the CPU's own two forms differ by up to 8.
        EXPECT_LE(worst, 4);
    }
}
