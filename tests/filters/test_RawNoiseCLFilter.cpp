// The OpenCL raw noise step on the machine's OpenCL (PoCL in CI): the variant choice by device
// limits (as a table and through the fake OpenCL layer), each variant forced on the device against
// a host float reference of the kernel's arithmetic, checking builds, the CPU step beside it, and
// the step's run on tiles with and without a queue.

#include "CImage.h"
#include "CLKernelStep.h"
#include "CLStepTestSupport.h"
#include "MError.h"
#include "MImage.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Pipes.h"
#include "RawNoiseCLFilter.h"
#include "TileRunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

namespace rawnoisecltest {

using Variant = RawNoiseCLFilter::Variant;
constexpr Variant kVariants[] = {RawNoiseCLFilter::Kernel16, RawNoiseCLFilter::Kernel8, RawNoiseCLFilter::Plain};

const char *nameOf(Variant variant)
{
    return variant == RawNoiseCLFilter::Kernel16 ? "Kernel16" : variant == RawNoiseCLFilter::Kernel8 ? "Kernel8" : "plain";
}

// The kernel's arithmetic written out on the host: sorting stands in for the median network.
class Reference
{
public:
    // samples: width x height floats on 16383, row by row; phase: grx XOR gry.
    Reference(const std::vector<float> &samples, int width, int height, int phase)
        : m_raw(samples), m_w(width), m_h(height), m_phase(phase), m_clamped(samples.size())
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x) {
                const auto &offsets = redBlue(x, y) ? kRedBlue : kGreen;
                float highest = raw(x + offsets[0][0], y + offsets[0][1]), lowest = highest;
                for (const auto &o : offsets) {
                    highest = std::max(highest, raw(x + o[0], y + o[1]));
                    lowest = std::min(lowest, raw(x + o[0], y + o[1]));
                }
                float c = raw(x, y);
                c = c > highest ? highest : c;
                c = c < lowest ? lowest : c;
                m_clamped[size_t(y * m_w + x)] = c;
            }
    }

    float expected(int x, int y, Variant variant, bool doMedian, float thresh, float limit) const
    {
        const float centre = clamped(x, y);
        if (!doMedian)
            return centre;
        if (!redBlue(x, y))
            return smoothed(x, y, thresh, limit);
        bool smooth = false;
        if (variant == RawNoiseCLFilter::Plain) {
            smooth = window(x ^ 1, y).range < thresh;
        } else {
            // The quad's two green samples decide together.
            const int qx = x & ~1, qy = y & ~1;
            float sum = 0.0f;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    if (!redBlue(qx + i, qy + j))
                        sum += window(qx + i, qy + j).range;
            smooth = sum < 2.0f * thresh;
        }
        return smooth ? smoothed(x, y, thresh, limit) : centre;
    }

    static int mirror(int v, int size)
    {
        if (v < 0)
            v = -v;
        if (v >= size)
            v = 2 * (size - 1) - v;
        return std::clamp(v, 0, size - 1);
    }

private:
    static constexpr int kGreen[8][2] = {{0, -2}, {-1, -1}, {1, -1}, {-2, 0}, {2, 0}, {-1, 1}, {1, 1}, {0, 2}};
    static constexpr int kRedBlue[8][2] = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0}, {2, 0}, {-2, 2}, {0, 2}, {2, 2}};

    struct Window {
        float median, range;
    };

    bool redBlue(int x, int y) const { return ((x + y + m_phase) & 1) != 0; }
    float raw(int x, int y) const { return m_raw[size_t(mirror(y, m_h) * m_w + mirror(x, m_w))]; }
    float clamped(int x, int y) const { return m_clamped[size_t(mirror(y, m_h) * m_w + mirror(x, m_w))]; }

    Window window(int x, int y) const
    {
        const auto &offsets = redBlue(x, y) ? kRedBlue : kGreen;
        float v[9];
        for (int k = 0; k < 8; ++k)
            v[k] = clamped(x + offsets[k][0], y + offsets[k][1]);
        v[8] = clamped(x, y);
        std::sort(v, v + 9);
        return {v[4], v[8] - v[0]};
    }

    float smoothed(int x, int y, float thresh, float limit) const
    {
        const Window w = window(x, y);
        const float centre = clamped(x, y);
        if (!(w.range < thresh))
            return centre;
        const float blend = std::max(w.range, limit) / thresh;
        return (1.0f - blend) * w.median + blend * centre;
    }

    std::vector<float> m_raw;
    int m_w, m_h, m_phase;
    std::vector<float> m_clamped;
};

