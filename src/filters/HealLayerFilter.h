#pragma once

#include "LayerFilter.h"

// A per-layer form of the heal step that recognises the heal-and-clone layer and only logs; no
// pipeline holds it. Healing itself is the healing renderer's.
class HealLayerFilter : public LayerFilter
{
public:
    QString name() const override;
    // The heal-and-clone layer when enabled and holding a clone region in heal mode. MError 1001
    // "Current settings layer is NULL" for no layer.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe, SettingsLayer *layer) const override;
    // Logs the layer and leaves the tile as it is.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;
};
