#pragma once

#include "RegionImageShape.h"
#include "RegionItemLink.h"
#include "SettingsRegion.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QUuid>

#include <atomic>
#include <mutex>

class BaseAssetPtr;
class CRegionAlphaImgAsset;
class CShapeRegionItem;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QGraphicsSceneWheelEvent;
class QKeyEvent;
class QPainter;
class QPainterPath;
class QStyleOptionGraphicsItem;
class QWidget;

// The base of the point-based regions (polygons, curves, brush strokes and their clone kinds):
// an outline of integer points relative to a position, a feather radius, the editing state, the
// copies scaled to the pipeline's mip levels and the identity under which the rendered alpha image
// is cached, with the region's XMP and text forms.
//
// Threads: the live region of a version is read by pipeline workers (getMipShape, getCacheString,
// duplicate) while the GUI thread edits it in place (update) or edits working copies. The shape
// lock guards the points, the flags, the cache string and the mip copies; the segment-polygon lock
// guards the segment polygons and is always taken after the shape lock. Both are std::mutex, not
// recursive, so no signal is emitted while either is held: shapeChanged() reaches setDirty(),
// which takes the shape lock, directly on the emitting thread.
//
// Copies at a mip level share the source's cache identity; only the mip level tells their cache
// keys apart. A copy handed out by getMipShape belongs to the region and lives as long as it does,
// even once an update has made it stale.
class CShapeRegion : public QObject, public SettingsRegion, public IRegionMaskCache, public RegionImageShape
{
    Q_OBJECT

public:
    enum eInputMode : int {
        eCreateShape = 0, // being drawn point by point
        eEditShape = 1,   // closed; its points are edited
    };
    // Kept and copied with the region; no behaviour depends on it.
    enum eMouseMode : int {
        eDefaultMouse = 0,
    };

    // Records from outside (XMP, catalog text) with more points than this, or with a coordinate
    // or feather radius beyond kMaxCoordinate, are refused: the masks and their images are sized
    // from them.
    static constexpr int kMaxPoints = 100000;
    static constexpr int kMaxCoordinate = 131070;
    static constexpr int kMinFeatherRadius = 2;

    ~CShapeRegion() override;

    // --- Points (relative to the position) ---
    QList<QPoint> points() const;
    // Index -1 appends, unless the point equals the last one; another index inserts before it
    // (0 to the count; outside that the call is ignored).
    virtual void addPoint(const QPoint &point, int index = -1);
    // Ignored for an index outside the list.
    virtual void setPoint(int index, const QPoint &point);
    virtual void removePoint(int index);
    void removeLastPoint();
    // Replaces every point.
    void setPoints(const QList<QPoint> &points);
    // A provisional point for the time of an outline build: no lock, no flag, no signal.
    void addTempPoint(const QPoint &point);
    void removeTempPoint();
    // While drawing, the last point again does nothing; otherwise the point becomes the shown
    // temporary point.
    virtual void setTempPoint(const QPoint &point);
    QPoint tempPoint() const { return m_tempPoint; }
    bool tempPointValid() const { return m_tempPointValid; }
    int tempIndex() const { return m_tempIndex; }
    void setTempIndex(int index) { m_tempIndex = index; }

