#pragma once

#include "PipeFilter.h"

// Automatic levels ("AutoLevel"): stretches the tile between the black and white levels that
// clip the main layer's shares of pixels ("shadowval" and "highlightval", in percent) in the version's
// auto-level histogram, so that every tile of the version, at every mip level, gets the same
// mapping. The histogram is the tile's prerequisite; a tile asked before it is counted waits for
// it, and never uses a histogram being counted.
class AutoLevelFilter : public PipeFilter
{
public:
    QString name() const override;
    // Option 30 of the main layer.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The auto-level histogram of the version that owns the tile's stack; none without one.
    QList<BaseAssetPtr> prerequisites(const ProcessingSettings &settings, const PipeSettings &pipe,
                                      StackTile &tile) const override;
    // MError "Bad tile format" (8088) for a tile image that is not planar 16-bit RGB of the
    // stack's tile geometry; 1012 without a histogram (or one whose count failed), 1001 without
    // a main layer, 1002 without its option list. Throws the wait on the histogram while it is
    // being counted.
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};
