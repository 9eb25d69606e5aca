#include "JDenoise.h"
#include "JEx.h"
#include "QxContext.h"
#include "QxTestSupport.h"

#include "Quietrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using JImageLib::Cr;
using JImageLib::Y;

namespace {

// A context as QxInit3 leaves it once its profile loaded, the profile made in-process.
std::unique_ptr<QxContext> contextWithProfile(float sigma)
{
    auto context = std::make_unique<QxContext>(qxtest::MemoryImage::readRow, qxtest::MemoryImage::writeRow, nullptr);
    context->profile = qxtest::flatProfile(sigma);
    context->profileLoaded();
    return context;
}

// The profile's level-0 Y noise changed in place: whether the context's noise maps follow
// tells whether they were rebuilt.
void setProfileNoise(QxContext &context, float sigma)
{
    auto *map = const_cast<J3DMap *>(context.profile->getDenseMap(Y, 0));
    for (int i = 0; i < J3DMap::cellCount(); ++i)
        map->setCellValue(i, sigma);
}

bool mapsBuiltFrom(const QxContext &context, float sigma)
{
    const float smoothness = context.filterSettings->getSmoothness(Y);
    const float expected = float(double(smoothness) * 1.5 * double(sigma * sigma) + 1e-8);
    return context.filterSettings->getNoiseMap(Y, 0)->getCellValue(77) == expected;
}

} // namespace

// The maps follow the profile and the smoothness values only: the same smoothness builds them
// once, a chroma change rebuilds, a NaN rebuilds on every call.
TEST(QxContext, NoiseMapsAreRebuiltOnlyForNewSmoothness)
{
    auto context = contextWithProfile(0.01f);
    qxtest::MemoryImage image(24, 12, qxtest::noisyPicture(24, 12, 0.01f, 1));
    _QxQuietrixSettings settings = qxtest::defaultSettings(24, 12);
    void *handle = context.get();
    const _QxRect rect{0, 0, 24, 12};
    auto denoise = [&] { ASSERT_EQ(QxRemoveNoise3(&handle, &image, &settings, rect), 0); };

    denoise();
    EXPECT_TRUE(mapsBuiltFrom(*context, 0.01f)) << "the first call builds";

    struct Step {
        const char *what;
        float lumaSmoothness, chromaSmoothness, lumaStrength;
        bool rebuilds;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = {
        {"same smoothness, other strength", 10.0f, 10.0f, 4.0f, false},
        {"chroma smoothness changed", 10.0f, 12.0f, 4.0f, true},
        {"same again", 10.0f, 12.0f, 15.0f, false},
        {"luma smoothness NaN", nan, 12.0f, 15.0f, true},
        {"NaN again", nan, 12.0f, 15.0f, true},
        {"back to a number", 10.0f, 12.0f, 15.0f, true},
    };
    float sigma = 0.01f;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const float previous = sigma;
        sigma += 0.001f;
        setProfileNoise(*context, sigma);
        settings.lumaSmoothness = step.lumaSmoothness;
        settings.chromaSmoothness = step.chromaSmoothness;
        settings.lumaStrength = step.lumaStrength;
        denoise();
        if (step.lumaSmoothness == step.lumaSmoothness) {
            EXPECT_TRUE(mapsBuiltFrom(*context, step.rebuilds ? sigma : previous));
        } else {
            EXPECT_TRUE(std::isnan(context->filterSettings->getNoiseMap(Y, 0)->getCellValue(77)));
        }
        EXPECT_EQ(context->filterSettings->getSmoothness(Cr), context->filterSettings->getSmoothness(JImageLib::Cb));
        if (!step.rebuilds)
            sigma = previous;
    }
}

namespace {

// The progress the context reported, whatever the caller's data (the image, for the rows).
struct ProgressSeen {
    int calls = 0;
    float last = -1.0f;
    std::string step;
};
ProgressSeen progressSeen;

int recordProgress(void *, const char *step, float fraction)
{
    ++progressSeen.calls;
    progressSeen.last = fraction;
    progressSeen.step = step;
    return 0;
}

} // namespace

// The block reaches the denoiser: strength and thread count (a count above 64 counts as 64),
// the caller's data for the callbacks, and the progress of the call.
TEST(QxContext, DenoisesThroughTheCallersCallbacks)
{
    qxtest::runWithWatchdog([] {
        QxContext context(qxtest::MemoryImage::readRow, qxtest::MemoryImage::writeRow, recordProgress);
        context.profile = qxtest::flatProfile(0.02f);
        context.profileLoaded();
        qxtest::MemoryImage image(40, 30, qxtest::noisyPicture(40, 30, 0.02f, 2));
        _QxQuietrixSettings settings = qxtest::defaultSettings(40, 30);
        settings.numThreads = 200;
        context.removeNoise(&image, settings, {2, 3, 38, 27});
        EXPECT_EQ(context.denoiser->numThreads(), JDenoise::MaxThreads);
        EXPECT_EQ(int(image.writes().size()), 24);
        EXPECT_FALSE(image.outsideRequest());
        EXPECT_FALSE(image.overlappingCalls());
        EXPECT_FLOAT_EQ(context.filterSettings->getStrength(Y), 0.55f);
        EXPECT_GT(progressSeen.calls, 2);
        EXPECT_EQ(progressSeen.last, 1.0f);
        EXPECT_EQ(progressSeen.step, "Removing noise: [New profile: unnamed.qzp]");

        settings.numThreads = -3;
        settings.lumaStrength = 0.0f;
        context.removeNoise(&image, settings, {0, 0, 40, 30});
        EXPECT_EQ(context.denoiser->numThreads(), 0);
        EXPECT_EQ(context.filterSettings->getStrength(Y), 0.0f);
        EXPECT_THROW(context.removeNoise(&image, settings, {0, 0, 41, 30}), JEx) << "outside the block's image";
    });
}

// A context whose profile never loaded refuses to denoise, with one line, and is released.
TEST(QxContext, ContextWithoutProfileFailsCleanly)
{
    void *handle = new QxContext(nullptr, nullptr, nullptr);
    _QxQuietrixSettings settings = qxtest::defaultSettings(4, 4);
    int result = 0;
    const std::string printed =
        qxtest::captureStdout([&] { result = QxRemoveNoise3(&handle, nullptr, &settings, {0, 0, 4, 4}); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed, "Quietrix error: Context without a profile\n");
    EXPECT_EQ(QxCleanup3(&handle), 0);
}
