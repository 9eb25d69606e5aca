#pragma once

#include "MString.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

struct STonnixParam;

// One colour profile opened by a colour engine. The ICC manager creates, loads and caches
// profiles and hands them out as shared pointers, so every user works on the same object; the
// transforms keep the profiles of their chain alive.
//
// A profile is loaded once, before it is shared, and afterwards only queried, from any thread.
// Its colour-space parameters (STonnixParam), which the program's own matrix conversions use, are
// built on first request under m_paramMutex and then published through an atomic pointer: a
// reader sees either null (and takes the lock) or a complete object. The parameters are never
// rebuilt; their tables may be added later, under the same lock.
class ICCProfile
{
public:
    ICCProfile();
    virtual ~ICCProfile();
    ICCProfile(const ICCProfile &) = delete;
    ICCProfile &operator=(const ICCProfile &) = delete;

    // The name the profile was loaded under: a bare file name, a resource name or a path.
    const MString &name() const { return m_name; }

    // The profile's bytes as the engine writes them; empty on failure.
    virtual QByteArray data() const = 0;
    // Reads the named profile (resolved by ICCManager::getProfileFullPathName). The bool has no
    // effect.
    virtual bool load(const MString &name, bool unused) = 0;
    virtual bool createDeviceLink(ICCProfile **profiles, int count) = 0;
    // Opens the profile from bytes and takes the name; false, name unchanged, when the engine
    // refuses the bytes.
    virtual bool loadMem(const MString &name, const char *bytes, int size) = 0;
    virtual bool save(const char *path) = 0;
    // The colour engine (color_managers, ICCTypes.h).
    virtual int getType() const = 0;

    // The engine lock, held by the manager around every use of the engine's handle of a chain.
    virtual void lock() {}
    virtual void unlock() {}

    virtual bool isErimm() const { return false; }
    virtual bool isMatrixOnly() const { return false; }
    virtual bool isRgb() const { return false; }

    // The colour-space parameters, built on the first call; null when they cannot be built (the
    // next call tries again). The base builds them from the file the name resolves to.
    virtual STonnixParam *rgbToXyzParam();
    // The 16-bit encoded-to-linear tables of the parameters, built once; false without them.
    virtual bool initGammaToLinear() { return false; }
    // The two 8-bit tables of the parameters, built once; false without them.
    virtual bool init8bitGamma() { return false; }

    // Calls reader with the parameters (built first when needed) while their tables cannot
    // change; false, without the call, when there are none. For copying them whole.
    bool readRgbToXyzParam(const std::function<void(const STonnixParam &)> &reader);

protected:
    // Returns the published parameters, or builds them with init under m_paramMutex and publishes
    // them when init succeeds.
    STonnixParam *buildParamOnce(const std::function<bool(STonnixParam &)> &init);
    // The parameters if published, without locking.
    STonnixParam *publishedParam() const { return m_param.load(std::memory_order_acquire); }

    MString m_name;
    // Not recursive: nothing here takes it twice, and ThreadSanitizer sees a plain mutex.
    QMutex m_paramMutex;

private:
    std::atomic<STonnixParam *> m_param{nullptr};
};
