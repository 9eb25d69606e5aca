#pragma once

#include "PipeFilter.h"

#include <QRectF>

// The crop ("Crop"): cuts the crop rectangle of the main layer's options out of its input and
// makes it the image, moving its top-left corner to the origin. It copies whole pixels; output
// pixels more than the padding beyond the crop are 0. It works only in stacks that render cropped
// output. In profiler mode it stands right after pre-scaling, otherwise after the mirror.
class CropFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const override;
    // The tiles of the step before that the tile's padded area reads, from the tile's own stack.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The crop in pixels of an input of the size at the pipe's mip level, with whole-pixel edges,
    // inside the input; the whole input when the crop is off or the stack renders uncropped.
    QRectF cropRect(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const;
};
