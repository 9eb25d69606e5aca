// The OpenCL highlight step on the machine's OpenCL (PoCL in CI): its kernel against a host float
// reference of its own arithmetic and against the CPU step, and the gates to the CPU path.

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLStepTestSupport.h"
#include "HighlightFilterCL.h"
#include "HighlightKernel.h"
#include "MImage.h"
#include "Pipes.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace highlightcltest {

// The kernel's arithmetic on the host in single precision, hue in sextants.
std::array<float, 3> recovered(float r, float g, float b, float range)
{
    if (!(r > 1.0f || g > 1.0f || b > 1.0f))
        return {r, g, b};
    const float rc = std::min(r, 1.0f), gc = std::min(g, 1.0f), bc = std::min(b, 1.0f);
    const float maxOrig = std::max(std::max(r, g), b);
    const float minClip = std::min(std::min(rc, gc), bc);
    const float maxClip = std::max(std::max(rc, gc), bc);
    float v = (maxOrig - 1.0f) * range;
    v = v * v + 1.0f;
    const float delta = maxClip - minClip;
    float h = 0.0f, s = 0.0f;
    if (maxClip > 0.001f) {
        s = delta / maxClip;
        if (std::fabs(delta) <= 0.001f) {
            s = 0.0f;
        } else {
            h = rc == maxClip ? (gc - bc) / delta + 6.0f : gc == maxClip ? (bc - rc) / delta + 2.0f : (rc - gc) / delta + 4.0f;
            if (h < 0.0f)
                h += 6.0f;
            if (h >= 6.0f)
                h -= 6.0f;
        }
    }
    if (s == 0.0f)
        return {v, v, v};
    const int i = int(std::floor(h));
    const float f = h - float(i);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

class HighlightKernelTest : public filtertest::KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        if (IsSkipped())
            return;
        m_filter = std::make_unique<HighlightFilterCL>();
        ASSERT_TRUE(m_filter->kernelStep().ready());
    }

    void run(const CImage &destination, const CImage &source, float strength)
    {
        ASSERT_EQ(filtertest::launchAndWait(m_filter->kernelStep(), CLRange(size_t(source.width()), size_t(source.height())),
                                            HighlightFilterCL::arguments(destination, source, strength)),
                  CL_SUCCESS);
    }

    std::unique_ptr<HighlightFilterCL> m_filter;
};

} // namespace highlightcltest

using highlightcltest::HighlightKernelTest;

// Whole tiles of both sizes, padding included, with a third of the pixels over white, equal the
// host float reference; nothing past the image is written and a rerun gives the same bits.
TEST_F(HighlightKernelTest, EqualsHostFloatReference)
{
    for (int side : {264, 520}) {
        for (float strength : {0.2f, 0.48f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << side << " px, strength " << strength);
            CImage source(side, side, 3, 4, true, Host);
            std::mt19937 rng{unsigned(side)};
            std::uniform_real_distribution<float> sample(0.0f, 1.6f);
            for (uint32_t i = 0; i < source.pixelSize(); ++i)
                source.data<float>()[i] = sample(rng);
            source.data<float>()[0] = 1.1f; // over white in red only
            source.data<float>()[source.planePixels()] = 0.0f;
            source.data<float>()[2 * source.planePixels()] = 0.0f;
            std::unique_ptr<CImage> out(CImage::create(&source, Host));
            const uint32_t end = out->clBuffer()->size() / 4;
            for (uint32_t i = out->pixelSize(); i < end; ++i)
                out->data<float>()[i] = -3.0f;
            run(*out, source, strength);
            const uint32_t plane = source.planePixels();
            int bad = 0;
            for (uint32_t i = 0; i < plane && bad < 5; ++i) {
                const std::array<float, 3> want = highlightcltest::recovered(
                    source.data<float>()[i], source.data<float>()[i + plane], source.data<float>()[i + 2 * plane], strength);
                for (uint32_t k = 0; k < 3; ++k) {
                    const float got = out->data<float>()[i + k * plane];
                    if (std::fabs(got - want[k]) > 1e-6f * std::max(1.0f, std::fabs(want[k]))) {
                        ADD_FAILURE() << "pixel " << i << " plane " << k << ": " << got << " != " << want[k];
                        ++bad;
                    }
                }
            }
            EXPECT_GT(out->data<float>()[0], 1.0f);
            EXPECT_EQ(out->data<float>()[plane], 0.0f);
            EXPECT_TRUE(std::all_of(out->data<float>() + out->pixelSize(), out->data<float>() + end,
                                    [](float v) { return v == -3.0f; }));
            std::vector<float> first(out->data<float>(), out->data<float>() + out->pixelSize());
            run(*out, source, strength);
            EXPECT_TRUE(std::equal(first.begin(), first.end(), out->data<float>())) << "rerun differs";
        }
    }
}

