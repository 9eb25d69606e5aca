/*
 * Keeps one stroke's points and brush settings and hands out its two renderings, each made on
 * first request. Coverage goes through cells(), which looks up the set for the current scale
 * factors in a store shared between copies, while the viewer's tiles belong to a single stroke and
 * are rebuilt by tiledImage. New points, size or intensity swap in a fresh store, whereas scaling
 * keeps the store and only lengthens the key. Changes take no lock, so they must be finished
 * before other threads get the stroke.
 */
#include "BrushStroke.h"

#include "BrushStrokeCells.h"
#include "QImageTile.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace {

int keptSize(int size)
{
    return std::clamp(size, int(CBrushRegion::kMinBrushSize), int(CBrushRegion::kMaxBrushSize));
}

} // namespace

struct CBrushStroke::Renderings {
    // Held while the cells of a scale are looked up or made, so that strokes of the same content
    // share one set per scale; always taken after a stroke's own mutex.
    std::mutex mutex;
    // Keyed by the factors in the order applied, empty for unscaled content. Halving twice is a
    // different key from one factor of 0.25, because scale rounds the points and size at each
    // step.
    std::map<std::vector<double>, std::shared_ptr<BrushStrokeCells>> cells;
};

CBrushStroke::CBrushStroke(int brushSize, double intensity, QColor colour, CBrushRegion::PaintMode mode)
    : m_brushSize(keptSize(brushSize)), m_intensity(intensity), m_colour(colour), m_paintMode(mode),
      m_renderings(std::make_shared<Renderings>())
{
}

CBrushStroke::CBrushStroke(const CBrushStroke &other)
    : m_brushSize(other.m_brushSize), m_intensity(other.m_intensity), m_colour(other.m_colour),
      m_paintMode(other.m_paintMode)
{
    // Also supplies m_renderings, which the initialiser list leaves null and cells() dereferences.
    // The mutex is not copied: each stroke has its own.
    copy(other);
}

CBrushStroke &CBrushStroke::operator=(const CBrushStroke &other)
{
    if (&other != this)
        copy(other);
    return *this;
}

CBrushStroke::~CBrushStroke()
{
    qDeleteAll(m_tiles);
}

void CBrushStroke::copy(const CBrushStroke &other)
{
    m_brushSize = other.m_brushSize;
    m_intensity = other.m_intensity;
    m_points = other.m_points;
    m_colour = other.m_colour;
    m_paintMode = other.m_paintMode;
    dropTiles();
    m_renderings = other.m_renderings;
    // Has to travel with the renderings: with another list of factors, cells() would find or store
    // a set under the wrong scale.
    m_scales = other.m_scales;
    // The cells are found through the shared renderings when first asked for.
    dropCells();
}

void CBrushStroke::dropCells()
{
    // No lock, as for every setter: loadXMP calls this with the mutex held.
    m_cells.reset();
}

void CBrushStroke::contentChanged()
{
    dropCells();
    // A new store rather than a cleared one, since copies with the old content may still be using
    // the old one.
    m_renderings = std::make_shared<Renderings>();
    m_scales.clear();
}

void CBrushStroke::dropTiles()
{
    clearTiles();
    // Without this reset, tiledImage called with the same view would take the emptied map for a
    // finished build.
    m_tileTransform = QTransform(0, 0, 0, 0, 0, 0);
}

void CBrushStroke::setBrushSize(int size)
{
    m_brushSize = keptSize(size);
    contentChanged();
}

void CBrushStroke::setIntensity(double intensity)
{
    m_intensity = intensity;
    contentChanged();
}

void CBrushStroke::setPoints(const QList<QPoint> &points)
{
    setPoints(QPolygon(points));
}

void CBrushStroke::setPoints(const QPolygon &points)
{
    m_points = points;
    contentChanged();
    m_tileTransform = QTransform(0, 0, 0, 0, 0, 0);
}

void CBrushStroke::append(QPoint point)
{
    m_points.append(point);
    contentChanged();
}

QRect CBrushStroke::boundingRect() const
{
    if (m_points.isEmpty())
        return QRect();
    // A size of 80 gives int(40.25) = 40, so a single point at (100, 100) covers 60 to 140
    // inclusive, 81 pixels each way.
    const int grow = int((0.5 + m_brushSize) / 2);
    const QRect points = m_points.boundingRect();
    // Kept within the int range: a stroke whose rectangle would pass it was refused as read.
    const auto within = [](qint64 v) { return int(std::clamp<qint64>(v, INT_MIN / 2, INT_MAX / 2)); };
    return QRect(QPoint(within(qint64(points.left()) - grow), within(qint64(points.top()) - grow)),
                 QPoint(within(qint64(points.right()) + grow), within(qint64(points.bottom()) + grow)));
}