    // --- Editing in the viewer (ShapeRegionEditing.cpp) ---
    // The item forwards its events with itself as the link. Live feedback (the temporary point,
    // the feather while a bracket key is held, the Space flag) changes this region; every lasting
    // edit is made on a copy at full resolution and committed through postShapeChange.
    static constexpr int kPointReach = 12;      // strict, on each axis
    static constexpr int kInsertDistance = 12;  // inclusive, to the outline
    static constexpr qint64 kMaxArea = 40000000; // square pixels, exclusive
    virtual void hoverMoveEvent(QGraphicsSceneHoverEvent *event, RegionItemLink *item);
    virtual void mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item);
    // True when the move was taken as a point drag.
    virtual bool mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item);
    virtual void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item);
    virtual void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item);
    virtual void keyPressEvent(QKeyEvent *event, RegionItemLink *item);
    virtual void keyReleaseEvent(QKeyEvent *event, RegionItemLink *item);
    virtual void wheelEvent(QGraphicsSceneWheelEvent *event, RegionItemLink *item);
    // The first point within reach of the position, or -1.
    virtual int findPointIndex(const QPoint &position);
    // About the area centroid; the points stay as they were when a centroid cannot be made.
    virtual void scale(double factor);
    // A copy at full resolution, made under the shape lock: what a lasting edit changes.
    CShapeRegion *workingCopy() const;
    // The one-layer, one-region settings change that commits the copy (taken over) under the
    // item's ids.
    static Settings *shapeChange(CShapeRegion *shape, RegionItemLink *item, bool forceUpdate);
    bool featherKeyPending() const { return m_featherKeyPending; }
    bool spaceDown() const { return m_spaceDown; }

    // --- State ---
    bool isDirty() const;
    bool isDrawingFeather() const { return m_drawFeather; }
    bool isDrawingPoints() const { return m_drawPoints; }
    int mipLevel() const { return m_mipLevel; }
    int getFeatherRadius() const { return m_featherRadius; }
    QPoint getPos() const { return m_pos; }
    void setPos(QPoint position);
    QPen &pen() { return m_pen; }
    eMouseMode mouseMode() const { return m_mouseMode; }
    eInputMode inputMode() const { return m_inputMode; }

    // --- Mip copies and cache identity ---
    // The region itself for level 0; otherwise its copy at that level, made on first request and
    // kept. Null when the kind cannot make one.
    CShapeRegion *getMipShape(int mip);
    // "MIP = <level>; {uuid}": the key of the region's cached alpha images.
    MString getCacheID() const override;
    void resetCacheID() override;
    // The geometry as text, built on first request and at every outline build; the renderer
    // compares it with the text its cached alpha image was made for.
    MString getCacheString() const override;
    virtual MString createCacheString() const;

    // --- Mask ---
    // Whether the region can change a tile: never while drawn or disabled, every tile of a layer
    // that inverts its regions; otherwise where its bounds at the level (through the step's
    // transform) meet the tile. Both set the inverts-alpha flag from the layer.
    bool alphaInTile(MImageTileAsset *tile, Settings *settings, int layerId, int unused, int mip) override;
    bool alphaInTile(StackTile &tile, SettingsLayer *layer, const PipeSettings &pipe) override;
    // The outline's frame at the region's position: boundingRect()'s size, its top-left int(1.5 F)
    // pixels above and left of the outline's bounds in whole pixels. Empty without an outline.
    QRect alphaFrame() const override;
    // The outline filled and stroked at a quarter of the feather on each side, white on black,
    // one bit per pixel, over part (picture coordinates, within alphaFrame()). Null without an
    // outline.
    QImage createSourceAlphaImg(const QRect &part) const override;
    // The same over the whole frame.
    QImage createSourceAlphaImg() const;
    // The version's feathered image of the region, which renderAlpha waits for.
    virtual QList<BaseAssetPtr> dependencies(const AssetPtr<VersionAsset> &version);
    // Samples the image at the tile's level (ShapeRegionRender.cpp); throws a wait status while
    // the image or one of the tiles it needs is not ready.
    TMReturnStatus renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe, bool invert,
                               SettingsLayer *layer) override;
    // Where the whole frame's pixel (0, 0) lies at full resolution (the version's image of the
    // region may cover only a part of the frame, from its own origin).
    QPoint alphaOrigin();
    int featherRadius() const override;
    // Whether row y crosses segment a b: above its lower end and at or below its upper end.
    static bool linesIntersectY(const QPoint &a, const QPoint &b, int y);
    // The column, truncated toward zero, where segment a b meets row y; a.x for a level segment.
    static int findXIntersect(QPoint a, QPoint b, int y);

    // --- Geometry the kinds provide ---
    virtual CShapeRegion *createMipShape(int mip) const = 0;
    // Rebuilds the outline and the segment polygons from the points when dirty.
    virtual void buildShape() = 0;
    virtual QPainterPath shapePath() = 0;
    virtual QRect baseBoundingRect() = 0;
    virtual QRect boundingRect() = 0;
    virtual QRectF itemBoundingRect() = 0;
    virtual bool contains(const QPointF &position) = 0;
    // Squared distance to the nearest edge; through edge, the index of that edge's first point.
    virtual double distSquared(const QPointF &position, int *edge) = 0;
    virtual double featheredDist(const QPointF &position) = 0;
    virtual QPointF nearestPointToSegment(int first, int second, const QPointF &position, double distance) = 0;
    virtual void paint(QPainter &painter, const QStyleOptionGraphicsItem *option, CShapeRegionItem *item) = 0;
    // A painter path holding boundingRect().
    virtual QPainterPath shape();

    // --- SettingsRegion ---
    const char *regionText() const override;
    int xmpVersion() const override;
    void applyTransform(const QTransform &transform) override;
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    QString toString() override;
    bool fromString(QString text) override;
    QGraphicsItem *createGraphicsItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                      int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                                      QGraphicsItem *parent) override;
    // Takes the other shape region's state (the pen too); another kind's only its common fields.
    CShapeRegion &operator=(const SettingsRegion &other);
    CShapeRegion &operator=(const CShapeRegion &other) { return operator=(static_cast<const SettingsRegion &>(other)); }
    // The same without the pen. The target's mip copies and cache string become stale and are
    // made again on the next request.
    void update(const SettingsRegion &other) override;

    // The shape pop-up, through RegionServices; the caller owns it. Null until the window layer
    // provides one.
    virtual QWidget *createPopup();

    // The point markers and the temporary point, of constant size on screen.
    void paintPoints(QPainter &painter);
    static void drawPoint(QPainter &painter, const QPointF &centre, const QColor &colour, int radius, bool thick);

    // Deletes the segment polygons.
    void clearScaledPolysList();
    // The segment polygons of the outline built last, made now when an outline build left them
    // to be made: they serve distance and crossing questions that few callers ask, and at many
    // corners they cost more than the outline. Takes the shape lock: the caller holds neither.
    void ensureScaledPolys();

    // "x y; x y": the point list's text form. Reading stops at the first malformed number, an
    // integer out of range or more than kMaxPoints points and then answers what it read with
    // ok false.
    static QString pointListToString(const QList<QPoint> &points);
    static QList<QPoint> pointListFromString(const QString &text, bool *ok = nullptr);

    // --- Plane geometry ---
    // Products in 64 bits: coordinates reach kMaxCoordinate, whose products pass the int range.
    static qint64 crossProd(const QPoint &a, const QPoint &b);
    static double crossProd(const QPointF &a, const QPointF &b);
    static double dotProd(const QPointF &a, const QPointF &b);
    static double distSquared(const QPointF &a, const QPointF &b);
    // Whether the segments' boxes meet (touching counts) and p3, p4 lie on different sides of the
    // line p1 p2 (on the line counts as the positive side).
    static bool linesIntersect(const QPoint &p1, const QPoint &p2, const QPoint &p3, const QPoint &p4);
    // The point of segment a b nearest to p; a when a equals b.
    static QPointF nearestPointToLine(const QPointF &a, const QPointF &b, const QPointF &p);
    // By the signs of the turns at every vertex (image coordinates, y down).
    static bool isClockwise(const QList<QPoint> &points);
    // 0 with the centroid set (one point, the midpoint of two, the area centroid of more); 1 for
    // no points; 2 when three or more enclose no area. area (when given) gets the signed area of
    // three or more points.
    static int polyCentroid(const QList<QPoint> &points, QPointF &centroid, double *area = nullptr);
    // The closed polygon cut to the rectangle (Sutherland and Hodgman, corners rounded to whole
    // pixels): inside the rectangle it covers what the polygon covers. Fewer than three points
    // when the polygon misses the rectangle.
    static QList<QPoint> clippedToRect(const QList<QPoint> &points, const QRect &rect);
    // Cuts a straight-edged shape to the part that can reach a picture of the size (its square
    // grown by the feather's reach); true when what is left is a shape within kMaxArea. False for
    // curves, an unknown picture or a shape that misses it (the points as they were), and for a
    // cut shape still past the bound.
    bool cutToPicture(QSize picture);

