#pragma once

#include "Asset.h"

#include <functional>

class ThumbView;

// The two bulk loaders of a thumbnail view, as the view drives them: one reads its items'
// display data from the catalog, the other keeps a few thumbnail images scheduled, visible items
// first. Both walk the view's items on workers under the view's lock. The view only makes them,
// registers them and restarts them after every placement; what they do is theirs.
class ThumbBulkAsset : public Asset
{
public:
    using Asset::Asset;
    // Looks at the view's items again: the asset becomes not valid and is requested.
    virtual void restart() = 0;
};

// How a view makes its bulk loaders; the layer that holds them installs the makers at start-up.
// Without a maker the view has no such loader and restarts nothing.
struct ThumbBulkAssetMakers
{
    std::function<ThumbBulkAsset *(ThumbView *view)> data;
    std::function<ThumbBulkAsset *(ThumbView *view)> thumbs;

    static ThumbBulkAssetMakers &installed();
};
