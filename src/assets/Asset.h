#pragma once

#include "Allocator.h"
#include "DbID.h"
#include "TMTask.h"
#include "TMWaitList.h"

#include <QList>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

// An asset's data lock: a standard recursive mutex behind the lock()/unlock() interface that
// QMutexLocker and MMutexLocker use. Standard rather than Qt's own, so that ThreadSanitizer sees
// what it guards.
class AssetMutex
{
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

class AssetRequestor;
class AutoUser;
class BaseAssetPtr;
class ContainerChildItem;
class MMutexLocker;
class ReadyWait;
class TMRequestor;
class TMResource;

// Where an asset's notices go. The asset hub installs itself as the sink; until one is
// installed the notices go nowhere.
class AssetNoticeSink
{
public:
    virtual ~AssetNoticeSink();
    virtual void assetChanged(Asset *asset) = 0;
    virtual void childrenAdded(Asset *asset, const QList<ContainerChildItem> &children) = 0;
    virtual void childrenRemoved(Asset *asset, const QList<ContainerChildItem> &children) = 0;
};

// The base of every cached, computed or catalog-backed object of the program.
//
// An asset is a task: it becomes valid by being run on a thread resource, and consumers either
// block until it is valid (waitBlock) or register as requestors and are told later. Nobody owns
// an asset; counts govern its life:
//   - references (counted pointers, registered requestors, the scheduler while the asset is
//     queued or running, the purge queue of its allocator, the cache of a caching allocator)
//     keep the object alive;
//   - uses (AutoUser scopes) pin its computed data, so that its allocator does not purge it;
//   - child references count the child pointers of this asset that hold a child. Each such
//     child holds a reference back through its parent pointer, so refs() − childRefs() is the
//     number of references from outside the family.
//
// The thread that drops the last reference asks the allocator, under one process-wide lock,
// whether the asset goes. Once it may, the asset is deleted by whichever thread leaves
// removeReference last, so no thread still inside removeReference ever sees a deleted object.
//
// Purging: purge() frees the computed data. It runs only while nobody uses the asset, always
// under the asset's use lock, which addUse also takes; so a use that begins waits for a purge in
// progress and then finds the data gone (and the asset invalid), and a purge never starts while
// a use is held. purge() must therefore not add a use of its own asset.
//
// Lock order: a wait list's lock before m_assetMutex (a blocking wait hands m_assetMutex to the
// caller while it still holds the wait-list lock); m_useLock before m_assetMutex (purge() may
// take the data lock), so code holding an asset's m_assetMutex must not add a use of that same
// asset; the process-wide reference-drop lock before any allocator lock.
class Asset : public TmTask
{
public:
    static constexpr quint32 kLive = 0x1eff1eff;
    static constexpr quint32 kDying = 0xbaadf00d;
    static constexpr quint32 kDead = 0xdeadbeef;

    // The general-purpose allocators of asset kinds that have none of their own: "Asset" (its
    // assets are lightweight, a parent keeps them) and "Heavy Asset".
    static Allocator *s_allocator;
    static Allocator *s_heavyAllocator;

    // The parent may be empty. The allocator must not be null.
    Asset(const BaseAssetPtr &parent, Allocator *allocator);
    ~Asset() override;

    // --- the task ---
    TMResource *resource() const override;
    int waitListPriority() override;
    TMReturnStatus run() override = 0;
    // The scheduler queues the asset; the caller holds the wait list's lock. The scheduler
    // holds a reference while the asset is queued or running.
    void queued() override;
    void dequeued() override;
    void addRequestor(TMRequestor *requestor, int priority) override;
    void removeRequestor(TMRequestor *requestor) override;
    bool hasRequestors() override;
    QList<TMWaitList *> waitLists() override;

    // --- counting; each returns the count after the change ---
    virtual int addUse();
    virtual int removeUse();
    virtual int addReference();
    virtual int removeReference();
    // A reference that does not consume the initial one, for caches.
    virtual int addCacheReference();
    // Only the parent still holds this child (besides the reference that is about to go).
    virtual void singleRefChild(Asset *child);
    // Only this asset's own children still refer to it.
    virtual void effectiveZeroRefs();
    // Starts the asset if needed; whether its wait list is complete. Never blocks.
    virtual bool validate();
    virtual bool valid() = 0;
    virtual void requestorsReady(int count);
    virtual QString caption();
    virtual bool isPurged();
    virtual bool read(const BaseAssetPtr &asset);
    virtual bool write(const BaseAssetPtr &asset);
    virtual void remove();
    virtual void sendAssetChanged();
    virtual void sendChildrenAdded(const QList<ContainerChildItem> &children);
    virtual void sendChildrenRemoved(const QList<ContainerChildItem> &children);
    // Whether the asset is a folder or stack container (a ContainerAsset, which answers true).
    // Only containers send children notices, and the notices carry them as such.
    virtual bool isContainerAsset() const;
    // Frees the computed data; called with the use lock held and no use counted.
    virtual void purge();

    // Purges the asset when nobody uses it.
    void doPurge();
    // Reports a use to the allocator without counting one.
    void touch();
    // A reference taken only while the asset still has references, so an asset whose last
    // reference went is never revived: an allocator's own bookkeeping (its purge queue) and
    // BaseAssetPtr::whileHeld take theirs so. False, and nothing taken, when the count is 0.
    bool tryAddReference();
    // True until the first counted holder took over the reference the asset was born with. An
    // asset links itself into its allocator's list in its base constructor, so such an asset may
    // still be under construction in another thread: allocators call none of its virtual
    // operations (purge()) before it has a holder.
    bool isNew() const { return m_initialRef.load(std::memory_order_acquire) == 1; }

