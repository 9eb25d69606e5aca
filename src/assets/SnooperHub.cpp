/*
 * Passes change notices to three lists of listeners, one per kind, all guarded by one mutex. A
 * post calls its listeners one after another in the posting thread and holds the mutex throughout,
 * so registering, unregistering and other posts wait until it is done. In return, a listener whose
 * only registration was removed is in no callback and will get no more, and may be destroyed. The
 * price is that callbacks must not call back into the hub, which lock() checks through the id of
 * the posting thread.
 */
#include "SnooperHub.h"

#include "MAssert.h"

#include <utility>

// --- listeners ---------------------------------------------------------------------------------

namespace {
void checkUnregistered(bool registered)
{
    M_ASSERT(!registered, "A snooper is unregistered (SnooperRegistration::end) before it is destroyed");
}
} // namespace

// By the time this base destructor runs, the derived part is already gone, so a listener still in
// the list could be called half destroyed. The check takes the hub's mutex, and so waits for a
// running post and must not happen inside a callback.
SettingsSnooper::~SettingsSnooper()
{
    checkUnregistered(SnooperHub::the()->isRegistered(this));
}

// The empty bodies let a listener override just the notices it wants.
void SettingsSnooper::snoopedSettingsChanged(const AssetPtr<SettingsAsset> &, const AssetPtr<VersionAsset> &, Settings *) {}
void SettingsSnooper::snoopedRandomChanged() {}
void SettingsSnooper::snoopedSettingsChanged(const QList<DbID> &, Settings *) {}
void SettingsSnooper::snoopedVersionsMastersDirty(const QList<DbID> &) {}

ContainerSnooper::~ContainerSnooper()
{
    checkUnregistered(SnooperHub::the()->isRegistered(this));
}

void ContainerSnooper::snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &) {}
void ContainerSnooper::snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &, const QList<ContainerChildItem> &) {}
void ContainerSnooper::snoopedContainerUserOrderChanged(DbID) {}

StackSnooper::~StackSnooper()
{
    checkUnregistered(SnooperHub::the()->isRegistered(this));
}

void StackSnooper::snoopedStackStateChanged(const DbID &, bool) {}

// --- the hub -----------------------------------------------------------------------------------

SnooperHub *SnooperHub::the()
{
    // Never deleted, so snoopers destroyed during static destruction can still ask whether they
    // are registered.
    static SnooperHub *const s_hub = new SnooperHub;
    return s_hub;
}

// std::mutex is not recursive: a callback that locked it again would block its own thread, so the
// assertion comes before the lock. The caller must keep the returned guard in a variable, since
// the mutex is released when the guard goes.
std::unique_lock<std::mutex> SnooperHub::lock()
{
    // Only the posting thread itself can find its own id here; for any other thread the value
    // is not its own whatever it reads, so a relaxed read suffices.
    M_ASSERT(m_posting.load(std::memory_order_relaxed) != std::this_thread::get_id(),
             "A snooper must not register, unregister or post from inside a callback");
    return std::unique_lock<std::mutex>(m_mutex);
}

// Callbacks run under the mutex, so a slow one holds up every user of the hub. A thread must not
// enter the hub while holding a lock that a callback also takes, or the two can wait for each
// other for ever.
template<class Listener, class Call>
void SnooperHub::post(const QList<Listener *> &listeners, Call call)
{
    std::unique_lock<std::mutex> guard = lock();
    // Stored only once the mutex is held, so there is one posting thread at a time.
    m_posting.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Clears the id even when a callback throws. It is declared after the guard and so destroyed
    // before it, while the mutex is still held; otherwise it could wipe the id that the next
    // poster has just stored.
    struct Leave
    {
        std::atomic<std::thread::id> &posting;
        ~Leave() { posting.store(std::thread::id(), std::memory_order_relaxed); }
    } leave{m_posting};
    // Listeners are called in the order they registered. The list cannot change during the loop,
    // as add() and remove() need the mutex.
    for (Listener *listener : listeners)
        call(listener);
}

template<class Listener>
void SnooperHub::add(QList<Listener *> &listeners, Listener *listener)
{
    std::unique_lock<std::mutex> guard = lock();
    // Duplicates are not filtered: a listener added twice is called twice per post and needs two
    // removals.
    listeners.append(listener);
}

template<class Listener>
void SnooperHub::remove(QList<Listener *> &listeners, Listener *listener)
{
    std::unique_lock<std::mutex> guard = lock();
    // Takes out the first match, and does nothing if there is none.
    listeners.removeOne(listener);
}

