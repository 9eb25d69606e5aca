/*
 * Holds the point list, position and editing state behind the polygon, curve and brush kinds. An
 * edit changes the points under the shape lock, marks the region dirty and emits shapeChanged
 * after releasing the lock; a kind's buildShape later turns the points into an outline. Workers
 * reach the shape through getMipShape, which keeps one scaled copy per level, and through
 * getCacheString, whose text tells them whether a cached mask still fits. update and operator=
 * replace the whole state in place and set the kept copies aside instead of deleting them, so
 * pointers already handed out stay valid until destruction.
 */
#include "ShapeRegion.h"

#include "RegionServices.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// floor(value / 2^mip + 1/2) in exact integer arithmetic: halves go up, negatives included.
int scaledToMip(int value, int mip)
{
    // Needs mip of at least 1, since level 0 would shift by -1; the copy constructor calls it for
    // positive levels only. At mip 1, 5 gives (5 + 1) >> 1 = 3 and -5 gives (-5 + 1) >> 1 = -2.
    // The cap at 40 keeps the shift inside 64 bits, and there every int already gives 0.
    const int shift = std::min(mip, 40);
    const qint64 half = qint64(1) << (shift - 1);
    return int((qint64(value) + half) >> shift);
}

QPoint pointAtMip(QPoint point, int mip)
{
    return QPoint(scaledToMip(point.x(), mip), scaledToMip(point.y(), mip));
}

QPen defaultPen()
{
    return QPen(QBrush(Qt::black), 5.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

CShapeRegion::CShapeRegion(SettingsRegion::RegionType type)
    : SettingsRegion(type), m_cacheID(QUuid::createUuid()), m_pen(defaultPen())
{
    setRevision(1);
    connectDirty();
}

// The copy starts with no mip copies, segment polygons or cache text of its own; those are made on
// request.
CShapeRegion::CShapeRegion(const CShapeRegion *source, int mip) : SettingsRegion(source), m_pen(defaultPen())
{
    if (!source) {
        m_cacheID = QUuid::createUuid();
        connectDirty();
        return;
    }
    m_points = source->m_points;
    m_pos = source->m_pos;
    m_tempPoint = source->m_tempPoint;
    m_featherRadius = source->m_featherRadius;
    // The flag is atomic and cannot be copied directly, so its value is loaded first.
    m_dirty = source->m_dirty.load();
    m_cacheID = source->m_cacheID;
    m_pen = source->m_pen;
    m_mipLevel = mip;
    // Points and position are rounded separately, so their sum can be a pixel off the scaled sum:
    // at mip 1 a position of 1 and a point of 1 each become 1, together 2, while 2 scaled at once
    // is 1.
    if (mip > 0) {
        for (QPoint &point : m_points)
            point = pointAtMip(point, mip);
        m_pos = pointAtMip(m_pos, mip);
        m_tempPoint = pointAtMip(m_tempPoint, mip);
        const int shift = std::min(mip, 31);
        // Rounds down, then holds the minimum: a radius of 10 at mip 2 gives 2, and a radius of 7
        // gives 1, raised to 2.
        m_featherRadius = std::max(int(qint64(m_featherRadius) >> shift), int(kMinFeatherRadius));
        // The source's flag may say clean, but that was for its unscaled points; the copy has to
        // build its outline from the scaled ones.
        m_dirty = true;
    }
    m_tempPointValid = source->m_tempPointValid;
    m_tempIndex = source->m_tempIndex;
    m_drawFeather = source->m_drawFeather;
    m_drawPoints = source->m_drawPoints;
    m_mouseMode = source->m_mouseMode;
    m_inputMode = source->m_inputMode;
    setInvertsAlpha(source->invertsAlpha());
    connectDirty();
}

// The kind's part of the object is already destroyed when deleted() is emitted, so a receiver must
// not call the geometry functions through the pointer.
CShapeRegion::~CShapeRegion()
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        qDeleteAll(m_mipShapes);
        m_mipShapes.clear();
        qDeleteAll(m_retiredMipShapes);
        m_retiredMipShapes.clear();
    }
    clearScaledPolysList();
    emit deleted();
}

