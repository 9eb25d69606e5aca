// The library's exported functions. Every one but the tuning setters turns any exception into
// the result 1 and one line on the standard output stream; nothing escapes into the caller.
// Buffers handed to the caller are allocated with new unsigned char[] and released by
// QxFreeMemory.

#include "Quietrix.h"

#include "JAutoSampler.h"
#include "JCPUInfo.h"
#include "JDenoise.h"
#include "JEx.h"
#include "JImageLib.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "QtlessString.h"
#include "QxContext.h"
#include "QxSettings.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#define QX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void printLine(const std::string &line)
{
    // One write per line, so lines of calls on other threads do not interleave.
    std::cout << line + "\n" << std::flush;
}

template <typename Work>
int runExport(Work &&work)
{
    try {
        work();
        return 0;
    } catch (const JEx &e) {
        printLine(std::string("Quietrix error: ") + e.what());
    } catch (const std::exception &e) {
        printLine(std::string("Quietrix exception: ") + e.what());
    } catch (...) {
        printLine("Quietrix unknown error");
    }
    return 1;
}

// Fills a profile from the windows the sampler picks in image. Whatever fails, the message
// names the profile build and keeps the cause.
void buildProfileFromImage(JNoiseProfile &profile, JImageAdapter *image, bool chart, JStatus *status)
{
    try {
        auto sampler = std::make_unique<JAutoSampler>();
        // A cancelled pass leaves every slot unused: the profile then has no samples.
        sampler->sample(image, chart, status);
        profile.reset();
        for (int i = 0; i < sampler->sampleCount(); ++i) {
            const JAutoSampleRec *slot = sampler->getSample(i);
            if (!slot->used)
                continue;
            JNoiseSample sample;
            sample.analyze(image, slot->rect);
            profile.addSample(sample);
        }
        profile.buildProfile();
        profile.setOrigin(JNoiseProfile::BuiltFromImage);
    } catch (const std::exception &e) {
        throw std::runtime_error(std::string("Profile build failed: ") + e.what());
    }
}

void requireProfileBuffer(const unsigned char *data, int size)
{
    if (!data || size < 1)
        throw JEx(qtless::QObject::tr("Profile buffer required"));
}

void requireSettings(const _QxQuietrixSettings *settings)
{
    if (!settings)
        throw JEx(qtless::QObject::tr("Settings required"));
}

// A new buffer, released with QxFreeMemory, holding the profile stream.
void handOut(JNoiseProfile &profile, unsigned char **profileData, int *profileSize)
{
    unsigned char *data = nullptr;
    int size = 0;
    profile.save(&data, &size);
    *profileData = data;
    *profileSize = size;
}

void listSamples(const JNoiseProfile &profile, void *callerData, QxSampleCallback onSample)
{
    const int count = profile.sampleCount();
    for (int i = 0; i < count; ++i) {
        const JNoiseSample &sample = profile.getSample(i);
        _QxProfileSample record;
        record.region = {sample.region.left, sample.region.top, sample.region.right, sample.region.bottom};
        for (int k = 0; k < 3; ++k) {
            record.ycrcb[k] = sample.ycrcb[k];
            record.rgb[k] = sample.rgb[k];
        }
        record.lab[0] = sample.lab.L;
        record.lab[1] = sample.lab.a;
        record.lab[2] = sample.lab.b;
        for (int c = 0; c < 3; ++c)
            for (int level = 0; level < 5; ++level)
                record.noise[c * 5 + level] = sample.noise[c][level];
        onSample(callerData, count, i, &record);
    }
}

void requireSampleCallback(QxSampleCallback onSample)
{
    if (!onSample)
        throw JEx(qtless::QObject::tr("Sample callback required"));
}

} // namespace

QX_EXPORT int QxInit3(void **context, const unsigned char *profileData, int profileSize, QxRowCallback readRow,
                      QxRowCallback writeRow, QxProgressCallback progress)
{
    checkStackAlignment();
    return runExport([&] {
        if (!context)
            throw JEx(qtless::QObject::tr("Context required"));
        auto *record = new QxContext(readRow, writeRow, progress);
        // Set at once: the caller releases it with QxCleanup3 even when this call fails.
        *context = record;
        requireProfileBuffer(profileData, profileSize);
        record->profile = std::make_unique<JNoiseProfile>();
        record->profile->load(profileData, profileSize);
        record->profileLoaded();
    });
}

QX_EXPORT int QxRemoveNoise3(void **context, void *callerData, _QxQuietrixSettings *settings, _QxRect rect)
{
    return runExport([&] {
        if (!context || !*context)
            throw JEx(qtless::QObject::tr("Context required"));
        if (!settings)
            throw JEx(qtless::QObject::tr("Settings required"));
        static_cast<QxContext *>(*context)->removeNoise(callerData, *settings, rect);
    });
}

QX_EXPORT int QxCleanup3(void **context)
{
    checkStackAlignment();
    return runExport([&] {
        if (!context || !*context)
            return;
        // Nulled, so that a second cleanup of the same handle does nothing.
        delete static_cast<QxContext *>(std::exchange(*context, nullptr));
    });
}

