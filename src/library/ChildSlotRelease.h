#pragma once

#include "Asset.h"

#include <vector>

// The release passes of an asset that keeps its children in slots (the image master, the
// version). forEachSlot calls its argument with every slot; the caller holds its asset mutex
// and lets the children in `dropped` go only after it has let the mutex go, since a child's end
// reaches back into its parent.
namespace childslots {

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