void CShapeRegion::connectDirty()
{
    // Direct on purpose: a region made on one thread and changed on another must be dirty at
    // once, not when the first thread's event loop comes round.
    connect(this, &CShapeRegion::shapeChanged, this, [this] { setDirty(true); }, Qt::DirectConnection);
}

QList<QPoint> CShapeRegion::points() const
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    return m_points;
}

void CShapeRegion::addPoint(const QPoint &point, int index)
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        // Only the append form drops a repeat of the last point, and then without a signal. An
        // index equal to the count also adds at the end but keeps a repeat: with three points,
        // index 3 appends whatever the point is.
        if (index == -1) {
            if (!m_points.isEmpty() && m_points.last() == point)
                return;
            m_points.append(point);
        } else {
            if (index < 0 || index > m_points.size())
                return;
            m_points.insert(index, point);
        }
        m_tempPointValid = false;
        m_dirty = true;
    }
    emit shapeChanged();
}

void CShapeRegion::setPoint(int index, const QPoint &point)
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (index < 0 || index >= m_points.size())
            return;
        m_points[index] = point;
        m_tempPointValid = false;
        // Ends a grab of a point too, as the index would otherwise still name the point being
        // dragged.
        m_tempIndex = -1;
        m_dirty = true;
    }
    emit shapeChanged();
}

void CShapeRegion::removePoint(int index)
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (index < 0 || index >= m_points.size())
            return;
        m_points.removeAt(index);
        m_tempPointValid = false;
        m_dirty = true;
    }
    emit shapeChanged();
}

// The dirty flag is not set under the lock here: shapeChanged sets it through the direct
// connection before the emit returns.
void CShapeRegion::removeLastPoint()
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (m_points.isEmpty())
            return;
        m_points.removeLast();
    }
    emit shapeChanged();
}

// Taking the lock here would deadlock a build that already holds it. Each call needs its own
// removeTempPoint before the build ends, or the provisional point stays in the outline as a real
// one.
void CShapeRegion::addTempPoint(const QPoint &point)
{
    m_points.append(point);
}

void CShapeRegion::removeTempPoint()
{
    if (!m_points.isEmpty())
        m_points.removeLast();
}

void CShapeRegion::setTempPoint(const QPoint &point)
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        if (m_inputMode == eCreateShape && !m_points.isEmpty() && m_points.last() == point)
            return;
        m_tempPoint = point;
        m_tempPointValid = true;
        m_dirty = true;
    }
    emit shapeChanged();
}

bool CShapeRegion::isDirty() const
{
    return m_dirty;
}

// Takes the shape lock although the flag is atomic, so the flag cannot change in the middle of an
// outline build that holds the lock. Code that holds the lock must write m_dirty itself.
void CShapeRegion::setDirty(bool dirty)
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_dirty = dirty;
}

void CShapeRegion::setFeatherRadius(int radius)
{
    if (radius < kMinFeatherRadius)
        return;
    {
        // Workers copy the live region while the GUI thread edits it.
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        m_featherRadius = radius;
        m_dirty = true;
    }
    emit shapeChanged();
}

// The flag changes no point, yet the signal marks the region dirty, so the next buildShape runs
// again and can make or drop the feather outline.
void CShapeRegion::setDrawFeather(bool draw)
{
    {
        const std::lock_guard<std::mutex> lock(m_shapeMutex);
        m_drawFeather = draw;
    }
    emit shapeChanged();
}

// Neither dirty nor signalled: the points are relative to the position and createCacheString
// leaves the position out, so a move changes neither the outline nor the cache text.
void CShapeRegion::setPos(QPoint position)
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_pos = position;
}

void CShapeRegion::clear()
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    m_points.clear();
    m_tempPointValid = false;
    // So that a kind drops the outline of the corners that went.
    m_dirty = true;
    // A copy may still be read by a worker that asked for it before; it goes with the region.
    retireMipShapes();
}

// The caller holds the shape lock. Only the pointers move to the retired list; the destructor
// deletes the copies.
void CShapeRegion::retireMipShapes()
{
    m_retiredMipShapes.append(m_mipShapes.values());
    m_mipShapes.clear();
}

