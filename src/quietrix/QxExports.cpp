// The library's exported functions. Every one but the tuning setters turns any exception into
// the result 1 and one line on the standard output stream; nothing escapes into the caller.
// Buffers handed to the caller are allocated with new unsigned char[] and released by
// QxFreeMemory.

#include "Quietrix.h"

#include "JCPUInfo.h"
#include "JDenoise.h"
#include "JEx.h"
#include "JImageLib.h"
#include "QtlessString.h"
#include "QxContext.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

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

// The exports whose engine parts (profile streams, the sampler) this build lacks.
[[noreturn]] void notAvailable()
{
    throw JEx(qtless::QObject::tr("Not available in this version of the library"));
}

// Loads a profile stream (either form) from the caller's bytes.
void loadProfile(JNoiseProfile &, const unsigned char *, int)
{
    notAvailable();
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
        if (!profileData || profileSize < 1)
            throw JEx(qtless::QObject::tr("Profile buffer required"));
        record->profile = std::make_unique<JNoiseProfile>();
        loadProfile(*record->profile, profileData, profileSize);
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
        delete static_cast<QxContext *>(*context);
    });
}

QX_EXPORT int QxRemoveNoise2(void *, _QxQuietrixSettings *, _QxRect, const unsigned char *, int, QxRowCallback,
                             QxRowCallback, QxProgressCallback)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
}

QX_EXPORT int QxRemoveNoise(void *callerData, _QxQuietrixSettings *settings, _QxRect rect, QxRowCallback readRow,
                            QxRowCallback writeRow, QxProgressCallback progress)
{
    return QxRemoveNoise2(callerData, settings, rect, nullptr, 0, readRow, writeRow, progress);
}

QX_EXPORT int QxBuildProfile2(void *, unsigned char **, int *, QxRowCallback, int, int, int, QxProgressCallback)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
}

QX_EXPORT int QxBuildProfile(void *, char *, QxRowCallback, int, int, int, QxProgressCallback)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
}

QX_EXPORT void QxFreeMemory(unsigned char *data)
{
    checkStackAlignment();
    delete[] data;
}

QX_EXPORT int QxReadProfile(const char *, unsigned char **, int *, _QxQuietrixSettings *)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
}

QX_EXPORT int QxWriteProfile(const char *, const unsigned char *, int, _QxQuietrixSettings *)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
}

QX_EXPORT int QxReadProfileSamples2(void *, const unsigned char *, int, QxSampleCallback)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
}

QX_EXPORT int QxReadProfileSamples(void *, char *, QxSampleCallback)
{
    checkStackAlignment();
    return runExport([] { notAvailable(); });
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