QPair<qint64, qint64> CBrushStroke::boundingSides() const
{
    if (m_points.isEmpty())
        return {0, 0};
    qint64 left = m_points.first().x(), right = left, top = m_points.first().y(), bottom = top;
    for (const QPoint &point : m_points) {
        left = std::min<qint64>(left, point.x());
        right = std::max<qint64>(right, point.x());
        top = std::min<qint64>(top, point.y());
        bottom = std::max<qint64>(bottom, point.y());
    }
    const qint64 grow = qint64((0.5 + m_brushSize) / 2);
    // The + 1 counts both end pixels, as QRect does: points (0, 0) and (100, 0) at size 80 give
    // 181 by 81.
    return {right - left + 1 + 2 * grow, bottom - top + 1 + 2 * grow};
}

std::shared_ptr<BrushStrokeCells> CBrushStroke::cells()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_cells) {
        const std::lock_guard<std::mutex> shared(m_renderings->mutex);
        // A missing key inserts a null pointer, filled in through the reference while the shared
        // lock is still held, so two copies asking at once end up with one set.
        std::shared_ptr<BrushStrokeCells> &kept = m_renderings->cells[m_scales];
        if (!kept)
            kept = std::make_shared<BrushStrokeCells>(m_points, m_brushSize, m_colour, m_intensity, boundingRect());
        m_cells = kept;
    }
    return m_cells;
}

QImage CBrushStroke::coverage(const QRect &area)
{
    // The stroke's mutex is already released here; the returned shared pointer keeps the set alive
    // for the call.
    return cells()->coverage(area);
}

void CBrushStroke::forEachCell(const QRect &area, const std::function<void(const QRect &, const QImage &)> &visit)
{
    cells()->forEachCell(area, visit);
}

qint64 CBrushStroke::cellBuilds()
{
    return BrushStrokeCells::cellBuilds();
}

// The result refers to the stroke's own map, so a later call with another view deletes the tiles a
// caller may still hold.
const QMap<int, QImageTile *> &CBrushStroke::tiledImage(const QTransform &view)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (view == m_tileTransform)
        return m_tiles;
    clearTiles();
    QList<QPoint> mapped;
    mapped.reserve(m_points.size());
    for (const QPoint &point : m_points)
        mapped.append(view.map(point));
    // Fewer than two points give an empty path, and so no tiles.
    const QPainterPath path = CBrushRegion::buildPath(mapped, 0, int(mapped.size()) - 1);
    if (!path.isEmpty()) {
        // The length of the mapped horizontal unit vector, so rotation does not alter it: a
        // quarter turn has m11 = 0 and m12 = ±1, giving 1.
        const double scale = std::sqrt(view.m11() * view.m11() + view.m12() * view.m12());
        const QImage dab = CBrushRegion::createBrushImage(m_brushSize, m_colour, m_intensity, scale);
        if (!dab.isNull()) {
            const QPoint centre(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
            CBrushRegion::walkDabs(path, dab.size(), CBrushRegion::dabSpacing(dab.size()), [&](const QPoint &topLeft) {
                // A dab crossing a tile border is drawn into every tile it touches, otherwise it
                // would be cut off at the edge.
                for (QImageTile *tile : tilesAt(topLeft + centre, dab.size()))
                    tile->painter()->drawImage(topLeft, dab);
            });
        }
    }
    // Recorded even when nothing was drawn, so an empty result is not worked out again for the
    // same view.
    m_tileTransform = view;
    return m_tiles;
}

QList<QImageTile *> CBrushStroke::tilesAt(const QPoint &point, const QSize &dab)
{
    // Takes no lock, because tiledImage calls it with the non-recursive mutex already held.
    return QImageTile::tilesUnder(m_tiles, point, dab);
}

void CBrushStroke::clearTiles()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
}

void CBrushStroke::scale(double factor)
{
    // Scaling about pixel centres: at factor 0.5, coordinate 101 becomes 50.75 and rounds to 51.
    for (QPoint &point : m_points)
        point = (QPointF(point.x() + 0.5, point.y() + 0.5) * factor).toPoint();
    // Truncated, then held at the minimum: at factor 0.5, size 80 becomes 40, and size 3 gives 1,
    // raised to 2.
    m_brushSize = std::max(int((m_brushSize + 0.5) * factor), 2);
    // The same content scaled alike gives the same image, so the renderings stay shared.
    m_scales.push_back(factor);
    dropCells();
}

void CBrushStroke::applyTransform(const QTransform &transform)
{
    // Only the points move; the brush size stays the same even under a scaling transform.
    m_points = transform.map(m_points);
    // The image and the tiles show the old points; kept, a rotated or scaled stroke would be
    // drawn as it was at its new place.
    contentChanged();
    m_tileTransform = QTransform(0, 0, 0, 0, 0, 0);
}