// The lock is held through the creation, so two workers asking for the same level get the same
// copy. createMipShape therefore must not lock this region. A null result is not kept, and the
// next request tries again.
CShapeRegion *CShapeRegion::getMipShape(int mip)
{
    if (mip == 0)
        return this;
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    if (CShapeRegion *kept = m_mipShapes.value(mip, nullptr))
        return kept;
    CShapeRegion *copy = createMipShape(mip);
    // Qt lets an object be moved only from the thread it lives in, which here is the current one,
    // as the copy was just created on it.
    if (copy) {
        // Made on whichever worker asked first; it belongs with the region.
        copy->moveToThread(thread());
        m_mipShapes.insert(mip, copy);
    }
    return copy;
}

MString CShapeRegion::getCacheID() const
{
    return MString(QStringLiteral("MIP = %1; %2").arg(m_mipLevel).arg(m_cacheID.toString(QUuid::WithBraces)));
}

// Copies made earlier keep the old identity, as each holds its own m_cacheID.
void CShapeRegion::resetCacheID()
{
    m_cacheID = QUuid::createUuid();
}

MString CShapeRegion::getCacheString() const
{
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    // Point edits do not empty the text, so between an edit and the next outline build it still
    // describes the shape built last.
    if (m_cacheString.isEmpty())
        m_cacheString = createCacheString();
    return m_cacheString;
}

// Takes no lock, since getCacheString and markBuilt call it with the shape lock held. Points (3,
// 4) and (5, -6) with feather 8 at level 1 end the text as "feather = 8; inverted = false; 3, 4;
// 5, -6; ".
MString CShapeRegion::createCacheString() const
{
    QString text = QStringLiteral("MIP = %1; %2; feather = %3; inverted = %4; ")
                       .arg(m_mipLevel)
                       .arg(m_cacheID.toString(QUuid::WithBraces))
                       .arg(m_featherRadius)
                       .arg(invertsAlpha() ? QLatin1String("true") : QLatin1String("false"));
    // Written by hand: two arg() calls a point cost most of a large outline's build.
    std::string corners;
    corners.reserve(size_t(m_points.size()) * 16);
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room. It
    // writes no terminator, hence the appends by start and end pointer.
    char number[16];
    for (const QPoint &point : m_points) {
        corners.append(number, std::to_chars(number, number + sizeof number, point.x()).ptr);
        corners.append(", ");
        corners.append(number, std::to_chars(number, number + sizeof number, point.y()).ptr);
        corners.append("; ");
    }
    text += QLatin1StringView(corners.data(), qsizetype(corners.size()));
    return MString(text);
}

QPainterPath CShapeRegion::shape()
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

const char *CShapeRegion::regionText() const
{
    return "Shape Base";
}

int CShapeRegion::xmpVersion() const
{
    return 1;
}

void CShapeRegion::applyTransform(const QTransform &transform)
{
    // Each point is made absolute with the old position, mapped, then made relative to the new
    // one, so m_pos may change only after the loop. Doubling with position (10, 0) and point (5,
    // 0) gives position (20, 0) and point 30 - 20 = (10, 0).
    const QPoint position = transform.map(m_pos);
    for (QPoint &point : m_points)
        point = transform.map(point + m_pos) - position;
    m_pos = position;
}

QGraphicsItem *CShapeRegion::createGraphicsItem(const AssetPtr<VersionAsset> &version,
                                                const AssetPtr<SettingsAsset> &settings, int layerId, int layerPos,
                                                int regionId, QGraphicsScene *scene, QGraphicsItem *parent)
{
    return RegionServices::makeItem(this, version, settings, layerId, layerPos, regionId, scene, parent);
}

QWidget *CShapeRegion::createPopup()
{
    return RegionServices::makePopup(this, QStringLiteral("Shape"));
}

