#pragma once

#include "Asset.h"
#include "Allocator.h"
#include "AssetPtr.h"

#include <QDebug>
#include <QMutexLocker>

#include <atomic>
#include <vector>

// The making and the release passes of an asset that keeps its children in slots (the image
// master, the version). forEachSlot calls its argument with every slot; the caller holds its asset mutex
// and lets the children in `dropped` go only after it has let the mutex go, since a child's end
// reaches back into its parent.
namespace childslots {

// The child in the slot, made first through the maker, under a use of the owner and its asset
// mutex; none (logged under who, "no maker of <kind> assets") when no maker is installed or it
// makes nothing.
template <class Owner, class Maker>
BaseAssetPtr makeChild(Owner *owner, ChildAssetPtr<Asset> &slot, const Maker &maker, const char *who, const char *kind)
{
    AutoUser user;
    user.use(owner);
    QMutexLocker<AssetMutex> locker(owner->assetMutex());
    if (slot.isNull()) {
        Asset *child = maker ? maker(AssetPtr<Owner>(owner)) : nullptr;
        if (!child) {
            qDebug("%s: no maker of %s assets", who, kind);
            return BaseAssetPtr();
        }
        slot = child;
    }
    return BaseAssetPtr(slot.get());
}

// Takes the child out of the first slot that holds it.
template <typename ForEachSlot>
void dropChild(ForEachSlot forEachSlot, Asset *child, std::vector<BaseAssetPtr> &dropped)
{
    bool found = false;
    forEachSlot([&](auto &slot) {
        if (!found && slot.get() == child) {
            dropped.emplace_back(child);
            slot.clear();
            found = true;
        }
    });
}

// Takes out every child that only its slot holds.
template <typename ForEachSlot>
void dropChildrenHeldOnlyHere(ForEachSlot forEachSlot, std::vector<BaseAssetPtr> &dropped)
{
    forEachSlot([&](auto &slot) {
        if (slot && slot->refs() == 1) {
            dropped.emplace_back(slot.get());
            slot.clear();
        }
    });
}

// An owner's answer to a child left with a single reference: the child goes unless the owner is
// held by somebody else and the child is lightweight (it stays for that holder's next request).
// The owner holds itself while it works (unless another thread's release has already taken it
// to its end); the child goes after the mutex, since its end reaches back into the owner.
template <class ForEachSlot>
void releaseSingleRefChild(Asset *owner, Asset *child, ForEachSlot forEachSlot)
{
    const BaseAssetPtr self = BaseAssetPtr::whileHeld(owner);
    if (!self)
        return;
    std::vector<BaseAssetPtr> dropped;
    QMutexLocker<AssetMutex> locker(owner->assetMutex());
    if (child->effectiveRefs() != 1)
        return;
    // effectiveRefs() counts `self`: above 1 somebody else holds the owner.
    if (owner->effectiveRefs() > 1 && child->allocator()->lightweightAssets())
        return;
    dropChild(forEachSlot, child, dropped);
}

// An owner's answer to its last outside reference going: every child only its slot holds goes,
// again while children's references changed meanwhile; lastChildRefs remembers the count seen.
template <class ForEachSlot>
void releaseChildrenHeldOnlyHere(Asset *owner, std::atomic<int> &lastChildRefs, ForEachSlot forEachSlot)
{
    if (lastChildRefs.load(std::memory_order_acquire) == owner->childRefs())
        return;
    const BaseAssetPtr self = BaseAssetPtr::whileHeld(owner);
    if (!self)
        return;
    std::vector<BaseAssetPtr> dropped;
    QMutexLocker<AssetMutex> locker(owner->assetMutex());
    while (lastChildRefs.load(std::memory_order_acquire) != owner->childRefs()) {
        lastChildRefs.store(owner->childRefs(), std::memory_order_release);
        dropChildrenHeldOnlyHere(forEachSlot, dropped);
    }
}

} // namespace childslots
