/*
 * Holds the finished strokes of a brush region, its brush settings and the stroke being drawn,
 * whose points live in the base class. Finished strokes are shared pointers in a list guarded by
 * the shape lock, and copying or assigning a region copies the stroke objects too. Geometry
 * questions get fixed answers, except for the bounds, which are the image rectangle or else the
 * union of the strokes. While a stroke is painted, buildImage stamps its new points onto a preview
 * image or pixmap.
 */
#include "BrushRegion.h"

#include "BrushStroke.h"
#include "RegionServices.h"

#include <QGraphicsItem>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>

CBrushRegion::CBrushRegion(QSize imageSize) : CShapeRegion(Brush)
{
    // Without a usable size the rectangle is left unset, and baseBoundingRect falls back to the
    // bounds of the strokes.
    if (imageSize.isValid() && !imageSize.isEmpty())
        m_imageRect = QRect(QPoint(0, 0), imageSize);
    setName(genericName());
    // Strokes are added whole; there is no outline to close.
    setInputMode(eEditShape);
}

// Reads the source's strokes without locking them, so duplicate holds the lock around this call.
// The previews are not copied: each region deletes its own.
CBrushRegion::CBrushRegion(const CBrushRegion *source, int mip) : CShapeRegion(source, mip)
{
    if (!source)
        return;
    m_lastDrawnIndex = source->m_lastDrawnIndex;
    m_imageRect = source->m_imageRect;
    m_brushSize = source->m_brushSize;
    m_intensity = source->m_intensity;
    m_colour = source->m_colour;
    m_showStrokes = source->m_showStrokes;
    m_paintMode = source->m_paintMode;
    m_previewIsImage = source->m_previewIsImage;
    setRevision(1);
    // Each level halves the size: mip 3 gives 1/8 = 0.125. The cap at 30 keeps the shift within
    // range. Only the copied strokes are scaled here; the brush size stays as in the source.
    const double factor = mip > 0 ? 1.0 / double(qint64(1) << std::min(mip, 30)) : 1.0;
    for (const std::shared_ptr<CBrushStroke> &stroke : source->m_strokes) {
        auto copy = std::make_shared<CBrushStroke>(*stroke);
        if (mip > 0)
            copy->scale(factor);
        m_strokes.append(std::move(copy));
    }
}

CBrushRegion::~CBrushRegion()
{
    delete m_previewImage;
    delete m_previewPixmap;
}

// ---------------------------------------------------------------------------------------------
// Strokes

QList<std::shared_ptr<CBrushStroke>> CBrushRegion::strokes() const
{
    const auto lock = lockShape();
    // The caller gets its own list, which keeps the strokes alive if the region replaces them, but
    // the stroke objects are shared, so applyTransform changes them for that caller too.
    return m_strokes;
}

int CBrushRegion::strokeCount() const
{
    const auto lock = lockShape();
    return int(m_strokes.size());
}

// Takes ownership of the stroke: the caller must not delete it or hand it over twice. Null is
// ignored.
void CBrushRegion::appendStroke(CBrushStroke *stroke)
{
    if (!stroke)
        return;
    const auto lock = lockShape();
    m_strokes.append(std::shared_ptr<CBrushStroke>(stroke));
}

void CBrushRegion::copyStrokes(const QList<CBrushStroke *> &strokes)
{
    // The copying is done before the lock is taken. After the swap this list holds the old
    // strokes, and being declared before the lock it is destroyed after the release, so neither
    // step keeps other threads waiting.
    QList<std::shared_ptr<CBrushStroke>> copies;
    copies.reserve(strokes.size());
    for (const CBrushStroke *stroke : strokes)
        if (stroke)
            copies.append(std::make_shared<CBrushStroke>(*stroke));
    const auto lock = lockShape();
    m_strokes.swap(copies);
}

void CBrushRegion::deleteStrokes()
{
    // Declared before the lock for the same reason as in copyStrokes: the strokes are released
    // once the lock is free.
    QList<std::shared_ptr<CBrushStroke>> gone;
    const auto lock = lockShape();
    m_strokes.swap(gone);
}

// ---------------------------------------------------------------------------------------------
// Brush settings

void CBrushRegion::setBrushSize(int size)
{
    m_brushSize = std::clamp(size, int(kMinBrushSize), int(kMaxBrushSize));
}