// A mosaic on 16383: a gentle slope with noise, flat and edged areas, and isolated hot and dead
// sites.
std::vector<uint16_t> noisyMosaic(int width, int height, unsigned seed, double noise = 40.0)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise);
    std::vector<uint16_t> codes(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 2000.0 + 3.0 * x + 2.0 * y + ((x + y) & 1) * 700.0 + (x > width / 2 ? 1500.0 : 0.0);
            v += gauss(rng);
            if (rng() % 97 == 0)
                v = rng() % 2 ? 16000.0 : 10.0;
            codes[size_t(y * width + x)] = uint16_t(std::clamp(v, 0.0, 16383.0));
        }
    return codes;
}

// A one-plane source image of the codes: 16-bit, or floats on 16383.
std::unique_ptr<CImage> sourceImage(const std::vector<uint16_t> &codes, int width, int height, int bytes)
{
    auto image = std::make_unique<CImage>(width, height, 1, bytes, true, Host);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t code = codes[size_t(y * width + x)];
            const uint32_t at = uint32_t(x) + uint32_t(y) * image->rowPixels();
            if (bytes == 2)
                image->data<uint16_t>()[at] = code;
            else
                image->data<float>()[at] = float(code) / 16383.0f;
        }
    return image;
}

std::vector<float> asFloats(const std::vector<uint16_t> &codes)
{
    std::vector<float> out(codes.size());
    std::transform(codes.begin(), codes.end(), out.begin(), [](uint16_t c) { return float(c) / 16383.0f; });
    return out;
}

constexpr unsigned char kCanary = 0xA5;

class RawNoiseKernelTest : public filtertest::KernelTest
{
protected:
    // Runs the variant's kernel on the first queue and waits.
    void launch(const RawNoiseCLFilter &filter, const CImage &destination, const CImage &source, int grx, int gry,
                const RawNoiseFilter::Smoothing &smoothing)
    {
        ASSERT_EQ(filtertest::launchAndWait(filter.kernelStep(),
                                            RawNoiseCLFilter::range(filter.variant(), destination.width(), destination.height()),
                                            RawNoiseCLFilter::arguments(destination, source, grx, gry, smoothing)),
                  CL_SUCCESS);
    }

    // A float destination whose bytes past the image are canaries.
    static std::unique_ptr<CImage> destinationFor(const CImage &source)
    {
        std::unique_ptr<CImage> out(CImage::create(&source, Host, 4));
        auto *bytes = out->data<unsigned char>();
        std::fill(bytes, bytes + out->clBuffer()->size(), kCanary);
        return out;
    }
    static bool canariesIntact(const CImage &out)
    {
        const auto *bytes = out.data<unsigned char>();
        return std::all_of(bytes + out.size(), bytes + out.clBuffer()->size(), [](unsigned char b) { return b == kCanary; });
    }

};

} // namespace rawnoisecltest

using rawnoisecltest::RawNoiseKernelTest;
using rawnoisecltest::Variant;

