#pragma once

#include "AssetPtr.h"
#include "DbID.h"

class VersionAsset;

// What a region's editing handlers need of the viewer item that forwards the events to them: the
// ids under which an edit is posted, the layer's switch, the version it changes and the two
// repaints. The items stand above the regions, so they implement this (SettingsRegionItem) and
// hand themselves in; tests hand in a small double. GUI thread.
class RegionItemLink
{
public:
    virtual ~RegionItemLink() = default;

    virtual int layerID() const = 0;
    virtual int layerPos() const = 0;
    virtual int regionID() const = 0;
    // Whether the region's layer is switched on now: an edit's layer record carries it, since
    // applying the record takes its switch over.
    virtual bool layerEnabled() const = 0;
    virtual DbID versionID() const = 0;
    virtual AssetPtr<VersionAsset> versionAsset() const = 0;
    // Repaints the whole item.
    virtual void repaintItem() = 0;
    // Asks the image under the item to take the edit up shortly; nothing without one.
    virtual void scheduleChange() = 0;
};