    // --- running and waiting ---
    // The wait list, locked; the asset is queued first when it is neither valid nor active.
    // The caller unlocks the list.
    TMWaitList *waitRedispatch();
    // Blocks until the asset is valid (or its run failed) and returns the wait list's error
    // code, 0 for success. The user receives a reference and a use of the asset, so the data
    // stays until the caller clears it. A given locker must be empty; it comes back holding
    // m_assetMutex, taken before the wait list is released.
    int waitBlock(AutoUser &user, MMutexLocker *locker = nullptr);
    // The same without the detour through the GUI requestor.
    int waitBlockPrivate(AutoUser &user, MMutexLocker *locker = nullptr);

    // The wait of threads that run no scheduler task (the GUI thread outside its time slices):
    // the GUI requestor installs a function that lends the asset its priority around
    // waitBlockPrivate. Without one, such threads call waitBlockPrivate directly.
    using GuiBlock = int (*)(Asset *asset, AutoUser &user, MMutexLocker *locker);
    static void setGuiBlock(GuiBlock block);
    static GuiBlock guiBlock();
    static void setNoticeSink(AssetNoticeSink *sink);
    static AssetNoticeSink *noticeSink();

    // --- accessors ---
    DbID id() const { return m_ID; }
    DbID getID() const { return m_ID; }
    void setID(const DbID &id) { m_ID = id; }
    quint64 database() const { return m_ID.database(); }
    void setDatabase(quint64 database);
    Allocator *allocator() const { return m_allocator; }
    const BaseAssetPtr &parent() const { return *m_parentPtr; }
    AssetLink &links() { return m_link; }
    const AssetLink &links() const { return m_link; }
    bool getDirty() const { return m_dirty.load(std::memory_order_acquire); }
    void setDirty(bool dirty) { m_dirty.store(dirty, std::memory_order_release); }
    TMWaitList *waitList() { return &m_waitList; }
    AssetMutex *assetMutex() { return &m_assetMutex; }
    std::recursive_mutex *requestorLock() { return &m_requestorLock; }
    int refs() const { return m_refs.load(std::memory_order_acquire); }
    int uses() const { return m_uses.load(std::memory_order_acquire); }
    int childRefs() const { return m_childRefs.load(std::memory_order_acquire); }
    int effectiveRefs() const;
    bool isGood() const { return m_magic.load(std::memory_order_acquire) == kLive; }
    bool isDying() const { return m_magic.load(std::memory_order_acquire) == kDying; }
    bool isDead() const { return m_magic.load(std::memory_order_acquire) == kDead; }
    bool isConfused() const;

    // The registered asset requestors, in the order of their registration; the caller holds
    // requestorLock() while it uses them.
    std::vector<AssetRequestor *> requestors();
    // The same with the number of each registration (see requestorRegistration).
    std::vector<std::pair<AssetRequestor *, quint64>> requestorRegistrations();
    bool hasAssetRequestor(TMRequestor *requestor);
    // The number of the requestor's registration with this asset, or 0 when it is not
    // registered. Every registration gets a new, larger number, so a requestor that was removed
    // and registered again (or another one made at the same address) is told apart.
    quint64 requestorRegistration(TMRequestor *requestor);
    // The ready wait whose pass asks this asset's requestors now, or null; it hears of every
    // registration that ends meanwhile.
    void setReadyWaitInPass(ReadyWait *wait);

private:
    template<class T>
    friend class ChildAssetPtr;

    // A child pointer held by this asset gained or lost its target; the count after the change.
    int addChildRef() { return m_childRefs.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int removeChildRef() { return m_childRefs.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    void checkReleasable() const
    {
        const quint32 magic = m_magic.load(std::memory_order_acquire);
        if (magic != kLive && magic != kDying) [[unlikely]]
            releaseFailed(magic);
    }
    [[noreturn]] static void releaseFailed(quint32 magic);
    [[noreturn]] static void referenceFailed(quint32 magic);
    // Leaves removeReference; the last thread out after the deletion decision deletes.
    void leaveRemoveReference(bool decidedToDelete);
    void destroy();

    AssetMutex m_assetMutex;
    AssetLink m_link;
    std::atomic<bool> m_dirty{false};
    TMWaitList m_waitList;
    std::mutex m_useLock;
    // The registered asset requestors with the number of their registration (keyed by their
    // requestor base, so that a requestor that is being destroyed, and no longer is an
    // AssetRequestor, is still found).
    std::map<TMRequestor *, quint64> m_requestors;
    quint64 m_lastRegistration = 0;
    ReadyWait *m_readyWaitInPass = nullptr; // under m_requestorLock
    // A standard mutex, so that ThreadSanitizer sees it. Recursive: a notice holds it on the GUI
    // thread while it calls requestors, which may add and remove requestors of the asset.
    std::recursive_mutex m_requestorLock;
    Allocator *m_allocator;
    DbID m_ID;
    std::atomic<int> m_refs{1};
    std::atomic<int> m_uses{0};
    std::atomic<int> m_childRefs{0};
    std::atomic<int> m_initialRef{1};
    BaseAssetPtr *m_parentPtr;
    // removeReference calls in progress, plus kDeleteDecided once the asset is to go.
    std::atomic<int> m_derefs{0};
    std::atomic<quint32> m_magic{kLive};
    // How the asset goes once it is to be deleted: by itself, or through its allocator.
    bool m_easyDelete = false;
};