void CBrushRegion::setIntensity(double intensity)
{
    // NaN would pass through std::clamp unchanged, so a value that is not finite leaves the old
    // intensity in place.
    if (std::isfinite(intensity))
        m_intensity = std::clamp(intensity, kMinIntensity, kMaxIntensity);
}

// ---------------------------------------------------------------------------------------------
// Copies and assignment

CShapeRegion *CBrushRegion::createMipShape(int mip) const
{
    return new CBrushRegion(this, mip);
}

SettingsRegion *CBrushRegion::duplicate() const
{
    const auto lock = lockShape();
    return new CBrushRegion(this, 0);
}

// Call with this region's shape lock held. The strokes are copied, not shared, so a later
// transform of one region leaves the other alone.
void CBrushRegion::copyBrushState(const CBrushRegion &other)
{
    m_outline.reset();
    m_brushSize = other.m_brushSize;
    m_lastDrawnIndex = other.m_lastDrawnIndex;
    m_imageRect = other.m_imageRect;
    m_intensity = other.m_intensity;
    m_showStrokes = other.m_showStrokes;
    m_colour = other.m_colour;
    m_paintMode = other.m_paintMode;
    QList<std::shared_ptr<CBrushStroke>> copies;
    copies.reserve(other.m_strokes.size());
    for (const std::shared_ptr<CBrushStroke> &stroke : other.m_strokes)
        copies.append(std::make_shared<CBrushStroke>(*stroke));
    // A renderer holding the old strokes keeps them until it is done.
    m_strokes.swap(copies);
}

CBrushRegion &CBrushRegion::operator=(const SettingsRegion &other)
{
    if (&other == this)
        return *this;
    if (const auto *brush = dynamic_cast<const CBrushRegion *>(&other)) {
        // Strokes first: a mip copy made between the two steps is retired by the base's.
        const auto lock = lockShape();
        copyBrushState(*brush);
        delete m_previewImage;
        m_previewImage = nullptr;
    }
    // Runs for any kind of region; one that is not a brush leaves the strokes and brush settings
    // as they were.
    CShapeRegion::operator=(other);
    return *this;
}

void CBrushRegion::update(const SettingsRegion &other)
{
    if (&other == this)
        return;
    if (const auto *brush = dynamic_cast<const CBrushRegion *>(&other)) {
        // Strokes first: a mip copy made between the two steps is retired by the base's update.
        const auto lock = lockShape();
        copyBrushState(*brush);
    }
    CShapeRegion::update(other);
}

void CBrushRegion::shapeReplaced()
{
    // The path belongs to the old points. With it gone, buildShape builds again even if the region
    // is not marked dirty.
    m_outline.reset();
}

// ---------------------------------------------------------------------------------------------
// Shape

void CBrushRegion::buildShape()
{
    const auto lock = lockShape();
    // With no points nothing is built and markBuilt is not reached. Otherwise the path is an open
    // line through the points, so three points give two lines.
    if ((!isDirty() && m_outline) || pointList().isEmpty())
        return;
    auto outline = std::make_unique<QPainterPath>();
    outline->moveTo(pointList().first());
    for (qsizetype i = 1; i < pointList().size(); ++i)
        outline->lineTo(pointList().at(i));
    m_outline = std::move(outline);
    markBuilt();
}

QPainterPath CBrushRegion::outline() const
{
    const auto lock = lockShape();
    return m_outline ? *m_outline : QPainterPath();
}

// Call with the shape lock held. A null rectangle adds nothing to a union, so the first stroke
// sets the bounds; with no strokes the result is null.
QRect CBrushRegion::strokesBounds() const
{
    QRect bounds;
    for (const std::shared_ptr<CBrushStroke> &stroke : m_strokes)
        bounds |= stroke->boundingRect();
    return bounds;
}

QRect CBrushRegion::baseBoundingRect()
{
    if (!m_imageRect.isNull())
        return m_imageRect;
    const auto lock = lockShape();
    return strokesBounds();
}

QRect CBrushRegion::boundingRect()
{
    return baseBoundingRect();
}

QRectF CBrushRegion::itemBoundingRect()
{
    return QRectF(baseBoundingRect());
}

