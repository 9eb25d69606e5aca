#pragma once

#include "Asset.h"
#include "MAssert.h"

#include <QObject>
#include <mutex>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class AssetRef;

// A counted pointer to an asset: while it is not empty it holds exactly one reference.
//
// One pointer object is used by one thread at a time (or under the lock of the object that
// contains it); different pointers to the same asset may be used, copied and destroyed in
// different threads at once, since the counts are atomic.
class BaseAssetPtr
{
public:
    BaseAssetPtr() = default;
    BaseAssetPtr(Asset *asset) : m_asset(asset)
    {
        if (m_asset)
            m_asset->addReference();
    }
    BaseAssetPtr(const BaseAssetPtr &other) : BaseAssetPtr(other.m_asset) {}
    BaseAssetPtr(BaseAssetPtr &&other) noexcept : m_asset(std::exchange(other.m_asset, nullptr)) {}
    // A hold on an asset that somebody else still holds; none once its count has reached zero.
    // An asset's release passes (a child left alone, the last outside holder gone) hold their
    // asset while they work, and another thread's release may take its last reference between
    // the count that started the pass and the pass's own hold: the asset is then already going,
    // its children with it, and a reference taken anew would revive a dying asset.
    static BaseAssetPtr whileHeld(Asset *asset)
    {
        BaseAssetPtr hold;
        if (asset && asset->tryAddReference())
            hold.m_asset = asset;
        return hold;
    }
    virtual ~BaseAssetPtr()
    {
        if (m_asset)
            m_asset->removeReference();
    }

    // The new target's reference is taken before the old one's is dropped, so assigning a
    // pointer to itself, or to another pointer of the same asset, never lets the asset go.
    BaseAssetPtr &operator=(const BaseAssetPtr &other)
    {
        reset(other.m_asset);
        return *this;
    }
    BaseAssetPtr &operator=(BaseAssetPtr &&other) noexcept
    {
        if (this != &other) {
            Asset *old = std::exchange(m_asset, std::exchange(other.m_asset, nullptr));
            if (old)
                old->removeReference();
        }
        return *this;
    }

    void clear()
    {
        if (Asset *old = std::exchange(m_asset, nullptr))
            old->removeReference();
    }

    bool isNull() const { return m_asset == nullptr; }
    bool operator!() const { return m_asset == nullptr; }
    explicit operator bool() const { return m_asset != nullptr; }

    Asset *operator->() const { return m_asset; }
    Asset *asset() const { return m_asset; }
    TmTask *task() const { return m_asset; }
    // The target as a Qt object, or null when its kind is not one.
    QObject *qObject() const { return m_asset ? dynamic_cast<QObject *>(m_asset) : nullptr; }

    bool operator==(const BaseAssetPtr &other) const { return m_asset == other.m_asset; }
    bool operator!=(const BaseAssetPtr &other) const { return m_asset != other.m_asset; }
    bool operator==(const Asset *other) const { return m_asset == other; }
    bool operator!=(const Asset *other) const { return m_asset != other; }
    // By target address, so that pointers can key ordered maps.
    bool operator<(const BaseAssetPtr &other) const { return std::less<const Asset *>()(m_asset, other.m_asset); }

protected:
    void reset(Asset *target)
    {
        if (target)
            target->addReference();
        if (Asset *old = std::exchange(m_asset, target))
            old->removeReference();
    }
    // Takes over the reference of a pointer that goes empty.
    void adopt(BaseAssetPtr &from)
    {
        if (Asset *old = std::exchange(m_asset, std::exchange(from.m_asset, nullptr)))
            old->removeReference();
    }

    Asset *m_asset = nullptr;

    template<class T>
    friend class AssetPtr;
};

// An asset reference in transit: what look-ups return. Assigned to a typed pointer of the
// right kind, it hands its reference over without a change of the count.
class AssetRef : public BaseAssetPtr
{
public:
    AssetRef() = default;
    explicit AssetRef(Asset *asset) : BaseAssetPtr(asset) {}
    explicit AssetRef(const BaseAssetPtr &other) : BaseAssetPtr(other) {}
    AssetRef(const AssetRef &other) : BaseAssetPtr(other) {}
    AssetRef(AssetRef &&other) noexcept : BaseAssetPtr(std::move(other)) {}
    AssetRef &operator=(const AssetRef &other)
    {
        BaseAssetPtr::operator=(other);
        return *this;
    }
    AssetRef &operator=(AssetRef &&other) noexcept
    {
        BaseAssetPtr::operator=(std::move(other));
        return *this;
    }
};

