// ICC profiles embedded in image files: opened from their bytes, asked for their roles and
// parameters, and chained with sRGB both ways by whichever transform takes them.
#include "ICCManager.h"
#include "ICCProfile.h"
#include "ICCTransform.h"
#include "MImage.h"
#include "MString.h"

#include <QByteArray>

#include <lcms2.h>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray srgbBytes()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No bytes is no embedded profile: the manager then looks the name up among the installed
    // profiles, which is the program's own folder and not outside data (and needs its globals).
    if (size == 0 || size > (1u << 20))
        return 0;
    ICCManager *manager = ICCManager::instance();
    static const QByteArray srgb = srgbBytes();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QSharedPointer<ICCProfile> profile = manager->getProfile(MString("fuzzed.icc"), &bytes, kDefaultColorManager);
    QSharedPointer<ICCProfile> reference = manager->getProfile(MString("sRGB.icc"), &srgb, kDefaultColorManager);
    if (profile) {
        profile->isRgb();
        profile->isMatrixOnly();
        profile->isErimm();
        profile->data();
        profile->initGammaToLinear();
        profile->init8bitGamma();
        MImage image(1, 4, 2, 3, 2, true, 1);
        image.clear(1000, 30000, 65535);
        volatile bool cancel = false;
        const QSharedPointer<ICCProfile> from[] = {profile, reference, {}};
        const QSharedPointer<ICCProfile> into[] = {reference, profile, {}};
        for (const QSharedPointer<ICCProfile> *ends : {from, into}) {
            QSharedPointer<ICCTransform> t = manager->getTransform(2, ends, true, iccflags::kPipeline, nullptr);
            if (!t)
                continue;
            t->Apply(&image, cancel, 0, 0, false, 0);
            t->ApplyFast(&image, cancel, 0, 0, true, 0);
            t->releaseTransform();
        }
    }
    manager->cleanUp();
    return 0;
}
