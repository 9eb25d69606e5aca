#pragma once

#include "BezierRegion.h"
#include "ShapeCloneRegion.h"

// A curve of the heal and clone layer, registered as "BezierClone"; offset (200, 200). The curve
// region's item serves it.
class BezierCloneRegion : public ShapeCloneRegion<CBezierRegion, BezierCloneRegion>
{
    Q_OBJECT

public:
    BezierCloneRegion();
    BezierCloneRegion(const BezierCloneRegion *source, int mip);
    ~BezierCloneRegion() override;

    const char *regionText() const override;
    MString genericName() const override;
};
