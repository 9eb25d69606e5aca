/*
 * Ties one loaded profile to a denoiser that is used again for many calls. Once the profile is
 * loaded, each denoise points the shared adapter and status wrapper at the new caller data,
 * converts the settings, rebuilds the noise maps if they are stale, and then runs.
 */
#include "QxContext.h"

#include "JEx.h"
#include "QxSettings.h"

QxContext::QxContext(QxRowCallback readRow, QxRowCallback writeRow, QxProgressCallback progress)
    : denoiser(std::make_unique<JDenoise>()),
      imageAdapter(std::make_unique<QxImageAdapter>(nullptr, readRow, writeRow, 0, 0)),
      status(std::make_unique<JStatus>())
{
    // Built here, not in the initializer list: members initialize in declaration order, and status
    // is declared after statusWrapper, so its pointer would not be set yet.
    statusWrapper = std::make_unique<QxStatusWrapper>(nullptr, status.get(), progress);
}

QxContext::~QxContext()
{
    // The denoiser was given raw pointers to the profile and filter settings, so it goes before
    // them; the wrapper likewise goes before the status it points to.
    denoiser.reset();
    profile.reset();
    filterSettings.reset();
    imageAdapter.reset();
    statusWrapper.reset();
    status.reset();
}

void QxContext::profileLoaded()
{
    filterSettings = std::make_unique<JNoiseFilterSettings>();
    denoiser->setProfile(profile.get());
}

void applyRunSettings(JDenoise &denoiser, JNoiseFilterSettings *filterSettings, const _QxQuietrixSettings &settings)
{
    denoiser.setFilterSettings(filterSettings);
    denoiser.setTurbo(settings.turbo != 0);
    denoiser.setBackground(settings.background != 0);
    denoiser.setNumThreads(settings.numThreads);
}

void QxContext::removeNoise(void *callerData, const _QxQuietrixSettings &settings, const _QxRect &rect)
{
    if (!profile || !filterSettings)
        throw JEx(qtless::QObject::tr("Context without a profile"));
    statusWrapper->setCallerData(callerData);
    imageAdapter->callerData = callerData;
    imageAdapter->imageWidth = settings.width;
    imageAdapter->imageHeight = settings.height;

    // The maps depend on the profile and the smoothness values alone; compared on the caller's
    // scale, and a NaN never equals, so it rebuilds every time.
    const float smoothness[3] = {settings.lumaSmoothness, settings.chromaSmoothness, settings.chromaSmoothness};
    if (!mapsStale)
        for (int c = 0; c < 3 && !mapsStale; ++c)
            mapsStale = !(smoothness[c] == mapSmoothness[c]);
    if (mapsStale)
        for (int c = 0; c < 3; ++c)
            mapSmoothness[c] = smoothness[c];

    CopyToJNoiseFilterSettings(&settings, filterSettings.get());
    // The settings are copied first because the maps depend on their smoothness. The flag clears
    // only after the build returns, so a build that throws is repeated on the next call.
    if (mapsStale) {
        filterSettings->buildNoiseMaps(*profile);
        mapsStale = false;
    }
    applyRunSettings(*denoiser, filterSettings.get(), settings);
    const JRect<int> area{rect.left, rect.top, rect.right, rect.bottom};
    denoiser->removeNoise(imageAdapter.get(), &area, imageAdapter.get(), status.get());
}
