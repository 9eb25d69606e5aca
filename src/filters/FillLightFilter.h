#pragma once

#include "LayerFilter.h"

#include <cstdint>

class SettingsLayer;

// The fill-light step ("FillLight"): brightens the dark parts of the tile by up to 2^amount,
// fading out as a pixel's brightness (monoFunction) rises towards the range (filllightkernel).
// Full scale is 16383 for camera raw files and 65535 otherwise.
class FillLightFilter : public LayerFilter
{
public:
    QString name() const override;

    // The per-layer operations of the layer filter. MError 1002 "Option list is NULL" for a
    // layer without options.
    bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe, SettingsLayer *layer) const override;
    // MError 1003 "image is NULL", 1002, and 1004 when the pipe settings' reader asset holds no
    // reader; waits for the reader asset.
    void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                  SettingsLayer *layer) const override;

    static uint16_t monoFunction(uint16_t r, uint16_t g, uint16_t b);
    // The layer's amount and range; a further layer without its own range takes the main
    // layer's.
    static void amountAndRange(const ProcessingSettings &settings, SettingsLayer &layer, double &amount,
                               double &range);
};
