#pragma once

#include "LayerFilter.h"

// The selective-colour step ("SelectiveColor"): per layer, the hue windows of the layer's
// selective-colour text shift hue, saturation and lightness of the pixels they select. A further
// layer is written to the scratch image for the run loop to blend through its alpha mask.
class SelectiveColorFilter : public LayerFilter
{
public:
    ~SelectiveColorFilter() override;
    QString name() const override;
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;
};
