#include "JCPUInfo.h"
#include "JDenoise.h"
#include "JImageAdapter.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// The whole denoiser on a 2048 x 1024 16-bit image with 2 % noise, through a memory image, at
// default settings: items are pixels, so the rate is pixels a second (divide by the thread
// count for a core's share). Beside it, one plain pass over the same pixels (read and write,
// as the callbacks do) is the floor any row-by-row filter pays.
namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 1024;

const std::vector<JPixel> &noisyImage()
{
    static const std::vector<JPixel> pixels = [] {
        std::mt19937 generator(62);
        std::normal_distribution<float> noise(0.0f, 0.02f * 65535.0f);
        std::vector<JPixel> v(std::size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                auto level = [&](float base) {
                    return std::uint16_t(std::clamp(base * 65535.0f + noise(generator), 0.0f, 65535.0f));
                };
                const float u = float(x) / kWidth, w = float(y) / kHeight;
                v[std::size_t(y) * kWidth + std::size_t(x)] = {level(0.2f + 0.6f * u), level(0.3f + 0.4f * w),
                                                               level(0.7f - 0.5f * u), 65535};
            }
        return v;
    }();
    return pixels;
}

// Reads the noisy image, writes into its own buffer (rows of the same call may overlap).
class MemoryAdapter : public JImageAdapter
{
public:
    MemoryAdapter() : m_output(noisyImage().size()) {}
    int width() override { return kWidth; }
    int height() override { return kHeight; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        std::memcpy(pixels, noisyImage().data() + std::size_t(y) * kWidth + std::size_t(leftX),
                    std::size_t(rightX - leftX + 1) * sizeof(JPixel));
    }
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        std::memcpy(m_output.data() + std::size_t(y) * kWidth + std::size_t(leftX), pixels,
                    std::size_t(rightX - leftX + 1) * sizeof(JPixel));
    }

private:
    std::vector<JPixel> m_output;
};

JNoiseProfile &profile()
{
    static JNoiseProfile *made = [] {
        auto *p = new JNoiseProfile;
        JNoiseSample sample;
        sample.lab = JLabCoord(50.0f, 0.0f, 0.0f);
        for (int c = 0; c < 3; ++c)
            for (int level = 0; level < 5; ++level)
                sample.noise[c][level] = (c == 0 ? 0.02f : 0.01f) / float(1 << level);
        p->addSample(sample);
        p->buildProfile();
        return p;
    }();
    return *made;
}