// This and the queries below do not look at the strokes: the path is empty, no position is inside
// and the feather weight is 0 even over a painted area.
QPainterPath CBrushRegion::shapePath()
{
    return QPainterPath();
}

bool CBrushRegion::contains(const QPointF &)
{
    return false;
}

double CBrushRegion::distSquared(const QPointF &, int *)
{
    // The segment index is not written, so a caller must not rely on it.
    return 100000.0;
}

double CBrushRegion::featheredDist(const QPointF &)
{
    return 0.0;
}

QPointF CBrushRegion::nearestPointToSegment(int, int, const QPointF &, double)
{
    return QPointF(0, 0);
}

void CBrushRegion::paint(QPainter &, const QStyleOptionGraphicsItem *, CShapeRegionItem *)
{
}

void CBrushRegion::buildImage()
{
    // The qualified name is needed because the local variable already hides points() in its own
    // initialiser.
    const QList<QPoint> points = CShapeRegion::points();
    if (points.isEmpty() || (m_previewIsImage ? !m_previewImage : !m_previewPixmap))
        return;
    // Only the part added since the last call is drawn. If five points are done the index is 4,
    // and with seven points the path runs from 4 to 6, starting at the old end so that no gap
    // opens. A single point gives an empty path.
    const QPainterPath path = buildPath(points, m_lastDrawnIndex, int(points.size()) - 1);
    if (!path.isEmpty()) {
        if (m_previewIsImage) {
            const QImage dab = createBrushImage(m_brushSize, m_colour, m_intensity, 1.0);
            QPainter painter(m_previewImage);
            // Dabs lie 2 apart and stop short of the end: a path of length 10 gets them at 0, 2,
            // 4, 6 and 8. The end is stamped as the start of the next part.
            walkDabs(path, dab.size(), 2.0, [&](const QPoint &topLeft) { painter.drawImage(topLeft, dab); });
        } else {
            const QPixmap dab = createBrushPixmap(m_brushSize, m_colour, m_intensity);
            QPainter painter(m_previewPixmap);
            walkDabs(path, dab.size(), 2.0, [&](const QPoint &topLeft) { painter.drawPixmap(topLeft, dab); });
        }
    }
    m_lastDrawnIndex = int(points.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// SettingsRegion

bool CBrushRegion::operator==(const SettingsRegion &) const
{
    // Not even equal to itself, so a comparison reports every brush region as changed.
    return false;
}

const char *CBrushRegion::regionText() const
{
    // Spelled like the kind registered below and, unlike genericName, not translated.
    return "Brush";
}

MString CBrushRegion::genericName() const
{
    return MString(tr("Brush"));
}

int CBrushRegion::xmpVersion() const
{
    return 1;
}

void CBrushRegion::applyTransform(const QTransform &transform)
{
    CShapeRegion::applyTransform(transform);
    const auto lock = lockShape();
    // The strokes are changed in place, after the base has handled its own part.
    for (const std::shared_ptr<CBrushStroke> &stroke : m_strokes)
        stroke->applyTransform(transform);
}

QGraphicsItem *CBrushRegion::createGraphicsItem(const AssetPtr<VersionAsset> &version,
                                                const AssetPtr<SettingsAsset> &settings, int layerId, int layerPos,
                                                int regionId, QGraphicsScene *scene, QGraphicsItem *parent)
{
    QGraphicsItem *item = RegionServices::makeItem(this, version, settings, layerId, layerPos, regionId, scene, parent);
    // Below every other region's item, so that those stay reachable over a painted area.
    if (item)
        item->setZValue(-10000);
    return item;
}

QWidget *CBrushRegion::createPopup()
{
    return RegionServices::makePopup(this, QString::fromLatin1(regionText()));
}

QString CBrushRegion::toString()
{
    return writePacket();
}

bool CBrushRegion::fromString(QString text)
{
    // Empty text counts as success and leaves the region unchanged.
    if (text.isEmpty())
        return true;
    return readPacket(text);
}

namespace {

// The kind is known to the settings readers as soon as the layer is loaded; they make it with
// an unknown image size.
const bool s_brushRegistered = [] {
    // Runs during static initialisation; the constant exists only to trigger the call.
    SettingsRegion::registerKind(QStringLiteral("Brush"), []() -> SettingsRegion * { return new CBrushRegion; });
    return true;
}();

} // namespace
