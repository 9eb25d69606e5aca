#pragma once

#include "AssetPtr.h"

// Waiting for an asset inside a step's run: the step holds a use of the asset for the call and,
// while the asset is being made, throws a wait on its wait list, so the scheduler runs the whole
// step again once the asset is complete. A step keeps no partial result across a wait.
namespace stepwait {

// True when the asset is valid; false when it is empty or finished without a result (waiting
// again would only run the step again). Throws TMReturnStatus(Wait) while it is being made (never
// on the GUI thread).
bool awaitAsset(const BaseAssetPtr &asset, AutoUser &user);

// Throws the wait on the asset's list, which the caller holds locked, after every use the user
// holds has ended outside that lock: ending the last use of a tile chosen for purging purges it,
// and the purge takes the tile's wait-list lock. When the asset finished while the lock was let
// go, the step is requeued instead and runs again from its start.
[[noreturn]] void throwWaitWithoutUses(const BaseAssetPtr &asset, AutoUser &user);

} // namespace stepwait
