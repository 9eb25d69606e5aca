#pragma once

#include "OutlineShapeRegion.h"

#include <QMultiMap>
#include <QPainterPath>

#include <memory>

// A closed polygon through integer corners (relative to the position), registered as "Polygon".
// Its outline and feather outline are built lazily from the corners under the shape lock; the
// segment polygons (one six-corner band per edge, at mip -1) are built with them. The mask comes
// from rasterising the outline (the shape base); the distance and offset geometry serves editing
// and the curve kind.
class CPolygonRegion : public COutlineShapeRegion
{
    Q_OBJECT

public:
    CPolygonRegion();
    // A copy at a mip level (see CShapeRegion); both paths are built anew on first use.
    CPolygonRegion(const CPolygonRegion *source, int mip);
    // An empty polygon, then every point appended (a repeat of the last one skipped).
    explicit CPolygonRegion(const QList<QPoint> &points);
    ~CPolygonRegion() override;

    // Always false, the region itself included: the settings take every polygon as changed.
    bool operator==(const SettingsRegion &other) const override;
    SettingsRegion *duplicate() const override;
    CShapeRegion *createMipShape(int mip) const override;
    using CShapeRegion::operator=;
    CPolygonRegion &operator=(const CPolygonRegion &other);
    const char *regionText() const override;
    MString genericName() const override;
    bool paintRegion(QPainter *painter, Settings *settings, int a, int b) override;

    // --- Outline ---
    void buildShape() override;

    // --- Distances and offsets ---
    QPointF nearestPointToSegment(int first, int second, const QPointF &position, double unused = -1) override;
    // Squared distance to the outline: 0 inside when no index is asked for; with an index, the
    // distance to the nearest edge and its first corner (the closing edge wins ties).
    double distSquared(const QPointF &position, int *edge = nullptr) override;
    // 1 inside, (1 - d²/F²)² within the feather, 0 beyond.
    double featheredDist(const QPointF &position) override;
    // (1 - d²/F²)³ over the edges of the given segment polygons (which must be this region's).
    double featheredDistForPolys(const QList<CPolygonRegion *> &segments, int x, int y);
    void buildIntersectMap(QMultiMap<int, CPolygonRegion *> &map, int y);
    void buildShapeIntersectList(const QMultiMap<int, CPolygonRegion *> &map, QList<int> &list, int y);
    void findIntersectionsForSegment(int first, int second, int y, QList<int> &list);
    // The corners moved by distance along their bisectors into out (see createScaledPolygon).
    void scaledPolygon(CPolygonRegion &out, double distance, bool roundCorners);
    static void createScaledPolygon(const QList<QPoint> &in, QList<QPoint> &out, double distance, bool roundCorners);
    static QPainterPath createRoundedPath(const QPointF &a, const QPointF &b, double radius);
    // The band of the edge from corner first to corner second, at distance; empty for an edge
    // of no length.
    void buildPolygon(int first, int second, CPolygonRegion &out, double distance);

protected:
    void shapeReplaced() override;

private:
    // With the shape lock held.
    void buildScaledPolygons() override;
    QPointF corner(int index) const;
};
