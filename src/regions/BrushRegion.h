#pragma once

#include "ShapeRegion.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>

class CBrushStroke;
class QImage;
class QPixmap;

// A region painted by hand, registered as "Brush": an ordered list of brush strokes (normal ones
// add coverage, eraser ones remove what the strokes before them painted) and the brush settings
// the next stroke takes. The shape base's point list holds the stroke being painted, its mip
// cache the region's copies for smaller levels (every stroke scaled), and its lock guards both.
//
// Threads: pipeline workers render the mask of the live region and of its mip copies while the
// GUI thread replaces the live region's strokes through update. The stroke list is therefore
// swapped and read under the shape lock, and a renderer keeps its own references to the strokes
// it composites, so a stroke replaced meanwhile lives until the renderer is done with it.
// Committed strokes are never changed in place; each draws its coverage cells once, as tiles need
// them (see BrushStrokeCells).
class CBrushRegion : public CShapeRegion
{
    Q_OBJECT

public:
    enum PaintMode : int {
        Normal = 0, // adds coverage
        Eraser = 1, // removes coverage the strokes before it painted
    };

    static constexpr int kMinBrushSize = 2;
    static constexpr int kMaxBrushSize = 400;
    static constexpr int kDefaultBrushSize = 80;
    static constexpr double kDefaultIntensity = 0.5;
    // The intensity slider's range, 1 to 100 %.
    static constexpr double kMinIntensity = 0.01;
    static constexpr double kMaxIntensity = 1.0;
    // What a record from outside may hold: more strokes, or more points over all strokes, are
    // dropped as it is read.
    static constexpr int kMaxStrokes = 10000;
    static constexpr int kMaxStrokePoints = 1000000;

    // A region for an image of the size: the image rectangle (0, 0, size); a null size leaves the
    // rectangle null (not known), as the settings readers make it. Complete from the start.
    explicit CBrushRegion(QSize imageSize = QSize());
    // A copy at a mip level: the brush settings and a copy of every stroke, scaled by 1 / 2^mip
    // for a level above 0. The source is read without its lock, so the caller holds it or owns
    // the source alone.
    CBrushRegion(const CBrushRegion *source, int mip);
    ~CBrushRegion() override;

    // --- Strokes ---
    // The strokes in painting order; the references keep them alive whatever happens to the
    // region meanwhile.
    QList<std::shared_ptr<CBrushStroke>> strokes() const;
    int strokeCount() const;
    // These change the strokes of a region no worker renders yet (a new region or copy, as every
    // committed change is a copy): mip copies made before keep the strokes they were made with.
    // Takes the stroke (made by the caller and not yet seen by anyone else) as the last one.
    void appendStroke(CBrushStroke *stroke);
    // Replaces the strokes by copies of the given ones.
    void copyStrokes(const QList<CBrushStroke *> &strokes);
    void deleteStrokes();

    // --- Brush settings for the next stroke ---
    // Kept to kMinBrushSize .. kMaxBrushSize.
    void setBrushSize(int size);
    int brushSize() const { return m_brushSize; }
    // Kept within kMinIntensity .. kMaxIntensity; a value that is no number is ignored.
    void setIntensity(double intensity);
    double intensity() const { return m_intensity; }
    void setBrushColor(QColor colour) { m_colour = colour; }
    QColor brushColor() const { return m_colour; }
    void setShowStrokes(bool show) { m_showStrokes = show; }
    bool doesShowStrokes() const { return m_showStrokes; }
    void setPaintMode(CBrushRegion::PaintMode mode) { m_paintMode = mode; }
    CBrushRegion::PaintMode paintMode() const { return m_paintMode; }
    bool temporaryEraser() const { return m_temporaryEraser; }
    void setTemporaryEraser(bool eraser) { m_temporaryEraser = eraser; }
    int lastDrawnIndex() const { return m_lastDrawnIndex; }
    void setLastDrawnIndex(int index) { m_lastDrawnIndex = index; }
    // The whole image in region coordinates; null while the image size is not known.
    QRect imageRect() const { return m_imageRect; }
    void setImageRect(const QRect &rect) { m_imageRect = rect; }

    // The brush size stands in for the feather radius, so the shape base's feather controls act
    // on the brush.
    int getFeatherRadius() const { return m_brushSize; }
    int featherRadius() const override { return m_brushSize; }
    void setFeatherRadius(int radius) override { setBrushSize(radius); }

    // --- Shape ---
    CShapeRegion *createMipShape(int mip) const override;
    SettingsRegion *duplicate() const override;
    // The path through the points of the stroke being painted, when they changed.
    void buildShape() override;
    // A copy of that path (empty before the first build).
    QPainterPath outline() const;
    // The image rectangle when known, else the union of the strokes' rectangles.
    QRect baseBoundingRect() override;
    QRect boundingRect() override;
    QRectF itemBoundingRect() override;
    // A brush has no outline to hit and no feather band.
    QPainterPath shapePath() override;
    bool contains(const QPointF &position) override;
    double distSquared(const QPointF &position, int *edge) override;
    double featheredDist(const QPointF &position) override;
    QPointF nearestPointToSegment(int first, int second, const QPointF &position, double distance) override;
    // The viewer draws strokes through the editing item's paint tiles.
    void paint(QPainter &painter, const QStyleOptionGraphicsItem *option, CShapeRegionItem *item) override;

