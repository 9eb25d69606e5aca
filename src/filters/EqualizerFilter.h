#pragma once

#include "PipeFilter.h"

#include <QList>
#include <QRect>

// The profiler's equalizer ("Equalizer", in the main pipeline in camera profiler mode only, after
// the crop): a plain gain of 2^ev on every sample for the raw exposure compensation of profiling,
// on the image in its source colours. The camera profiler takes the whole image from this step's
// tiles; the step measures nothing itself.
class EqualizerFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The chart's patch rectangles of the main layer's "patchRects": fields split
    // at ";", empty ones included, each "left top width height"; numbers a field lacks stay
    // 0, 0, -1, -1. ok tells whether the main layer holds the option.
    static QList<QRect> getPatchRects(const ProcessingSettings &settings, bool &ok);
};
