/*
 * Paints a brush region as two layers of tiles: a composite of the committed strokes, and above it
 * the dabs of the stroke in progress. A repaint picks a tile transform from the zoom, lets
 * buildTiledImage bring both layers up to date, then copies them out with paintTiles. The
 * transform the composite was built for ties the steps together: a different one, or the zeroed
 * one clearTiles leaves, makes the next shown composite rebuild. Input handlers act only under the
 * brush tool and leave the work to the base class.
 */
#include "CBrushRegionItem.h"

#include "BrushRegion.h"
#include "BrushStroke.h"
#include "CursorMode.h"
#include "QImageTile.h"
#include "utils.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

QTransform withRoundedTranslation(const QTransform &t)
{
    return QTransform(t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), qRound(t.dx()), qRound(t.dy()), t.m33());
}

// Length of the mapped unit x vector, so rotation does not disturb it: a quarter turn at half size
// has m11 = 0 and m12 = 0.5 and still gives 0.5.
double scaleOf(const QTransform &t)
{
    return std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
}

} // namespace

CBrushRegionItem::CBrushRegionItem(const AssetPtr<VersionAsset> &version, const AssetPtr<SettingsAsset> &settings,
                                   CShapeRegion *region, int layerId, int layerPos, int regionId,
                                   QGraphicsScene *scene, QGraphicsItem *parent)
    : CShapeRegionItem(version, settings, layerId, layerPos, regionId, scene, parent, region)
{
    // Cast once here; the result is null for a region of another kind, so users of brush() test it
    // first.
    m_brush = dynamic_cast<CBrushRegion *>(shapeRegion());
}

CBrushRegionItem::~CBrushRegionItem()
{
    clearTiles();
    clearStrokeTiles();
}

QRectF CBrushRegionItem::boundingRect() const
{
    // The base rectangle is treated as scene coordinates and mapped back into the item's own,
    // which Qt expects here.
    return sceneTransform().inverted().mapRect(CShapeRegionItem::boundingRect());
}

QPainterPath CBrushRegionItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

bool CBrushRegionItem::brushTool() const
{
    return CursorMode::current() == kBrushMode;
}

bool CBrushRegionItem::compositeShown() const
{
    return brush() && (!brush()->points().isEmpty() || brush()->doesShowStrokes() || brush()->spaceDown());
}

int CBrushRegionItem::outlineRadius() const
{
    // Truncates to whole units: size 9 gives 4.75 and so 4, size 10 gives 5.25 and so 5.
    return brush() ? int((brush()->brushSize() + 0.5) / 2) : 0;
}

void CBrushRegionItem::clearTiles()
{
    qDeleteAll(m_drawingTiles);
    m_drawingTiles.clear();
    m_tileMatrix = QTransform(0, 0, 0, 0, 0, 0);
}

void CBrushRegionItem::clearStrokeTiles()
{
    qDeleteAll(m_strokeTiles);
    m_strokeTiles.clear();
}

QList<QImageTile *> CBrushRegionItem::tilesAt(const QPoint &point, const QSize &dab)
{
    return QImageTile::tilesUnder(m_drawingTiles, point, dab);
}

void CBrushRegionItem::drawTiledStrokes(const QTransform &view)
{
    // Strokes are composited from scratch and in list order, because an eraser must cut only what
    // was painted before it.
    clearStrokeTiles();
    if (!brush())
        return;
    for (const std::shared_ptr<CBrushStroke> &stroke : brush()->strokes()) {
        const bool eraser = stroke->paintMode() == CBrushRegion::Eraser;
        for (QImageTile *source : stroke->tiledImage(view)) {
            // The reference goes into the map itself: a missing key inserts null, which the next
            // step replaces with a new tile under the same key.
            QImageTile *&tile = m_strokeTiles[source->key()];
            if (!tile)
                tile = QImageTile::createTile(source->key());
            QPainter *painter = tile->painter();
            // The tile's painter is used again for later strokes, so the eraser's composition mode
            // must not stay set on it.
            painter->save();
            painter->setCompositionMode(eraser ? QPainter::CompositionMode_DestinationOut
                                               : QPainter::CompositionMode_SourceOver);
            painter->drawImage(source->bounds().topLeft(), *source->image());
            painter->restore();
        }
    }
}