// A counted pointer typed to one asset kind. Construction and assignment from a pointer of
// unknown kind are checked downcasts: a target of another kind leaves the pointer empty.
template<class T>
class AssetPtr : public BaseAssetPtr
{
public:
    AssetPtr() = default;
    AssetPtr(T *asset) : BaseAssetPtr(static_cast<Asset *>(asset)) {}
    AssetPtr(const AssetPtr &other) : BaseAssetPtr(other) {}
    AssetPtr(AssetPtr &&other) noexcept : BaseAssetPtr(std::move(other)) {}
    AssetPtr(const BaseAssetPtr &other) { reset(downcast(other.m_asset)); }
    // By value, so the caller's AssetRef keeps its own reference whatever the kind.
    AssetPtr(AssetRef ref) { take(ref); }

    AssetPtr &operator=(const AssetPtr &other)
    {
        reset(other.m_asset);
        return *this;
    }
    AssetPtr &operator=(AssetPtr &&other) noexcept
    {
        BaseAssetPtr::operator=(std::move(other));
        return *this;
    }
    AssetPtr &operator=(const BaseAssetPtr &other)
    {
        reset(downcast(other.m_asset));
        return *this;
    }
    // A matching AssetRef is emptied: its reference now belongs to this pointer.
    AssetPtr &operator=(AssetRef &ref)
    {
        take(ref);
        return *this;
    }
    AssetPtr &operator=(AssetRef &&ref)
    {
        take(ref);
        return *this;
    }
    AssetPtr &operator=(T *asset)
    {
        reset(static_cast<Asset *>(asset));
        return *this;
    }

    T *operator->() const { return static_cast<T *>(m_asset); }
    T *get() const { return static_cast<T *>(m_asset); }

private:
    static Asset *downcast(Asset *asset)
    {
        return asset && dynamic_cast<T *>(asset) ? asset : nullptr;
    }
    // The reference moves here when the kind matches; otherwise this pointer ends empty and
    // the AssetRef keeps its reference.
    void take(AssetRef &ref)
    {
        if (downcast(ref.m_asset))
            adopt(ref);
        else
            clear();
    }
};

// True when the pointer is not empty and its target is of kind T.
template<class T>
bool is(const BaseAssetPtr &pointer)
{
    return pointer.asset() && dynamic_cast<T *>(pointer.asset()) != nullptr;
}

// A parent asset's pointer to one of its children. While it holds a target it counts one in
// the parent's child references, so that parent and children can let each other go (see
// Asset::singleRefChild and Asset::effectiveZeroRefs). The parent owns the child pointer, so
// the pointer holds no reference on the parent.
template<class T>
class ChildAssetPtr : public AssetPtr<T>
{
public:
    ChildAssetPtr() = default;
    explicit ChildAssetPtr(Asset *parent) : m_parent(parent) {}
    ChildAssetPtr(const ChildAssetPtr &other) : AssetPtr<T>(), m_parent(other.m_parent) { assign(other.get()); }
    ~ChildAssetPtr() { release(); }

    void setParent(Asset *parent)
    {
        M_ASSERT(m_parent == nullptr, "Oh please");
        m_parent = parent;
    }
    Asset *parentAsset() const { return m_parent; }

    ChildAssetPtr &operator=(T *asset)
    {
        assign(asset);
        return *this;
    }
    ChildAssetPtr &operator=(const AssetPtr<T> &pointer)
    {
        assign(pointer.get());
        return *this;
    }
    // Takes over the other's parent and target; the new target is counted before the old one
    // is released, so the counts never pass through a value that lets an asset go.
    ChildAssetPtr &operator=(const ChildAssetPtr &other)
    {
        if (this == &other)
            return *this;
        Asset *target = other.m_asset;
        if (target) {
            M_ASSERT(other.m_parent != nullptr, "A child pointer needs its parent");
            target->addReference();
            other.m_parent->addChildRef();
        }
        Asset *oldTarget = std::exchange(this->m_asset, target);
        Asset *oldParent = std::exchange(m_parent, other.m_parent);
        if (oldTarget)
            drop(oldParent, oldTarget);
        return *this;
    }

