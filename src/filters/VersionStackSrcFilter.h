#pragma once

#include "PipeFilter.h"

// The first step of the post pipeline ("VersionStackSrc"): each tile is a copy of the image that
// the version's main stack at the same mip level holds for that place just before
// "WorkingToMonitor", the developed image in the working space. Both stacks share the global tile
// geometry, so one main tile covers the running tile; the copy is the tile's own, so the main
// tile may change or go afterwards.
//
// A tile that lies outside the main stack's image (a post stack that enlarges) has no source
// tile and gets a black image.
class VersionStackSrcFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    bool isPixelSource(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The main stack's final size at the pipe settings' mip level; 0 x 0 without one.
    QSize size(const ProcessingSettings &settings, const PipeSettings &pipe, const QSize &input) const override;
    // The main tile holding the running tile's origin, or none outside the main image.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};