    // --- Painting in the viewer (BrushEditing.cpp) ---
    // A press starts the stroke (an eraser with Shift), moves extend it, the release commits it.
    void mousePressEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    bool mouseMoveEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event, RegionItemLink *item) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event, RegionItemLink *item) override;
    // The brush size by the wheel (kept to 2 .. 400), with no settings change.
    void wheelEvent(QGraphicsSceneWheelEvent *event, RegionItemLink *item) override;
    // "[" and "]" change the size by one with no settings change; Space shows the strokes while
    // held. The release is the shape base's.
    void keyPressEvent(QKeyEvent *event, RegionItemLink *item) override;

    // --- Mask (BrushRegionMask.cpp) ---
    // Every tile, once complete and enabled: renderAlpha culls strokes itself.
    bool alphaInTile(MImageTileAsset *tile, Settings *settings, int layerId, int unused, int mip) override;
    bool alphaInTile(StackTile &tile, SettingsLayer *layer, const PipeSettings &pipe) override;
    // The strokes' coverage composited over the part of the padded tile they reach and combined
    // into the layer's alpha (full coverage is full effect).
    TMReturnStatus renderAlpha(StackTile &tile, MImage *alpha, const PipeSettings &pipe, bool invert,
                               SettingsLayer *layer) override;
    // Nothing: the mask needs no asset.
    QList<BaseAssetPtr> dependencies(const AssetPtr<VersionAsset> &version) override;

    // --- SettingsRegion ---
    // Never equal, as two brush regions are never compared stroke by stroke.
    bool operator==(const SettingsRegion &other) const override;
    const char *regionText() const override;
    MString genericName() const override;
    int xmpVersion() const override;
    void applyTransform(const QTransform &transform) override;
    // The common record, the brush settings and "mreg:stroke_list"; the shape base's point list
    // and feather are not written.
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override;
    QString toString() override;
    bool fromString(QString text) override;
    QGraphicsItem *createGraphicsItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                      int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                                      QGraphicsItem *parent) override;
    QWidget *createPopup() override;
    // The base's state, the brush settings and copies of the other brush region's strokes; of
    // another kind only the common fields.
    CBrushRegion &operator=(const SettingsRegion &other);
    CBrushRegion &operator=(const CBrushRegion &other) { return operator=(static_cast<const SettingsRegion &>(other)); }
    void update(const SettingsRegion &other) override;

    // Draws the dabs of the stroke being painted, from the last drawn index on, into the preview
    // image or pixmap (nothing when there is none), one dab every 2 pixels of path.
    void buildImage();

    // --- The dab and the path (BrushDab.cpp) ---
    // A (size + 2)-square premultiplied image of one dab, scaled to int(scale x (width + 0.5))
    // when scale is not 1; null for a size below 0 or a scale that leaves no pixel.
    static QImage createBrushImage(int size, QColor colour, double intensity, double scale);
    // The round, soft dab centred in an area of the size: a radial gradient holding the colour at
    // alpha int(255 x intensity) out to 0.9 x intensity of the radius and fading to nothing at it.
    static void drawBrush(QPainter &painter, QSize area, QColor colour, double intensity);
    static QPixmap createBrushPixmap(int size, QColor colour, double intensity);
    // Move to points[first], lines through the following points up to points[last]; empty
    // unless first < last (both within the list).
    static QPainterPath buildPath(const QList<QPoint> &points, int first, int last);
    // Where the dabs of a dab size go along a path: stamp gets each dab's top-left corner, the
    // dabs spacing of the path's length apart (spacing / length in path fractions), from the
    // start on and short of the end. The positions are the path's pointAtPercent rounded, walked
    // segment by segment rather than from the start for every dab.
    static void walkDabs(const QPainterPath &path, QSize dab, double spacing,
                         const std::function<void(const QPoint &topLeft)> &stamp);
    // One eighth of the dab's width: the spacing of every stroke rendering.
    static double dabSpacing(QSize dab) { return dab.width() * 0.125; }

protected:
    void shapeReplaced() override;

private:
    // The brush fields and copies of the strokes of other; the caller holds this region's lock.
    void copyBrushState(const CBrushRegion &other);
    QRect strokesBounds() const;

    std::unique_ptr<QPainterPath> m_outline;
    int m_lastDrawnIndex = 0;
    QRect m_imageRect;
    QImage *m_previewImage = nullptr;   // owned; nothing makes one yet
    QPixmap *m_previewPixmap = nullptr; // owned; nothing makes one yet
    QList<std::shared_ptr<CBrushStroke>> m_strokes; // under the shape lock
    int m_brushSize = kDefaultBrushSize;
    double m_intensity = kDefaultIntensity;
    QColor m_colour = Qt::white;
    bool m_showStrokes = false;
    PaintMode m_paintMode = Normal;
    bool m_temporaryEraser = false;
    bool m_previewIsImage = false;
};