// The caller holds this region's shape lock. The Space and bracket-key flags are not copied: they
// follow the keys held on this region, not the shape.
void CShapeRegion::copyShapeState(const CShapeRegion &other, bool withPen)
{
    SettingsRegion::update(other);
    m_points = other.m_points;
    m_pos = other.m_pos;
    m_tempPoint = other.m_tempPoint;
    m_mipLevel = other.m_mipLevel;
    m_tempPointValid = other.m_tempPointValid;
    m_tempIndex = other.m_tempIndex;
    m_dirty = other.m_dirty.load();
    m_drawFeather = other.m_drawFeather;
    m_drawPoints = other.m_drawPoints;
    m_featherRadius = other.m_featherRadius;
    m_mouseMode = other.m_mouseMode;
    m_inputMode = other.m_inputMode;
    m_cacheID = other.m_cacheID;
    if (withPen)
        m_pen = other.m_pen;
    // Copies and text describe the old shape: a worker asking next gets ones of the new shape,
    // while a copy already handed out stays readable until the region goes.
    m_cacheString = MString();
    retireMipShapes();
    // Comes last, so a kind's override sees the new points and state when it drops what it built
    // from the old ones.
    shapeReplaced();
}

CShapeRegion &CShapeRegion::operator=(const SettingsRegion &other)
{
    if (&other == this)
        return *this;
    const auto *shape = dynamic_cast<const CShapeRegion *>(&other);
    // A region of another family has no points to take, so the outline, the mip copies and the
    // cache text stay as they are.
    if (!shape) {
        SettingsRegion::update(other);
        return *this;
    }
    // The connection to setDirty made at construction stays; making another would set the flag
    // twice per signal.
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    copyShapeState(*shape, true);
    return *this;
}

void CShapeRegion::update(const SettingsRegion &other)
{
    if (&other == this)
        return;
    const auto *shape = dynamic_cast<const CShapeRegion *>(&other);
    if (!shape) {
        SettingsRegion::update(other);
        return;
    }
    const std::lock_guard<std::mutex> lock(m_shapeMutex);
    copyShapeState(*shape, false);
}

// Markers are drawn at the points' own coordinates, without m_pos, so the painter must already be
// placed at the region. The temporary point comes last and lies over the others.
void CShapeRegion::paintPoints(QPainter &painter)
{
    for (const QPoint &point : m_points)
        drawPoint(painter, point, QColor(0, 0, 153, 200), 4, false);
    if (m_tempPointValid)
        drawPoint(painter, m_tempPoint, QColor(118, 0, 3, 200), 6, true);
}

void CShapeRegion::drawPoint(QPainter &painter, const QPointF &centre, const QColor &colour, int radius, bool thick)
{
    const RegionServices services = RegionServices::current();
    const double zoom = services.painterZoom ? services.painterZoom() : 1.0;
    // A zoom that is no positive number would make the marker infinite.
    const double scale = zoom > 0.0 && std::isfinite(zoom) ? 1.0 / zoom : 1.0;
    painter.save();
    QPen pen(colour);
    pen.setCosmetic(true);
    if (thick)
        pen.setWidth(int(4.0 * scale));
    painter.setPen(pen);
    painter.setBrush(QBrush(QColor(200, 200, 210, 120), Qt::SolidPattern));
    // Dividing by the zoom cancels the painter's own scaling: at zoom 2 a radius of 4 becomes 2
    // units, which the painter draws as 4 pixels.
    const double r = scale * radius;
    painter.drawEllipse(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r));
    painter.restore();
}

// Takes only the segment-polygon lock, so dropScaledPolysLocked can call it under the shape lock.
// The caller must not hold the segment-polygon lock, and pointers taken from the list earlier
// dangle afterwards.
void CShapeRegion::clearScaledPolysList()
{
    const std::lock_guard<std::mutex> lock(m_scaledPolysMutex);
    qDeleteAll(m_scaledPolys);
    m_scaledPolys.clear();
}

void CShapeRegion::ensureScaledPolys()
{
    // Runs before the lock is taken because the kinds' outline builds take the shape lock
    // themselves. The stale flag is then read under the lock, so of two threads arriving together
    // only the first builds the polygons.
    buildShape();
    const auto lock = lockShape();
    if (!m_scaledPolysStale)
        return;
    buildScaledPolygons();
    m_scaledPolysStale = false;
}
