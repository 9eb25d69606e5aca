#pragma once

// A closed polygon (being edited, not drawn) of the given corners and feather, as the polygon
// tests start from.

#include "PolygonRegion.h"

#include <memory>

namespace regiontest {

inline std::unique_ptr<CPolygonRegion> closedPolygon(const QList<QPoint> &points, int feather = 2)
{
    auto region = std::make_unique<CPolygonRegion>(points);
    region->setFeatherRadius(feather);
    region->setInputMode(CShapeRegion::eEditShape);
    return region;
}

} // namespace regiontest
