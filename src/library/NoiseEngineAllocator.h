#pragma once

#include "AssetPtr.h"
#include "CachingAllocator.h"

#include <QString>

#include <map>
#include <mutex>

// The caching allocator of noise engines, each found by a text key: "auto:<database>:<row>:<mip>"
// for the automatic profile of the image master with that master-file id, and "<profile>:<mip>"
// for a profile container file. At most one engine exists per key, so every version using a
// profile at a mip level shares its engine and its contexts.
//
// The key mutex guards the key index; the list lock m_lock comes after it. An engine leaves the
// index in its pre-delete step under the key mutex, so a look-up that wins the mutex first takes
// a reference and the engine lives on. Queued purges and cache releases are worked off after the
// key mutex is let go, since a release may reach preDelete through the process-wide
// reference-drop lock, which comes before it.
class NoiseEngineAllocator : public CachingAllocator
{
public:
    // The registered "NoiseEngine" allocator, or null.
    static NoiseEngineAllocator *instance();

    NoiseEngineAllocator(Allocator **slot, unsigned int purgeCount, unsigned int cacheCount,
                         unsigned int cacheMinimum, QString name);

    bool preDelete(Asset *asset) override;

    // The engine of the key, made on first request; null (logged) for a key of neither form or
    // with a mip level outside 0 to 4.
    BaseAssetPtr findAsset(const QString &key);

    // The key of an image master's automatic profile and of a profile file.
    static QString automaticKey(const DbID &masterID, int mip);
    static QString profileKey(const QString &profile, int mip);

private:
    Asset *create(const QString &key);

    std::mutex m_keyMutex;
    std::map<QString, Asset *> m_engines; // guarded by the key mutex; not counted
};