QX_EXPORT int QxRemoveNoise2(void *callerData, _QxQuietrixSettings *settings, _QxRect rect,
                             const unsigned char *profileData, int profileSize, QxRowCallback readRow,
                             QxRowCallback writeRow, QxProgressCallback progress)
{
    checkStackAlignment();
    return runExport([&] {
        requireSettings(settings);
        // Declared so that the denoiser, whose workers see the rest, goes first.
        JStatus status;
        QxStatusWrapper statusWrapper(callerData, &status, progress);
        QxImageAdapter image(callerData, readRow, writeRow, settings->width, settings->height);
        JNoiseProfile profile;
        JNoiseFilterSettings filterSettings;
        JDenoise denoiser;

        if (profileData && profileSize >= 1)
            profile.load(profileData, profileSize);
        else if (!settings->buildProfile && settings->profilePath)
            profile.load(qtless::QString(settings->profilePath));
        else
            buildProfileFromImage(profile, &image, false, &status);
        if (settings->saveProfile && settings->profilePath)
            profile.save(qtless::QString(settings->profilePath));

        CopyToJNoiseFilterSettings(settings, &filterSettings);
        filterSettings.buildNoiseMaps(profile);
        denoiser.setProfile(&profile);
        applyRunSettings(denoiser, &filterSettings, *settings);
        const JRect<int> area{rect.left, rect.top, rect.right, rect.bottom};
        denoiser.removeNoise(&image, &area, &image, &status);
    });
}

QX_EXPORT int QxRemoveNoise(void *callerData, _QxQuietrixSettings *settings, _QxRect rect, QxRowCallback readRow,
                            QxRowCallback writeRow, QxProgressCallback progress)
{
    return QxRemoveNoise2(callerData, settings, rect, nullptr, 0, readRow, writeRow, progress);
}

// Profiles the image and hands the profile to keep, which receives it (it is not called when
// the build fails).
template <typename Keep>
int buildProfileExport(void *callerData, QxRowCallback readRow, int width, int height, int chart,
                       QxProgressCallback progress, Keep keep)
{
    checkStackAlignment();
    return runExport([&] {
        // An image without pixels has no noise to measure: a profile of it would be empty.
        if (width < 1 || height < 1)
            throw JEx(qtless::QObject::tr("Image size required"));
        JStatus status;
        QxStatusWrapper statusWrapper(callerData, &status, progress);
        QxImageAdapter image(callerData, readRow, nullptr, width, height);
        JNoiseProfile profile;
        buildProfileFromImage(profile, &image, chart != 0, &status);
        keep(profile);
    });
}

QX_EXPORT int QxBuildProfile2(void *callerData, unsigned char **profileData, int *profileSize, QxRowCallback readRow,
                              int width, int height, int chart, QxProgressCallback progress)
{
    return buildProfileExport(callerData, readRow, width, height, chart, progress, [&](JNoiseProfile &profile) {
        if (profileData && profileSize)
            handOut(profile, profileData, profileSize);
    });
}

QX_EXPORT int QxBuildProfile(void *callerData, char *fileName, QxRowCallback readRow, int width, int height,
                             int chart, QxProgressCallback progress)
{
    return buildProfileExport(callerData, readRow, width, height, chart, progress, [&](JNoiseProfile &profile) {
        if (fileName)
            profile.save(qtless::QString(fileName));
    });
}

QX_EXPORT void QxFreeMemory(unsigned char *data)
{
    checkStackAlignment();
    delete[] data;
}

QX_EXPORT int QxReadProfile(const char *fileName, unsigned char **profileData, int *profileSize,
                            _QxQuietrixSettings *settings)
{
    checkStackAlignment();
    return runExport([&] {
        if (!profileData || !profileSize)
            throw JEx(qtless::QObject::tr("Profile buffer required"));
        requireSettings(settings);
        JNoiseProfile profile;
        profile.load(qtless::QString(fileName));
        handOut(profile, profileData, profileSize);
        CopyFromJNoiseFilterSettings(profile.settings(), settings);
    });
}

QX_EXPORT int QxWriteProfile(const char *fileName, const unsigned char *profileData, int profileSize,
                             _QxQuietrixSettings *settings)
{
    checkStackAlignment();
    return runExport([&] {
        requireProfileBuffer(profileData, profileSize);
        requireSettings(settings);
        JNoiseProfile profile;
        profile.load(profileData, profileSize);
        // The ten filter values only: the colour-specific strengths stay as loaded.
        CopyToJNoiseFilterSettings(settings, profile.settings());
        profile.save(qtless::QString(fileName));
    });
}

QX_EXPORT int QxReadProfileSamples2(void *callerData, const unsigned char *profileData, int profileSize,
                                    QxSampleCallback onSample)
{
    checkStackAlignment();
    return runExport([&] {
        requireSampleCallback(onSample);
        JNoiseProfile profile;
        // Without a buffer there is no file name either: the load fails as an unreadable file.
        if (profileData && profileSize >= 1)
            profile.load(profileData, profileSize);
        else
            profile.load(qtless::QString());
        listSamples(profile, callerData, onSample);
    });
}

QX_EXPORT int QxReadProfileSamples(void *callerData, char *fileName, QxSampleCallback onSample)
{
    checkStackAlignment();
    return runExport([&] {
        requireSampleCallback(onSample);
        JNoiseProfile profile;
        profile.load(qtless::QString(fileName));
        listSamples(profile, callerData, onSample);
    });
}

// A strip narrower than a column, or no rows per request, would never finish: refused.
QX_EXPORT int QxSetStripWidth(int width)
{
    if (width < 1)
        return 1;
    JImageLib::DenoiseStripWidth = width;
    return 0;
}

QX_EXPORT int QxSetRowsPerThread(int rows)
{
    if (rows < 1 && rows != -1)
        return 1;
    JDenoise::rows_per_thread_override = rows;
    return 0;
}

QX_EXPORT int QxSetDenoiseLevels(int levels)
{
    if (levels != -1 && (levels < 2 || levels > 5))
        return 1;
    JDenoise::denoise_levels_override = levels;
    return 0;
}
