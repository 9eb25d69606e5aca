#pragma once

// What the kinds drawn as one closed outline (polygons and curves) share of their built paths and
// segment polygons: the feather outline, the grown bounds, the editing item's hit shape and which
// segment polygons a row crosses. The callers hold the locks that guard what they pass in.

#include <QList>
#include <QMultiMap>
#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include <memory>
#include <optional>

class CPolygonRegion;
class CShapeRegion;
class CShapeRegionItem;

namespace shapeoutline {

// The outline grown by the feather, as the viewer draws it: each closed piece of the outline
// (curves flattened) offset outward by F, with round joins at its convex corners and the offset
// edges cut where they meet at its concave ones. Built in time linear in the corners: it is no
// exact union, so where concave corners or teeth lie closer together than the feather the
// offset edges cross, and the drawing shows the small loops they make. The caller owns it.
QPainterPath *featherOutline(const QPainterPath &outline, int feather);

// The editing item's hit area over the feather band: the outline and, for each of its edges,
// the edge's rectangle grown by F on every side, all turning the same way under the winding
// rule, so a point lies inside when the outline or any rectangle holds it. Curves are flattened
// into chords within hitAreaChordTolerance(F) of them, and their rectangles grow by that too.
// It holds every point within F of the outline and none farther than (F + t) times the square
// root of 2, plus t (t the tolerance, 0 for polygons); linear in the corners.
QPainterPath featherHitArea(const QPainterPath &outline, int feather);
double hitAreaChordTolerance(int feather);

// The feather outline and its hit area of a closed-outline kind's outline, made when first
// wanted after an outline build rather than by the build (the item's bounds ask for a build
// whenever the scene indexes it, hidden items too). The kind holds its shape lock around every
// call.
class FeatherPaths
{
public:
    // None, and none to make.
    void drop();
    // After an outline build: none now, made when next wanted if show (the user's region being
    // edited at full resolution, with its feather shown).
    void rebuildLater(bool show);
    // Makes them when the last build left them to be made: none for an outline of fewer than two
    // corners.
    void ensure(const QPainterPath *outline, qsizetype corners, int feather);
    const QPainterPath *drawn() const { return m_drawn.get(); }
    const QPainterPath *hitArea() const { return m_hitArea.get(); }

private:
    std::unique_ptr<QPainterPath> m_drawn;
    std::unique_ptr<QPainterPath> m_hitArea;
    bool m_pending = false;
};

// The outline's bounds in whole pixels (as the region image's origin takes them), or the empty
// rectangle at the origin without one, grown by int(1.5 F) on every side.
QRect grownBounds(const QPainterPath *outline, int feather);

// The editing item's hit shape while the outline is edited: the feather hit area when there is
// one, else the outline. None while the outline is drawn or not built; the caller then takes
// its bounds grown by 1000.
std::optional<QPainterPath> editingHitShape(const QPainterPath *outline, const QPainterPath *featherHit, bool editing);

// For each segment polygon whose edges cross row y at two columns or more, every column into the
// map; more than two are logged under who.
void mapRowCrossings(const QList<CShapeRegion *> &segments, int y, QMultiMap<int, CPolygonRegion *> &map,
                     const char *who);

// The positions in segments of the distinct polygons the map holds, in the order the map yields
// them (ascending column).
QList<int> crossedSegments(const QMultiMap<int, CPolygonRegion *> &map, const QList<CShapeRegion *> &segments);

// Draws a built outline in the viewer, widths in screen pixels: a wide pale halo under the user's
// region (a dark one under a segment shape), the region pen 2 px wide on it (white for a region
// that inverts its alpha), and while the mouse is inside the item the points and, for a closed
// region at full resolution, the dotted feather outline. The pen keeps its new width.
void paintOutline(QPainter &painter, CShapeRegion &region, const QPainterPath &outline, const QPainterPath *feather,
                  CShapeRegionItem *item);

// Whether the item has the mouse, so that paintOutline draws the feather outline: the kinds build
// that outline only when it is drawn.
bool itemHasMouse(CShapeRegionItem *item);

// The viewer drawing of a closed-outline kind (polygon, curve): nothing while disabled, the
// outline built and drawn through paintOutline.
template <class Kind> void paintKind(QPainter &painter, Kind &region, CShapeRegionItem *item);

} // namespace shapeoutline

template <class Kind> void shapeoutline::paintKind(QPainter &painter, Kind &region, CShapeRegionItem *item)
{
    if (!region.enabled())
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    region.buildShape();
    const QPainterPath outline = region.shapePath();
    if (outline.isEmpty())
        return;
    const bool feather = itemHasMouse(item) && region.hasFeatherPath();
    const QPainterPath featherOutline = feather ? region.featherPath() : QPainterPath();
    paintOutline(painter, region, outline, feather ? &featherOutline : nullptr, item);
}
