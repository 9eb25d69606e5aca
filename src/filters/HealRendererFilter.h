#pragma once

#include "PipeFilter.h"

// The heal step ("HealRendererFilter"): computes nothing itself. The stack's "HealingRenderer"
// child heals the whole image into the step's buffered tiles; a running tile copies its buffered
// tile, or has the renderer queue it and waits on it. Stateless; shared by every tile and thread.
class HealRendererFilter : public PipeFilter
{
public:
    QString name() const override;
    // The heal-and-clone layer exists, is enabled and holds a clone region in heal mode (enabled
    // or not). Runs at every mip level.
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // Its tiles are buffered: one renderer pass fills them all.
    bool isSlow(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    // The renderer reads the step before across tile borders, so that step is kept too.
    bool isLargeRadius(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;
};