// Camera codes (white 16383) through the kernel give the CPU step's codes within one wherever the
// CPU does not saturate at 65535; pixels at or below white pass unchanged.
TEST_F(HighlightKernelTest, MatchesTheCpuStepBelowSaturation)
{
    MImage host(1, 256, 256, 3, 2, true, 4);
    filtertest::fillRandom(host, 9);
    CImage source(host.paddedWidth(), host.paddedHeight(), 3, 4, true, Host);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < host.paddedHeight(); ++y)
            for (int x = 0; x < host.paddedWidth(); ++x)
                source.data<float>()[uint32_t(c) * source.planePixels() + uint32_t(y) * source.rowPixels() + uint32_t(x)] =
                    float(filtertest::at(host, x, y, c)) * (1.0f / 16383.0f);
    const double strength = highlightkernel::strengthFromRange(35);
    std::unique_ptr<CImage> out(CImage::create(&source, Host));
    run(*out, source, float(strength));
    highlightkernel::recoverHighlights(host, host, strength);
    int worst = 0, compared = 0;
    for (int y = 0; y < host.paddedHeight(); ++y)
        for (int x = 0; x < host.paddedWidth(); ++x) {
            bool saturated = false;
            for (int c = 0; c < 3; ++c)
                saturated = saturated || filtertest::at(host, x, y, c) == 65535;
            if (saturated)
                continue;
            ++compared;
            for (int c = 0; c < 3; ++c) {
                const float device =
                    out->data<float>()[uint32_t(c) * out->planePixels() + uint32_t(y) * out->rowPixels() + uint32_t(x)];
                worst = std::max(worst, std::abs(int(filtertest::at(host, x, y, c)) - int(std::lround(device * 16383.0f))));
            }
        }
    EXPECT_GT(compared, 264 * 264 / 4);
    EXPECT_LE(worst, 1);
}

using HighlightGateTest = filtertest::OpenCLTileTest;

// One layer runs on the device; with a second layer every tile takes the host's layer loop.
TEST_F(HighlightGateTest, LayerCountGate)
{
    std::unique_ptr<PipeFilter> made(PipeFilterMakers::make(QStringLiteral("Highlights"), true));
    auto *filter = dynamic_cast<HighlightFilterCL *>(made.get());
    ASSERT_NE(filter, nullptr);
    expectOneLayerGate(*filter);
}

// With one layer but no queue on the tile, the host's recovery runs: the same samples as the CPU
// step.
TEST_F(HighlightGateTest, TileWithoutQueueTakesTheCpuResult)
{
    const PipeSettings pipe = rawPipe();
    ProcessingSettings single(nullptr);
    single.addLayer(layer(0, 0));
    const HighlightFilterCL filter;
    ASSERT_TRUE(filter.isOpenCL(single, pipe));
    AssetPtr<StackTile> tile = tileWithImage(1, 1, 6);
    MImage expected(1, 256, 256, 3, 2, true, 4);
    highlightkernel::recoverHighlights(*tile->image(), expected, highlightkernel::strengthFromRange(35));
    filter.run(single, pipe, *tile.get());
    EXPECT_EQ(tile->buffer(), nullptr);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < 264; ++y)
            for (int x = 0; x < 264; ++x)
                ASSERT_EQ(filtertest::at(*tile->image(), x, y, c), filtertest::at(expected, x, y, c)) << x << ", " << y;
}
