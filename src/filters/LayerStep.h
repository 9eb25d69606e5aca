#pragma once

#include "PipeFilter.h"

class SettingsLayer;

// A step that works layer by layer: each settings layer with the step's options is applied to the
// tile in turn, the main layer (id 0) in place, a further one in place or through the tile's
// scratch image and its alpha mask. The loop over the further layers, which allocates their alpha
// masks and blends, is the layer filters' own; until it drives these steps, a step developed
// through the pipeline applies the main layer.
class LayerStep : public PipeFilter
{
public:
    // Whether the layer changes anything; a layer without an option list may throw.
    virtual bool needsToRunLayer(const ProcessingSettings &settings, const PipeSettings &pipe,
                                 const SettingsLayer *layer) const = 0;
    // Applies the layer to the tile.
    virtual void runLayer(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile,
                          const SettingsLayer *layer) const = 0;

    // A per-layer step is cheap, never a source, and keeps the size of its input.
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};

// Throws an MError ("Bad tile format") unless the image is planar, 16-bit, with three channels.
void requirePlanarRgb16(const MImage *image);
