#include "BrushStrokeCells.h"

#include "BrushRegion.h"
#include "MAssert.h"
#include "MemoryManager.h"
#include "QImageTile.h"
#include "TMWaitList.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>

namespace {

std::atomic<qint64> s_cellBuilds{0};
std::atomic<qint64> s_keptBytes{0};
std::atomic<qint64> s_keptCells{0};

Allocator *cellAllocator()
{
    static Allocator *const allocator =
        MemoryManager::instance()->getAllocatorByName(QStringLiteral("BrushStrokeTile"));
    M_ASSERT(allocator != nullptr, "No BrushStrokeTile allocator");
    return allocator;
}

// floor(v / kCellSize), for negative coordinates too.
int cellOf(int v)
{
    return v >= 0 ? v / BrushStrokeCells::kCellSize : -((-qint64(v) + BrushStrokeCells::kCellSize - 1) / BrushStrokeCells::kCellSize);
}

} // namespace

// One cell's pixels. Valid while it holds them; purge() lets them go, and the next reader draws
// them again.
class BrushStrokeCells::Cell : public Asset
{
public:
    explicit Cell(const QRect &rect) : Asset(BaseAssetPtr(), cellAllocator()), m_rect(rect) {}
    ~Cell() override { forget(); }

    QRect rect() const { return m_rect; }

    // The pixels, drawn through draw when missing. The caller holds a use of the cell.
    QImage pixels(const std::function<QImage()> &draw)
    {
        const std::lock_guard<std::mutex> lock(m_pixelsMutex);
        if (m_pixels.isNull()) {
            m_pixels = draw();
            s_cellBuilds.fetch_add(1, std::memory_order_relaxed);
            s_keptBytes.fetch_add(m_pixels.sizeInBytes(), std::memory_order_relaxed);
            s_keptCells.fetch_add(1, std::memory_order_relaxed);
        }
        return m_pixels;
    }

    bool valid() override
    {
        const std::lock_guard<std::mutex> lock(m_pixelsMutex);
        return !m_pixels.isNull();
    }
    // Cells are drawn by their stroke when asked for, never run by the scheduler: a run finds
    // nothing to do and answers whether the pixels are there.
    TMReturnStatus run() override
    {
        TMWaitList *list = waitList();
        list->lock()->lock();
        list->setError(valid() ? 0 : 1);
        return TMReturnStatus(TmTask::Complete, list);
    }
    void purge() override { forget(); }
    QString caption() override { return QStringLiteral("Brush stroke cell"); }

private:
    void forget()
    {
        const std::lock_guard<std::mutex> lock(m_pixelsMutex);
        if (m_pixels.isNull())
            return;
        s_keptBytes.fetch_sub(m_pixels.sizeInBytes(), std::memory_order_relaxed);
        s_keptCells.fetch_sub(1, std::memory_order_relaxed);
        m_pixels = QImage();
    }

    const QRect m_rect;
    std::mutex m_pixelsMutex;
    QImage m_pixels;
};

BrushStrokeCells::BrushStrokeCells(const QPolygon &points, int brushSize, const QColor &colour, double intensity,
                                   const QRect &bounds)
    : m_points(points), m_brushSize(brushSize), m_colour(colour), m_intensity(intensity), m_bounds(bounds)
{
}

BrushStrokeCells::~BrushStrokeCells() = default;

qint64 BrushStrokeCells::keyOf(int column, int row)
{
    return (qint64(column) << 32) | quint32(row);
}

