#pragma once

#include "PolygonRegion.h"
#include "ShapeCloneRegion.h"

// A polygon of the heal and clone layer, registered as "PolygonClone"; offset (50, 50).
class PolygonCloneRegion : public ShapeCloneRegion<CPolygonRegion, PolygonCloneRegion>
{
    Q_OBJECT

public:
    PolygonCloneRegion();
    PolygonCloneRegion(const PolygonCloneRegion *source, int mip);
    ~PolygonCloneRegion() override;

    const char *regionText() const override;
    MString genericName() const override;
};
