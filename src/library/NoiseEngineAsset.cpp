/*
 * Sets up the noise library for one profile and level, and lends its contexts to callers that
 * denoise. run() obtains the profile through readProfile(), possibly after waiting for an
 * automatic one, makes the first context and publishes it with the profile and library pointer.
 * removeNoise() then borrows a context, or makes one from the stored profile, and puts it back
 * afterwards. releaseContexts() undoes the set-up, after which a new run is needed before
 * removeNoise() works again.
 */
#include "NoiseEngineAsset.h"

#include "AutoNoiseProfileAsset.h"
#include "ImageMasterAllocator.h"
#include "ImageMasterAsset.h"
#include "MError.h"
#include "NoiseEngineLibrary.h"
#include "NoiseProfileContainer.h"

#include <QDebug>
#include <QFileInfo>

Allocator *NoiseEngineAsset::s_allocator = nullptr;

namespace {

// Callbacks are copied in and out whole under this mutex, so a reader never gets the row reader of
// one set with the writer of another.
std::mutex s_engineCallbacksMutex;
NoiseEngineAsset::Callbacks s_engineCallbacks; // guarded by s_engineCallbacksMutex

} // namespace

// Affects contexts made from now on: makeContext() hands the callbacks to the library once, at
// set-up, and existing contexts are not set up again.
void NoiseEngineAsset::setCallbacks(const Callbacks &callbacks)
{
    std::lock_guard<std::mutex> lock(s_engineCallbacksMutex);
    s_engineCallbacks = callbacks;
}

NoiseEngineAsset::Callbacks NoiseEngineAsset::callbacks()
{
    std::lock_guard<std::mutex> lock(s_engineCallbacksMutex);
    return s_engineCallbacks;
}

// Leaves the master id at its default; isAutomatic() tells the two kinds of engine apart by
// whether that id is valid.
NoiseEngineAsset::NoiseEngineAsset(const QString &profilePath, int mip, Allocator *allocator)
    : IoAsset(BaseAssetPtr(), allocator), m_profilePath(profilePath), m_mip(mip)
{
}

NoiseEngineAsset::NoiseEngineAsset(const DbID &masterID, int mip, Allocator *allocator)
    : IoAsset(BaseAssetPtr(), allocator), m_masterID(masterID), m_mip(mip)
{
    setDatabase(masterID.database());
}

NoiseEngineAsset::~NoiseEngineAsset()
{
    releaseContexts();
}

QString NoiseEngineAsset::caption()
{
    return QStringLiteral("NoiseEngine %1:%2")
        .arg(isAutomatic() ? QStringLiteral("auto") : m_profilePath)
        .arg(m_mip);
}

bool NoiseEngineAsset::valid()
{
    // Pairs with the release stores in run() and releaseContexts(), so the flag can be read
    // without the pool mutex.
    return m_valid.load(std::memory_order_acquire);
}

void NoiseEngineAsset::purge()
{
    releaseContexts();
}

// Takes the idle contexts out of the pool under the lock and cleans them up after it, so the
// library is not called with the mutex held. A second call finds an empty list and does nothing
// more, which lets the destructor follow a purge().
void NoiseEngineAsset::releaseContexts()
{
    std::vector<void *> idle;
    NoiseEngineLibrary *library = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_valid.store(false, std::memory_order_release);
        idle.swap(m_idle);
        // Subtracts just the contexts taken here: with 3 made and 2 idle the count falls to 1, the
        // one still lent out.
        m_contexts -= int(idle.size());
        m_profile.clear();
        library = m_library;
    }
    // The library pointer is null if no run ever succeeded, but then the list is empty too and the
    // pointer is not used.
    for (void *context : idle)
        library->cleanup3()(&context);
}

// Counts lent contexts as well as idle ones, so it can exceed idleContextCount() while tiles are
// being denoised.
int NoiseEngineAsset::contextCount()
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    return m_contexts;
}

int NoiseEngineAsset::idleContextCount()
{
    std::lock_guard<std::mutex> lock(m_poolMutex);
    return int(m_idle.size());
}

// Success needs both a zero result and a handle. The caller owns the context and must do the
// counting and pooling; this method does not touch the pool, so it can run without the mutex.
void *NoiseEngineAsset::makeContext(NoiseEngineLibrary *library, const QByteArray &profile)
{
    const Callbacks rows = callbacks();
    void *context = nullptr;
    const int result = library->init3()(&context, reinterpret_cast<const unsigned char *>(profile.constData()),
                                        int(profile.size()), rows.readRow, rows.writeRow, rows.progress);
    if (result == 0 && context)
        return context;
    qDebug() << "NoiseEngineAsset: the noise library refused the profile:" << result;
    // A failed set-up may still leave a handle, which only the library can release.
    if (context)
        library->cleanup3()(&context);
    return nullptr;
}