// Kernel16 needs 36 x 36 floats of local memory and groups of 256, Kernel8 20 x 20 and 64.
TEST(RawNoiseVariantTable, ByLocalMemoryAndGroupSize)
{
    struct Case {
        cl_ulong localMemory;
        uint32_t group;
        RawNoiseCLFilter::Variant variant;
    };
    const Case cases[] = {
        {4096, 1024, RawNoiseCLFilter::Kernel8}, {32768, 128, RawNoiseCLFilter::Kernel8},
        {32768, 32, RawNoiseCLFilter::Plain},    {5184, 256, RawNoiseCLFilter::Kernel16},
        {5183, 256, RawNoiseCLFilter::Kernel8},  {1600, 64, RawNoiseCLFilter::Kernel8},
        {1599, 1024, RawNoiseCLFilter::Plain},   {65536, 63, RawNoiseCLFilter::Plain},
        {0, 0, RawNoiseCLFilter::Plain},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RawNoiseCLFilter::variantFor(c.localMemory, c.group), c.variant) << c.localMemory << " / " << c.group;

    // The same limits reported by a device of the fake OpenCL layer reach the choice through the
    // manager's queue.
    for (const Case &c : {cases[0], cases[1], cases[2], cases[3]}) {
        cltest::FakeDevice device{"GPU", CL_DEVICE_TYPE_GPU, c.localMemory, size_t(c.group)};
        cltest::FakeCL fake({{"V", "OpenCL 1.2", {device}}});
        cltest::TestSettings settings({{"/Preferences/OpenCL/Enabled", true}});
        CLManager::Options options;
        options.api = &fake;
        options.settings = settings.get();
        options.tileWidth = 256;
        options.tilePad = 4;
        CLManager manager(options);
        ASSERT_GT(manager.queueCount(), 0);
        EXPECT_EQ(RawNoiseCLFilter::deviceVariant(manager), c.variant) << c.localMemory << " / " << c.group;
    }
}

// Local-memory groups cover twice their items in samples, rounded up; the plain kernel one item a
// sample.
TEST(RawNoiseVariantTable, WorkSizes)
{
    struct Case {
        int side;
        RawNoiseCLFilter::Variant variant;
        size_t global, group;
    };
    for (const Case &c : {Case{272, RawNoiseCLFilter::Kernel16, 144, 16}, Case{528, RawNoiseCLFilter::Kernel16, 272, 16},
                          Case{272, RawNoiseCLFilter::Kernel8, 136, 8}, Case{528, RawNoiseCLFilter::Kernel8, 264, 8},
                          Case{101, RawNoiseCLFilter::Kernel16, 64, 16}, Case{101, RawNoiseCLFilter::Kernel8, 56, 8},
                          Case{272, RawNoiseCLFilter::Plain, 272, 0}, Case{101, RawNoiseCLFilter::Plain, 101, 0}}) {
        SCOPED_TRACE(testing::Message() << rawnoisecltest::nameOf(c.variant) << " " << c.side);
        const CLRange range = RawNoiseCLFilter::range(c.variant, c.side, c.side);
        EXPECT_EQ(range.dimensions, 2u);
        EXPECT_EQ(range.sizes[0], c.global);
        EXPECT_EQ(range.sizes[1], c.global);
        EXPECT_EQ(range.group[0], c.group);
        EXPECT_EQ(range.group[1], c.group);
    }
}

// Each variant, forced, equals the host reference on whole raw buffers (272 and 528: tiles of 256
// and 512 with 4 x their pad of 4) and an odd size, edges included, for both phases, smoothing off
// and on, 16-bit and float sources. Bytes past the destination stay canaries, the source is never
// written, and a rerun gives the same bits.
TEST_F(RawNoiseKernelTest, EachVariantEqualsHostFloatReference)
{
    const RawNoiseFilter::Smoothing smoothing{true, 400, 200};
    const float thresh = 400.0f / 16383.0f, limit = 200.0f / 16383.0f;
    struct Size {
        int width, height, grx, gry;
    };
    for (const Variant variant : rawnoisecltest::kVariants) {
        const RawNoiseCLFilter filter(variant);
        ASSERT_TRUE(filter.kernelStep().ready()) << rawnoisecltest::nameOf(variant);
        ASSERT_EQ(filter.variant(), variant);
        for (const Size s : {Size{272, 272, 0, 0}, Size{528, 528, 1, 0}, Size{101, 77, 1, 1}, Size{77, 101, 0, 1}}) {
            const std::vector<uint16_t> codes = rawnoisecltest::noisyMosaic(s.width, s.height, unsigned(s.width + s.grx));
            const rawnoisecltest::Reference reference(rawnoisecltest::asFloats(codes), s.width, s.height, s.grx ^ s.gry);
            for (const bool doMedian : {false, true}) {
                for (const int bytes : {2, 4}) {
                    SCOPED_TRACE(testing::Message() << rawnoisecltest::nameOf(variant) << " " << s.width << " x "
                                                    << s.height << ", phase " << s.grx << s.gry << ", median "
                                                    << doMedian << ", " << bytes << " bytes");
                    const auto source = rawnoisecltest::sourceImage(codes, s.width, s.height, bytes);
                    const std::vector<unsigned char> sourceBytes(source->data<unsigned char>(),
                                                                 source->data<unsigned char>() + source->size());
                    const auto out = destinationFor(*source);
                    RawNoiseFilter::Smoothing run = smoothing;
                    run.enabled = doMedian;
                    launch(filter, *out, *source, s.grx, s.gry, run);
                    EXPECT_TRUE(canariesIntact(*out));
                    EXPECT_TRUE(std::equal(sourceBytes.begin(), sourceBytes.end(), source->data<unsigned char>()));
                    int bad = 0;
                    int changed = 0;
                    for (int y = 0; y < s.height && bad < 5; ++y)
                        for (int x = 0; x < s.width && bad < 5; ++x) {
                            const float want = reference.expected(x, y, variant, doMedian, thresh, limit);
                            const float got = out->data<float>()[uint32_t(x) + uint32_t(y) * out->rowPixels()];
                            changed += want != float(codes[size_t(y * s.width + x)]) / 16383.0f;
                            if (!(std::fabs(got - want) <= 1e-6f * std::max(1e-3f, std::fabs(want)))) {
                                ADD_FAILURE() << x << ", " << y << ": " << got << " != " << want;
                                ++bad;
                            }
                        }
                    EXPECT_GT(changed, s.width * s.height / 100) << "the case exercises the step";
                    const std::vector<float> first(out->data<float>(), out->data<float>() + out->pixelSize());
                    launch(filter, *out, *source, s.grx, s.gry, run);
                    EXPECT_TRUE(std::equal(first.begin(), first.end(), out->data<float>())) << "rerun differs";
                }
            }
        }
    }
}

