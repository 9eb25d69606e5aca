#include "BenchProfiles.h"
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "LCMSICCTransform.h"
#include "MImage.h"
#include "MString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>

// The ICC manager's cache on the pipeline's path: a request for a cached transform and its
// release, for the shared own transform and for a lent Little CMS transform, on 1 and 8
// threads. And the own transform beside a Little CMS transform of the same two profiles on a
// 24-megapixel planar 16-bit image (6000 x 4000), one engine call or kernel call each.
namespace {

QSharedPointer<ICCProfile> shipped(const char *name)
{
    // A path, so that no globals object is needed to find it.
    QSharedPointer<ICCProfile> profile =
        ICCManager::instance()->getProfile(MString(shippedProfilePath(name)), nullptr, kDefaultColorManager);
    if (!profile)
        std::fprintf(stderr, "missing profile %s\n", name);
    return profile;
}

// sRGB to Adobe RGB (the own transform), or sRGB into the Lab profile (Little CMS).
void cachedRequests(benchmark::State &state, bool own)
{
    static const QSharedPointer<ICCProfile> chains[2][3] = {{shipped("srgb.icm"), shipped("zovid.icm"), {}},
                                                            {shipped("srgb.icm"), shipped("Adobe.icm"), {}}};
    const QSharedPointer<ICCProfile> *chain = chains[own];
    for (auto _ : state) {
        QSharedPointer<ICCTransform> t = ICCManager::instance()->getTransform(2, chain, true, iccflags::kPipeline, nullptr);
        benchmark::DoNotOptimize(t.data());
        if (t)
            t->releaseTransform();
    }
    state.counters["requests/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(cachedRequests, own, true)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(cachedRequests, littleCms, false)->Threads(1)->Threads(8)->UseRealTime();

MImage &bigImage()
{
    static MImage *image = [] {
        auto *made = new MImage(1, 6000, 4000, 3, 2, true, 0);
        std::mt19937 noise(1);
        for (int y = 0; y < made->height(); ++y)
            for (int k = 0; k < 3; ++k) {
                uint16_t *row = made->scanLine16(y) + k * made->planeWords();
                // Gradients with a little noise, like image data rather than random codes.
                for (int x = 0; x < made->width(); ++x)
                    row[x] = uint16_t(std::clamp(int((x * (k + 1) + y * (3 - k)) * 65535.0 / 30000.0) + int(noise() % 512) - 256, 0, 65535));
            }
        return made;
    }();
    return *image;
}

void convert24MP(benchmark::State &state, bool own)
{
    const QSharedPointer<ICCProfile> chain[] = {shipped("srgb.icm"), shipped("Adobe.icm"), {}};
    QSharedPointer<ICCTransform> t;
    if (own) {
        t = ICCManager::instance()->getTransform(2, chain, true, iccflags::kPipeline, nullptr);
    } else {
        auto engine = QSharedPointer<LCMSICCTransform>::create(chain, 2, iccflags::kPipeline);
        if (engine->build())
            t = engine;
    }
    if (!t || t->getType() != (own ? kOwnMatrixTransform : kLittleCMSTransform)) {
        state.SkipWithError("no transform of the wanted kind");
        return;
    }
    MImage &image = bigImage();
    volatile bool cancel = false;
    for (auto _ : state)
        t->Apply(&image, cancel, 0, 0, false, 0);
    state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * 24.0, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(convert24MP, own, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(convert24MP, littleCms, false)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
