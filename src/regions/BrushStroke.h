#pragma once

#include "BrushRegion.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QPolygon>
#include <QTransform>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BrushStrokeCells;
class QImageTile;
class XQString;
template <class tStringObj> class TXMPMeta;

// One stroke of a brush region: a polyline of integer image points painted with a round, soft
// brush of a diameter and intensity, in normal or eraser mode. It has two renderings: its coverage
// for the pipeline's mask, in cells made as tiles need them (BrushStrokeCells, shared by every copy
// of the same content at the same scale), and the stroke cut into 256-pixel paint tiles under a
// view transform (in colour, for the viewer).
//
// Threads: coverage() is asked by pipeline workers, several at once on the same stroke, while the
// GUI thread calls tiledImage(); the mutex serialises the look-up of the cells, the tiles' build
// and loadXMP. The setters, scale, copy and saveXMP take no lock: they touch only strokes no other
// thread uses yet (committed strokes never change; a region changes by being replaced by a copy).
class CBrushStroke
{
public:
    // Records from outside with a point beyond this, or a rectangle wider or taller than
    // kMaxSide, are dropped: the stroke's coverage and its cells are sized from them.
    static constexpr int kMaxCoordinate = 131070;
    static constexpr int kMaxSide = 65535;

    CBrushStroke(int brushSize = CBrushRegion::kDefaultBrushSize, double intensity = 0.75,
                 QColor colour = Qt::white, CBrushRegion::PaintMode mode = CBrushRegion::Normal);
    CBrushStroke(const CBrushStroke &other);
    CBrushStroke &operator=(const CBrushStroke &other);
    virtual ~CBrushStroke();

    // Takes the other stroke's data and shares its coverage cells at every scale (a committed
    // stroke never changes). The tiles are dropped.
    void copy(const CBrushStroke &other);

    // Each makes the coverage stale. The size is kept to the brush's range (as the constructor
    // keeps it), the intensity unchecked.
    void setBrushSize(int size);
    int brushSize() const { return m_brushSize; }
    void setIntensity(double intensity);
    double intensity() const { return m_intensity; }
    QColor color() const { return m_colour; }
    // Also make the tiles stale.
    void setPoints(const QList<QPoint> &points);
    void setPoints(const QPolygon &points);
    void append(QPoint point);
    // Only how the stroke combines with the others; its own coverage does not change.
    void setPaintMode(CBrushRegion::PaintMode mode) { m_paintMode = mode; }
    CBrushRegion::PaintMode paintMode() const { return m_paintMode; }
    QPoint at(int index) const { return m_points.at(index); }
    const QPolygon &points() const { return m_points; }
    int xmpVersion() const { return 1; }

    // The points' bounds grown by int((0.5 + brush size) / 2) on every side: where the coverage
    // lies in stroke coordinates. Null without points.
    QRect boundingRect() const;
    // Its width and height, worked out in 64 bits (a record's points reach beyond what a QRect's
    // int sides hold once grown); 0 without points.
    QPair<qint64, qint64> boundingSides() const;

    // The coverage over the area in stroke coordinates (Format_Alpha8, the area's size, 0 beyond
    // the stroke); null for an empty area.
    QImage coverage(const QRect &area);
    // Calls visit with the rectangle and pixels (Format_Alpha8) of each of the stroke's cells that
    // meet the area and that its dabs reach; see BrushStrokeCells.
    void forEachCell(const QRect &area, const std::function<void(const QRect &rect, const QImage &pixels)> &visit);
    // The stroke drawn in colour under the transform into the tiles it touches, built again
    // whenever the transform differs from the one of the last build. GUI thread.
    const QMap<int, QImageTile *> &tiledImage(const QTransform &view);
    // The tiles of the map under a dab of the size whose centre lands at point, made when
    // missing, in column-then-row order.
    QList<QImageTile *> tilesAt(const QPoint &point, const QSize &dab);
    // Deletes the tiles; the transform they were built for is kept.
    void clearTiles();

    // For a copy at a smaller level: each point p becomes ((p + (0.5, 0.5)) x factor) rounded and
    // the brush size int((size + 0.5) x factor), at least 2; the coverage is that of the scale.
    void scale(double factor);
    // The points mapped through the transform; the coverage and the tiles become stale.
    void applyTransform(const QTransform &transform);

    // The stroke's fields under the item path (the array item's path, whose fields follow it
    // directly) in the namespace of the path's root. Toolkit errors are logged and answer false.
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);
    // A field that is absent keeps the stroke's value. False, with a debug line, for a field that
    // does not read or a record beyond the limits above; the stroke then holds no points.
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);

    // How many coverage cells have been drawn since the program started, on every thread.
    static qint64 cellBuilds();

private:
    struct Renderings;

    // The points, size or intensity changed: the coverage of the old content goes.
    void contentChanged();
    // The cells are looked up again on first use (those of this scale when they exist).
    void dropCells();
    void dropTiles();
    // The cells of this content at this scale, made when missing.
    std::shared_ptr<BrushStrokeCells> cells();

    QPolygon m_points;
    int m_brushSize;
    double m_intensity;
    QColor m_colour;
    CBrushRegion::PaintMode m_paintMode;
    // Looked up under m_mutex; the setters drop it without, on strokes no other thread uses yet.
    std::shared_ptr<BrushStrokeCells> m_cells;
    std::mutex m_mutex;
    // The coverage cells of this content at each scale, shared with every copy of the same
    // content: a mip copy of a new region revision finds the cells the previous revision's copy
    // drew. m_scales are the factors applied since the content was set.
    std::shared_ptr<Renderings> m_renderings;
    std::vector<double> m_scales;
    QMap<int, QImageTile *> m_tiles; // owned
    // The zero transform means no valid tiles: it never equals a real view.
    QTransform m_tileTransform{0, 0, 0, 0, 0, 0};
};