public slots:
    // Commits an edit: takes the working copy, cuts a straight-edged shape much larger than the
    // picture to the part that can reach it, refuses (and tells the user) a shape that is still
    // too large,
    // asks the region manager to delete a shape left with fewer than two points (brushes aside),
    // otherwise pushes it as a one-layer, one-region settings change of the item's version.
    virtual void postShapeChange(CShapeRegion *shape, RegionItemLink *item, QString text = QString(),
                                 bool forceUpdate = false);
    virtual void setDirty(bool dirty = true);
    // Below the smallest radius it is ignored.
    virtual void setFeatherRadius(int radius);
    virtual void setDrawFeather(bool draw = true);
    virtual void setMipLevel(int mip) { m_mipLevel = mip; }
    virtual void setDrawPoints(bool draw = true) { m_drawPoints = draw; }
    virtual void setMouseMode(CShapeRegion::eMouseMode mode) { m_mouseMode = mode; }
    virtual void setInputMode(CShapeRegion::eInputMode mode) { m_inputMode = mode; }
    // Empties the points and deletes the mip copies; no signal.
    virtual void clear();
    virtual void setPen(QPen pen) { m_pen = pen; }

signals:
    void shapeChanged();
    void deleted();

protected:
    // A new empty region of the kind, being drawn, dirty, with a new cache identity.
    explicit CShapeRegion(SettingsRegion::RegionType type);
    // A copy at a mip level (0 and -1 keep the geometry): the source is read without its lock, so
    // the caller holds it or owns the source alone.
    CShapeRegion(const CShapeRegion *source, int mip);

    // For the kinds: duplicate() and the outline builds hold it; createMipShape is called with it
    // held.
    std::unique_lock<std::mutex> lockShape() const { return std::unique_lock<std::mutex>(m_shapeMutex); }
    std::unique_lock<std::mutex> lockScaledPolys() const { return std::unique_lock<std::mutex>(m_scaledPolysMutex); }
    // The end of an outline build, with the shape lock held: the cache string becomes that of
    // the shape just built and the region is clean.
    void markBuilt()
    {
        m_cacheString = createCacheString();
        m_dirty = false;
    }
    // Called with the shape lock held once update or an assignment has replaced the shape: the
    // kinds drop what they built from the old one.
    virtual void shapeReplaced() {}
    // The raw point list, for the kinds' builds under the shape lock.
    QList<QPoint> &pointList() { return m_points; }
    const QList<QPoint> &pointList() const { return m_points; }
    // The segment polygons; the kinds hold the segment-polygon lock while they use them.
    QList<CShapeRegion *> &scaledPolys() { return m_scaledPolys; }
    // An outline build drops the segment polygons of the old outline, with the shape lock held;
    // ensureScaledPolys makes the new ones through buildScaledPolygons when asked.
    void dropScaledPolysLocked()
    {
        clearScaledPolysList();
        m_scaledPolysStale = true;
    }
    // The kinds' build of the segment polygons, with the shape lock held.
    virtual void buildScaledPolygons() {}
    // The version's feathered image of this region, which dependencies names and renderAlpha
    // samples. The version makes it at 16 bits; a test gives an 8-bit image of the same kind here
    // to reach the render's 8-bit read.
    virtual AssetPtr<CRegionAlphaImgAsset> regionAlphaImage(VersionAsset &version);

    // Unsets the temporary point and its index, and marks the shape dirty.
    void dropTempPoint();
    void setSpaceDown(bool down) { m_spaceDown = down; }
    // The same with the shape lock held.
    void dropTempPointLocked()
    {
        m_tempPointValid = false;
        m_tempIndex = -1;
        m_dirty = true;
    }
    // The press of the editing: appends while drawing; inserts (Shift), removes (Alt) or grabs a
    // point while editing. forceEdits is the force flag of the insert and the removal.
    void pressToEdit(QGraphicsSceneMouseEvent *event, RegionItemLink *item, bool forceEdits);
    // The copy with the grabbed point at the temporary point, the grab dropped on this region;
    // null without a grab.
    CShapeRegion *releaseGrabbedPoint();
    // Posts the copy closed ("End shape creation").
    void endShapeCreation(RegionItemLink *item);

