#pragma once

#include "ThreadMangler/TMRequestor.h"

class BaseAssetPtr;

// A consumer of assets that does not block: it registers its interest in an asset, which then
// holds a reference for it and runs at least at the requestor's priority plus the offset, and
// is told about the asset on the GUI thread. Destroying a requestor withdraws it from every
// asset it still holds.
class AssetRequestor : public TMRequestor
{
public:
    AssetRequestor() = default;
    ~AssetRequestor() override;

    // Registers interest in a non-empty asset that this requestor does not hold yet.
    void addAsset(const BaseAssetPtr &asset, int offset);
    // Withdraws it: the asset forgets the requestor, recomputes its priority and drops the
    // reference it took.
    void removeAsset(const BaseAssetPtr &asset);
    void setPriority(const BaseAssetPtr &asset, int offset);
    // Starts the computation without waiting: queues the asset when it is neither valid nor
    // already active.
    void startAsset(const BaseAssetPtr &asset);
};
