#pragma once

#include "AssetPtr.h"
#include "TMTask.h"

// Waiting for another asset inside the run of a thumbnail or preview asset.
namespace thumbwait {

// The assertion every wait and completion of these runs makes first.
void assertWorker();

// Asks the asset to run unless it is valid or active, holding a use of it in user when the flag
// says so. True when the waiting run must end with status: the wait on the asset's list, or a
// requeue when the asset finished while the run gave its uses up. Otherwise the asset is valid
// (error 0) or ended its run without a result (error is its list's, at least 1).
//
// A run that waits holds none of its uses: they end before the wait, outside the list's lock,
// because ending the last use of an asset chosen for purging purges it, and a purge takes that
// asset's wait-list lock (the awaited asset's own among them). The next run takes them again.
bool mustWait(TmTask &waiting, const BaseAssetPtr &asset, AutoUser *user, TMReturnStatus &status, int &error);

// Completes the task with the error on its own list, handed to the scheduler locked.
TMReturnStatus complete(Asset &asset, int error);

} // namespace thumbwait
