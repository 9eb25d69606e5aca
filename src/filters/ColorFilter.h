#pragma once

#include "LayerFilter.h"

struct ColourAdjustment;

// The colour balance step ("Color"): per layer, channel gains, then hue, saturation and vibrance
// in HSV or HSL. A further layer is mixed in place through its alpha mask by the step itself.
class ColorFilter : public LayerFilter
{
public:
    QString name() const override;
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                         SettingsLayer *layer) const override;
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

    // The layer's options; absent ones read as 0 (and false).
    static ColourAdjustment adjustmentOf(const SettingsLayer &layer);
};