private:
    void connectDirty();
    // The shape state of other, under this region's lock (held by the caller).
    void copyShapeState(const CShapeRegion &other, bool withPen);
    // Moves the mip copies aside (kept until destruction) so the next request makes new ones.
    void retireMipShapes();

    QList<QPoint> m_points;
    QPoint m_pos;
    int m_featherRadius = kMinFeatherRadius;
    QUuid m_cacheID;
    mutable MString m_cacheString;
    int m_mipLevel = 0;
    QPoint m_tempPoint;
    bool m_tempPointValid = false;
    int m_tempIndex = -1;
    // Read by the kinds' builds while they hold the shape lock, so reading takes none.
    std::atomic<bool> m_dirty{true};
    bool m_drawFeather = true;
    bool m_drawPoints = true;
    bool m_featherKeyPending = false;
    bool m_spaceDown = false;
    eMouseMode m_mouseMode = eDefaultMouse;
    eInputMode m_inputMode = eCreateShape;
    QMap<int, CShapeRegion *> m_mipShapes; // owns
    QList<CShapeRegion *> m_retiredMipShapes; // owns; stale copies someone may still read
    mutable std::mutex m_shapeMutex;
    QPen m_pen;
    QList<CShapeRegion *> m_scaledPolys; // owns
    bool m_scaledPolysStale = true;      // under the shape lock
    mutable std::mutex m_scaledPolysMutex;
};
