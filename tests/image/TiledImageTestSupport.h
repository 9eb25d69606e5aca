#pragma once

#include "MImageTile.h"

namespace imagetest {

// A tiled image that only hands out tiles: always valid, it computes nothing, and its runs
// complete at once. Tests write the tiles' pixels themselves.
class PlainTiledImage : public MTiledImageAsset
{
public:
    explicit PlainTiledImage(Allocator *allocator) : MTiledImageAsset(BaseAssetPtr(), allocator) {}
    bool valid() override { return true; }
    bool allocate() override { return false; }
    TMReturnStatus run() override
    {
        waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, waitList());
    }
    TMReturnStatus runTile(BaseTileAsset *tile) override
    {
        tile->waitList()->lock()->lock();
        return TMReturnStatus(TmTask::Complete, tile->waitList());
    }
};

} // namespace imagetest