void BrushStrokeCells::walkLocked()
{
    if (m_walked)
        return;
    m_walked = true;
    const QPainterPath path = CBrushRegion::buildPath(m_points, 0, int(m_points.size()) - 1);
    if (path.isEmpty() || m_bounds.isEmpty())
        return;
    m_dab = CBrushRegion::createBrushImage(m_brushSize, m_colour, m_intensity, 1.0);
    if (m_dab.isNull())
        return;
    // The whole stroke's drawing put each dab's top-left at the walk's place plus half the brush,
    // less the path's top-left, in an image whose top-left is the bounds': in stroke
    // coordinates, the walk's place plus half the brush less the margin, which is the walk's
    // place itself (the margin is half the brush, rounded down).
    const QPoint shift = QPoint(m_brushSize / 2, m_brushSize / 2) - path.boundingRect().toRect().topLeft()
                         + m_bounds.topLeft();
    const QSize dab = m_dab.size();
    CBrushRegion::walkDabs(path, dab, CBrushRegion::dabSpacing(dab), [&](const QPoint &topLeft) {
        const QRect placed = QRect(topLeft + shift, dab) & m_bounds;
        if (placed.isEmpty())
            return;
        const int index = int(m_dabCorners.size());
        m_dabCorners.push_back(topLeft + shift);
        for (int row = cellOf(placed.top()); row <= cellOf(placed.bottom()); ++row)
            for (int column = cellOf(placed.left()); column <= cellOf(placed.right()); ++column)
                m_dabsOfCell[keyOf(column, row)].push_back(index);
    });
}

QImage BrushStrokeCells::drawCell(const QRect &rect, const std::vector<int> &dabs) const
{
    QImage pixels(rect.size(), QImage::Format_Alpha8);
    if (pixels.isNull())
        return pixels;
    QImageTile::fastZero(&pixels);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(-rect.topLeft());
    for (const int dab : dabs)
        painter.drawImage(m_dabCorners[size_t(dab)], m_dab);
    return pixels;
}

void BrushStrokeCells::forEachCell(const QRect &area, const std::function<void(const QRect &, const QImage &)> &visit)
{
    const QRect part = area & m_bounds;
    if (part.isEmpty())
        return;
    struct Wanted {
        AssetPtr<Cell> cell;
        const std::vector<int> *dabs;
    };
    std::vector<Wanted> wanted;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        walkLocked();
        for (int row = cellOf(part.top()); row <= cellOf(part.bottom()); ++row)
            for (int column = cellOf(part.left()); column <= cellOf(part.right()); ++column) {
                const qint64 key = keyOf(column, row);
                const auto dabs = m_dabsOfCell.find(key);
                if (dabs == m_dabsOfCell.end())
                    continue;
                AssetPtr<Cell> &cell = m_cells[key];
                if (!cell) {
                    const QRect rect = QRect(column * kCellSize, row * kCellSize, kCellSize, kCellSize) & m_bounds;
                    cell = AssetPtr<Cell>(new Cell(rect));
                }
                // The dab lists never change once walked, so they are read outside the mutex.
                wanted.push_back({cell, &dabs->second});
            }
    }
    for (const Wanted &w : wanted) {
        AutoUser user;
        user.use(w.cell.get());
        const QImage pixels = w.cell->pixels([&] { return drawCell(w.cell->rect(), *w.dabs); });
        visit(w.cell->rect(), pixels);
    }
}

QImage BrushStrokeCells::coverage(const QRect &area)
{
    if (area.isEmpty())
        return QImage();
    QImage whole(area.size(), QImage::Format_Alpha8);
    if (whole.isNull())
        return whole;
    QImageTile::fastZero(&whole);
    forEachCell(area, [&](const QRect &rect, const QImage &pixels) {
        const QRect overlap = rect & area;
        for (int y = overlap.top(); y <= overlap.bottom(); ++y)
            std::memcpy(whole.scanLine(y - area.top()) + (overlap.left() - area.left()),
                        pixels.constScanLine(y - rect.top()) + (overlap.left() - rect.left()), size_t(overlap.width()));
    });
    return whole;
}

qint64 BrushStrokeCells::cellBuilds()
{
    return s_cellBuilds.load(std::memory_order_relaxed);
}

qint64 BrushStrokeCells::keptBytes()
{
    return s_keptBytes.load(std::memory_order_relaxed);
}

qint64 BrushStrokeCells::keptCells()
{
    return s_keptCells.load(std::memory_order_relaxed);
}
