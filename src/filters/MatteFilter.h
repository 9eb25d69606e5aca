#pragma once

#include "PipeFilter.h"

// The matte ("Matte", in no standard pipeline): a black border around the image, as wide on
// every side as 200 pixels per unit of the main layer's "exposureval" at full size (halved per mip
// level). The input is copied into the middle; a negative width cuts the image's edges off. A
// width that would leave the image outside 1 .. 65535 pixels a side is not applied.
class MatteFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // The translation by the border width, from input to output coordinates.
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const override;
    // The tiles of the step before under the tile's padded area, from the tile's own stack.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};
