#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

class Asset;

// The interface between an asset and the allocator of its kind. Every asset names one allocator
// when it is built; the allocator decides which of its assets keep their computed data and what
// happens to an asset whose last counted reference went. The memory manager owns one allocator
// per registered kind and hands them out by caption().
//
// The order of the operations is the order of the virtual table and stays as it is.
class Allocator
{
public:
    virtual ~Allocator() = default;

    // The allocator's name; the memory manager keys its allocators by it.
    virtual QString caption() = 0;
    // A one-line diagnostic text of the allocator's state.
    virtual QString status() = 0;
    // The memory manager's size or cache factor changed.
    virtual void sizeFactorChanged() = 0;
    // A new asset of this allocator exists / is being destroyed.
    virtual void registerAsset(Asset *asset) = 0;
    virtual void unregisterAsset(Asset *asset) = 0;
    // True: an asset whose last reference went is simply deleted.
    virtual bool easyDelete() = 0;
    // Asked, when easyDelete() is false, whether the asset whose last reference went goes.
    virtual bool preDelete(Asset *asset) = 0;
    // Deletes such an asset when easyDelete() is false.
    virtual void doDelete(Asset *asset) = 0;
    // A use of the asset began.
    virtual void touchAsset(Asset *asset) = 0;
    // A counted pointer to the asset is being released.
    virtual void untouchAsset(Asset *asset) = 0;
    // The asset's data came back (false) or went (true) by other means than this allocator.
    virtual void purgedChanged(Asset *asset, bool purged) = 0;
    // Whether a parent that is still referenced keeps a child of this allocator that only the
    // parent holds.
    virtual bool lightweightAssets() = 0;
};

// The record every asset carries for its allocator: its place in the allocator's recency list
// (most recently used at the head) and its flags. The links and flags are changed only by the
// asset's allocator under that allocator's list lock. The flags are read without that lock as
// well (an asset whose last use ends asks whether it lies in the purge zone), so they are
// atomic; the set and test of the purged flag are sequentially consistent, which together with
// the asset's atomic use count makes sure that of "the last use ends" and "the asset enters the
// purge zone" at least one side sees the other and purges the data.
class AssetLink
{
public:
    static constexpr std::uint32_t kPurged = 1; // the asset lies in the purge zone
    static constexpr std::uint32_t kCached = 2; // a caching allocator holds a cache reference
    static constexpr std::uint32_t kPurgeQueued = 4; // in the allocator's purge queue

    AssetLink() = default;
    AssetLink(const AssetLink &) = delete;
    AssetLink &operator=(const AssetLink &) = delete;

    Asset *m_next = nullptr; // toward the tail (less recently used); null at the tail
    Asset *m_prev = nullptr; // toward the head (more recently used); null at the head

    bool isPurged() const { return (m_flags.load() & kPurged) != 0; }
    void setPurged(bool purged) { setFlag(kPurged, purged); }
    bool isCached() const { return (m_flags.load(std::memory_order_relaxed) & kCached) != 0; }
    void setCached(bool cached) { setFlag(kCached, cached); }
    // Set and cleared only under the allocator's purge-queue lock.
    bool isPurgeQueued() const { return (m_flags.load(std::memory_order_relaxed) & kPurgeQueued) != 0; }
    void setPurgeQueued(bool queued) { setFlag(kPurgeQueued, queued); }
    bool isBeingPurged() const { return m_beingPurged.load(std::memory_order_acquire); }
    void setBeingPurged(bool beingPurged) { m_beingPurged.store(beingPurged, std::memory_order_release); }
    // Whether the asset's data is to go as soon as nobody uses it.
    bool shouldPurge() const { return isPurged(); }
    std::uint32_t flags() const { return m_flags.load(); }

    // Whether the asset is in its allocator's list. An allocator may take an asset out of its
    // list before the asset is destroyed (when it agrees to delete it); the destructor's
    // unregistration then has nothing left to do.
    bool isLinked() const { return m_linked; }
    void setLinked(bool linked) { m_linked = linked; }

private:
    void setFlag(std::uint32_t flag, bool on)
    {
        if (on)
            m_flags.fetch_or(flag);
        else
            m_flags.fetch_and(~flag);
    }

    std::atomic<std::uint32_t> m_flags{0};
    std::atomic<bool> m_beingPurged{false};
    bool m_linked = false;
};
