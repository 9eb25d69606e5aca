#pragma once

#include "OutlineShapeRegion.h"

#include <QMultiMap>
#include <QPainterPath>
#include <QPair>

#include <memory>

class CBezierRegion;
class CPolygonRegion;

// Draws a curve straight into its region without undo: a press appends, a move sets the rubber
// band while the outline is drawn, a double click closes it. Every curve owns one, bound to
// itself; the viewer's item uses the region's own handlers instead.
class CProBezierEventHandler
{
public:
    explicit CProBezierEventHandler(CBezierRegion *region);
    virtual ~CProBezierEventHandler();
    virtual void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event);
    virtual void mouseMoveEvent(QGraphicsSceneMouseEvent *event);
    virtual void mousePressEvent(QGraphicsSceneMouseEvent *event);
    virtual void mouseReleaseEvent(QGraphicsSceneMouseEvent *event);

private:
    CBezierRegion *m_region;
};

// A closed curve through integer points (relative to the position), registered as "Bezier": one
// cubic Bézier segment from each point to the next, the last joining the first. The user places
// only the points; every point gets two handles (incoming, outgoing) on the tangent through it, a
// quarter of the way to each neighbour, so the outline passes smoothly through every point. The
// handles are calculated whenever points change here, taken over by copies and read from the
// record; there is always one pair per point.
//
// The outline, the feather outline and the segment polygons (each segment's control polygon grown
// by at least 1.5 F and 5 px, at mip -1) are built lazily under the shape lock; the mask comes
// from rasterising the outline (the shape base). Locks: the shape lock guards the points, the
// handles and both paths; the segment-polygon lock, taken after it, the segment polygons. Readers
// on the GUI thread read the points and handles without the lock, since only that thread changes
// them on a live region.
class CBezierRegion : public COutlineShapeRegion
{
    Q_OBJECT

public:
    // first: the incoming handle (toward the previous point); second: the outgoing one.
    using ControlPoints = QList<QPair<QPoint, QPoint>>;

    CBezierRegion();
    // A copy at a mip level: the handles scaled like the points (see CShapeRegion); the paths are
    // built anew on first use.
    CBezierRegion(const CBezierRegion *source, int mip);
    // The polygon's corners as a curve: a new cache identity, handles calculated.
    CBezierRegion(const CPolygonRegion *polygon, int mip);
    ~CBezierRegion() override;

    // Always false, the region itself included: the settings take every curve as changed.
    bool operator==(const SettingsRegion &other) const override;
    SettingsRegion *duplicate() const override;
    CShapeRegion *createMipShape(int mip) const override;
    // The shape base's assignment and update, the handles taken over from another curve (and
    // calculated for another kind's points) under the same hold of the shape lock, so no worker
    // sees the new points with the old handles.
    CBezierRegion &operator=(const SettingsRegion &other);
    CBezierRegion &operator=(const CBezierRegion &other);
    void update(const SettingsRegion &other) override;
    const char *regionText() const override;
    MString genericName() const override;
    bool paintRegion(QPainter *painter, Settings *settings, int a, int b) override;

    // --- Points and handles ---
    // A point equal to the last one adds nothing, whatever the index.
    void addPoint(const QPoint &point, int index = -1) override;
    void setPoint(int index, const QPoint &point) override;
    void removePoint(int index) override;
    void applyTransform(const QTransform &transform) override;
    ControlPoints controlPoints() const;
    // Recalculates every pair from the points, under the shape lock.
    void calculateControlPoints();
    // "x y, x y" per pair (incoming, outgoing), pairs joined by "; ".
    static QString controlPointListToString(const ControlPoints &pairs);
    // Reads that text (any one character as separator); stops at the first malformed number and
    // then answers what it read with ok false.
    static ControlPoints controlPointListFromString(const QString &text, bool *ok = nullptr);

    // --- Editing (BezierEditing.cpp) ---
    // Like the shape base's, but the insert and the removal are posted without a forced reset.
    void mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    // Always true; while editing the grabbed point follows and the handles with it.
    bool mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    // Commits the grabbed point ("Move Point", not forced); the handles are recalculated.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    // About the centroid, the handles scaled with the points (not recalculated); nothing changes
    // when a centroid cannot be made.
    void scale(double factor) override;
    void removeLastControlPoint();
    CProBezierEventHandler *eventHandler() const { return m_eventHandler.get(); }

    // --- Record ---
    int xmpBezierVersion() const { return 1; }
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;

    // --- Outline ---
    void buildShape() override;
    // The four-corner control polygon of the segment from point first to point second, ordered so
    // that it does not cross itself.
    void buildPolygon(int first, int second, CPolygonRegion &out);
    // Whether segment polygon first contains the position (second and distance are not used).
    bool segmentIsClose(int first, int second, const QPointF &position, double distance);

    // --- Distances, weights and crossings ---
    QPointF nearestPointToSegment(int first, int second, const QPointF &position, double unused = -1) override;
    // Squared distance to the outline: 0 inside when no index is asked for; with an index, the
    // distance to the nearest segment and that segment's first point (the closing segment wins
    // ties).
    double distSquared(const QPointF &position, int *segment = nullptr) override;
    // 1 inside, 1 - d²/F² within the feather (measured on the closing segment and the segments
    // whose polygon holds the position), 0 beyond.
    double featheredDist(const QPointF &position) override;
    // (1 - d²/F²)³ over the segments of the given segment polygons (which must be this region's).
    double featheredDistForPolys(const QList<CPolygonRegion *> &segments, int x, int y);
    void buildIntersectMap(QMultiMap<int, CPolygonRegion *> &map, int y);
    void buildCurveIntersectList(const QMultiMap<int, CPolygonRegion *> &map, QList<int> &list, int y);
    // The columns, x + 0.5 truncated, where the segment crosses row y + 10^-6.
    void findIntersectionsForSegment(int first, int second, int y, QList<int> &list);

protected:
    void shapeReplaced() override;

private:
    // With the shape lock held (or on a region no other thread sees).
    void calculateControlPointsLocked();
    // The handles of the record, with the shape lock held; false for a curve version this program
    // does not read.
    bool loadControlPoints(TXMPMeta<XQString> &meta, const QByteArray &ns, const QString &versionPath,
                           const QString &list);
    void buildScaledPolygons() override;
    // Point index as the outline uses it: the dragged point's place taken by the temporary point.
    QPointF pointAt(int index) const;
    // Start point, outgoing handle, incoming handle of the end, end point; a missing pair gives
    // the point itself.
    void segmentControls(int first, int second, QPointF control[4]) const;

    ControlPoints m_controlPoints;
    std::unique_ptr<CProBezierEventHandler> m_eventHandler{new CProBezierEventHandler(this)};
    // The handles update and assignment take over, for shapeReplaced (GUI thread only).
    const ControlPoints *m_incomingPairs = nullptr;
};
