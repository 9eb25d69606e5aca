#pragma once

#include "BrushRegion.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPolygon>
#include <QTransform>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QImageTile;
class XQString;
template <class tStringObj> class TXMPMeta;

// One stroke of a brush region: a polyline of integer image points painted with a round, soft
// brush of a diameter and intensity, in normal or eraser mode. It keeps two renderings: the image
// of the whole stroke (coverage only, for the pipeline's mask) and the stroke cut into 256-pixel
// paint tiles under a view transform (in colour, for the viewer).
//
// Threads: image() is called by pipeline workers, several at once on the same stroke, while the
// GUI thread calls tiledImage(); the mutex serialises both builds and loadXMP, and each builder
// tests its condition again under it, so concurrent callers build once and share the result. The
// setters, scale, copy and saveXMP take no lock: they touch only strokes no other thread uses yet
// (committed strokes never change; a region changes by being replaced by a copy).
class CBrushStroke
{
public:
    // Records from outside with a point beyond this, or a rectangle wider or taller than
    // kMaxSide, are dropped: the stroke's image is sized from them.
    static constexpr int kMaxCoordinate = 131070;
    static constexpr int kMaxSide = 65535;

    CBrushStroke(int brushSize = CBrushRegion::kDefaultBrushSize, double intensity = 0.75,
                 QColor colour = Qt::white, CBrushRegion::PaintMode mode = CBrushRegion::Normal);
    CBrushStroke(const CBrushStroke &other);
    CBrushStroke &operator=(const CBrushStroke &other);
    virtual ~CBrushStroke();

    // Takes the other stroke's data; its built image too when that is up to date (the pixels are
    // shared, and a committed stroke never changes), else this one is built on first use, and its
    // renderings at other scales. The tiles are dropped.
    void copy(const CBrushStroke &other);

    // Each marks the image stale; unchecked.
    void setBrushSize(int size);
    int brushSize() const { return m_brushSize; }
    void setIntensity(double intensity);
    double intensity() const { return m_intensity; }
    QColor color() const { return m_colour; }
    // Also make the tiles stale.
    void setPoints(const QList<QPoint> &points);
    void setPoints(const QPolygon &points);
    void append(QPoint point);
    // Only how the stroke combines with the others; its own image does not change.
    void setPaintMode(CBrushRegion::PaintMode mode) { m_paintMode = mode; }
    CBrushRegion::PaintMode paintMode() const { return m_paintMode; }
    QPoint at(int index) const { return m_points.at(index); }
    const QPolygon &points() const { return m_points; }
    int xmpVersion() const { return 1; }

    // The points' bounds grown by int((0.5 + brush size) / 2) on every side: where image()
    // lies in stroke coordinates. Null without points.
    QRect boundingRect() const;

    // The whole stroke's coverage (Format_Alpha8, boundingRect()'s size), built on first use after
    // a change. Null without points.
    QImage image();
    // The stroke drawn in colour under the transform into the tiles it touches, built again
    // whenever the transform differs from the one of the last build. GUI thread.
    const QMap<int, QImageTile *> &tiledImage(const QTransform &view);
    // The tiles of the map under a dab of the size whose centre lands at point, made when
    // missing, in column-then-row order.
    QList<QImageTile *> tilesAt(const QPoint &point, const QSize &dab);
    // Deletes the tiles; the transform they were built for is kept.
    void clearTiles();

    // For a copy at a smaller level: each point p becomes ((p + (0.5, 0.5)) x factor) rounded and
    // the brush size int((size + 0.5) x factor), at least 2; the image is dropped.
    void scale(double factor);
    // The points mapped through the transform; the image and the tiles become stale.
    void applyTransform(const QTransform &transform);

    // The stroke's fields under the item path (the array item's path, whose fields follow it
    // directly) in the namespace of the path's root. Toolkit errors are logged and answer false.
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);
    // A field that is absent keeps the stroke's value. False, with a debug line, for a field that
    // does not read or a record beyond the limits above; the stroke then holds no points.
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI);

    // How many whole-stroke images have been built since the program started, on every thread.
    static qint64 imageBuilds();

private:
    struct Renderings;

    // The points, size or intensity changed: the images of the old content go.
    void contentChanged();
    // The image is built again on first use (from the renderings when one of this scale exists).
    void dropImage();
    void dropTiles();
    QImage rasterise() const;

    QPolygon m_points;
    int m_brushSize;
    double m_intensity;
    QColor m_colour;
    CBrushRegion::PaintMode m_paintMode;
    QImage m_image;
    // Cleared (release) once m_image is built; a reader that sees it clear (acquire) sees the image.
    std::atomic<bool> m_dirty{true};
    std::mutex m_mutex;
    // The whole-stroke images of this content at each scale, shared with every copy of the same
    // content: a mip copy of a new region revision finds the images the previous revision's
    // copy built. m_scales are the factors applied since the content was set.
    std::shared_ptr<Renderings> m_renderings;
    std::vector<double> m_scales;
    QMap<int, QImageTile *> m_tiles; // owned
    // The zero transform means no valid tiles: it never equals a real view.
    QTransform m_tileTransform{0, 0, 0, 0, 0, 0};
};
