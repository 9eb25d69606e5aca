#pragma once

#include "DbID.h"

#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

class ContainerAsset;
class ContainerChildItem;
class Settings;
class SettingsAsset;
class VersionAsset;
template<class T>
class AssetPtr;

// Listeners of the change hub. Each registers itself with the hub when it is constructed (a
// copy registers too) and unregisters when it is destroyed. The hub calls them synchronously on
// the poster's thread (in practice the GUI thread); every base body does nothing.
//
// A callback must not register, unregister or post to the hub, neither directly nor by
// destroying a listener or running code that posts: the hub's lock is not recursive, and such
// a call stops the program with an assertion instead of hanging it. The base destructor
// unregisters only after the derived part is gone, so a listener that may be destroyed while
// another thread posts unregisters in its own destructor (calling the matching remove
// operation, which the base destructor then finds done).
class SettingsSnooper
{
public:
    SettingsSnooper();
    SettingsSnooper(const SettingsSnooper &);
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
    ContainerSnooper();
    ContainerSnooper(const ContainerSnooper &);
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
    StackSnooper();
    StackSnooper(const StackSnooper &);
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

    std::mutex m_mutex;
    QList<SettingsSnooper *> m_settingsSnoopers;
    QList<ContainerSnooper *> m_containerSnoopers;
    QList<StackSnooper *> m_stackSnoopers;
    // The thread running a post, for refusing calls from inside a callback.
    std::atomic<std::thread::id> m_posting{};
};
