#pragma once

#include "IoAsset.h"
#include "Quietrix.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <vector>

class NoiseEngineLibrary;

// The noise-reduction engine of one noise profile at one mip level: the profile's stream of that
// level and a pool of engine contexts set up from it, shared by every tile that denoises with
// that profile. The profile is a container file, or the automatic profile an image master builds
// from its own image (AutoNoiseProfileAsset). The "NoiseEngine" allocator makes and finds these
// assets by key (NoiseEngineAllocator).
//
// A run reads the profile's level and sets up the first context, so a profile the library cannot
// load fails the run rather than every tile. Without the noise library, without a profile file
// or without row callbacks the run ends with error 1 and one log line.
//
// The pool mutex guards the idle contexts, their count, the profile and the library pointer; it
// is a leaf lock. The library's calls run outside it, so tiles denoise in parallel, each with a
// context of its own. Contexts exist only while the asset keeps its data: purge() and the
// destructor clean up the idle ones, and none is lent out then, since a caller of removeNoise
// holds a use of the asset.
class NoiseEngineAsset : public IoAsset
{
public:
    // The allocator slot of noise engines.
    static Allocator *s_allocator;

    // The row and progress callbacks every context is set up with. The noise step installs them
    // at start-up; without them an engine's run ends with error 1.
    struct Callbacks {
        QxRowCallback readRow = nullptr;
        QxRowCallback writeRow = nullptr;
        QxProgressCallback progress = nullptr;
    };
    static void setCallbacks(const Callbacks &callbacks);
    static Callbacks callbacks();

    // The engine of a profile container file at a mip level.
    NoiseEngineAsset(const QString &profilePath, int mip, Allocator *allocator);
    // The engine of an image master's automatic profile (master-file id) at a mip level.
    NoiseEngineAsset(const DbID &masterID, int mip, Allocator *allocator);
    ~NoiseEngineAsset() override;

    TMReturnStatus run() override;
    // Whether the engine is set up: the profile is read and a context was made from it.
    bool valid() override;
    QString caption() override;
    void purge() override;

    // Denoises through an idle context of the pool, made with QxInit3 when none is idle;
    // answers the engine's result (0 on success). The caller holds a use of the asset.
    int removeNoise(void *callerData, _QxQuietrixSettings *settings, _QxRect rect);

    bool isAutomatic() const { return m_masterID.isValid(); }
    const QString &profilePath() const { return m_profilePath; }
    DbID masterID() const { return m_masterID; }
    int mip() const { return m_mip; }

    // --- inspection, for tests ---
    int contextCount();
    int idleContextCount();

private:
    // The profile stream of the engine's level; false (logged) when there is none. status holds
    // the wait when the automatic profile is not built yet.
    bool readProfile(QByteArray &profile, TMReturnStatus &status, bool &waiting);
    // A context of the profile, or null (logged) when the library refuses it.
    static void *makeContext(NoiseEngineLibrary *library, const QByteArray &profile);
    void releaseContexts();

    const QString m_profilePath;
    const DbID m_masterID;
    const int m_mip;

    std::mutex m_poolMutex;
    std::vector<void *> m_idle; // guarded by the pool mutex
    int m_contexts = 0;         // made and not cleaned up; guarded by the pool mutex
    QByteArray m_profile;       // guarded by the pool mutex
    NoiseEngineLibrary *m_library = nullptr; // guarded by the pool mutex
    std::atomic<bool> m_valid{false};
    // The automatic profile while the run waits for it.
    BaseAssetPtr m_awaited;
};