template<class Listener>
bool SnooperHub::contains(const QList<Listener *> &listeners, Listener *listener)
{
    std::unique_lock<std::mutex> guard = lock();
    return listeners.contains(listener);
}

// The overloads pick the list by the static type of the pointer, so an object that is several
// kinds of snooper is looked up separately for each.
bool SnooperHub::isRegistered(SettingsSnooper *snooper)
{
    return contains(m_settingsSnoopers, snooper);
}

bool SnooperHub::isRegistered(ContainerSnooper *snooper)
{
    return contains(m_containerSnoopers, snooper);
}

bool SnooperHub::isRegistered(StackSnooper *snooper)
{
    return contains(m_stackSnoopers, snooper);
}

void SnooperHub::addSettingsSnooper(SettingsSnooper *snooper)
{
    add(m_settingsSnoopers, snooper);
}

void SnooperHub::addContainerSnooper(ContainerSnooper *snooper)
{
    add(m_containerSnoopers, snooper);
}

void SnooperHub::addStackSnooper(StackSnooper *snooper)
{
    add(m_stackSnoopers, snooper);
}

void SnooperHub::removeSettingsSnooper(SettingsSnooper *snooper)
{
    remove(m_settingsSnoopers, snooper);
}

void SnooperHub::removeContainerSnooper(ContainerSnooper *snooper)
{
    remove(m_containerSnoopers, snooper);
}

void SnooperHub::removeStackSnooper(StackSnooper *snooper)
{
    remove(m_stackSnoopers, snooper);
}

void SnooperHub::postSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                     Settings *change)
{
    // Capturing by reference is fine because post() returns only after the last callback. The hub
    // hands change on as it is and neither keeps nor deletes it.
    post(m_settingsSnoopers, [&](SettingsSnooper *s) { s->snoopedSettingsChanged(settings, version, change); });
}

void SnooperHub::postSettingsChanged(const QList<DbID> &versions, Settings *change)
{
    // Goes to the same listeners as the overload above, but reaches their callback that takes a
    // list of versions.
    post(m_settingsSnoopers, [&](SettingsSnooper *s) { s->snoopedSettingsChanged(versions, change); });
}

void SnooperHub::postVersionsMastersDirty(const QList<DbID> &versions)
{
    post(m_settingsSnoopers, [&](SettingsSnooper *s) { s->snoopedVersionsMastersDirty(versions); });
}

void SnooperHub::postContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                            const QList<ContainerChildItem> &children)
{
    post(m_containerSnoopers, [&](ContainerSnooper *s) { s->snoopedContainerChildrenAdded(container, children); });
}

void SnooperHub::postContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                              const QList<ContainerChildItem> &children)
{
    post(m_containerSnoopers, [&](ContainerSnooper *s) { s->snoopedContainerChildrenRemoved(container, children); });
}

void SnooperHub::postContainerUserOrderChanged(DbID container)
{
    post(m_containerSnoopers, [&](ContainerSnooper *s) { s->snoopedContainerUserOrderChanged(container); });
}

void SnooperHub::postStackStateChanged(const DbID &stack, bool open)
{
    post(m_stackSnoopers, [&](StackSnooper *s) { s->snoopedStackStateChanged(stack, open); });
}

int SnooperHub::settingsSnooperCount()
{
    // The count is exact only while the mutex is held; another thread may change it before the
    // caller looks at it.
    std::unique_lock<std::mutex> guard = lock();
    return static_cast<int>(m_settingsSnoopers.size());
}

int SnooperHub::containerSnooperCount()
{
    std::unique_lock<std::mutex> guard = lock();
    return static_cast<int>(m_containerSnoopers.size());
}

int SnooperHub::stackSnooperCount()
{
    std::unique_lock<std::mutex> guard = lock();
    return static_cast<int>(m_stackSnoopers.size());
}

// --- registrations -------------------------------------------------------------------------------

void SnooperRegistration::end()
{
    SnooperHub *hub = SnooperHub::the();
    // exchange() clears the member before the removal, so calling end() again does nothing. Each
    // removal takes the mutex by itself and waits for a running post, so end() must not be called
    // from inside a callback.
    if (SettingsSnooper *settings = std::exchange(m_settings, nullptr))
        hub->removeSettingsSnooper(settings);
    if (ContainerSnooper *container = std::exchange(m_container, nullptr))
        hub->removeContainerSnooper(container);
    if (StackSnooper *stack = std::exchange(m_stack, nullptr))
        hub->removeStackSnooper(stack);
}