// Arguments: threads, vector path (1) or plain (0), turbo, wavelet levels.
void BM_Denoise(benchmark::State &state)
{
    JCPUInfo::setVectorPathsForTesting(state.range(1) != 0);
    JNoiseFilterSettings settings;
    settings.setLowFreqFlag(state.range(3) == 5);
    settings.buildNoiseMaps(profile());
    JDenoise denoiser;
    denoiser.setProfile(&profile());
    denoiser.setFilterSettings(&settings);
    denoiser.setTurbo(state.range(2) != 0);
    // One thread: the calling thread alone, as the library does without workers.
    denoiser.setNumThreads(state.range(0) > 1 ? int(state.range(0)) : 0);
    MemoryAdapter image;
    const JRect<int> rect{0, 0, kWidth, kHeight};
    for (auto _ : state)
        denoiser.removeNoise(&image, &rect, &image, nullptr);
    JCPUInfo::setVectorPathsForTesting(true);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_PlainPass(benchmark::State &state)
{
    MemoryAdapter image;
    std::vector<JPixel> row(kWidth);
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y) {
            image.getRow(y, 0, kWidth - 1, row.data());
            image.putRow(y, 0, kWidth - 1, row.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// 24 megapixels (6000 x 4000) at default settings, for how the engine's own workers scale beside
// a caller that cuts the image into eight strips and denoises each on a thread of its own with
// a denoiser without workers (the peer: the best a caller can get from the engine). Items are
// pixels; CPU time is reported as well, since a worker scheme that spins or waits costs cores.
constexpr int kLargeWidth = 6000;
constexpr int kLargeHeight = 4000;

const std::vector<JPixel> &largeImage()
{
    static const std::vector<JPixel> pixels = [] {
        std::mt19937 generator(64);
        std::uniform_int_distribution<int> noise(-1800, 1800);
        std::vector<JPixel> v(std::size_t(kLargeWidth) * kLargeHeight);
        for (int y = 0; y < kLargeHeight; ++y)
            for (int x = 0; x < kLargeWidth; ++x) {
                auto level = [&](float base) { return std::uint16_t(std::clamp(int(base * 65535.0f) + noise(generator), 0, 65535)); };
                const float u = float(x) / kLargeWidth, w = float(y) / kLargeHeight;
                v[std::size_t(y) * kLargeWidth + std::size_t(x)] = {level(0.2f + 0.6f * u), level(0.3f + 0.4f * w),
                                                                     level(0.7f - 0.5f * u), 65535};
            }
        return v;
    }();
    return pixels;
}

class LargeAdapter : public JImageAdapter
{
public:
    LargeAdapter() : m_output(largeImage().size()) {}
    int width() override { return kLargeWidth; }
    int height() override { return kLargeHeight; }
    void getRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        std::memcpy(pixels, largeImage().data() + std::size_t(y) * kLargeWidth + std::size_t(leftX),
                    std::size_t(rightX - leftX + 1) * sizeof(JPixel));
    }
    void putRow(int y, int leftX, int rightX, JPixel *pixels) override
    {
        std::memcpy(m_output.data() + std::size_t(y) * kLargeWidth + std::size_t(leftX), pixels,
                    std::size_t(rightX - leftX + 1) * sizeof(JPixel));
    }

private:
    std::vector<JPixel> m_output;
};

JNoiseFilterSettings &largeSettings()
{
    static JNoiseFilterSettings *made = [] {
        auto *settings = new JNoiseFilterSettings;
        settings->buildNoiseMaps(profile());
        return settings;
    }();
    return *made;
}

// Argument: the engine's threads (1: the calling thread alone).
void BM_Denoise24MP(benchmark::State &state)
{
    largeImage();
    JDenoise denoiser;
    denoiser.setProfile(&profile());
    denoiser.setFilterSettings(&largeSettings());
    denoiser.setNumThreads(state.range(0) > 1 ? int(state.range(0)) : 0);
    LargeAdapter image;
    const JRect<int> rect{0, 0, kLargeWidth, kLargeHeight};
    for (auto _ : state)
        denoiser.removeNoise(&image, &rect, &image, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeWidth * kLargeHeight);
}

// The peer: eight strips, eight threads, eight denoisers without workers.
void BM_EightStripCaller24MP(benchmark::State &state)
{
    largeImage();
    constexpr int kStrips = 8;
    std::vector<std::unique_ptr<JDenoise>> denoisers;
    for (int i = 0; i < kStrips; ++i) {
        denoisers.push_back(std::make_unique<JDenoise>());
        denoisers.back()->setProfile(&profile());
        denoisers.back()->setFilterSettings(&largeSettings());
    }
    LargeAdapter image;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kStrips; ++i)
            threads.emplace_back([&, i] {
                const JRect<int> rect{kLargeWidth * i / kStrips, 0, kLargeWidth * (i + 1) / kStrips, kLargeHeight};
                denoisers[std::size_t(i)]->removeNoise(&image, &rect, &image, nullptr);
            });
        for (std::thread &thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLargeWidth * kLargeHeight);
}

} // namespace

BENCHMARK(BM_Denoise24MP)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_EightStripCaller24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

BENCHMARK(BM_Denoise)
    ->ArgNames({"threads", "sse", "turbo", "levels"})
    ->Args({1, 1, 1, 4})->Args({1, 0, 1, 4})->Args({1, 1, 0, 4})->Args({1, 1, 1, 5})->Args({1, 0, 0, 5})
    ->Args({2, 1, 1, 4})->Args({4, 1, 1, 4})->Args({8, 1, 1, 4})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