    void clear()
    {
        if (Asset *old = std::exchange(this->m_asset, nullptr))
            drop(m_parent, old);
    }

    // Clears the pointer when it holds the last reference of its target: true when the pointer
    // is empty afterwards.
    bool tryClearChild()
    {
        if (!this->m_asset)
            return true;
        if (this->m_asset->refs() != 1)
            return false;
        clear();
        return true;
    }

private:
    void assign(T *asset)
    {
        Asset *target = static_cast<Asset *>(asset);
        if (target) {
            M_ASSERT(m_parent != nullptr, "A child pointer needs its parent");
            target->addReference();
            m_parent->addChildRef();
        }
        if (Asset *old = std::exchange(this->m_asset, target))
            drop(m_parent, old);
    }
    void release()
    {
        if (Asset *old = std::exchange(this->m_asset, nullptr))
            drop(m_parent, old);
    }
    // The count goes down before the reference, which may end the child and with it the
    // child's reference on the parent.
    static void drop(Asset *parent, Asset *target)
    {
        const int left = parent->removeChildRef();
        M_ASSERT(left >= 0, "Danger: negative child refs");
        target->removeReference();
    }

    Asset *m_parent = nullptr;
};

// A one-word holder of an asset's data lock: the mutex pointer with its lowest bit telling
// whether this holder has it locked. A blocking wait on an asset hands the asset's mutex to an
// empty locker (Asset::waitBlock); the holder may unlock() and relock() it around long work.
class MMutexLocker
{
public:
    MMutexLocker() = default;
    explicit MMutexLocker(AssetMutex *mutex) : m_word(reinterpret_cast<std::uintptr_t>(mutex)) { relock(); }
    ~MMutexLocker() { unlock(); }
    MMutexLocker(const MMutexLocker &) = delete;
    MMutexLocker &operator=(const MMutexLocker &) = delete;

    AssetMutex *mutex() const { return reinterpret_cast<AssetMutex *>(m_word & ~std::uintptr_t(1)); }
    bool isLocked() const { return (m_word & 1) != 0; }

    void relock()
    {
        if (AssetMutex *m = mutex(); m && !isLocked()) {
            m->lock();
            m_word |= 1;
        }
    }
    void unlock()
    {
        if (AssetMutex *m = mutex(); m && isLocked()) {
            m_word &= ~std::uintptr_t(1);
            m->unlock();
        }
    }
    // The locker must have no mutex yet.
    void setMutex(AssetMutex *mutex)
    {
        M_ASSERT(m_word == 0, "A mutex locker takes one mutex only");
        m_word = reinterpret_cast<std::uintptr_t>(mutex);
        relock();
    }

private:
    static_assert(alignof(AssetMutex) >= 2, "the held bit needs an aligned mutex");
    std::uintptr_t m_word = 0;
};

// The assets a piece of work uses: for every entry one reference and one use, so their data
// stays while the work runs. Duplicates are allowed; each entry counts once.
class AutoUser
{
public:
    AutoUser() = default;
    ~AutoUser() { clear(); }
    AutoUser(const AutoUser &) = delete;
    AutoUser &operator=(const AutoUser &) = delete;

    void use(Asset *asset)
    {
        if (!asset)
            return;
        asset->addReference();
        asset->addUse();
        m_assets.push_back(asset);
    }
    void use(const BaseAssetPtr &asset) { use(asset.asset()); }

    // Releases the first entry of the asset, when there is one.
    void remove(Asset *asset)
    {
        if (!asset)
            return;
        for (auto it = m_assets.begin(); it != m_assets.end(); ++it) {
            if (*it == asset) {
                m_assets.erase(it);
                asset->removeUse();
                asset->removeReference();
                return;
            }
        }
    }
    void remove(const BaseAssetPtr &asset) { remove(asset.asset()); }

    void clear()
    {
        std::vector<Asset *> assets;
        assets.swap(m_assets);
        for (Asset *asset : assets) {
            asset->removeUse();
            asset->removeReference();
        }
    }

    int count() const { return static_cast<int>(m_assets.size()); }
    bool contains(const Asset *asset) const
    {
        for (const Asset *a : m_assets)
            if (a == asset)
                return true;
        return false;
    }

private:
    std::vector<Asset *> m_assets;
};
