#pragma once

#include "CShapeRegionItem.h"

#include <QMap>
#include <QTransform>

class CBrushRegion;
class QImageTile;

// The item of a brush region. The committed strokes are composited into 256-pixel paint tiles
// at screen resolution (erasers cutting out what earlier strokes painted), rebuilt only when the
// view transform changes or after a commit; the stroke being painted is drawn dab by dab into
// drawing tiles, each repaint adding only the dabs after the last drawn point. At zoom 1 or less
// the tiles are in device pixels, so a zoomed-out view never rasterises the image at full size.
// Outside the brush tool the mouse passes through to the items beneath. GUI thread.
class CBrushRegionItem : public CShapeRegionItem
{
    Q_OBJECT

public:
    static constexpr int kBrushMode = 9;

    CBrushRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                     CShapeRegion *region, int layerId, int layerPos, int regionId, QGraphicsScene *scene,
                     QGraphicsItem *parent);
    ~CBrushRegionItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Deletes the drawing tiles and forgets the transform of the composite, so the next repaint
    // that needs the composite rebuilds it.
    virtual void clearTiles();
    virtual void clearStrokeTiles();
    // The composite of the region's strokes under the transform.
    virtual void drawTiledStrokes(const QTransform &view);
    // The composite when it is shown and the transform changed, then the new dabs of the stroke
    // being painted.
    virtual void buildTiledImage(const QTransform &view);
    virtual void paintTiles(QPainter &painter);
    QList<QImageTile *> tilesAt(const QPoint &point, const QSize &dab);

    const QMap<int, QImageTile *> &drawingTiles() const { return m_drawingTiles; }
    const QMap<int, QImageTile *> &strokeTiles() const { return m_strokeTiles; }
    QTransform tileMatrix() const { return m_tileMatrix; }
    // Dabs drawn into the drawing tiles since the item was made.
    qint64 dabsDrawn() const { return m_dabsDrawn; }
    // The radius of the brush outline, in region units.
    int outlineRadius() const;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    // Outside the brush tool the wheel zooms the image and keys go on, as for any item beneath.
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The region, while it lives.
    CBrushRegion *brush() const { return shapeRegion() ? m_brush : nullptr; }
    bool brushTool() const;
    // Whether the composite is shown: while painting, with show strokes on or Space held.
    bool compositeShown() const;

    QMap<int, QImageTile *> m_drawingTiles; // owned
    QMap<int, QImageTile *> m_strokeTiles;  // owned
    CBrushRegion *m_brush = nullptr;
    // The zero transform: no composite yet.
    QTransform m_tileMatrix{0, 0, 0, 0, 0, 0};
    qint64 m_dabsDrawn = 0;
};