// Landmarks of every variant: 16383 reads as 1.0; the sample left of column 0 is column 1 (a hot
// green site on column 0 is clamped to column 1's value, which only the mirrored read brings); a
// threshold of 0 (an ISO rating of 0 or 1) only clamps, with no division by it.
TEST_F(RawNoiseKernelTest, Landmarks)
{
    const int side = 272;
    for (const Variant variant : rawnoisecltest::kVariants) {
        SCOPED_TRACE(rawnoisecltest::nameOf(variant));
        const RawNoiseCLFilter filter(variant);
        const RawNoiseFilter::Smoothing smoothing{true, 400, 200};

        const auto white = rawnoisecltest::sourceImage(std::vector<uint16_t>(size_t(side * side), 16383), side, side, 2);
        auto out = destinationFor(*white);
        launch(filter, *out, *white, 0, 0, smoothing);
        EXPECT_TRUE(std::all_of(out->data<float>(), out->data<float>() + side * side, [](float v) { return v == 1.0f; }));

        // Phase 0: (0, 10) is green; its neighbours (-1, 9) and (-1, 11) read (1, 9) and (1, 11).
        std::vector<uint16_t> codes(size_t(side * side), 1000);
        for (int y = 0; y < side; ++y)
            codes[size_t(y * side + 1)] = 3000;
        codes[size_t(10 * side)] = 9000;
        const auto edge = rawnoisecltest::sourceImage(codes, side, side, 2);
        out = destinationFor(*edge);
        launch(filter, *out, *edge, 0, 0, RawNoiseFilter::Smoothing{});
        EXPECT_EQ(out->data<float>()[10 * side], 3000.0f / 16383.0f);
        EXPECT_EQ(out->data<float>()[11 * side + 1], 3000.0f / 16383.0f) << "column 1 is a plateau of its neighbours";

        const auto noisy = rawnoisecltest::sourceImage(rawnoisecltest::noisyMosaic(side, side, 17), side, side, 2);
        const auto clampedOnly = destinationFor(*noisy);
        launch(filter, *clampedOnly, *noisy, 0, 1, RawNoiseFilter::Smoothing{});
        out = destinationFor(*noisy);
        launch(filter, *out, *noisy, 0, 1, RawNoiseFilter::Smoothing{true, 0, 0});
        EXPECT_TRUE(std::equal(out->data<float>(), out->data<float>() + side * side, clampedOnly->data<float>()));
    }
}

