#include "BrushStroke.h"

#include "QImageTile.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

std::atomic<qint64> s_imageBuilds{0};

} // namespace

struct CBrushStroke::Renderings {
    // Held while one is looked up or built, so that strokes of the same content build each scale
    // once; always taken after a stroke's own mutex.
    std::mutex mutex;
    std::map<std::vector<double>, QImage> images;
};

CBrushStroke::CBrushStroke(int brushSize, double intensity, QColor colour, CBrushRegion::PaintMode mode)
    : m_brushSize(brushSize), m_intensity(intensity), m_colour(colour), m_paintMode(mode),
      m_renderings(std::make_shared<Renderings>())
{
}

CBrushStroke::CBrushStroke(const CBrushStroke &other)
    : m_brushSize(other.m_brushSize), m_intensity(other.m_intensity), m_colour(other.m_colour),
      m_paintMode(other.m_paintMode)
{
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
    m_scales = other.m_scales;
    // The other stroke may be a committed one that workers are building right now: its image is
    // taken only once it is finished, and then never changes.
    if (!other.m_dirty.load(std::memory_order_acquire)) {
        m_image = other.m_image;
        m_dirty.store(false, std::memory_order_release);
    } else {
        m_image = QImage();
        m_dirty.store(true, std::memory_order_release);
    }
}

void CBrushStroke::dropImage()
{
    m_image = QImage();
    m_dirty.store(true, std::memory_order_release);
}

void CBrushStroke::contentChanged()
{
    dropImage();
    m_renderings = std::make_shared<Renderings>();
    m_scales.clear();
}

void CBrushStroke::dropTiles()
{
    clearTiles();
    m_tileTransform = QTransform(0, 0, 0, 0, 0, 0);
}

void CBrushStroke::setBrushSize(int size)
{
    m_brushSize = size;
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
    const int grow = int((0.5 + m_brushSize) / 2);
    return m_points.boundingRect().adjusted(-grow, -grow, grow, grow);
}

QImage CBrushStroke::image()
{
    if (!m_dirty.load(std::memory_order_acquire))
        return m_image;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Another worker may have built it while this one waited.
    if (!m_dirty.load(std::memory_order_acquire))
        return m_image;
    {
        const std::lock_guard<std::mutex> shared(m_renderings->mutex);
        QImage &kept = m_renderings->images[m_scales];
        if (kept.isNull() && !m_points.isEmpty()) {
            kept = rasterise();
            s_imageBuilds.fetch_add(1, std::memory_order_relaxed);
        }
        m_image = kept;
    }
    m_dirty.store(false, std::memory_order_release);
    return m_image;
}

QImage CBrushStroke::rasterise() const
{
    QImage built;
    const QRect bounds = boundingRect();
    if (bounds.isEmpty())
        return built;
    // Coverage alone: the colour never reaches the mask, and a quarter of ARGB's memory.
    built = QImage(bounds.size(), QImage::Format_Alpha8);
    QImageTile::fastZero(&built);
    const QPainterPath path = CBrushRegion::buildPath(m_points, 0, int(m_points.size()) - 1);
    if (!built.isNull() && !path.isEmpty()) {
        const QImage dab = CBrushRegion::createBrushImage(m_brushSize, m_colour, m_intensity, 1.0);
        QPainter painter(&built);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.translate(QPoint(m_brushSize / 2, m_brushSize / 2) - path.boundingRect().toRect().topLeft());
        CBrushRegion::walkDabs(path, dab.size(), CBrushRegion::dabSpacing(dab.size()),
                               [&](const QPoint &topLeft) { painter.drawImage(topLeft, dab); });
    }
    return built;
}

qint64 CBrushStroke::imageBuilds()
{
    return s_imageBuilds.load(std::memory_order_relaxed);
}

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
    const QPainterPath path = CBrushRegion::buildPath(mapped, 0, int(mapped.size()) - 1);
    if (!path.isEmpty()) {
        const double scale = std::sqrt(view.m11() * view.m11() + view.m12() * view.m12());
        const QImage dab = CBrushRegion::createBrushImage(m_brushSize, m_colour, m_intensity, scale);
        if (!dab.isNull()) {
            const QPoint centre(int((dab.width() + 0.5) * 0.5), int((dab.height() + 0.5) * 0.5));
            CBrushRegion::walkDabs(path, dab.size(), CBrushRegion::dabSpacing(dab.size()), [&](const QPoint &topLeft) {
                for (QImageTile *tile : tilesAt(topLeft + centre, dab.size()))
                    tile->painter()->drawImage(topLeft, dab);
            });
        }
    }
    m_tileTransform = view;
    return m_tiles;
}

QList<QImageTile *> CBrushStroke::tilesAt(const QPoint &point, const QSize &dab)
{
    return QImageTile::tilesUnder(m_tiles, point, dab);
}

void CBrushStroke::clearTiles()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
}

void CBrushStroke::scale(double factor)
{
    for (QPoint &point : m_points)
        point = (QPointF(point.x() + 0.5, point.y() + 0.5) * factor).toPoint();
    m_brushSize = std::max(int((m_brushSize + 0.5) * factor), 2);
    // The same content scaled alike gives the same image, so the renderings stay shared.
    m_scales.push_back(factor);
    dropImage();
}

void CBrushStroke::applyTransform(const QTransform &transform)
{
    m_points = transform.map(m_points);
    // The image and the tiles show the old points; kept, a rotated or scaled stroke would be
    // drawn as it was at its new place.
    contentChanged();
    m_tileTransform = QTransform(0, 0, 0, 0, 0, 0);
}