// Has three outcomes: true with the profile filled in; false with waiting set, when run() must
// return status as it is; false without waiting, when there is no usable profile and the run
// fails.
bool NoiseEngineAsset::readProfile(QByteArray &profile, TMReturnStatus &status, bool &waiting)
{
    waiting = false;
    if (isAutomatic()) {
        ImageMasterAllocator *masters = ImageMasterAllocator::instance();
        const AssetPtr<ImageMasterAsset> master(masters ? masters->findAsset(m_masterID) : BaseAssetPtr());
        if (master.isNull()) {
            qDebug() << "NoiseEngineAsset::run() - no image master" << m_masterID;
            return false;
        }
        const AssetPtr<AutoNoiseProfileAsset> automatic(master->autoNoiseProfileAsset(m_mip));
        if (automatic.isNull()) {
            qDebug("NoiseEngineAsset::run() - no automatic noise profile");
            return false;
        }
        // Held until the profile is read, so the wait below is on an asset that still exists.
        m_awaited = automatic;
        int error = 0;
        // On a wait, m_awaited stays set after this method returns, because the local pointers to
        // the master and the profile asset end here.
        if (mustWaitFor(automatic, status, error)) {
            waiting = true;
            return false;
        }
        // The local pointer still holds the asset, so its profile can be read after this reference
        // is dropped.
        m_awaited.clear();
        profile = automatic->profile();
        if (error != 0 || profile.isEmpty()) {
            qDebug("NoiseEngineAsset::run() - the automatic noise profile was not built");
            return false;
        }
        return true;
    }
    if (!QFileInfo(m_profilePath).isFile()) {
        qDebug() << "NoiseEngineAsset::run() - no noise profile file" << m_profilePath;
        return false;
    }
    // A read error is turned into an ordinary failure here, so run() ends with its error code
    // instead of letting the exception out.
    try {
        profile = readNoiseProfileLevel(m_profilePath, m_mip);
    } catch (const MError &error) {
        qDebug() << "NoiseEngineAsset::run() - the noise profile could not be read:" << error.message();
        return false;
    }
    if (profile.isEmpty()) {
        qDebug() << "NoiseEngineAsset::run() - no profile of level" << m_mip << "in" << m_profilePath;
        return false;
    }
    return true;
}

// May be entered more than once for one set-up: a pass that has to wait returns early, and a later
// pass starts again from the top. The checks therefore come in an order that works for both first
// and repeated entry.
TMReturnStatus NoiseEngineAsset::run()
{
    NoiseEngineLibrary *library = NoiseEngineLibrary::loaded();
    if (!library) {
        qDebug("NoiseEngineAsset::run() - Quietrix library not loaded");
        m_awaited.clear();
        return complete(1);
    }
    // An engine already set up is left alone; going on would add another context to the pool.
    if (valid())
        return complete(0);
    // An automatic profile that could not be built ends the engine too: asking again would only
    // build it again.
    if (wokeOn() && wokeError() != 0) {
        qDebug("NoiseEngineAsset::run() - the automatic noise profile was not built");
        m_awaited.clear();
        return complete(1);
    }
    const Callbacks rows = callbacks();
    // Just the two row callbacks are required; a missing progress callback is passed to the
    // library as null.
    if (!rows.readRow || !rows.writeRow) {
        qDebug("NoiseEngineAsset::run() - no row callbacks installed");
        return complete(1);
    }
    QByteArray profile;
    TMReturnStatus status(TmTask::Complete, nullptr);
    bool waiting = false;
    const bool read = readProfile(profile, status, waiting);
    // Must come before the clear below, which would drop the reference that keeps the awaited
    // profile asset.
    if (waiting)
        return status;
    m_awaited.clear();
    if (!read)
        return complete(1);
    void *context = makeContext(library, profile);
    if (!context)
        return complete(1);
    {
        // Library, profile and first context appear in one locked step, so removeNoise() sees all
        // of them or none. The valid flag is set last, once the rest is in place.
        std::lock_guard<std::mutex> lock(m_poolMutex);
        m_library = library;
        m_profile = profile;
        m_idle.push_back(context);
        ++m_contexts;
        m_valid.store(true, std::memory_order_release);
    }
    touch();
    return complete(0);
}

int NoiseEngineAsset::removeNoise(void *callerData, _QxQuietrixSettings *settings, _QxRect rect)
{
    void *context = nullptr;
    NoiseEngineLibrary *library = nullptr;
    QByteArray profile;
    {
        // The profile is copied along with the pointer, so a context can be made from it below
        // without the lock.
        std::lock_guard<std::mutex> lock(m_poolMutex);
        library = m_library;
        profile = m_profile;
        if (!m_idle.empty()) {
            context = m_idle.back();
            m_idle.pop_back();
        }
    }
    // Before the first successful run the library is null; after a purge it is still set but the
    // profile is empty. Both tests are needed to catch the two states.
    if (!library || profile.isEmpty()) {
        qDebug("NoiseEngineAsset::removeNoise() - the engine is not set up");
        return 1;
    }
    // The pool grows only when no context is idle: four calls at once on a fresh engine use the
    // one from run() and make three more, and all four stay for later calls.
    if (!context) {
        context = makeContext(library, profile);
        if (!context)
            return 1;
        // Counted only once it exists, so a refused set-up leaves the count unchanged.
        std::lock_guard<std::mutex> lock(m_poolMutex);
        ++m_contexts;
    }
    const int result = library->removeNoise3()(&context, callerData, settings, rect);
    // The context goes back to the pool whatever the result, so a failed tile neither loses it nor
    // upsets the count.
    std::lock_guard<std::mutex> lock(m_poolMutex);
    m_idle.push_back(context);
    return result;
}