// Checking builds of the three variants index nothing outside their buffers or local arrays, at
// both tile sizes and an odd one, with smoothing on, from 16-bit and float sources.
TEST_F(RawNoiseKernelTest, CheckingBuildsStayInsideTheirBuffers)
{
    for (const Variant variant : rawnoisecltest::kVariants) {
        CLKernelStep step(QStringLiteral(":/RawNoiseKernelsFloat.cl"), "rawNoiseKernel", QStringLiteral("checking build"),
                          filtertest::checkingDefinitions(RawNoiseCLFilter::definitions(variant)));
        ASSERT_TRUE(step.ready()) << rawnoisecltest::nameOf(variant);
        for (const QSize size : {QSize(272, 272), QSize(528, 528), QSize(101, 77)}) {
            const auto codes = rawnoisecltest::noisyMosaic(size.width(), size.height(), 3);
            for (const int bytes : {2, 4}) {
                SCOPED_TRACE(testing::Message() << rawnoisecltest::nameOf(variant) << " " << size.width() << " x "
                                                << size.height() << ", " << bytes << " bytes");
                const auto source = rawnoisecltest::sourceImage(codes, size.width(), size.height(), bytes);
                const std::unique_ptr<CImage> out(CImage::create(source.get(), Host, 4));
                EXPECT_EQ(filtertest::launchChecked(step, RawNoiseCLFilter::range(variant, out->width(), out->height()),
                                                    RawNoiseCLFilter::arguments(*out, *source, 1, 0,
                                                                                RawNoiseFilter::Smoothing{true, 400, 200}),
                                                    {out->size(), source->size()}),
                          0);
            }
        }
    }
}

namespace rawnoisecltest {

// The CPU step and a variant on the same 16-bit mosaic: the CPU's tile (256 px, pad 8) and the
// device's raw buffer of its padded size.
struct SideBySide {
    SideBySide(const std::vector<uint16_t> &codes, int side) : cpu(1, side - 16, side - 16, 1, 2, true, 8)
    {
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                cpu.data16()[std::ptrdiff_t(y) * cpu.rowWords() + x] = codes[size_t(y * side + x)];
    }
    uint16_t cpuAt(int x, int y) const { return cpu.data16()[std::ptrdiff_t(y) * cpu.rowWords() + x]; }
    MImage cpu;
};

} // namespace rawnoisecltest

