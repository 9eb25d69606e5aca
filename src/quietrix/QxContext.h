#pragma once

#include "JDenoise.h"
#include "JImageAdapter.h"
#include "JNoiseFilterSettings.h"
#include "JNoiseProfile.h"
#include "JStatus.h"

#include "Quietrix.h"

#include <memory>

// What the caller holds, as an untyped handle, between QxInit3 and QxCleanup3: a denoiser with
// its worker threads, the loaded profile, filter settings with their noise maps, and the
// caller's callbacks. The record owns everything it points to. It keeps the maps from call to
// call and rebuilds them only when a smoothness value changes, so a caller denoising tile by
// tile pays for them once. One call at a time.
struct QxContext {
    // The denoiser, adapter, status wrapper and status; profile and filter settings come once
    // a profile is loaded.
    QxContext(QxRowCallback readRow, QxRowCallback writeRow, QxProgressCallback progress);
    // Releases the parts in the order denoiser, profile, filter settings, adapter, wrapper,
    // status.
    ~QxContext();
    QxContext(const QxContext &) = delete;
    QxContext &operator=(const QxContext &) = delete;

    // After `profile` has been loaded: default filter settings, and the profile handed to the
    // denoiser.
    void profileLoaded();
    // One denoise of rect with the caller's settings (QxRemoveNoise3).
    void removeNoise(void *callerData, const _QxQuietrixSettings &settings, const _QxRect &rect);

    std::unique_ptr<JDenoise> denoiser;
    std::unique_ptr<JNoiseProfile> profile;
    std::unique_ptr<JNoiseFilterSettings> filterSettings;
    // The caller's row callbacks; every denoise replaces callerData and the image size.
    std::unique_ptr<QxImageAdapter> imageAdapter;
    // The caller's progress callback; every denoise replaces callerData.
    std::unique_ptr<QxStatusWrapper> statusWrapper;
    std::unique_ptr<JStatus> status;
    // The noise maps must be rebuilt before the next denoise; mapSmoothness holds the Y, Cr and
    // Cb smoothness (the caller's scale) they were last built with.
    bool mapsStale = true;
    float mapSmoothness[3] = {0.0f, 0.0f, 0.0f};
};

// Hands the filter settings to the denoiser, then the block's turbo, background and thread
// count, in that order (a count above JDenoise::MaxThreads counts as that).
void applyRunSettings(JDenoise &denoiser, JNoiseFilterSettings *filterSettings, const _QxQuietrixSettings &settings);
