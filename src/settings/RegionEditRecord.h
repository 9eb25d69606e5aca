#pragma once

class SettingsLayer;
class SettingsRegion;

// The layer of a change that edits one region of a layer in place, as the region manager and
// the regions' own items post it: the edited region (taken; null for a change that only makes
// the region current) under the layer's id and position, made the layer's current region.
// Applying a layer of a change takes over its enabled flag, so the record carries the layer's
// own switch: an edit of a region never switches its layer on or off.
SettingsLayer *regionEditRecord(int layerID, int layerPos, bool layerEnabled, int regionID, SettingsRegion *region);
