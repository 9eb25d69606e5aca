#pragma once

#include "PipeFilter.h"

// The main pipeline's CPU demosaic step ("Demosaic"): at mip 0 replaces the tile's one-plane
// colour-filter mosaic by three planes of camera RGB (CDemosaic), in the raw sample units. Tiles
// whose raw data is full colour already ("dataFormat" not 0) pass unchanged.
class DemosaicFilter : public PipeFilter
{
public:
    QString name() const override;
    // Only mip 0 holds mosaic tiles; the raw source bins the smaller levels itself.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // Waits for the camera reader. MError "Bad tile format" (StackTile::kFailed) for a tile image
    // that is not the raw source's mosaic, -1 "Demosaic failed" when there is nothing to fill.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

protected:
    // Whether the tile's "dataFormat" property says its raw data is full colour already.
    static bool holdsFullColour(StackTile &tile);
};
