#pragma once

#include "PipeFilter.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPolygon>

// A diagnostic step ("TransformDebugFilter") for the pipeline's geometry: it paints five fixed
// rectangles, placed in the image of the step after "Mip" (300 x 100 pixels at mip 0, 200 pixels
// in from each corner in red, one in the centre in blue, all scaled by the mip level), into its
// tiles after mapping them through the stack's transform of its own step, so they show where the
// steps in between moved the image. No pipeline lists it; a developer inserts it where wanted.
class TransformDebugFilter : public PipeFilter
{
public:
    QString name() const override;
    bool needsToRun(const ProcessingSettings &settings, const PipeSettings &pipe) const override;
    void run(const ProcessingSettings &settings, const PipeSettings &pipe, StackTile &tile) const override;

    // The mapped rectangles that touch the tile's padded area, with their colours, in paint order.
    QList<QPair<QPolygon, QColor>> createPolygons(const PipeSettings &pipe, StackTile &tile) const;
};
