#pragma once

#include "AssetRequestor.h"

class BatchItem;

// The batch controller object the main window makes at start-up and the globals keep. All batch
// scheduling is the batch controller asset's; this one stays a requestor that holds nothing, and
// cancelling a queue's active items through it does nothing (they run to their end).
class BatchController : public AssetRequestor
{
public:
    static constexpr int kBasePriority = 110000;

    BatchController();
    ~BatchController() override;

    void cancel(BatchItem *item);
};