// With smoothing off, isolated hot and dead sites on a plane (which never clamps) come out as the
// CPU's: the extremes of their neighbours, every other sample unchanged. Compared where the CPU
// works: all but the buffer's outer two rings.
TEST_F(RawNoiseKernelTest, ClampsIsolatedImpulsesAsTheCpuStep)
{
    const int side = 272;
    std::vector<uint16_t> codes(size_t(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            codes[size_t(y * side + x)] = uint16_t(3000 + 11 * x + 7 * y);
    int impulses = 0;
    for (int y = 8; y < side - 8; y += 7)
        for (int x = 8; x < side - 8; x += 9)
            codes[size_t(y * side + x)] = ++impulses % 2 ? 60000 : 0;
    for (const int grx : {0, 1}) {
        rawnoisecltest::SideBySide both(codes, side);
        RawNoiseFilter::process(both.cpu, grx, 0, RawNoiseFilter::Smoothing{});
        const auto source = rawnoisecltest::sourceImage(codes, side, side, 2);
        for (const Variant variant : rawnoisecltest::kVariants) {
            SCOPED_TRACE(testing::Message() << rawnoisecltest::nameOf(variant) << ", grx " << grx);
            const RawNoiseCLFilter filter(variant);
            const auto out = destinationFor(*source);
            launch(filter, *out, *source, grx, 0, RawNoiseFilter::Smoothing{});
            int differing = 0;
            for (int y = 2; y < side - 2; ++y)
                for (int x = 2; x < side - 2; ++x)
                    differing += int(std::lround(out->data<float>()[y * side + x] * 16383.0f)) != both.cpuAt(x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

// Smoothing a noisy mosaic (noise of 40 codes on a slope with an edge and impulses, T = 400): the
// device clamps every sample against unclamped neighbours where the CPU clamps in place, blends in
// float where the CPU truncates (up to a code), and the local-memory variants decide a quad's
// red/blue pair by both its greens. So a single sample may differ by up to two noise amplitudes
// (80 codes) where a clamp or a decision went the other way, but on average the results stay
// within half a code and leave the same residual noise (within 1 %).
TEST_F(RawNoiseKernelTest, SmoothsAsTheCpuStepWithinTolerance)
{
    const int side = 272;
    const std::vector<uint16_t> noiseless = rawnoisecltest::noisyMosaic(side, side, 5, 0.0);
    const std::vector<uint16_t> codes = rawnoisecltest::noisyMosaic(side, side, 5);
    const RawNoiseFilter::Smoothing smoothing{true, 400, 200};
    rawnoisecltest::SideBySide both(codes, side);
    RawNoiseFilter::process(both.cpu, 1, 0, smoothing);
    const auto source = rawnoisecltest::sourceImage(codes, side, side, 2);
    auto residual = [&](const std::function<double(int, int)> &value) {
        double sum = 0.0;
        for (int y = 4; y < side - 4; ++y)
            for (int x = 4; x < side - 4; ++x) {
                // Impulse sites of the noiseless mosaic are the clamp's business, not smoothing's.
                const uint16_t truth = noiseless[size_t(y * side + x)];
                if (truth == 16000 || truth == 10)
                    continue;
                sum += std::pow(value(x, y) - truth, 2);
            }
        return std::sqrt(sum / double((side - 8) * (side - 8)));
    };
    const double before = residual([&](int x, int y) { return codes[size_t(y * side + x)]; });
    const double cpu = residual([&](int x, int y) { return both.cpuAt(x, y); });
    for (const Variant variant : rawnoisecltest::kVariants) {
        SCOPED_TRACE(rawnoisecltest::nameOf(variant));
        const RawNoiseCLFilter filter(variant);
        const auto out = destinationFor(*source);
        launch(filter, *out, *source, 1, 0, smoothing);
        auto device = [&](int x, int y) { return double(out->data<float>()[y * side + x]) * 16383.0; };
        double difference = 0.0, worst = 0.0;
        for (int y = 2; y < side - 2; ++y)
            for (int x = 2; x < side - 2; ++x) {
                const double d = std::fabs(device(x, y) - both.cpuAt(x, y));
                difference += d;
                worst = std::max(worst, d);
            }
        difference /= double((side - 4) * (side - 4));
        const double smoothed = residual(device);
        // Measured: 0.23 codes on average, 37 at most, residual 21.30 against the CPU's 21.30 (40 before).
        EXPECT_LT(difference, 0.5);
        EXPECT_LE(worst, 80.0);
        EXPECT_LT(std::fabs(smoothed - cpu), 0.01 * cpu) << smoothed << " against " << cpu;
        EXPECT_LT(smoothed, 0.85 * before);
    }
}

namespace rawnoisecltest {

using RawNoiseCLTileTest = filtertest::OpenCLTileTest;

// A raw tile of the mosaic: the host image of the CPU step (256 px, pad 8).
MImage *hostMosaic(const std::vector<uint16_t> &codes, int side)
{
    auto *image = new MImage(1, side - 16, side - 16, 1, 2, true, 8);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image->data16()[std::ptrdiff_t(y) * image->rowWords() + x] = codes[size_t(y * side + x)];
    return image;
}

void enableSmoothing(OptionList &options)
{
    options.setBool(optionid::rn_enabled, 0, true, false);
    options.setBool(optionid::rn_smooth_enabled, 0, true, false);
}

} // namespace rawnoisecltest

using rawnoisecltest::RawNoiseCLTileTest;

// The OpenCL pipeline takes the device form; a tile that holds no queue, its pixels in its host
// image, gets exactly the CPU step's result.
TEST_F(RawNoiseCLTileTest, TileWithoutQueueTakesTheCpuResult)
{
    std::unique_ptr<PipeFilter> made(PipeFilterMakers::make(QStringLiteral("RawNoise"), true));
    auto *filter = dynamic_cast<RawNoiseCLFilter *>(made.get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->variant(), RawNoiseCLFilter::deviceVariant(*cltest::processManager()));
    EXPECT_TRUE(filter->isOpenCL(*m_settings, rawPipe()));
    EXPECT_EQ(filter->pixelFormat(*m_settings, rawPipe()), StackTile::OpenCLImage);
    std::unique_ptr<PipeFilter> host(PipeFilterMakers::make(QStringLiteral("RawNoise"), false));
    EXPECT_EQ(dynamic_cast<RawNoiseCLFilter *>(host.get()), nullptr);

    rawnoisecltest::enableSmoothing(*mainLayer()->options());
    const int side = 272;
    const auto codes = rawnoisecltest::noisyMosaic(side, side, 11);
    MImage *expected = rawnoisecltest::hostMosaic(codes, side);
    RawNoiseFilter::process(*expected, 1, 0, RawNoiseFilter::Smoothing{true, RawNoiseFilter::kNoExifThreshold, 200});
    AssetPtr<StackTile> tile = m_stack->tileAt(1, 1, -1);
    tile->setImage(rawnoisecltest::hostMosaic(codes, side), true);
    {
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        tile->properties().insert(QStringLiteral("grx"), 1);
    }
    ASSERT_EQ(tile->commandQueue(), nullptr);
    filter->run(*m_settings, tile->pipeSettings(), *tile.get());
    EXPECT_EQ(tile->buffer(), nullptr);
    EXPECT_TRUE(std::equal(expected->data16(), expected->data16() + expected->totalBytes() / 2, tile->image()->data16()));
    delete expected;
}

// On a tile with a queue the run reads the tile's phase and the options' thresholds (T = 400 and
// L = 200 without metadata) and leaves a float image; a launch the runtime refuses, or a device
// image of three channels, fails the tile with MError -1 (the launch after clFatal), and the tile
// keeps its unprocessed source rather than an unfilled image.
TEST_F(RawNoiseCLTileTest, RunsOnTheTilesQueueAndFailsCleanly)
{
    rawnoisecltest::enableSmoothing(*mainLayer()->options());
    const int side = 272;
    const auto codes = rawnoisecltest::noisyMosaic(side, side, 13);
    const rawnoisecltest::Reference reference(rawnoisecltest::asFloats(codes), side, side, 1);
    const RawNoiseCLFilter filter(RawNoiseCLFilter::Kernel16);
    // One tile throughout: a queue once lent stays with its tile until the tile goes.
    AssetPtr<StackTile> tile = m_stack->tileAt(1, 1, -1);
    {
        std::lock_guard<TMMutex> lock(*tile->propertyLock());
        tile->properties().insert(QStringLiteral("gry"), 1);
    }
    tile->setBuffer(rawnoisecltest::sourceImage(codes, side, side, 2).release());
    tile->tryAquireQueue();
    ASSERT_NE(tile->commandQueue(), nullptr);
    filter.run(*m_settings, tile->pipeSettings(), *tile.get());
    ASSERT_NE(tile->lastEvent(), nullptr);
    ASSERT_EQ(clWaitForEvents(1, tile->lastEvent()), CL_SUCCESS);
    const CImage *out = tile->buffer();
    ASSERT_EQ(out->bytesPerChannel(), 4);
    int bad = 0;
    for (int y = 0; y < side && bad < 5; ++y)
        for (int x = 0; x < side && bad < 5; ++x) {
            const float want =
                reference.expected(x, y, RawNoiseCLFilter::Kernel16, true, 400.0f / 16383.0f, 200.0f / 16383.0f);
            const float got = out->data<float>()[y * side + x];
            if (!(std::fabs(got - want) <= 1e-6f * std::max(1e-3f, std::fabs(want))))
                ADD_FAILURE() << x << ", " << y << ": " << got << " != " << want << (++bad, "");
        }

    CImage *source = rawnoisecltest::sourceImage(codes, side, side, 2).release();
    tile->setBuffer(source);
    filtertest::FailingLaunch failing(CLApi::system());
    filter.kernelStep().setApi(&failing);
    cltest::MessageCapture log;
    try {
        filter.run(*m_settings, tile->pipeSettings(), *tile.get());
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(int(error.type()), -1);
        EXPECT_EQ(error.message(), QStringLiteral("raw noise kernel failure"));
    }
    filter.kernelStep().setApi(CLApi::system());
    EXPECT_EQ(tile->buffer(), source);
    EXPECT_TRUE(log.contains(QStringLiteral("clFatal")));

    // A device image that holds no mosaic is refused before any launch.
    auto *colour = new CImage(side, side, 3, 4, true, Host);
    tile->setBuffer(colour);
    try {
        filter.run(*m_settings, tile->pipeSettings(), *tile.get());
        ADD_FAILURE() << "no error";
    } catch (const MError &error) {
        EXPECT_EQ(int(error.type()), -1);
    }
    EXPECT_EQ(tile->buffer(), colour);
}

namespace rawnoisecltest {

// A stack of three steps on the machine's OpenCL: a raw source of one 256-px tile (one 16-bit
// plane, pad 8, white 16383), the device raw noise step, and a host step after it.
class RawNoiseStackTest : public pipetest::StackTest
{
protected:
    void SetUp() override
    {
        pipetest::StackTest::SetUp();
        pipetest::ensureWorkers();
        CLManager *manager = cltest::processManager();
        if (!manager->useOpenCL_p() || manager->queueCount() == 0)
            GTEST_SKIP() << cltest::noDeviceReason();
        manager->setUtilization(3, false);
        m_version->settingsMaker = [] {
            auto *settings = new ProcessingSettings(nullptr);
            SettingsLayer *main = pipetest::layerWithOptions(0, 0);
            enableSmoothing(*main->options());
            settings->addLayer(main);
            return settings;
        };
    }

    FactoryTables m_tables;
    AssetPtr<pipetest::TestVersion> m_version{new pipetest::TestVersion};
};

} // namespace rawnoisecltest

using rawnoisecltest::RawNoiseStackTest;

// Through a tile's run: the raw tile goes to the device as floats on its white of 16383, the
// kernel smooths it there, and the host step after it gets 16-bit codes on 16383 again, the
// kernel's result rounded, over the whole padded tile.
TEST_F(RawNoiseStackTest, RawTileThroughTheDeviceAndBack)
{
    const int side = 272;
    const std::vector<uint16_t> codes = rawnoisecltest::noisyMosaic(side, side, 19);
    ImagePipeline pipeline;
    StandInFilter::Answers rawSource = pipetest::source(QSize(256, 256));
    rawSource.whitePoint = 16383;
    pipeline.addFilter(new pipetest::DoubleFilter(QStringLiteral("Raw"), rawSource,
                                                  [&](StackTile &tile) {
                                                      tile.setImage(rawnoisecltest::hostMosaic(codes, side), true);
                                                      std::lock_guard<TMMutex> lock(*tile.propertyLock());
                                                      tile.properties().insert(QStringLiteral("grx"), 1);
                                                  }),
                       ImagePipeline::Last, QString());
    auto *filter = new RawNoiseCLFilter;
    pipeline.addFilter(filter, ImagePipeline::Last, QString());
    bool onHost = false;
    pipeline.addFilter(new pipetest::DoubleFilter(QStringLiteral("Host"), pipetest::running(),
                                                  [&](StackTile &tile) { onHost = tile.buffer() == nullptr && tile.image(); }),
                       ImagePipeline::Last, QString());
    pipeline.numberSteps();
    ASSERT_TRUE(filter->kernelStep().ready());

    AssetPtr<TileStack> stack(new TileStack(pipeline, nullptr, BaseAssetPtr(m_version), 0, false));
    const AssetPtr<StackTile> tile = stack->tileAt(0, 0, 2);
    ASSERT_EQ(pipetest::runTile(tile), 0);
    EXPECT_TRUE(onHost);
    const MImage *image = tile->image();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->numChannels(), 1);
    ASSERT_EQ(image->paddedWidth(), side);

    // The tile reached the device as code x (1 / 16383).
    std::vector<float> samples(codes.size());
    std::transform(codes.begin(), codes.end(), samples.begin(), [](uint16_t c) { return float(c) * (1.0f / 16383.0f); });
    const rawnoisecltest::Reference reference(samples, side, side, 1);
    int worst = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float want = reference.expected(x, y, filter->variant(), true, 400.0f / 16383.0f, 200.0f / 16383.0f);
            const int got = image->data16()[std::ptrdiff_t(y) * image->rowWords() + x];
            worst = std::max(worst, std::abs(got - int(std::lround(want * 16383.0f))));
        }
    // Rounding a float a hair from a half may go either way.
    EXPECT_LE(worst, 1);
}