void CBrushRegionItem::buildTiledImage(const QTransform &view)
{
    if (!brush())
        return;
    const QList<QPoint> points = brush()->points();
    // While the composite is hidden, m_tileMatrix keeps its old value, so a zoom made meanwhile is
    // still noticed when it is next shown.
    if (compositeShown() && view != m_tileMatrix) {
        drawTiledStrokes(view);
        m_tileMatrix = view;
    }
    if (points.isEmpty())
        return;
    QList<QPoint> mapped;
    mapped.reserve(points.size());
    for (const QPoint &point : points)
        mapped.append(view.map(point));
    const int last = int(mapped.size()) - 1;
    // Only the new end of the stroke is walked: with 10 points and a last drawn index of 6, the
    // range is 6 to 9, and 9 is recorded below. Drawing the whole path each time would lay
    // translucent dabs over themselves and darken them.
    const QPainterPath path = CBrushRegion::buildPath(mapped, brush()->lastDrawnIndex(), last);
    if (!path.isEmpty()) {
        const QImage dab = CBrushRegion::createBrushImage(brush()->brushSize(), brush()->brushColor(),
                                                          brush()->intensity(), scaleOf(view));
        if (!dab.isNull()) {
            // Tiles are looked up by the dab's middle, while the dab is drawn from its top-left
            // corner; a width of 10 or 11 gives 5.
            const QPoint centre(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
            CBrushRegion::walkDabs(path, dab.size(), CBrushRegion::dabSpacing(dab.size()), [&](const QPoint &topLeft) {
                // A dab across a tile border is drawn into each tile it touches, but counts once
                // in m_dabsDrawn.
                for (QImageTile *tile : tilesAt(topLeft + centre, dab.size()))
                    tile->painter()->drawImage(topLeft, dab);
                ++m_dabsDrawn;
            });
        }
    }
    brush()->setLastDrawnIndex(last);
}

void CBrushRegionItem::paintTiles(QPainter &painter)
{
    const QPainter::RenderHints hints = painter.renderHints();
    const QRect source(0, 0, QImageTile::kSize, QImageTile::kSize);
    if (compositeShown())
        for (QImageTile *tile : std::as_const(m_strokeTiles))
            painter.drawImage(tile->bounds().topLeft(), *tile->image(), source);
    for (QImageTile *tile : std::as_const(m_drawingTiles))
        painter.drawImage(tile->bounds().topLeft(), *tile->image(), source);
    painter.setRenderHints(hints, true);
}

void CBrushRegionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    CBrushRegion *const region = brush();
    if (!regionTool() || !region || !region->enabled())
        return;
    // At whole device pixels, so that the tiles land on pixels.
    painter->setWorldTransform(withRoundedTranslation(painter->worldTransform()));
    // The image the region covers follows the image under it.
    if (QGraphicsItem *surface = parentItem()) {
        const QRectF image = surface->boundingRect();
        // The rounded comparison stops a repaint loop: a width of 100.2 is stored as 100, and
        // without it would differ on each paint and call update() again.
        if (image != QRectF(brush()->imageRect()) && image.toRect() != brush()->imageRect()) {
            brush()->setImageRect(image.toRect());
            update();
        }
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setClipRect(boundingRect(), Qt::ReplaceClip);
    painter->save();
    // Applies to the tiles only; the restore below brings back full opacity for the outline.
    painter->setOpacity(0.8);
    const QTransform world = painter->worldTransform();
    const double scale = scaleOf(world);
    const QTransform inverse = world.inverted();
    const QPointF topLeft = world.mapRect(QRectF(brush()->boundingRect())).topLeft();
    // The region's corner in device pixels, carried back through the linear part of the transform.
    // Subtracting it makes the translation of the relative transform independent of scrolling, so
    // a pan need not rebuild the composite.
    const QPointF offset = inverse.map(topLeft) - inverse.map(QPointF(0, 0));
    // Device pixels relative to the region's top-left corner.
    const QTransform relative = QTransform::fromTranslate(-offset.x(), -offset.y()) * world;
    const QRect exposed = relative.mapRect(option ? option->exposedRect : boundingRect()).toRect();
    if (exposed.width() < 1 || exposed.height() < 1) {
        painter->restore();
        return;
    }
    QTransform tiles = world;
    // At scale 0.25 a region 4000 units wide needs tiles for 1000 pixels, and the painter only
    // shifts them to the rounded corner. At scale 4 the painter keeps its world transform and
    // enlarges tiles built at scale 1.
    if (scale <= 1.0) {
        painter->setWorldTransform(QTransform::fromTranslate(qRound(topLeft.x()), qRound(topLeft.y())));
        tiles = relative;
    } else {
        // Magnified: the tiles are in image pixels and the painter enlarges them.
        tiles = QTransform();
    }
    // Transforms are compared exactly in buildTiledImage, so rounding also absorbs tiny
    // floating-point differences in the translation.
    tiles = withRoundedTranslation(tiles);
    buildTiledImage(tiles);
    paintTiles(*painter);
    painter->restore();
    if (mouseInside() && brushTool()) {
        const double zoom = painterZoom(*painter);
        // Keeps the pens 4 and 2 device pixels wide at any zoom: at zoom 2 they are 2 and 1 units.
        // The wider pale ring under the black one keeps the outline visible on dark images.
        const double unit = zoom > 0 && std::isfinite(zoom) ? 1.0 / zoom : 1.0;
        const double radius = outlineRadius();
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(255, 255, 255, 120), 4 * unit));
        painter->drawEllipse(mousePos(), radius, radius);
        painter->setPen(QPen(Qt::black, 2 * unit));
        painter->drawEllipse(mousePos(), radius, radius);
    }
}

void CBrushRegionItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!brushTool()) {
        // An ignored press does not make this item the mouse grabber, so Qt offers it to the next
        // item under the cursor.
        event->ignore();
        return;
    }
    CShapeRegionItem::mousePressEvent(event);
}

void CBrushRegionItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!brushTool()) {
        event->ignore();
        return;
    }
    CShapeRegionItem::mouseMoveEvent(event);
}

void CBrushRegionItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!brushTool()) {
        event->ignore();
        return;
    }
    // The base class goes first, as it still handles the stroke in progress; clearTiles then drops
    // the drawn dabs and forces a new composite.
    CShapeRegionItem::mouseReleaseEvent(event);
    // The committed stroke shows from the region's strokes from now on.
    clearTiles();
}

void CBrushRegionItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (!brushTool()) {
        event->ignore();
        return;
    }
    CShapeRegionItem::mouseDoubleClickEvent(event);
}

void CBrushRegionItem::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    if (!brushTool()) {
        event->ignore();
        return;
    }
    CShapeRegionItem::wheelEvent(event);
}

void CBrushRegionItem::keyPressEvent(QKeyEvent *event)
{
    if (!brushTool()) {
        // Qt passes an ignored key event on to the parent item.
        event->ignore();
        return;
    }
    CShapeRegionItem::keyPressEvent(event);
}

void CBrushRegionItem::keyReleaseEvent(QKeyEvent *event)
{
    if (!brushTool()) {
        event->ignore();
        return;
    }
    CShapeRegionItem::keyReleaseEvent(event);
}
