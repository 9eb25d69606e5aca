/*
 * Keeps one process-wide set of callbacks behind a single mutex, with a setter and a caller for
 * every slot. Setters move a function in through installHook; callers fetch a copy through
 * installedHook and run that copy, so a hook may itself install or call hooks without deadlock,
 * and one replaced during a call still finishes. An empty function means that nothing is
 * installed.
 */
#include "CatalogHooks.h"

#include <mutex>

namespace {

struct InstalledHooks
{
    std::mutex lock;
    CatalogHooks::CacheCleaner cacheCleaner;
    CatalogHooks::StatusMessage statusMessage;
    CatalogHooks::TransientMessage transientMessage;
    CatalogHooks::Mounted mounted;
    CatalogHooks::PlacedFilesReturn placedFilesReturn;
    CatalogHooks::LongOpenWork longOpenWork;
    CatalogHooks::SidecarsQueued sidecarsQueued;
};

InstalledHooks &installedHooks()
{
    // Made on first use and never deleted, so a thread or static destructor that still calls a
    // hook at exit finds a live mutex.
    static InstalledHooks *const s_hooks = new InstalledHooks;
    return *s_hooks;
}

// A copy of one hook, taken under the lock, so that it runs without it.
template <typename Hook> Hook installedHook(Hook InstalledHooks::*member)
{
    InstalledHooks &hooks = installedHooks();
    std::lock_guard<std::mutex> lock(hooks.lock);
    // The returned copy is built before the guard is destroyed, so no setter can change the hook
    // halfway through.
    return hooks.*member;
}

template <typename Hook> void installHook(Hook InstalledHooks::*member, Hook hook)
{
    InstalledHooks &hooks = installedHooks();
    std::lock_guard<std::mutex> lock(hooks.lock);
    // The previous function is destroyed under the lock, so nothing a hook captures may call into
    // this namespace from its destructor.
    hooks.*member = std::move(hook);
}

} // namespace

namespace CatalogHooks {

void setCacheCleaner(CacheCleaner hook)
{
    installHook(&InstalledHooks::cacheCleaner, std::move(hook));
}

bool reduceCache(const DbSpec &spec)
{
    const CacheCleaner hook = installedHook(&InstalledHooks::cacheCleaner);
    return hook && hook(spec);
}

void setStatusMessage(StatusMessage hook)
{
    installHook(&InstalledHooks::statusMessage, std::move(hook));
}

void statusMessage(const QString &text, int milliseconds)
{
    if (const StatusMessage hook = installedHook(&InstalledHooks::statusMessage))
        hook(text, milliseconds);
}

void setTransientMessage(TransientMessage hook)
{
    installHook(&InstalledHooks::transientMessage, std::move(hook));
}

void transientMessage(const QString &text, double seconds, bool second)
{
    if (const TransientMessage hook = installedHook(&InstalledHooks::transientMessage))
        hook(text, seconds, second);
}

void setMounted(Mounted hook)
{
    installHook(&InstalledHooks::mounted, std::move(hook));
}

void mounted(DbIndex index)
{
    if (const Mounted hook = installedHook(&InstalledHooks::mounted))
        hook(index);
}

void setPlacedFilesReturn(PlacedFilesReturn hook)
{
    installHook(&InstalledHooks::placedFilesReturn, std::move(hook));
}

bool returnPlacedFiles(const QString &source, const QString &placed)
{
    const PlacedFilesReturn hook = installedHook(&InstalledHooks::placedFilesReturn);
    return hook && hook(source, placed);
}

void setLongOpenWork(LongOpenWork hook)
{
    installHook(&InstalledHooks::longOpenWork, std::move(hook));
}

bool hasLongOpenWork()
{
    // True only for this moment: runLongOpenWork looks the hook up again.
    return bool(installedHook(&InstalledHooks::longOpenWork));
}

bool runLongOpenWork(const QString &text, std::atomic<bool> *stop, const OpenWork &work)
{
    if (const LongOpenWork hook = installedHook(&InstalledHooks::longOpenWork))
        return hook(text, stop, work);
    // The work gets an empty progress function here and must test it before calling, since calling
    // an empty std::function throws.
    return work(OpenWorkProgress());
}

void setSidecarsQueued(SidecarsQueued hook)
{
    installHook(&InstalledHooks::sidecarsQueued, std::move(hook));
}

bool hasSidecarsQueued()
{
    return bool(installedHook(&InstalledHooks::sidecarsQueued));
}

void sidecarsQueued(DbIndex index)
{
    if (const SidecarsQueued hook = installedHook(&InstalledHooks::sidecarsQueued))
        hook(index);
}

} // namespace CatalogHooks
