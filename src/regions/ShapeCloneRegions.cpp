/*
 * Supplies the constructors and names of the polygon and curve clone kinds and registers a factory
 * for each during static initialisation; dragging, painting and the XMP record come from
 * ShapeCloneRegion.
 */
#include "BezierCloneRegion.h"
#include "PolygonCloneRegion.h"

PolygonCloneRegion::PolygonCloneRegion() : ShapeCloneRegion(SettingsRegion::PolygonClone, QPoint(50, 50))
{
    setName(genericName());
}

// The base takes offset, mode and type from source; with a null source the offset stays (0, 0),
// not the (50, 50) of a new region.
PolygonCloneRegion::PolygonCloneRegion(const PolygonCloneRegion *source, int mip) : ShapeCloneRegion(source, mip) {}

PolygonCloneRegion::~PolygonCloneRegion() = default;

const char *PolygonCloneRegion::regionText() const
{
    return "PolygonClone";
}

MString PolygonCloneRegion::genericName() const
{
    return MString(tr("Polygon Clone"));
}

BezierCloneRegion::BezierCloneRegion() : ShapeCloneRegion(SettingsRegion::BezierClone, QPoint(200, 200))
{
    setName(genericName());
}

BezierCloneRegion::BezierCloneRegion(const BezierCloneRegion *source, int mip) : ShapeCloneRegion(source, mip) {}

BezierCloneRegion::~BezierCloneRegion() = default;

// Untranslated, unlike genericName(), and the same text as the key registered below.
const char *BezierCloneRegion::regionText() const
{
    return "BezierClone";
}

MString BezierCloneRegion::genericName() const
{
    return MString(tr("Curve Clone"));
}

namespace {

// Initialising this constant is what runs both registrations.
const bool s_shapeClonesRegistered = [] {
    SettingsRegion::registerKind(QStringLiteral("PolygonClone"),
                                 []() -> SettingsRegion * { return new PolygonCloneRegion; });
    SettingsRegion::registerKind(QStringLiteral("BezierClone"),
                                 []() -> SettingsRegion * { return new BezierCloneRegion; });
    return true;
}();

} // namespace
