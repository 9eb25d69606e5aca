#pragma once

#include "DbID.h"

#include <QList>

#include <atomic>
#include <mutex>
#include <thread>
#include <type_traits>

class ContainerAsset;
class ContainerChildItem;
class Settings;
class SettingsAsset;
class VersionAsset;
template<class T>
class AssetPtr;

// Listeners of the change hub. The hub calls them synchronously on the poster's thread (in
// practice the GUI thread); every base body does nothing. A listener is registered by a
// SnooperRegistration that the class implementing the callbacks owns as its last member, never
// by the base: a base registers before the derived part exists and would unregister only after
// it is gone, so a post on another thread could reach a listener that is half built or half
// destroyed. Destroying a listener that is still registered is an assertion failure.
//
// A callback must not register, unregister or post to the hub, neither directly nor by
// destroying a listener or running code that posts: the hub's lock is not recursive, and such
// a call stops the program with an assertion instead of hanging it.
class SettingsSnooper
{
public:
    SettingsSnooper() = default;
    SettingsSnooper(const SettingsSnooper &) = default;
    SettingsSnooper &operator=(const SettingsSnooper &) { return *this; }
    virtual ~SettingsSnooper();

    // One version's settings changed; the Settings object is the change, not the full settings.
    virtual void snoopedSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                                        Settings *change);
    // Never called by the hub: it has no posting operation.
    virtual void snoopedRandomChanged();
    // The same change was applied to all these versions.
    virtual void snoopedSettingsChanged(const QList<DbID> &versions, Settings *change);
    virtual void snoopedVersionsMastersDirty(const QList<DbID> &versions);
};

class ContainerSnooper
{
public:
    ContainerSnooper() = default;
    ContainerSnooper(const ContainerSnooper &) = default;
    ContainerSnooper &operator=(const ContainerSnooper &) { return *this; }
    virtual ~ContainerSnooper();

    virtual void snoopedContainerChildrenAdded(const AssetPtr<ContainerAsset> &container,
                                               const QList<ContainerChildItem> &children);
    virtual void snoopedContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container,
                                                 const QList<ContainerChildItem> &children);
    virtual void snoopedContainerUserOrderChanged(DbID container);
};

class StackSnooper
{
public:
    StackSnooper() = default;
    StackSnooper(const StackSnooper &) = default;
    StackSnooper &operator=(const StackSnooper &) { return *this; }
    virtual ~StackSnooper();

    // The stack's new open state.
    virtual void snoopedStackStateChanged(const DbID &stack, bool open);
};

// The change hub: tells settings, container and stack changes to every registered listener,
// whatever version, folder or stack they concern (an asset requestor hears only of the assets
// it asked for). One mutex serialises registrations and posts: a post runs to completion before
// a listener is added or removed, so a listener made during a post on another thread does not
// hear it, and a listener's destructor waits for a post on another thread to finish. Posts call
// the listeners of the matching kind in registration order.
class SnooperHub
{
public:
    // Made on first use; never destroyed, so listeners that outlive main still unregister.
    static SnooperHub *the();

    // Appends the listener (once per call; duplicates are not checked).
    void addSettingsSnooper(SettingsSnooper *snooper);
    void addContainerSnooper(ContainerSnooper *snooper);
    void addStackSnooper(StackSnooper *snooper);
    // Removes the first occurrence; a listener that is not listed is ignored.
    void removeSettingsSnooper(SettingsSnooper *snooper);
    void removeContainerSnooper(ContainerSnooper *snooper);
    void removeStackSnooper(StackSnooper *snooper);

    void postSettingsChanged(const AssetPtr<SettingsAsset> &settings, const AssetPtr<VersionAsset> &version,
                             Settings *change);
    void postSettingsChanged(const QList<DbID> &versions, Settings *change);
    void postVersionsMastersDirty(const QList<DbID> &versions);
    void postContainerChildrenAdded(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    void postContainerChildrenRemoved(const AssetPtr<ContainerAsset> &container, const QList<ContainerChildItem> &children);
    void postContainerUserOrderChanged(DbID container);
    void postStackStateChanged(const DbID &stack, bool open);

    // For inspection.
    int settingsSnooperCount();
    int containerSnooperCount();
    int stackSnooperCount();
    bool isRegistered(SettingsSnooper *snooper);
    bool isRegistered(ContainerSnooper *snooper);
    bool isRegistered(StackSnooper *snooper);

private:
    SnooperHub() = default;

    // Takes the hub's lock; a thread that is inside a post of this hub is refused.
    std::unique_lock<std::mutex> lock();
    template<class Listener, class Call>
    void post(const QList<Listener *> &listeners, Call call);
    template<class Listener>
    void add(QList<Listener *> &listeners, Listener *listener);
    template<class Listener>
    void remove(QList<Listener *> &listeners, Listener *listener);
    template<class Listener>
    bool contains(const QList<Listener *> &listeners, Listener *listener);

    std::mutex m_mutex;
    QList<SettingsSnooper *> m_settingsSnoopers;
    QList<ContainerSnooper *> m_containerSnoopers;
    QList<StackSnooper *> m_stackSnoopers;
    // The thread running a post, for refusing calls from inside a callback.
    std::atomic<std::thread::id> m_posting{};
};

// Keeps a listener registered with the change hub, for every kind of listener it is, for as long
// as the registration lives. The class that implements the callbacks owns it as its last
// member, made with this:
//     SnooperRegistration m_snooping{this};
// so the listener is registered once every member the callbacks use exists, and unregistered
// (after a post that runs on another thread has finished with it) before any of them goes. A
// destructor whose body tears down what the callbacks use calls end() first. A copy of the
// owner makes a registration of its own through the same member initialiser.
class SnooperRegistration
{
public:
    template<class Listener>
    explicit SnooperRegistration(Listener *listener)
    {
        SnooperHub *hub = SnooperHub::the();
        if constexpr (std::is_base_of_v<SettingsSnooper, Listener>) {
            m_settings = listener;
            hub->addSettingsSnooper(m_settings);
        }
        if constexpr (std::is_base_of_v<ContainerSnooper, Listener>) {
            m_container = listener;
            hub->addContainerSnooper(m_container);
        }
        if constexpr (std::is_base_of_v<StackSnooper, Listener>) {
            m_stack = listener;
            hub->addStackSnooper(m_stack);
        }
        static_assert(std::is_base_of_v<SettingsSnooper, Listener> || std::is_base_of_v<ContainerSnooper, Listener>
                          || std::is_base_of_v<StackSnooper, Listener>,
                      "Only snoopers register with the change hub");
    }
    ~SnooperRegistration() { end(); }
    SnooperRegistration(const SnooperRegistration &) = delete;
    SnooperRegistration &operator=(const SnooperRegistration &) = delete;

    // Unregisters now; it waits for a post in progress on another thread.
    void end();

private:
    SettingsSnooper *m_settings = nullptr;
    ContainerSnooper *m_container = nullptr;
    StackSnooper *m_stack = nullptr;
};
