#pragma once

#include "Asset.h"
#include "AssetPtr.h"

#include <QDebug>
#include <QMutexLocker>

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

} // namespace childslots
