#pragma once

#include "ICCProfile.h"

#include <QRecursiveMutex>

// A profile opened by Little CMS (engine 1). Every use of the Little CMS handle here holds the
// recursive engine lock, which the manager also holds on every profile of a chain while it builds
// a transform from their handles. Lock order: m_paramMutex, then m_engineMutex.
//
// The colour-space parameters come from the open handle, so they describe the profile that
// converts: a profile given as bytes under the name of some file gets its own parameters, not
// the file's.
class LCMSICCProfile final : public ICCProfile
{
public:
    LCMSICCProfile();
    ~LCMSICCProfile() override;

    QByteArray data() const override;
    // Resolves the name, reads the file whole and opens its bytes; logs "Couldn't open profile
    // <path>" when the file does not open.
    bool load(const MString &name, bool unused) override;
    // Not supported: false.
    bool createDeviceLink(ICCProfile **profiles, int count) override;
    // Logs "error opening LCMS profile" when Little CMS refuses the bytes or they are fewer than
    // the header says. A second load closes the first handle.
    bool loadMem(const MString &name, const char *bytes, int size) override;
    // Not supported: false.
    bool save(const char *path) override;
    int getType() const override;

    void lock() override { m_engineMutex.lock(); }
    void unlock() override { m_engineMutex.unlock(); }

    // The profile carries the private tag K063 (an ERIMM profile).
    bool isErimm() const override;
    // Matrix and tone curves, and no lookup table for perceptual input.
    bool isMatrixOnly() const override;
    // Loaded, and its data colour space is RGB.
    bool isRgb() const override;
    STonnixParam *rgbToXyzParam() override;
    bool initGammaToLinear() override;
    // True at once when both 8-bit tables exist; otherwise builds both.
    bool init8bitGamma() override;

    // The Little CMS handle (cmsHPROFILE), owned; use it only under lock().
    void *handle() const { return m_hProfile; }

private:
    void *m_hProfile = nullptr;
    mutable QRecursiveMutex m_engineMutex;
};
