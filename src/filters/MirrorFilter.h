#pragma once

#include "PipeFilter.h"

// The mirror ("Mirror"): flips the image left to right when the main layer's "bMirrorOn" is on.
// Output column X of a row takes source column w - 1 - X of the same row; the padding beyond the
// image's left and right edges repeats the image mirrored about the edge. Whole samples are copied.
class MirrorFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // (x, y) to (width - x, y) while the step runs; otherwise the identity.
    QTransform transform(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &size) const override;
    // The tiles of the step before in the tile's row that hold the mirrored padded columns.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};
